// SPDX-License-Identifier: Apache-2.0
// The start of a job that a filter prints on one of the project's
// printers: the printer's driver, and the printer's lock, held until the
// job's stream is kept or dropped; the job's options and its failure, as
// every filter takes and reports them. The next job of the printer writes to
// the same device: its first bytes must not land in this job's file, nor
// this job's end remove the next one's.
#pragma once

#include <pappl/pappl.h>

#include <memory>
#include <mutex>
#include <string>

#include "tools/ipp/printer_driver.h"

namespace qzout {

struct JobStart {
    const PrinterDriver *driver = nullptr;
    std::unique_lock<std::mutex> printerLock;
    // False for a second start of a job that PAPPL started twice: the first
    // start prints it (or has failed it) and this one has nothing to add.
    bool first = false;
};

// Waits for the job's printer and fills `start`; logs a second start. False
// with a message when the job's printer has no qzoutput driver.
bool StartJob(pappl_job_t *job, JobStart &start, std::string &error);

// The job's print options from PAPPL, released with the filter.
struct JobOptionsDeleter {
    void operator()(pappl_pr_options_t *options) const { papplJobDeletePrintOptions(options); }
};
using JobOptions = std::unique_ptr<pappl_pr_options_t, JobOptionsDeleter>;

// Fails the job with `error`: its message and its log. Always false.
bool FailJob(pappl_job_t *job, const std::string &error);

}  // namespace qzout
