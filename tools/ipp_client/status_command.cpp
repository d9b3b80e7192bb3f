// SPDX-License-Identifier: Apache-2.0
// qzprinter status: the system's state, then one line per printer.
//   system  STATE  REASONS
//   printer NAME   STATE  REASONS  accepting|rejecting  default|-  MESSAGE
#include <cstdio>
#include <vector>

#include "tools/ipp_client/client_commands.h"
#include "tools/ipp_client/printable_text.h"
#include "tools/ipp_client/printer_directory.h"

namespace qzout {

int RunStatus(ClientContext &context, std::string &error) {
    SystemView system;
    if (!ReadSystem(context.session, system, error)) return kClientFailed;
    std::printf("system\t%s\t%s\n", system.state.c_str(), system.reasons.c_str());
    for (const PrinterEntry &printer : system.printers)
        std::printf("printer\t%s\t%s\t%s\t%s\t%s\t%s\n", printer.name.c_str(), printer.state.c_str(),
                    printer.reasons.c_str(), printer.accepting ? "accepting" : "rejecting",
                    printer.id == system.defaultId ? "default" : "-", printer.message.c_str());
    return kClientDone;
}

int RunShutdown(ClientContext &context, std::string &error) {
    IppMessage request = context.session.SystemRequest(IPP_OP_SHUTDOWN_ALL_PRINTERS);
    return context.session.Send(std::move(request), kSystemResource, error) ? kClientDone : kClientFailed;
}

}  // namespace qzout
