// SPDX-License-Identifier: Apache-2.0
#include "tools/ipp/printer_job.h"

namespace qzout {

StreamSink DeviceSink(pappl_device_t *device) {
    return [device](const std::uint8_t *bytes, std::size_t count) {
        // A short write counts as a failure, just as the negative result of an error does.
        return papplDeviceWrite(device, bytes, count) == static_cast<ssize_t>(count);
    };
}

PrinterJob::PrinterJob(const PrinterDriver &driver, pappl_device_t *device,
                       std::unique_lock<std::mutex> printerLock)
    : driver_(driver), printerLock_(std::move(printerLock)), sink_(DeviceSink(device)) {}

bool PrinterJob::Start(const pappl_pr_options_t &options, std::string &error) {
    if (!ChooseForJob(*driver_.mode, options, choices_, error)) return false;
    writer_ = std::make_unique<JobWriter>(choices_.settings, choices_.format, sink_);
    // The widest line the job can bring is its paper's at its resolution:
    // refused before the job opens, so that it leaves no stream behind.
    const PrintableArea area = PrintableAreaOf(*choices_.size, choices_.dpi);
    return writer_->CheckWidth(area.width, error) && writer_->Begin(error);
}

bool PrinterJob::StartPage(const cups_page_header2_t &header, std::string &error) {
    CheckedRaster raster;
    if (!CheckRasterHeader(header, driver_.offer, *choices_.size, raster, error)) return false;
    const PrintableArea area = PrintableAreaOf(*raster.size, raster.dpi);
    if (!writer_->BeginPage(area.width, error)) return false;
    page_ = std::make_unique<PushedPage>(raster, area, choices_.format, choices_.dither);
    return true;
}

bool PrinterJob::PageLine(unsigned y, const unsigned char *line, std::string &error) {
    if (!page_ || line == nullptr) {
        error = "a raster line came outside a page";
        return false;
    }
    return page_->Row(static_cast<int>(y), line, *writer_, error);
}

bool PrinterJob::EndPage(bool cancelled, std::string &error) {
    if (!page_) {
        error = "a page ended that did not start";
        return false;
    }
    // Cancelling skips the paper fill, but the writer still ends the page, so the stream stays
    // framed.
    const bool filled = cancelled || page_->Finish(*writer_, error);
    // Dropped whatever the result, so a line that comes before the next StartPage is refused.
    page_.reset();
    return filled && writer_->EndPage(error);
}

bool PrinterJob::Finish(std::string &error) {
    return writer_->Finish(error);
}

}  // namespace qzout
