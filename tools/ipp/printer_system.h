// SPDX-License-Identifier: Apache-2.0
// The printer application's server: a PAPPL system with the project's
// drivers, the PDF and PostScript filter, the built-in web interface with
// the project's name and footer, its state kept in a folder of its own, and
// the printers asked for on the command line added when the kept state does
// not hold them yet. It listens on TCP and on a local socket for
// administrators, applies the access policy (request_guard.h), recovers
// from a stop that left jobs unfinished (job_recovery.h), and tells
// systemd when it is ready and, while its main loop runs, that it is alive.
#pragma once

#include <pappl/pappl.h>

#include <string>
#include <vector>

#include "tools/ipp/server_limits.h"

namespace qzout {

inline constexpr std::string_view kSystemName = "Qzoutput Printer Application";

// A printer to add: its name, driver and device URI (file:, jobfiles:,
// socket:, usb:).
struct PrinterSpec {
    std::string name;
    std::string driver;
    std::string deviceUri;
};

struct ServerConfig {
    std::string stateDir;    // the kept state (qzprinter.state), TLS keys and, unless given, the spool
    std::string spoolDir;    // the jobs' documents; empty: stateDir/spool
    std::string logFile;     // empty: stateDir/qzprinter.log; "-": standard error
    std::string socketPath;  // the local socket for administrators; empty: none
    std::string listen = "localhost";
    int port = 8631;
    pappl_loglevel_t logLevel = PAPPL_LOGLEVEL_INFO;
    bool tls = false;
    std::string adminGroup = "lpadmin";  // whose members administer
    std::string authService;             // the PAM service for passwords over TCP
    ServerLimits limits;
    std::vector<PrinterSpec> printers;
};

// "NAME,DRIVER,URI" into `entry`; false with a message for anything else.
bool ParsePrinterSpec(std::string_view text, PrinterSpec &entry, std::string &error);

// The PAM service used when none is given: "cups" where /etc/pam.d has
// it (as CUPS's own), else "login".
std::string DefaultAuthService();

// Runs the server until it is shut down (SIGTERM, or a Shutdown-System
// request). False with a message when it cannot start.
bool RunServer(const ServerConfig &config, std::string &error);

}  // namespace qzout
