// SPDX-License-Identifier: Apache-2.0
#include "tools/ipp_client/client_commands.h"

#include <cstdio>

#include "tools/ipp_client/printable_text.h"

namespace qzout {
namespace {

struct ClientCommand {
    std::string_view name;
    unsigned accepted;   // the options it takes (ClientOption bits)
    bool talksToServer;  // false: it lists the devices itself
    ClientHandler run;
};

constexpr ClientCommand kCommands[] = {
    {"status", kOptServer, true, RunStatus},
    {"jobs", kOptServer | kOptPrinter | kOptOption, true, RunJobs},
    {"cancel", kOptServer | kOptPrinter | kOptJob | kOptAll, true, RunCancel},
    {"submit", kOptServer | kOptPrinter | kOptOption | kOptCopies | kOptTitle | kOptOperands, true,
     RunSubmit},
    {"add", kOptServer | kOptPrinter | kOptDevice | kOptDriver, true, RunAdd},
    {"delete", kOptServer | kOptPrinter, true, RunDelete},
    {"modify", kOptServer | kOptPrinter | kOptOption, true, RunModify},
    {"default", kOptServer | kOptPrinter, true, RunDefault},
    {"options", kOptServer | kOptPrinter, true, RunOptions},
    {"shutdown", kOptServer, true, RunShutdown},
    {"devices", kOptAll, false, RunDevices},
    {"autoadd", kOptServer | kOptAll, true, RunAutoadd},
};

const ClientCommand *FindCommand(std::string_view name) {
    for (const ClientCommand &command : kCommands)
        if (command.name == name) return &command;
    return nullptr;
}

int Report(const ClientCommand &command, int status, const std::string &error) {
    if (status == kClientDone) return status;
    std::fprintf(stderr, "qzprinter %s: %s\n", command.name.data(), Printable(error).c_str());
    if (status == kClientUsage) std::fputs("(qzprinter --help lists the commands and options)\n", stderr);
    return status;
}

}  // namespace

const char kClientUsageText[] =
    R"(Client commands (to a running server: its socket, or --host HOST[:PORT], --socket PATH or -u URI):
  qzprinter status                         the system's and each printer's state
  qzprinter jobs [-d PRINTER] [-o which-jobs=all|completed]
                                           the jobs not completed (or all)
  qzprinter cancel -j JOB-ID [-d PRINTER]  cancels a job
  qzprinter cancel -a [-d PRINTER]         cancels every job (of one printer)
  qzprinter submit [-d PRINTER] [-o NAME=VALUE]... [-n COPIES] [-t TITLE] FILE...
                                           prints the files; prints each job's id
  qzprinter add -d PRINTER -v DEVICE-URI -m DRIVER
  qzprinter delete -d PRINTER
  qzprinter modify [-d PRINTER] -o NAME=VALUE...
                                           changes the printer's defaults
  qzprinter default [-d PRINTER]           prints (or sets) the default printer
  qzprinter options [-d PRINTER]           the -o options with their defaults
  qzprinter shutdown                       stops the server
  qzprinter devices [-a]                   the devices found (-a: SNMP too)
  qzprinter autoadd [-a]                   adds a printer for each device that fits
  qzprinter --version
Without -d, a command works on the default printer.
)";

bool IsClientCommand(std::string_view name) {
    return FindCommand(name) != nullptr;
}

int RunClientCommand(int argc, char **argv) {
    const ClientCommand *command = argc > 0 ? FindCommand(argv[0]) : nullptr;
    if (command == nullptr) return kClientUsage;
    ClientContext context;
    std::string error;
    if (!ParseClientOptions(argc, argv, command->accepted, context.options, error))
        return Report(*command, kClientUsage, error);
    if (context.options.help) {
        std::fputs(kClientUsageText, stdout);
        return kClientDone;
    }
    if (command->talksToServer) {
        std::string printerFromUri;
        if (!context.session.Resolve(context.options, printerFromUri, error))
            return Report(*command, kClientUsage, error);
        if (!context.session.Connect(error)) return Report(*command, kClientFailed, error);
        if (context.options.printer.empty()) context.options.printer = printerFromUri;
    }
    return Report(*command, command->run(context, error), error);
}

}  // namespace qzout
