// SPDX-License-Identifier: Apache-2.0
#include "tools/ipp/service_watchdog.h"

#include <systemd/sd-daemon.h>

#include <cstdint>
#include <ctime>

namespace qzout {
namespace {

constexpr std::uint64_t kMicrosecondsPerSecond = 1000000;
constexpr int kShortestInterval = 1;

// Ready at the first call, alive at every call. Asking for the default
// printer takes the system's lock for reading: a lock held for ever by a
// hung writer holds the notice up too.
bool Notify(pappl_system_t *system, void *data) {
    auto *notices = static_cast<ServiceNotices *>(data);
    papplSystemGetDefaultPrinterID(system);
    if (!notices->announced) {
        sd_notify(0, "READY=1\nSTATUS=Printing");
        notices->announced = true;
    }
    sd_notify(0, "WATCHDOG=1");
    return true;
}

}  // namespace

void AddServiceWatchdog(pappl_system_t *system, ServiceNotices &notices) {
    std::uint64_t period = 0;
    const bool watched = sd_watchdog_enabled(0, &period) > 0;
    // Without a watchdog, one call soon after the start says the server is ready.
    const std::uint64_t halfSeconds = watched ? period / 2 / kMicrosecondsPerSecond : 0;
    const int interval = halfSeconds > static_cast<std::uint64_t>(kShortestInterval)
                             ? static_cast<int>(halfSeconds)
                             : kShortestInterval;
    papplSystemAddTimerCallback(system, std::time(nullptr), interval, Notify, &notices);
}

}  // namespace qzout
