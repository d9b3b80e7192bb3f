// SPDX-License-Identifier: Apache-2.0
// A deadline watched on a thread of its own: armed before a wait that may
// never end (a child that never writes), disarmed after it; when the
// deadline passes while armed, the action runs once (at most, for the
// watchdog's life) on the watchdog's thread, for instance ending a child by
// its pid, which ends the wait. The action must not call Arm or Disarm.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace qzout {

class Watchdog {
public:
    explicit Watchdog(std::function<void()> onExpiry) : onExpiry_(std::move(onExpiry)) {}
    ~Watchdog();
    Watchdog(const Watchdog &) = delete;
    Watchdog &operator=(const Watchdog &) = delete;

    // Runs the action once `seconds` pass before Disarm(); a later Arm()
    // starts a new deadline. Disarm() returns once no action is running.
    void Arm(double seconds);
    void Disarm();
    // Whether the action has run.
    bool Fired() const;

private:
    void Watch();

    std::function<void()> onExpiry_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::thread thread_;
    bool armed_ = false;
    bool fired_ = false;
    bool ending_ = false;
    std::chrono::steady_clock::time_point deadline_;
};

}  // namespace qzout
