// SPDX-License-Identifier: Apache-2.0
// Pages widened to the turned paper's shape: documents built with qpdf in
// memory, each page described by its boxes and turn, widened, read back
// and checked against pdftopdf's own comparison (trim box, else crop box,
// else media box, turned by /Rotate; landscape when wider than tall): a
// page of the other shape now has the target shape, centred where it was
// and one side unchanged; a page of the target shape, or one pdftopdf could
// not read, is left alone.
#include <gtest/gtest.h>
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>

#include <array>
#include <cmath>
#include <memory>
#include <optional>
#include <string>

#include "tools/cups_pdf/trim_widening.h"

namespace qzout {
namespace {

// A page as the test describes it: boxes as PDF arrays (empty for none),
// the /Rotate value (empty for none), and whether the media box is put on
// the page tree's root to be inherited.
struct PageCase {
    const char *shows;
    const char *mediaBox;
    const char *cropBox;
    const char *trimBox;
    const char *rotate;
    bool inheritMediaBox;
    PageShape target;
    bool widened;
};

std::string OnePagePdf(const PageCase &page) {
    QPDF pdf;
    pdf.emptyPDF();
    std::string dictionary = "<< /Type /Page";
    if (!page.inheritMediaBox) dictionary += std::string(" /MediaBox ") + page.mediaBox;
    if (*page.cropBox) dictionary += std::string(" /CropBox ") + page.cropBox;
    if (*page.trimBox) dictionary += std::string(" /TrimBox ") + page.trimBox;
    if (*page.rotate) dictionary += std::string(" /Rotate ") + page.rotate;
    dictionary += " >>";
    pdf.addPage(pdf.makeIndirectObject(QPDFObjectHandle::parse(dictionary)), false);
    // Put on the root after the page: qpdf's page tree, rebuilt by addPage,
    // drops what the root held before.
    if (page.inheritMediaBox) {
        pdf.getRoot().getKey("/Pages").replaceKey("/MediaBox", QPDFObjectHandle::parse(page.mediaBox));
    }
    QPDFWriter writer(pdf);
    writer.setOutputMemory();
    writer.write();
    const std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
    return std::string(reinterpret_cast<const char *>(buffer->getBuffer()), buffer->getSize());
}

struct Box {
    double left, bottom, right, top;
};

Box BoxOf(QPDFObjectHandle array) {
    return {array.getArrayItem(0).getNumericValue(), array.getArrayItem(1).getNumericValue(),
            array.getArrayItem(2).getNumericValue(), array.getArrayItem(3).getNumericValue()};
}

// The first page's box as pdftopdf takes it, and whether its /Rotate turns
// it a quarter.
struct SeenPage {
    Box box;
    bool quarter;
};

SeenPage SeenFirstPage(const std::string &bytes) {
    QPDF pdf;
    pdf.processMemoryFile("widened", bytes.data(), bytes.size());
    pdf.pushInheritedAttributesToPage();
    QPDFObjectHandle page = pdf.getAllPages().at(0);
    QPDFObjectHandle box;
    for (const char *key : {"/TrimBox", "/CropBox", "/MediaBox"}) {
        if (page.hasKey(key)) {
            box = page.getKey(key);
            break;
        }
    }
    const int rotate =
        page.hasKey("/Rotate") ? static_cast<int>(page.getKey("/Rotate").getNumericValue()) : 0;
    return {BoxOf(box), ((rotate % 360) + 360) % 360 == 90 || ((rotate % 360) + 360) % 360 == 270};
}

PageShape ShapeOf(const SeenPage &page) {
    double across = page.box.right - page.box.left;
    double down = page.box.top - page.box.bottom;
    if (page.quarter) std::swap(across, down);
    return across > down ? PageShape::kLandscape : PageShape::kPortrait;
}

TEST(TrimWidening, PagesOfTheOtherShapeGetTheTargetShape) {
    constexpr PageShape kWide = PageShape::kLandscape;
    constexpr PageShape kTall = PageShape::kPortrait;
    const PageCase cases[] = {
        {"portrait A4 to landscape", "[0 0 595 842]", "", "", "", false, kWide, true},
        {"landscape A4 already landscape", "[0 0 842 595]", "", "", "", false, kWide, false},
        {"a square is not landscape", "[0 0 600 600]", "", "", "", false, kWide, true},
        {"portrait box turned 90: seen landscape", "[0 0 595 842]", "", "", "90", false, kWide, false},
        {"landscape box turned 270: seen portrait", "[0 0 842 595]", "", "", "270", false, kWide, true},
        {"landscape box turned -90: seen portrait", "[0 0 842 595]", "", "", "-90", false, kWide, true},
        {"portrait box turned 180: still portrait", "[0 0 595 842]", "", "", "180", false, kWide, true},
        {"the trim box decides, not the media box", "[0 0 900 600]", "", "[100 50 400 550]", "", false, kWide,
         true},
        {"the crop box decides without a trim box", "[0 0 900 600]", "[10 10 300 590]", "", "", false, kWide,
         true},
        {"a media box inherited from the page tree", "[0 0 612 792]", "", "", "", true, kWide, true},
        {"a box off the origin", "[-300 200 295 1042]", "", "", "", false, kWide, true},
        {"landscape to portrait paper turned", "[0 0 842 595]", "", "", "", false, kTall, true},
        {"portrait already portrait", "[0 0 595 842]", "", "", "", false, kTall, false},
        {"a turn of 45 degrees, which pdftopdf refuses", "[0 0 595 842]", "", "", "45", false, kWide, false},
        {"a box of three numbers", "[0 0 595]", "", "", "", false, kWide, false},
        {"a box of names", "[/a /b /c /d]", "", "", "", false, kWide, false},
        {"an inverted box", "[595 842 0 0]", "", "", "", false, kWide, false},
        {"an empty box", "[0 0 0 0]", "", "", "", false, kWide, false},
    };
    for (const PageCase &row : cases) {
        SCOPED_TRACE(row.shows);
        const std::string input = OnePagePdf(row);
        const WidenedPdf result = WidenPagesTo(row.target, input.data(), input.size());
        ASSERT_TRUE(result.parsed) << result.fault;
        EXPECT_EQ(result.pages, 1);
        EXPECT_EQ(result.widenedPages, row.widened ? 1 : 0);
        if (!row.widened) {
            EXPECT_TRUE(result.bytes.empty());
            continue;
        }
        const SeenPage before = SeenFirstPage(input);
        const SeenPage after = SeenFirstPage(result.bytes);
        EXPECT_EQ(ShapeOf(after), row.target);
        // Centred where the box was, one side as it was, the other one
        // point longer than that.
        EXPECT_DOUBLE_EQ(after.box.left + after.box.right, before.box.left + before.box.right);
        EXPECT_DOUBLE_EQ(after.box.bottom + after.box.top, before.box.bottom + before.box.top);
        const double widthBefore = before.box.right - before.box.left;
        const double heightBefore = before.box.top - before.box.bottom;
        const double widthAfter = after.box.right - after.box.left;
        const double heightAfter = after.box.top - after.box.bottom;
        const bool widthKept = std::fabs(widthAfter - widthBefore) < 1e-9;
        const bool heightKept = std::fabs(heightAfter - heightBefore) < 1e-9;
        EXPECT_NE(widthKept, heightKept);
        EXPECT_NEAR(widthKept ? heightAfter : widthAfter, (widthKept ? widthBefore : heightBefore) + 1.0,
                    1e-6);
    }
}

TEST(TrimWidening, OnlyThePagesOfTheOtherShapeInADocumentChange) {
    QPDF pdf;
    pdf.emptyPDF();
    for (const char *box : {"[0 0 595 842]", "[0 0 842 595]", "[0 0 612 792]"}) {
        pdf.addPage(pdf.makeIndirectObject(
                        QPDFObjectHandle::parse(std::string("<< /Type /Page /MediaBox ") + box + " >>")),
                    false);
    }
    QPDFWriter writer(pdf);
    writer.setOutputMemory();
    writer.write();
    const std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
    const std::string input(reinterpret_cast<const char *>(buffer->getBuffer()), buffer->getSize());

    const WidenedPdf result = WidenPagesTo(PageShape::kLandscape, input.data(), input.size());
    ASSERT_TRUE(result.parsed) << result.fault;
    EXPECT_EQ(result.pages, 3);
    EXPECT_EQ(result.widenedPages, 2);
    QPDF widened;
    widened.processMemoryFile("widened", result.bytes.data(), result.bytes.size());
    const std::vector<QPDFObjectHandle> &pages = widened.getAllPages();
    ASSERT_EQ(pages.size(), 3u);
    const std::array<bool, 3> trimmed = {true, false, true};
    for (std::size_t index = 0; index < pages.size(); ++index) {
        SCOPED_TRACE("page " + std::to_string(index + 1));
        QPDFObjectHandle page = pages[index];
        EXPECT_EQ(page.hasKey("/TrimBox"), trimmed[index]);
    }
}

TEST(TrimWidening, WhatIsNoPdfIsReportedNotRewritten) {
    for (const std::string &input :
         {std::string(), std::string("%!PS-Adobe-3.0\nshowpage\n"),
          std::string("%PDF-1.4\n1 0 obj << /Type /Catalog"), std::string(4096, '\0')}) {
        SCOPED_TRACE(input.substr(0, 20));
        const WidenedPdf result = WidenPagesTo(PageShape::kLandscape, input.data(), input.size());
        EXPECT_FALSE(result.parsed);
        EXPECT_FALSE(result.fault.empty());
        EXPECT_TRUE(result.bytes.empty());
        EXPECT_EQ(result.widenedPages, 0);
    }
}

}  // namespace
}  // namespace qzout
