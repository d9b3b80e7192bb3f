// SPDX-License-Identifier: Apache-2.0
// qzprinter status: the system's state, then one line per printer.
//   system  STATE  REASONS
//   printer NAME   STATE  REASONS  accepting|rejecting  default|-  MESSAGE
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "tools/ipp_client/client_commands.h"
#include "tools/ipp_client/printable_text.h"
#include "tools/ipp_client/printer_directory.h"

namespace qzout {
namespace {

constexpr auto kShutdownBound = std::chrono::seconds(60);
constexpr auto kShutdownPoll = std::chrono::milliseconds(100);

}  // namespace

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
    if (!context.session.Send(std::move(request), kSystemResource, error)) return kClientFailed;
    context.session.Disconnect();
    // PAPPL 1.3.1 notices the request only when its loop next wakes, which
    // an idle server may not do for half a minute; each new connection
    // wakes it. Done once nothing answers any more.
    const auto deadline = std::chrono::steady_clock::now() + kShutdownBound;
    while (context.session.Reachable()) {
        if (std::chrono::steady_clock::now() > deadline) {
            error = "the server at " + context.session.Where() + " took the request but still runs";
            return kClientFailed;
        }
        std::this_thread::sleep_for(kShutdownPoll);
    }
    return kClientDone;
}

}  // namespace qzout
