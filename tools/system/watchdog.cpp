// SPDX-License-Identifier: Apache-2.0
#include "tools/system/watchdog.h"

namespace qzout {

Watchdog::~Watchdog() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        ending_ = true;
    }
    changed_.notify_all();
    // Not joinable if Arm() was never called.
    if (thread_.joinable()) thread_.join();
}

void Watchdog::Arm(double seconds) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        armed_ = true;
        deadline_ = std::chrono::steady_clock::now() +
                    std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                        std::chrono::duration<double>(seconds));
        if (!thread_.joinable()) thread_ = std::thread(&Watchdog::Watch, this);
    }
    changed_.notify_all();
}

void Watchdog::Disarm() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        armed_ = false;
    }
    changed_.notify_all();
}

bool Watchdog::Fired() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return fired_;
}

void Watchdog::Watch() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!ending_) {
        // Once fired, a later Arm() only wakes this wait.
        if (!armed_ || fired_) {
            changed_.wait(lock);
            continue;
        }
        // Arm() may move a 5 s deadline to 9 s just as the wait times out; the clock test then
        // fails and the loop waits again.
        if (changed_.wait_until(lock, deadline_) == std::cv_status::timeout && armed_ && !ending_ &&
            std::chrono::steady_clock::now() >= deadline_) {
            // Run under the lock: a Disarm() that returns has no action
            // still running, so what it acts on may then go away.
            fired_ = true;
            onExpiry_();
        }
    }
}

}  // namespace qzout
