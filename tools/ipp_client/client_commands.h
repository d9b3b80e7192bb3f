// SPDX-License-Identifier: Apache-2.0
// qzprinter's client sub-commands: each talks IPP to a running server (or,
// for devices and autoadd, lists the devices itself) and prints
// tab-separated lines. Exit status: 0 done, 1 failed (with the server's
// message), 2 a usage error.
#pragma once

#include <string>
#include <string_view>

#include "tools/ipp_client/client_options.h"
#include "tools/ipp_client/ipp_session.h"

namespace qzout {

inline constexpr int kClientDone = 0;
inline constexpr int kClientFailed = 1;
inline constexpr int kClientUsage = 2;

// What a sub-command works with: its options and, for those that talk to
// the server, the connection.
struct ClientContext {
    ClientOptions options;
    IppSession session;
};

// A sub-command: returns its exit status; on failure or a usage error,
// `error` says why.
using ClientHandler = int (*)(ClientContext &context, std::string &error);

int RunStatus(ClientContext &context, std::string &error);
int RunJobs(ClientContext &context, std::string &error);
int RunCancel(ClientContext &context, std::string &error);
int RunSubmit(ClientContext &context, std::string &error);
int RunAdd(ClientContext &context, std::string &error);
int RunDelete(ClientContext &context, std::string &error);
int RunModify(ClientContext &context, std::string &error);
int RunDefault(ClientContext &context, std::string &error);
int RunOptions(ClientContext &context, std::string &error);
int RunShutdown(ClientContext &context, std::string &error);
int RunDevices(ClientContext &context, std::string &error);
int RunAutoadd(ClientContext &context, std::string &error);

// True when `name` is one of the client sub-commands.
bool IsClientCommand(std::string_view name);

// Runs client sub-command argv[0] with its arguments; prints its usage
// errors and failures on standard error as "qzprinter NAME: ...".
int RunClientCommand(int argc, char **argv);

// The client sub-commands' part of qzprinter --help.
extern const char kClientUsageText[];

}  // namespace qzout
