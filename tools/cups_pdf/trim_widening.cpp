// SPDX-License-Identifier: Apache-2.0
#include "tools/cups_pdf/trim_widening.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>

#include <cmath>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

namespace qzout {
namespace {

// How much longer than the other side the widened side becomes, in the
// page's units: enough that pdftopdf's strict comparison (wider than tall)
// comes out as asked, too little to change a fit to the paper.
constexpr double kWideningMargin = 1.0;

struct Box {
    double left = 0, bottom = 0, right = 0, top = 0;
};

// The box pdftopdf lays the page out by: /TrimBox, else /CropBox, else
// /MediaBox, each read from the page itself once the inherited attributes
// are pushed down to it (as pdftopdf does).
std::optional<Box> TrimBoxOf(QPDFObjectHandle page) {
    QPDFObjectHandle box;
    for (const char *key : {"/TrimBox", "/CropBox", "/MediaBox"}) {
        if (page.hasKey(key)) {
            box = page.getKey(key);
            break;
        }
    }
    if (!box.isArray() || box.getArrayNItems() != 4) {
        return std::nullopt;
    }
    double corners[4];
    for (int index = 0; index < 4; ++index) {
        QPDFObjectHandle item = box.getArrayItem(index);
        if (!item.isNumber() || !std::isfinite(item.getNumericValue())) {
            return std::nullopt;
        }
        corners[index] = item.getNumericValue();
    }
    return Box{corners[0], corners[1], corners[2], corners[3]};
}

// Whether the page's /Rotate turns it a quarter (90 or 270 degrees); none
// when it is not a multiple of 90, which pdftopdf refuses.
std::optional<bool> TurnedQuarter(QPDFObjectHandle page) {
    if (!page.hasKey("/Rotate")) {
        return false;
    }
    QPDFObjectHandle rotate = page.getKey("/Rotate");
    if (!rotate.isNumber()) {
        return std::nullopt;
    }
    double degrees = std::fmod(rotate.getNumericValue(), 360.0);
    if (degrees < 0) {
        degrees += 360.0;
    }
    if (degrees == 0.0 || degrees == 180.0) {
        return false;
    }
    if (degrees == 90.0 || degrees == 270.0) {
        return true;
    }
    return std::nullopt;
}

// Widens `low`..`high` about its centre to `length`.
void WidenTo(double &low, double &high, double length) {
    const double centre = (low + high) / 2;
    low = centre - length / 2;
    high = centre + length / 2;
}

// Gives the page the target shape by a new trim box; false when it has it
// already, when pdftopdf could not read it, or when its box has no area or
// is written right to left or top to bottom.
bool WidenPage(QPDFObjectHandle page, PageShape target) {
    const std::optional<Box> read = TrimBoxOf(page);
    const std::optional<bool> quarter = TurnedQuarter(page);
    if (!read || !quarter || read->right <= read->left || read->top <= read->bottom) {
        return false;
    }
    Box box = *read;
    // The box's sides as the page is seen, after its own turn.
    double across = box.right - box.left;
    double down = box.top - box.bottom;
    if (*quarter) {
        std::swap(across, down);
    }
    const bool landscape = across > down;
    if (landscape == (target == PageShape::kLandscape)) {
        return false;
    }
    // Widening the side that is seen across makes a page landscape, the
    // side seen down portrait; a quarter turn swaps which side of the box
    // that is.
    const bool widenBoxWidth = (target == PageShape::kLandscape) != *quarter;
    const double length = (target == PageShape::kLandscape ? down : across) + kWideningMargin;
    if (widenBoxWidth) {
        WidenTo(box.left, box.right, length);
    } else {
        WidenTo(box.bottom, box.top, length);
    }
    page.replaceKey("/TrimBox", QPDFObjectHandle::newArray(
                                    QPDFObjectHandle::Rectangle(box.left, box.bottom, box.right, box.top)));
    return true;
}

std::string Rewritten(QPDF &pdf) {
    QPDFWriter writer(pdf);
    writer.setOutputMemory();
    writer.setDecodeLevel(qpdf_dl_none);
    writer.setCompressStreams(false);
    writer.write();
    const std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
    return std::string(reinterpret_cast<const char *>(buffer->getBuffer()), buffer->getSize());
}

}  // namespace

WidenedPdf WidenPagesTo(PageShape target, const char *pdf, std::size_t count) {
    WidenedPdf result;
    try {
        QPDF document;
        document.setSuppressWarnings(true);
        document.processMemoryFile("document", pdf, count);
        document.pushInheritedAttributesToPage();
        const std::vector<QPDFObjectHandle> &pages = document.getAllPages();
        result.parsed = true;
        result.pages = static_cast<int>(pages.size());
        for (QPDFObjectHandle page : pages) {
            if (WidenPage(page, target)) {
                ++result.widenedPages;
            }
        }
        if (result.widenedPages > 0) {
            result.bytes = Rewritten(document);
        }
    } catch (const std::exception &fault) {
        result = WidenedPdf{};
        result.fault = fault.what();
    }
    return result;
}

}  // namespace qzout
