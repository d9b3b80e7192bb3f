// SPDX-License-Identifier: Apache-2.0
// The server's word to systemd (a Type=notify unit with WatchdogSec=):
// READY=1 once its main loop runs, then WATCHDOG=1 from that loop at half
// the watchdog's period, each after taking the system's lock, so that a
// server whose main loop or system lock hangs stops answering and systemd
// restarts it. Nothing is sent when the server does not run under systemd.
#pragma once

#include <pappl/pappl.h>

namespace qzout {

// Whether READY=1 was sent; kept by the caller for as long as the system runs.
struct ServiceNotices {
    bool announced = false;
};

// Adds the timer that sends the notices; before papplSystemRun.
void AddServiceWatchdog(pappl_system_t *system, ServiceNotices &notices);

}  // namespace qzout
