// SPDX-License-Identifier: Apache-2.0
// qzprinter: the printer application of the Qzoutput Inkjet. It appears as
// a driverless IPP Everywhere printer (PWG raster, JPEG, PNG, PDF,
// PostScript), with PAPPL's web interface, and prints each job through the
// output library to the printer's device.
//   qzprinter server [options]   runs the server until SIGTERM
//   qzprinter drivers            lists the drivers, one per print mode
//   qzprinter status, jobs, submit, add, ...   the client sub-commands
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tools/host/command_line.h"
#include "tools/host/mode_options.h"
#include "tools/ipp/printer_driver.h"
#include "tools/ipp/printer_system.h"
#include "tools/ipp/server_paths.h"
#include "tools/ipp_client/client_commands.h"

namespace qzout {
namespace {

constexpr int kExitDone = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kPortLow = 1;
constexpr int kPortHigh = 65535;
constexpr int kMemoryLow = 16;  // MB: less and Ghostscript cannot start
constexpr int kMemoryHigh = 1 << 20;
constexpr int kSecondsHigh = 7 * 24 * 3600;
constexpr int kPagesHigh = 1000000;
constexpr int kMegapixelsLow = 1;
constexpr int kMegapixelsHigh = 4000;
constexpr std::int64_t kPixelsPerMegapixel = 1000000;

constexpr const char kUsage[] =
    R"(qzprinter: the Qzoutput Inkjet's printer application (IPP Everywhere).

Usage:
  qzprinter server [options]
      Runs the printer application until it gets SIGTERM. Clients print to
      ipp://HOST:PORT/ipp/print/NAME; the web interface is at
      http://HOST:PORT/.
  qzprinter drivers
      Lists the drivers (one per named print mode) with what each offers.
  qzprinter --version
      The version.
  qzprinter --help
      This text.

Server options:
  --state-dir DIR     the kept state (printers, settings, jobs' history), the
                      TLS keys and the log; made when missing (default
                      /var/lib/qzprinter for root, else
                      $XDG_STATE_HOME/qzprinter or ~/.local/state/qzprinter)
  --spool-dir DIR     the jobs' documents (default STATE-DIR/spool)
  --socket PATH       the local socket for administrators (default
                      /run/qzprinter/qzprinter.sock for root, else
                      $XDG_RUNTIME_DIR/qzprinter.sock or
                      STATE-DIR/qzprinter.sock); only root, the server's
                      user and the admin group can connect
  --log-file FILE     the log (default STATE-DIR/qzprinter.log; - for
                      standard error)
  --log-level LEVEL   debug, info (default), warn, error or fatal
  --listen ADDRESS    the address or host name to listen on (default
                      localhost)
  --port N            the port (default 8631)
  --tls               offer TLS (ipps) as well; off by default. Beyond
                      loopback, administration is refused without it
  --admin-group GROUP the group whose members administer (default lpadmin)
  --auth-service NAME the PAM service that checks administrators' passwords
                      over TCP (default cups where /etc/pam.d has it, else
                      login)
  --max-memory MB     memory each Ghostscript run may have (default 4096)
  --max-cpu S         processor seconds each Ghostscript run may take
                      (default 3600)
  --max-pages N       pages a document may make (default 10000)
  --page-timeout S    the longest wait for Ghostscript's next page (default
                      300 s)
  --max-image-pixels MP
                      the largest picture a job may hold, in millions of
                      pixels (default 150)
  --printer NAME,DRIVER,DEVICE-URI
                      adds a printer unless the kept state has one of that
                      name; may be given again. DEVICE-URI: file:///PATH,
                      jobfiles:///FOLDER (one file per job,
                      PRINTER-JOBID.prn), socket://HOST[:9100] or usb://...
                      Devices that write files (file://, jobfiles://) are
                      taken from here only: over IPP an administrator may
                      add printers on socket://, usb://, ipp:// and ipps://

Anyone may print; a user sees and cancels only their own jobs;
administrators (root or the admin group: over the local socket, or signed in
with their password over TCP) see all and manage printers and the system.
)";

enum Option {
    kStateDir,
    kSpoolDir,
    kLogFile,
    kLogLevel,
    kListen,
    kPort,
    kTls,
    kPrinter,
    kSocket,
    kAdminGroup,
    kAuthService,
    kMaxMemory,
    kMaxCpu,
    kMaxPages,
    kPageTimeout,
    kMaxImagePixels,
    kHelp
};

constexpr OptionSpec kOptions[] = {
    {"state-dir", 0, true, kStateDir},
    {"spool-dir", 0, true, kSpoolDir},
    {"log-file", 0, true, kLogFile},
    {"log-level", 0, true, kLogLevel},
    {"listen", 0, true, kListen},
    {"port", 0, true, kPort},
    {"tls", 0, false, kTls},
    {"printer", 0, true, kPrinter},
    {"socket", 0, true, kSocket},
    {"admin-group", 0, true, kAdminGroup},
    {"auth-service", 0, true, kAuthService},
    {"max-memory", 0, true, kMaxMemory},
    {"max-cpu", 0, true, kMaxCpu},
    {"max-pages", 0, true, kMaxPages},
    {"page-timeout", 0, true, kPageTimeout},
    {"max-image-pixels", 0, true, kMaxImagePixels},
    {"help", 'h', false, kHelp},
};

int Usage(const std::string &error) {
    std::fprintf(stderr, "qzprinter: %s\n(qzprinter --help lists the options)\n", error.c_str());
    return kExitUsage;
}

// Matches the whole name with its case, so "warn" is found but "Warn" is not. On false, `level`
// keeps what it held.
bool ParseLogLevel(std::string_view text, pappl_loglevel_t &level) {
    constexpr std::pair<std::string_view, pappl_loglevel_t> kLevels[] = {
        {"debug", PAPPL_LOGLEVEL_DEBUG}, {"info", PAPPL_LOGLEVEL_INFO},   {"warn", PAPPL_LOGLEVEL_WARN},
        {"error", PAPPL_LOGLEVEL_ERROR}, {"fatal", PAPPL_LOGLEVEL_FATAL},
    };
    for (const auto &[name, value] : kLevels) {
        if (name == text) {
            level = value;
            return true;
        }
    }
    return false;
}

bool TakeOption(const Argument &argument, ServerConfig &config, std::string &error) {
    switch (argument.id) {
        case kStateDir:
            config.stateDir = argument.value;
            return true;
        case kSpoolDir:
            config.spoolDir = argument.value;
            return true;
        case kLogFile:
            config.logFile = argument.value;
            return true;
        case kLogLevel:
            if (ParseLogLevel(argument.value, config.logLevel)) return true;
            error =
                "--log-level " + std::string(argument.value) + ": expected debug, info, warn, error or fatal";
            return false;
        case kListen:
            config.listen = argument.value;
            return true;
        case kPort:
            return ParseWholeNumber("--port", argument.value, kPortLow, kPortHigh, config.port, error);
        case kTls:
            config.tls = true;
            return true;
        case kSocket:
            config.socketPath = argument.value;
            if (!config.socketPath.empty() && config.socketPath.front() == '/') return true;
            error = "--socket " + config.socketPath + ": expected an absolute path";
            return false;
        case kAdminGroup:
            config.adminGroup = argument.value;
            return true;
        case kAuthService:
            config.authService = argument.value;
            return true;
        case kMaxMemory:
            return ParseWholeNumber("--max-memory", argument.value, kMemoryLow, kMemoryHigh,
                                    config.limits.documents.memoryMegabytes, error);
        case kMaxCpu:
            return ParseWholeNumber("--max-cpu", argument.value, 1, kSecondsHigh,
                                    config.limits.documents.cpuSeconds, error);
        case kMaxPages:
            return ParseWholeNumber("--max-pages", argument.value, 1, kPagesHigh,
                                    config.limits.documents.pages, error);
        case kPageTimeout:
            return ParseWholeNumber("--page-timeout", argument.value, 1, kSecondsHigh,
                                    config.limits.documents.pageSeconds, error);
        case kMaxImagePixels: {
            int megapixels = 0;
            if (!ParseWholeNumber("--max-image-pixels", argument.value, kMegapixelsLow, kMegapixelsHigh,
                                  megapixels, error))
                return false;
            config.limits.maxImagePixels = megapixels * kPixelsPerMegapixel;
            return true;
        }
        default: {
            PrinterSpec entry;
            if (!ParsePrinterSpec(argument.value, entry, error)) return false;
            config.printers.push_back(entry);
            return true;
        }
    }
}

int Server(int argc, char **argv) {
    ServerConfig config;
    bool socketGiven = false;
    CommandLine line(argc, argv, kOptions);
    std::string error;
    for (Argument argument = line.Next(); argument.kind != ArgumentKind::kEnd; argument = line.Next()) {
        if (argument.kind == ArgumentKind::kOperand)
            return Usage("server takes no operand " + std::string(argument.value));
        if (argument.kind == ArgumentKind::kUnknown)
            return Usage("unknown option " + std::string(argument.spelled));
        if (argument.kind == ArgumentKind::kMissingValue)
            return Usage(std::string(argument.spelled) + " needs a value");
        if (argument.id == kHelp) {
            std::fputs(kUsage, stdout);
            return kExitDone;
        }
        if (!TakeOption(argument, config, error)) return Usage(error);
        socketGiven = socketGiven || argument.id == kSocket;
    }
    if (config.stateDir.empty()) config.stateDir = DefaultStateDir();
    if (config.stateDir.empty()) return Usage("no home folder for the state: give --state-dir");
    // The default socket of a user without a runtime folder sits in the state.
    if (!socketGiven) {
        const PathEnvironment environment = CurrentPathEnvironment();
        const bool inState = !environment.root && environment.xdgRuntimeDir.rfind('/', 0) != 0;
        config.socketPath = inState ? config.stateDir + "/qzprinter.sock" : DefaultSocketPath(environment);
    }
    if (!RunServer(config, error)) {
        std::fprintf(stderr, "qzprinter: %s\n", error.c_str());
        return kExitFailed;
    }
    return kExitDone;
}

// `items` joined by commas.
template <typename Items, typename Text>
std::string Joined(const Items &items, const Text &text) {
    std::string joined;
    for (const auto &item : items) {
        // The comma goes in front of an item once there is text before it: 300 and 600 give
        // "300,600", and an empty list gives an empty string.
        if (!joined.empty()) joined += ',';
        joined += text(item);
    }
    return joined;
}

int ListDrivers() {
    const DriverTable table;
    for (const PrinterDriver &driver : table.Drivers()) {
        const std::string resolutions =
            Joined(driver.offer.resolutions, [](int dpi) { return std::to_string(dpi); });
        const std::string sizes = Joined(
            driver.offer.sizes, [](const MediaSize *size) { return std::string(size->paper->ppdName); });
        // Each driver takes two lines: name and description separated by a tab, then an indented
        // line with its resolutions and paper sizes.
        std::printf("%s\t%s\n\t%s dpi; %s\n", driver.name.c_str(), driver.description.c_str(),
                    resolutions.c_str(), sizes.c_str());
    }
    return kExitDone;
}

int Run(int argc, char **argv) {
    if (argc < 2)
        return Usage(
            "expected a command: server, drivers, submit, status, ... (qzprinter --help lists them)");
    const std::string_view command = argv[1];
    if (command == "--help" || command == "-h" || command == "help") {
        std::fputs(kUsage, stdout);
        std::fputs(kClientUsageText, stdout);
        return kExitDone;
    }
    if (command == "--version") {
        std::printf("qzprinter %s\n", QZ_PROJECT_VERSION);
        return kExitDone;
    }
    if (command == "server") return Server(argc - 1, argv + 1);
    if (command == "drivers")
        return argc == 2 ? ListDrivers() : Usage("drivers takes no argument " + std::string(argv[2]));
    if (IsClientCommand(command)) return RunClientCommand(argc - 1, argv + 1);
    return Usage("unknown command " + std::string(command));
}

}  // namespace
}  // namespace qzout

int main(int argc, char **argv) {
    return qzout::Run(argc, argv);
}
