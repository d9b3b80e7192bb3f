// SPDX-License-Identifier: Apache-2.0
// qzprinter add, delete, modify and default: the server's printers made,
// removed and changed through IPP (Create-Printer, Delete-Printer,
// Set-Printer-Attributes, Set-System-Attributes).
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "tools/ipp_client/client_commands.h"
#include "tools/ipp_client/printable_text.h"
#include "tools/ipp_client/printer_directory.h"

namespace qzout {
namespace {

// Printer attributes -o sets as they are named; every other NAME sets the
// printer's NAME-default.
constexpr std::string_view kDescriptionAttributes[] = {
    "printer-location",    "printer-geo-location", "printer-organization", "printer-organizational-unit",
    "printer-dns-sd-name",
};

std::string SettableName(const std::string &name) {
    for (std::string_view described : kDescriptionAttributes)
        if (name == described) return name;
    if (name.ends_with("-default") || name.ends_with("-ready")) return name;
    return name + "-default";
}

// The printer's attributes now, whose value tags say how a new value is
// written.
IppMessage CurrentAttributes(ClientContext &context, const PrinterEntry &printer, std::string &error) {
    IppMessage request = context.session.PrinterRequest(IPP_OP_GET_PRINTER_ATTRIBUTES, printer.uri);
    ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "all");
    return context.session.Send(std::move(request), printer.resource, error);
}

// `value` added to `request` as attribute `name`, with the value tag the
// printer's current attribute of that name has (an enum by its keyword, as
// print-quality-default=high); libcups' own encoding for a name the
// printer does not have yet. False for a value the tag cannot take.
bool EncodeSetting(ipp_t *request, ipp_t *current, const std::string &name, const std::string &value,
                   std::string &error) {
    ipp_attribute_t *now = ippFindAttribute(current, name.c_str(), IPP_TAG_ZERO);
    const ipp_tag_t tag = now == nullptr ? IPP_TAG_ZERO : ippGetValueTag(now);
    const std::string base = name.ends_with("-default") ? name.substr(0, name.size() - 8) : name;
    if (tag == IPP_TAG_ENUM || tag == IPP_TAG_INTEGER) {
        char *end = nullptr;
        const long number = std::strtol(value.c_str(), &end, 10);
        const bool whole = !value.empty() && *end == '\0' && number >= INT_MIN && number <= INT_MAX;
        const int code = whole                 ? static_cast<int>(number)
                         : tag == IPP_TAG_ENUM ? ippEnumValue(base.c_str(), value.c_str())
                                               : -1;
        if (code < 0 || (!whole && tag == IPP_TAG_INTEGER)) {
            error = "-o " + name + "=" + value + ": not a value of " + name;
            return false;
        }
        ippAddInteger(request, IPP_TAG_PRINTER, tag, name.c_str(), code);
        return true;
    }
    if (tag == IPP_TAG_KEYWORD || tag == IPP_TAG_TEXT || tag == IPP_TAG_NAME || tag == IPP_TAG_URI) {
        ippAddString(request, IPP_TAG_PRINTER, tag, name.c_str(), nullptr, value.c_str());
        return true;
    }
    cups_option_t *setting = nullptr;
    const int count = cupsAddOption(name.c_str(), value.c_str(), 0, &setting);
    cupsEncodeOptions2(request, count, setting, IPP_TAG_PRINTER);
    cupsFreeOptions(count, setting);
    return true;
}

bool Require(const std::string &value, const char *what, std::string &error) {
    if (!value.empty()) return true;
    error = std::string("needs ") + what;
    return false;
}

}  // namespace

int RunAdd(ClientContext &context, std::string &error) {
    const ClientOptions &options = context.options;
    if (!Require(options.printer, "-d PRINTER", error) ||
        !Require(options.deviceUri, "-v DEVICE-URI", error) ||
        !Require(options.driver, "-m DRIVER (qzprinter drivers lists them)", error))
        return kClientUsage;
    IppMessage request = context.session.SystemRequest(IPP_OP_CREATE_PRINTER);
    ipp_t *message = request.get();
    // PAPPL 1.3.1 takes the driver and the device only among the operation
    // attributes; in the printer's group it calls the device unsupported.
    ippAddString(message, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "printer-service-type", nullptr, "print");
    ippAddString(message, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "smi55357-driver", nullptr,
                 options.driver.c_str());
    ippAddString(message, IPP_TAG_OPERATION, IPP_TAG_URI, "smi55357-device-uri", nullptr,
                 options.deviceUri.c_str());
    ippAddString(message, IPP_TAG_PRINTER, IPP_TAG_NAME, "printer-name", nullptr, options.printer.c_str());
    return context.session.Send(std::move(request), kSystemResource, error) ? kClientDone : kClientFailed;
}

int RunDelete(ClientContext &context, std::string &error) {
    // Deleting is never done to the default printer by omission.
    if (!Require(context.options.printer, "-d PRINTER", error)) return kClientUsage;
    PrinterEntry printer;
    if (!FindPrinter(context.session, context.options.printer, printer, error)) return kClientFailed;
    IppMessage request = context.session.SystemRequest(IPP_OP_DELETE_PRINTER);
    ippAddInteger(request.get(), IPP_TAG_OPERATION, IPP_TAG_INTEGER, "printer-id", printer.id);
    return context.session.Send(std::move(request), kSystemResource, error) ? kClientDone : kClientFailed;
}

int RunModify(ClientContext &context, std::string &error) {
    if (context.options.settings.empty()) {
        error = "needs at least one -o NAME=VALUE (qzprinter options lists them)";
        return kClientUsage;
    }
    PrinterEntry printer;
    if (!FindPrinter(context.session, context.options.printer, printer, error)) return kClientFailed;
    IppMessage current = CurrentAttributes(context, printer, error);
    if (!current) return kClientFailed;
    IppMessage request = context.session.PrinterRequest(IPP_OP_SET_PRINTER_ATTRIBUTES, printer.uri);
    for (const auto &[name, value] : context.options.settings)
        if (!EncodeSetting(request.get(), current.get(), SettableName(name), value, error))
            return kClientUsage;
    return context.session.Send(std::move(request), printer.resource, error) ? kClientDone : kClientFailed;
}

int RunDefault(ClientContext &context, std::string &error) {
    PrinterEntry printer;
    if (!FindPrinter(context.session, context.options.printer, printer, error)) return kClientFailed;
    if (context.options.printer.empty()) {
        std::printf("%s\n", printer.name.c_str());
        return kClientDone;
    }
    IppMessage request = context.session.SystemRequest(IPP_OP_SET_SYSTEM_ATTRIBUTES);
    ippAddInteger(request.get(), IPP_TAG_SYSTEM, IPP_TAG_INTEGER, "system-default-printer-id", printer.id);
    return context.session.Send(std::move(request), kSystemResource, error) ? kClientDone : kClientFailed;
}

}  // namespace qzout
