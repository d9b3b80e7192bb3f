// SPDX-License-Identifier: Apache-2.0
#include "tools/ipp/printer_locks.h"

namespace qzout {

std::unique_lock<std::mutex> PrinterLocks::Acquire(pappl_printer_t *printer) {
    std::mutex *lock = nullptr;
    {
        const std::lock_guard<std::mutex> guard(mutex_);
        std::unique_ptr<std::mutex> &entry = locks_[printer];
        if (!entry) entry = std::make_unique<std::mutex>();
        lock = entry.get();
    }
    // Waits with the inner mutex already released, so a job queued for one printer does not block
    // calls for another.
    return std::unique_lock<std::mutex>(*lock);
}

bool PrinterLocks::FirstStart(pappl_job_t *job) {
    const JobKey key{papplPrinterGetID(papplJobGetPrinter(job)), papplJobGetID(job)};
    const std::lock_guard<std::mutex> guard(mutex_);
    if (!started_.insert(key).second) return false;
    startOrder_.push_back(key);
    // The oldest key leaves both containers, which keeps them in step.
    if (startOrder_.size() > kRememberedJobs) {
        started_.erase(startOrder_.front());
        startOrder_.pop_front();
    }
    return true;
}

}  // namespace qzout
