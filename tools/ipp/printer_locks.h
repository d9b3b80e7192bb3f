// One job at a time on each printer. PAPPL 1.3.1 can start two jobs of the
// same printer at once when they arrive together, and both then write to
// the printer's one device, their streams interleaved; each job holds its
// printer's lock from its start to its end.
#pragma once

#include <pappl/pappl.h>

#include <map>
#include <memory>
#include <mutex>

namespace qzout {

class PrinterLocks {
public:
    // Waits until no other job of `printer` runs; the job runs while the
    // lock returned is held.
    std::unique_lock<std::mutex> Acquire(pappl_printer_t *printer);

private:
    std::mutex mutex_;  // guards locks_
    std::map<pappl_printer_t *, std::unique_ptr<std::mutex>> locks_;
};

}  // namespace qzout
