// SPDX-License-Identifier: Apache-2.0
// qzprinter options: the -o options a printer takes for its jobs, each with
// its default and the values it supports.
//   NAME  DEFAULT  SUPPORTED (comma-separated; a range as LOW-HIGH)
#include <cstdio>
#include <string>

#include "tools/ipp_client/client_commands.h"
#include "tools/ipp_client/printable_text.h"
#include "tools/ipp_client/printer_directory.h"

namespace qzout {
namespace {

bool IsCollection(ipp_attribute_t *attribute) {
    return attribute != nullptr && ippGetValueTag(attribute) == IPP_TAG_BEGIN_COLLECTION;
}

}  // namespace

int RunOptions(ClientContext &context, std::string &error) {
    PrinterEntry printer;
    if (!FindPrinter(context.session, context.options.printer, printer, error)) return kClientFailed;
    IppMessage request = context.session.PrinterRequest(IPP_OP_GET_PRINTER_ATTRIBUTES, printer.uri);
    ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "all");
    IppMessage response = context.session.Send(std::move(request), printer.resource, error);
    if (!response) return kClientFailed;
    ipp_attribute_t *names =
        ippFindAttribute(response.get(), "job-creation-attributes-supported", IPP_TAG_KEYWORD);
    if (names == nullptr) {
        error = "the printer " + printer.name + " names no job-creation-attributes-supported";
        return kClientFailed;
    }
    // The names are copied first: every lookup below moves the message's
    // own position, not the attribute.
    std::vector<std::string> jobOptions;
    for (int index = 0; index < ippGetCount(names); ++index)
        if (const char *name = ippGetString(names, index, nullptr)) jobOptions.emplace_back(name);
    for (const std::string &name : jobOptions) {
        ipp_attribute_t *fallback =
            ippFindAttribute(response.get(), (name + "-default").c_str(), IPP_TAG_ZERO);
        ipp_attribute_t *supported =
            ippFindAttribute(response.get(), (name + "-supported").c_str(), IPP_TAG_ZERO);
        if ((fallback == nullptr && supported == nullptr) || IsCollection(fallback) ||
            IsCollection(supported))
            continue;
        const std::string shownDefault = fallback == nullptr ? "-" : AttributeText(fallback);
        const std::string shownSupported = supported == nullptr ? "-" : AttributeText(supported);
        std::printf("%s\t%s\t%s\n", Printable(name).c_str(), shownDefault.c_str(), shownSupported.c_str());
    }
    return kClientDone;
}

}  // namespace qzout
