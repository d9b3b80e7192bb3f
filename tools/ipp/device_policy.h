// SPDX-License-Identifier: Apache-2.0
// Which printer devices a client may ask for. Devices that write files
// (file: and jobfiles:) make the server write where the device URI says,
// with the server's rights: they come only from the operator (the server's
// command line), never from IPP or the web. Printers on the network
// (socket:, ipp:, ipps:, dnssd:, snmp:) and on USB (usb:) may be added by
// an administrator.
#pragma once

#include <string_view>

namespace qzout {

// The device schemes an administrator may give over IPP or the web, for
// the refusals and qzprinter --help.
inline constexpr std::string_view kClientDeviceSchemes[] = {"socket", "usb", "ipp", "ipps", "dnssd", "snmp"};

// True when a client (an administrator over IPP or the web) may create a
// printer on `deviceUri`: its scheme, up to the first ':', is one of
// kClientDeviceSchemes (compared without regard to case, as URI schemes
// are) and the URI holds no control characters.
bool ClientMayUseDevice(std::string_view deviceUri);

}  // namespace qzout
