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
    return std::unique_lock<std::mutex>(*lock);
}

}  // namespace qzout
