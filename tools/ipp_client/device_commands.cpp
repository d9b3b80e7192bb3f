// SPDX-License-Identifier: Apache-2.0
// qzprinter devices and autoadd.
//   devices: DEVICE-URI  DESCRIPTION  DEVICE-ID, a line per device
//   autoadd: PRINTER  DEVICE-URI  DRIVER, a line per printer added
// A device fits when its IEEE 1284 device ID names the printer's maker;
// it gets the standard mode's driver and a name made of its description.
#include <strings.h>

#include <pappl/pappl.h>

#include <cstdio>
#include <vector>

#include "tools/ipp_client/client_commands.h"
#include "tools/ipp_client/device_listing.h"
#include "tools/ipp_client/printable_text.h"
#include "tools/ipp_client/printer_directory.h"

namespace qzout {
namespace {

constexpr const char *kMaker = "Qzoutput";
constexpr const char *kFittingDriver = "qzoutput_standard";
constexpr std::size_t kNameLimit = 127;

void ReportUnavailable(const DeviceListing &listing) {
    for (const std::string &kind : listing.unavailable) std::fprintf(stderr, "qzprinter: %s\n", kind.c_str());
}

// True when the device ID's MFG (or MANUFACTURER) is the printer's maker.
bool Fits(const FoundDevice &device) {
    cups_option_t *pairs = nullptr;
    const int count = papplDeviceParseID(device.deviceId.c_str(), &pairs);
    const char *maker = cupsGetOption("MFG", count, pairs);
    if (maker == nullptr) maker = cupsGetOption("MANUFACTURER", count, pairs);
    const bool fits = maker != nullptr && strcasecmp(maker, kMaker) == 0;
    cupsFreeOptions(count, pairs);
    return fits;
}

// A printer name from the device's description: letters, digits, '-' and
// '_' kept, every other run of bytes one '_'.
std::string NameFor(const FoundDevice &device) {
    std::string name;
    for (char byte : device.info.empty() ? device.uri : device.info) {
        const bool kept = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                          (byte >= '0' && byte <= '9') || byte == '-' || byte == '_';
        if (kept)
            name += byte;
        else if (!name.empty() && name.back() != '_')
            name += '_';
        if (name.size() == kNameLimit) break;
    }
    while (!name.empty() && name.back() == '_') name.pop_back();
    return name.empty() ? "qzoutput" : name;
}

bool NameTaken(const std::vector<PrinterEntry> &printers, const std::string &name) {
    for (const PrinterEntry &printer : printers)
        if (printer.name == name) return true;
    return false;
}

}  // namespace

int RunDevices(ClientContext &context, std::string & /*error: listing never fails as a whole*/) {
    const DeviceListing listing = ListDevices(context.options.allJobs);
    ReportUnavailable(listing);
    for (const FoundDevice &device : listing.devices)
        std::printf("%s\t%s\t%s\n", device.uri.c_str(), device.info.c_str(), device.deviceId.c_str());
    if (listing.devices.empty()) std::fputs("no devices found\n", stderr);
    return kClientDone;
}

int RunAutoadd(ClientContext &context, std::string &error) {
    SystemView system;
    if (!ReadSystem(context.session, system, error)) return kClientFailed;
    std::vector<PrinterEntry> &printers = system.printers;
    const DeviceListing listing = ListDevices(context.options.allJobs);
    ReportUnavailable(listing);
    int added = 0;
    for (const FoundDevice &device : listing.devices) {
        if (!Fits(device)) continue;
        const std::string name = NameFor(device);
        if (NameTaken(printers, name)) continue;
        context.options.printer = name;
        context.options.deviceUri = device.uri;
        context.options.driver = kFittingDriver;
        if (RunAdd(context, error) != kClientDone) return kClientFailed;
        std::printf("%s\t%s\t%s\n", name.c_str(), device.uri.c_str(), kFittingDriver);
        PrinterEntry made;
        made.name = name;
        printers.push_back(made);
        ++added;
    }
    if (added == 0)
        std::fputs(listing.devices.empty() ? "no devices found\n" : "no new device fits a driver\n", stderr);
    return kClientDone;
}

}  // namespace qzout
