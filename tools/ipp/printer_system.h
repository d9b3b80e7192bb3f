// SPDX-License-Identifier: Apache-2.0
// The printer application's server: a PAPPL system with the project's
// drivers, the PDF and PostScript filter, the built-in web interface with
// the project's name and footer, its state kept in a folder of its own, and
// the printers asked for on the command line added when the kept state does
// not hold them yet.
#pragma once

#include <pappl/pappl.h>

#include <string>
#include <vector>

namespace qzout {

inline constexpr std::string_view kSystemName = "Qzoutput Printer Application";

// A printer to add: its name, driver and device URI (file:, socket:, usb:).
struct PrinterSpec {
    std::string name;
    std::string driver;
    std::string deviceUri;
};

struct ServerConfig {
    std::string stateDir;  // the kept state (qzprinter.state) and, unless given, the spool
    std::string spoolDir;  // the jobs' documents; empty: stateDir/spool
    std::string logFile;   // empty: stateDir/qzprinter.log; "-": standard error
    std::string listen = "localhost";
    int port = 8631;
    pappl_loglevel_t logLevel = PAPPL_LOGLEVEL_INFO;
    bool tls = false;
    std::vector<PrinterSpec> printers;
};

// "NAME,DRIVER,URI" into `entry`; false with a message for anything else.
bool ParsePrinterSpec(std::string_view text, PrinterSpec &entry, std::string &error);

// Runs the server until it is shut down (SIGTERM, or a Shutdown-System
// request). False with a message when it cannot start.
bool RunServer(const ServerConfig &config, std::string &error);

}  // namespace qzout
