// SPDX-License-Identifier: Apache-2.0
// The options of qzprinter's client sub-commands, as printer applications
// name them: -d PRINTER, -o NAME=VALUE, -u URI, -v DEVICE-URI, -m DRIVER,
// -j JOB-ID, -a, -n COPIES, -t TITLE, and where the server is: --host
// HOST[:PORT] or --socket PATH. Each sub-command takes only the options
// it uses; any other is a usage error.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qzout {

// One bit per option, for the set a sub-command accepts.
enum ClientOption : unsigned {
    kOptPrinter = 1u << 0,    // -d
    kOptOption = 1u << 1,     // -o
    kOptUri = 1u << 2,        // -u
    kOptDevice = 1u << 3,     // -v
    kOptDriver = 1u << 4,     // -m
    kOptJob = 1u << 5,        // -j
    kOptAll = 1u << 6,        // -a
    kOptCopies = 1u << 7,     // -n
    kOptTitle = 1u << 8,      // -t
    kOptHost = 1u << 9,       // --host
    kOptSocket = 1u << 10,    // --socket
    kOptOperands = 1u << 11,  // files
};
// Where the server is: every client sub-command takes these.
inline constexpr unsigned kOptServer = kOptUri | kOptHost | kOptSocket;

struct ClientOptions {
    std::string printer;    // -d: a printer's name; empty: the default printer
    std::string uri;        // -u: ipp[s]://HOST[:PORT]/ipp/print/NAME or /ipp/system
    std::string host;       // --host HOST[:PORT]
    std::string socket;     // --socket PATH
    std::string deviceUri;  // -v
    std::string driver;     // -m
    std::string title;      // -t
    int jobId = 0;          // -j; 0: none given
    int copies = 0;         // -n; 0: none given
    bool allJobs = false;   // -a
    bool help = false;      // --help
    std::vector<std::pair<std::string, std::string>> settings;  // -o NAME=VALUE, in order
    std::vector<std::string> files;                             // operands
};

// Reads argv[1 .. argc - 1] (argv[0] is the sub-command) into `options`,
// accepting only the options in `accepted`. False with a message on a
// usage error: an unknown or unaccepted option, a missing or malformed
// value, an operand where none is taken.
bool ParseClientOptions(int argc, char **argv, unsigned accepted, ClientOptions &options, std::string &error);

}  // namespace qzout
