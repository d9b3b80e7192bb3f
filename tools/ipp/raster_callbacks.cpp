// SPDX-License-Identifier: Apache-2.0
#include "tools/ipp/raster_callbacks.h"

#include <new>
#include <string>

#include "tools/ipp/job_files_device.h"
#include "tools/ipp/printer_job.h"

namespace qzout {
namespace {

PrinterJob *JobOf(pappl_job_t *job) {
    return static_cast<PrinterJob *>(papplJobGetData(job));
}

// Ends the job's state and its file, and tells why it failed, in the
// job's job-state-message and the log.
// The stream is dropped before the job's state goes, and with it the
// printer's lock: the next job's bytes would otherwise be the ones dropped.
bool Fail(pappl_job_t *job, pappl_device_t *device, const std::string &error) {
    EndJobFile(job, device, false);
    delete JobOf(job);
    papplJobSetData(job, nullptr);
    papplJobSetMessage(job, "%s", error.c_str());
    papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "%s", error.c_str());
    return false;
}

std::string NoPageMessage(const DriverOffer &offer) {
    std::string resolutions;
    for (const int dpi : offer.resolutions) {
        if (!resolutions.empty()) resolutions += ", ";
        resolutions += std::to_string(dpi);
    }
    return "the document gave no page: its raster could not be read (this printer takes PWG raster "
           "sgray_8 or srgb_8, 8 bits per colour, at " +
           resolutions + " dpi)";
}

}  // namespace

bool StartRasterJob(pappl_job_t *job, pappl_pr_options_t *options, pappl_device_t *device) {
    const PrinterDriver *driver = DriverOf(papplJobGetPrinter(job));
    if (driver == nullptr || options == nullptr)
        return Fail(job, device, "the printer has no qzoutput driver");
    auto *printerJob =
        new (std::nothrow) PrinterJob(*driver, device, driver->locks->Acquire(papplJobGetPrinter(job)));
    if (printerJob == nullptr) return Fail(job, device, "out of memory");
    // Stored before Start is called, so that Fail can find the object and delete it if Start
    // fails.
    papplJobSetData(job, printerJob);
    std::string error;
    if (!printerJob->Start(*options, error)) return Fail(job, device, error);
    papplLogJob(job, PAPPL_LOGLEVEL_INFO, "Printing %s", DescribeChoices(printerJob->Choices()).c_str());
    return true;
}

bool StartRasterPage(pappl_job_t *job, pappl_pr_options_t *options, pappl_device_t *device, unsigned page) {
    PrinterJob *printerJob = JobOf(job);
    // Null after an earlier failure, whose message is already set, so nothing more is reported.
    if (printerJob == nullptr || options == nullptr) return false;
    const cups_page_header2_t &header = options->header;
    papplLogJob(
        job, PAPPL_LOGLEVEL_DEBUG,
        "Page %u header: %ux%u pixels at %ux%u dpi, colour space %d, %u bits per colour, %u per pixel, "
        "%u bytes per line",
        page, header.cupsWidth, header.cupsHeight, header.HWResolution[0], header.HWResolution[1],
        static_cast<int>(header.cupsColorSpace), header.cupsBitsPerColor, header.cupsBitsPerPixel,
        header.cupsBytesPerLine);
    std::string error;
    // The header is logged before this check, so a refused page still leaves its values in the
    // debug log.
    if (!printerJob->StartPage(header, error))
        return Fail(job, device, "page " + std::to_string(page) + ": " + error);
    return true;
}

bool WriteRasterLine(pappl_job_t *job, pappl_pr_options_t *, pappl_device_t *device, unsigned y,
                     const unsigned char *line) {
    PrinterJob *printerJob = JobOf(job);
    if (printerJob == nullptr) return false;
    std::string error;
    if (!printerJob->PageLine(y, line, error))
        return Fail(job, device, "line " + std::to_string(y) + ": " + error);
    return true;
}

bool EndRasterPage(pappl_job_t *job, pappl_pr_options_t *, pappl_device_t *device, unsigned page) {
    PrinterJob *printerJob = JobOf(job);
    if (printerJob == nullptr) return false;
    std::string error;
    // The cancel state decides whether the rest of the page is filled with paper or left out.
    if (!printerJob->EndPage(papplJobIsCanceled(job), error))
        return Fail(job, device, "the end of page " + std::to_string(page) + ": " + error);
    return true;
}

bool EndRasterJob(pappl_job_t *job, pappl_pr_options_t *, pappl_device_t *device) {
    PrinterJob *printerJob = JobOf(job);
    if (printerJob == nullptr) return false;
    // PAPPL refuses some raster itself (16 bits per colour, a header it
    // cannot read); when it still ends the job here, the job says why.
    if (printerJob->PagesEnded() == 0 && !papplJobIsCanceled(job))
        return Fail(job, device, NoPageMessage(printerJob->Driver().offer));
    std::string error;
    if (!printerJob->Finish(error)) return Fail(job, device, error);
    // A cancelled job's stream ends cleanly but is not the whole document.
    // Kept before the printer's lock goes with the job's state, so that the
    // next job's first bytes land in a file of their own.
    const bool kept = EndJobFile(job, device, !papplJobIsCanceled(job));
    delete printerJob;
    papplJobSetData(job, nullptr);
    return kept;
}

}  // namespace qzout
