// SPDX-License-Identifier: Apache-2.0
#include "tools/cups/filter_document.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "tools/cups/cmyk_raster_page.h"
#include "tools/cups/page_placement.h"
#include "tools/host/job_driver.h"
#include "tools/modes/mode_fit.h"
#include "tools/sources/placed_page.h"

namespace qzout {
namespace {

constexpr auto kCancelGrace = std::chrono::milliseconds(250);
constexpr auto kCancelPoll = std::chrono::milliseconds(5);

// A placed page whose rows turn to paper once the job is cancelled and the
// raster stops giving them (the stream closed by a cancelled earlier filter,
// or a read cut short by the signal), so that the page can end cleanly.
class CancellablePage final : public PageSource {
public:
    CancellablePage(std::unique_ptr<PageSource> page, const volatile std::sig_atomic_t *cancelled)
        : page_(std::move(page)), cancelled_(cancelled) {
        if (page_->HasCmykByteRows()) paperBytes_.resize(static_cast<std::size_t>(page_->Format().width) * 4);
    }
    const SourceFormat &Format() const override { return page_->Format(); }
    bool HasCmykByteRows() const override { return page_->HasCmykByteRows(); }
    const std::uint8_t *CmykByteRow(int y, std::string &error) override {
        if (const std::uint8_t *pixels = page_->CmykByteRow(y, error)) return pixels;
        if (paperBytes_.empty() || !CancelledSoon(cancelled_)) return nullptr;
        return paperBytes_.data();
    }
    bool Row(int y, std::uint16_t *samples, std::string &error) override {
        if (page_->Row(y, samples, error)) return true;
        if (!CancelledSoon(cancelled_)) return false;
        const SourceFormat &format = page_->Format();
        std::fill(samples, samples + static_cast<std::ptrdiff_t>(format.width) * ChannelsOf(format.space),
                  PaperSample(format.space, format.MaxSample()));
        return true;
    }

private:
    std::unique_ptr<PageSource> page_;
    const volatile std::sig_atomic_t *cancelled_;
    std::vector<std::uint8_t> paperBytes_;  // a row of paper, where the page gives CMYK bytes
};

std::string_view SpaceName(ColourSpace space) {
    return space == ColourSpace::kCmyk ? "CMYK" : space == ColourSpace::kRgb ? "RGB" : "grey";
}

std::string DescribePage(const CupsRasterPage &page, const Placement &placement) {
    const RasterPageFacts &facts = page.Facts();
    return "raster page " + std::to_string(page.Number()) + ": " + std::to_string(facts.width) + " x " +
           std::to_string(facts.height) + " pixels at " + std::to_string(facts.dpiX) + " x " +
           std::to_string(facts.dpiY) + " dpi, " + std::string(SpaceName(page.Format().space)) + " " +
           std::to_string(facts.bitsPerColour) + " bits (colour space " +
           std::to_string(facts.colourSpaceCode) + "), paper " + std::to_string(facts.pageSize[0]) + " x " +
           std::to_string(facts.pageSize[1]) + " points " +
           (facts.pageSizeName.empty() ? "" : "(" + facts.pageSizeName + ") ") + "imaging box " +
           std::to_string(facts.imagingBox[0]) + " " + std::to_string(facts.imagingBox[1]) + " " +
           std::to_string(facts.imagingBox[2]) + " " + std::to_string(facts.imagingBox[3]) + ", " +
           std::to_string(facts.copies) + (facts.copies == 1 ? " copy" : " copies") + "; printed as " +
           std::to_string(placement.width) + " x " + std::to_string(placement.height) +
           " with the raster at " + std::to_string(placement.left) + ", " + std::to_string(placement.top);
}

// "; at 1200 dpi lines of 9617 pixels print in photo6, ... (PrintMode)".
std::string ModesThatWouldPrint(int width, int dpi, int bandHeight) {
    const int perInch = dpi > 0 ? dpi : 1;
    const std::vector<const NamedMode *> modes =
        ModesThatPrint(bandHeight, perInch, static_cast<double>(width) / perInch);
    return "; lines of " + std::to_string(width) + " pixels" +
           (dpi > 0 ? " at " + std::to_string(dpi) + " dpi" : std::string()) + " print in " +
           JoinModeNames(modes) + " (PrintMode; Auto chooses one)";
}

}  // namespace

bool CancelledSoon(const volatile std::sig_atomic_t *cancelled) {
    if (cancelled == nullptr) return false;
    const auto until = std::chrono::steady_clock::now() + kCancelGrace;
    while (*cancelled == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(kCancelPoll);
    return *cancelled != 0;
}

FilterDocument::FilterDocument(CupsRasterDocument &raster, std::unique_ptr<CupsRasterPage> first,
                               const JobFormat &format, int bandHeight,
                               const volatile std::sig_atomic_t *cancelled, PageCopies &copies,
                               const FilterMessages &messages)
    : raster_(raster),
      first_(std::move(first)),
      format_(format),
      bandHeight_(bandHeight),
      cancelled_(cancelled),
      copies_(copies),
      messages_(messages) {}

std::unique_ptr<PageSource> FilterDocument::NextPage(std::string &error) {
    if (Cancelled()) return nullptr;
    std::unique_ptr<CupsRasterPage> page = first_ ? std::move(first_) : raster_.NextRasterPage(error);
    if (!page) {
        // A read the cancelling signal cut short is the end of the job.
        if (!error.empty() && CancelledSoon(cancelled_)) error.clear();
        return nullptr;
    }
    const Placement placement = PlaceOnPrintableArea(page->Facts());
    // Both widths are checked before the page's rows are made: the raster's
    // own lines and the printable area's.
    std::string refusal;
    if (!CheckLineWidth(format_, bandHeight_, page->Facts().width, refusal)) {
        error = "the raster's lines: " + refusal +
                ModesThatWouldPrint(page->Facts().width, page->Facts().dpiX, bandHeight_);
        return nullptr;
    }
    if (!CheckLineWidth(format_, bandHeight_, placement.width, refusal)) {
        error = "the printable area of the paper: " + refusal +
                ModesThatWouldPrint(placement.width, page->Facts().dpiX, bandHeight_);
        return nullptr;
    }
    if (placement.height > kMaxPageLines) {
        error = "the printable area of the paper is " + std::to_string(placement.height) +
                " lines long, more than the " + std::to_string(kMaxPageLines) + " a page may have";
        return nullptr;
    }
    if (!bounds_.Check(page->Facts(), refusal)) {
        error = refusal;
        return nullptr;
    }
    pageNumber_ = page->Number();
    pageCopies_ = page->Facts().copies;
    copies_.Stop();
    if (pageCopies_ > 1 && !copies_.Begin(error)) return nullptr;
    messages_.Debug(DescribePage(*page, placement));
    messages_.Info("Printing page " + std::to_string(pageNumber_));
    // RGB and grey become the CMYK qzout print's renderer gives, before the
    // page is placed, so that placing moves CMYK bytes.
    std::unique_ptr<PageSource> inks;
    if (page->Format().space == ColourSpace::kCmyk) {
        inks = std::move(page);
    } else {
        inks = std::make_unique<CmykRasterPage>(std::move(page));
    }
    std::unique_ptr<PageSource> placed = std::make_unique<PlacedPage>(std::move(inks), placement);
    return std::make_unique<CancellablePage>(std::move(placed), cancelled_);
}

}  // namespace qzout
