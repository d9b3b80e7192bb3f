// SPDX-License-Identifier: Apache-2.0
#include "tools/ipp/job_start.h"

namespace qzout {

bool StartJob(pappl_job_t *job, JobStart &start, std::string &error) {
    pappl_printer_t *printer = papplJobGetPrinter(job);
    start.driver = DriverOf(printer);
    if (start.driver == nullptr) {
        error = "the job's printer has no qzoutput driver";
        return false;
    }
    start.printerLock = start.driver->locks->Acquire(printer);
    start.first = start.driver->locks->FirstStart(job);
    if (!start.first)
        papplLogJob(job, PAPPL_LOGLEVEL_WARN, "The job was started a second time; the first start prints it");
    return true;
}

bool FailJob(pappl_job_t *job, const std::string &error) {
    papplJobSetMessage(job, "%s", error.c_str());
    papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "%s", error.c_str());
    return false;
}

}  // namespace qzout
