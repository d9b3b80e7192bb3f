// SPDX-License-Identifier: Apache-2.0
// One job at a time on each printer. PAPPL 1.3.1 can start two jobs of the
// same printer at once when they arrive together, and both then write to
// the printer's one device, their streams interleaved; each job holds its
// printer's lock from its start to its end. It can also start one job
// twice when two arrive together ("Starting print job" twice at once):
// the second start finds the job already begun and leaves it to the first.
#pragma once

#include <pappl/pappl.h>

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <utility>

namespace qzout {

class PrinterLocks {
public:
    // Waits until no other job of `printer` runs; the job runs while the
    // lock returned is held.
    std::unique_lock<std::mutex> Acquire(pappl_printer_t *printer);

    // True the first time it is asked for `job` (a printer's jobs are
    // numbered from 1, each printer on its own), false for a second start
    // of the same job.
    bool FirstStart(pappl_job_t *job);

private:
    // The jobs whose starts are remembered, the latest ones: a second start
    // follows the first at once.
    static constexpr std::size_t kRememberedJobs = 4096;

    std::mutex mutex_;  // guards locks_, started_ and startOrder_
    std::map<pappl_printer_t *, std::unique_ptr<std::mutex>> locks_;
    using JobKey = std::pair<int, int>;  // printer id, job id
    std::set<JobKey> started_;
    std::deque<JobKey> startOrder_;
};

}  // namespace qzout
