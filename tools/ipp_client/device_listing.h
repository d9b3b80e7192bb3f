// SPDX-License-Identifier: Apache-2.0
// The devices PAPPL's schemes find, listed by the client itself: PAPPL
// 1.3.1 aborts the process that browses DNS-SD without a running avahi
// daemon (an assertion), and asking the server to list them (its
// find-devices operation) takes the server down with it. So each kind of
// device is listed in a child process of the client's own, which hands its
// findings back through a pipe; a child that dies or does not finish in
// time costs only its own kind.
#pragma once

#include <string>
#include <vector>

namespace qzout {

struct FoundDevice {
    std::string uri;
    std::string info;      // the device's description
    std::string deviceId;  // its IEEE 1284 device ID, maybe empty
};

struct DeviceListing {
    std::vector<FoundDevice> devices;
    std::vector<std::string> unavailable;  // the kinds that could not be listed, with why
};

// The local devices (USB) and DNS-SD's printers; with `withSnmp` the
// network's SNMP printers too (found by a broadcast on the local network).
DeviceListing ListDevices(bool withSnmp);

}  // namespace qzout
