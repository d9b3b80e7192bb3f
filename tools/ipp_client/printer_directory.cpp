// SPDX-License-Identifier: Apache-2.0
#include "tools/ipp_client/printer_directory.h"

#include <string_view>

#include "tools/ipp_client/printable_text.h"

namespace qzout {
namespace {

constexpr const char *kSystemAttributes[] = {
    "system-state",
    "system-state-reasons",
    "system-default-printer-id",
    "system-configured-printers",
};

// The first xri-uri of a printer-xri-supported collection.
std::string XriUri(ipp_attribute_t *xri) {
    ipp_t *first = ippGetCollection(xri, 0);
    if (first == nullptr) return {};
    ipp_attribute_t *uri = ippFindAttribute(first, "xri-uri", IPP_TAG_URI);
    const char *text = uri == nullptr ? nullptr : ippGetString(uri, 0, nullptr);
    return text == nullptr ? std::string() : std::string(text);
}

// One member of system-configured-printers.
PrinterEntry ReadEntry(ipp_t *printer) {
    PrinterEntry entry;
    entry.name = StringAttribute(printer, "printer-name");
    entry.id = IntegerAttribute(printer, "printer-id");
    entry.state = AttributeText(ippFindAttribute(printer, "printer-state", IPP_TAG_ENUM));
    entry.reasons = AttributeText(ippFindAttribute(printer, "printer-state-reasons", IPP_TAG_ZERO));
    entry.message = StringAttribute(printer, "printer-state-message");
    ipp_attribute_t *accepting = ippFindAttribute(printer, "printer-is-accepting-jobs", IPP_TAG_BOOLEAN);
    entry.accepting = accepting != nullptr && ippGetBoolean(accepting, 0) != 0;
    ipp_attribute_t *xri = ippFindAttribute(printer, "printer-xri-supported", IPP_TAG_BEGIN_COLLECTION);
    entry.uri = xri == nullptr ? std::string() : XriUri(xri);
    entry.resource = ResourceOf(entry.uri);
    return entry;
}

}  // namespace

bool ReadSystem(IppSession &session, SystemView &system, std::string &error) {
    IppMessage request = session.SystemRequest(IPP_OP_GET_SYSTEM_ATTRIBUTES);
    ippAddStrings(request.get(), IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  static_cast<int>(std::size(kSystemAttributes)), nullptr, kSystemAttributes);
    IppMessage response = session.Send(std::move(request), kSystemResource, error);
    if (!response) return false;
    ipp_t *answer = response.get();
    system.state = AttributeText(ippFindAttribute(answer, "system-state", IPP_TAG_ENUM));
    system.reasons = AttributeText(ippFindAttribute(answer, "system-state-reasons", IPP_TAG_ZERO));
    system.defaultId = IntegerAttribute(answer, "system-default-printer-id", 0);
    system.printers.clear();
    ipp_attribute_t *printers =
        ippFindAttribute(answer, "system-configured-printers", IPP_TAG_BEGIN_COLLECTION);
    for (int index = 0; printers != nullptr && index < ippGetCount(printers); ++index) {
        ipp_t *member = ippGetCollection(printers, index);
        if (member == nullptr) continue;
        PrinterEntry entry = ReadEntry(member);
        // A printer without a name or an ipp:// address cannot be worked on.
        if (!entry.name.empty() && !entry.resource.empty()) system.printers.push_back(std::move(entry));
    }
    return true;
}

bool FindPrinter(IppSession &session, const std::string &name, PrinterEntry &printer, std::string &error) {
    SystemView system;
    if (!ReadSystem(session, system, error)) return false;
    for (const PrinterEntry &entry : system.printers) {
        if (name.empty() ? entry.id == system.defaultId : entry.name == name) {
            printer = entry;
            return true;
        }
    }
    error = name.empty() ? "there is no default printer: name one with -d PRINTER"
                         : "there is no printer " + Printable(name);
    return false;
}

}  // namespace qzout
