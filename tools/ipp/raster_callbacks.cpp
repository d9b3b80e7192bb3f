#include "tools/ipp/raster_callbacks.h"

#include <new>
#include <string>

#include "tools/ipp/printer_job.h"

namespace qzout {
namespace {

PrinterJob *JobOf(pappl_job_t *job) {
    return static_cast<PrinterJob *>(papplJobGetData(job));
}

// Ends the job's state and tells why it failed, in the job's
// job-state-message and the log.
bool Fail(pappl_job_t *job, const std::string &error) {
    delete JobOf(job);
    papplJobSetData(job, nullptr);
    papplJobSetMessage(job, "%s", error.c_str());
    papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "%s", error.c_str());
    return false;
}

}  // namespace

bool StartRasterJob(pappl_job_t *job, pappl_pr_options_t *options, pappl_device_t *device) {
    const PrinterDriver *driver = DriverOf(papplJobGetPrinter(job));
    if (driver == nullptr || options == nullptr) return Fail(job, "the printer has no qzoutput driver");
    auto *printerJob = new (std::nothrow) PrinterJob(*driver, device);
    if (printerJob == nullptr) return Fail(job, "out of memory");
    papplJobSetData(job, printerJob);
    std::string error;
    if (!printerJob->Start(*options, error)) return Fail(job, error);
    papplLogJob(job, PAPPL_LOGLEVEL_INFO, "Printing %s", DescribeChoices(printerJob->Choices()).c_str());
    return true;
}

bool StartRasterPage(pappl_job_t *job, pappl_pr_options_t *options, pappl_device_t *, unsigned page) {
    PrinterJob *printerJob = JobOf(job);
    if (printerJob == nullptr || options == nullptr) return false;
    std::string error;
    if (!printerJob->StartPage(options->header, error))
        return Fail(job, "page " + std::to_string(page) + ": " + error);
    return true;
}

bool WriteRasterLine(pappl_job_t *job, pappl_pr_options_t *, pappl_device_t *, unsigned y,
                     const unsigned char *line) {
    PrinterJob *printerJob = JobOf(job);
    if (printerJob == nullptr) return false;
    std::string error;
    if (!printerJob->PageLine(y, line, error)) return Fail(job, "line " + std::to_string(y) + ": " + error);
    return true;
}

bool EndRasterPage(pappl_job_t *job, pappl_pr_options_t *, pappl_device_t *, unsigned page) {
    PrinterJob *printerJob = JobOf(job);
    if (printerJob == nullptr) return false;
    std::string error;
    if (!printerJob->EndPage(papplJobIsCanceled(job), error))
        return Fail(job, "the end of page " + std::to_string(page) + ": " + error);
    return true;
}

bool EndRasterJob(pappl_job_t *job, pappl_pr_options_t *, pappl_device_t *device) {
    PrinterJob *printerJob = JobOf(job);
    if (printerJob == nullptr) return false;
    std::string error;
    if (!printerJob->Finish(error)) return Fail(job, error);
    delete printerJob;
    papplJobSetData(job, nullptr);
    papplDeviceFlush(device);
    return true;
}

}  // namespace qzout
