// SPDX-License-Identifier: Apache-2.0
#include "tools/ipp_client/client_options.h"

#include <climits>

#include "tools/host/command_line.h"
#include "tools/host/mode_options.h"

namespace qzout {
namespace {

constexpr int kHelpId = 0;
constexpr int kCopiesHigh = 999;

// The id of each option is its ClientOption bit; help has its own.
constexpr OptionSpec kClientOptions[] = {
    {"printer", 'd', true, kOptPrinter},   {"option", 'o', true, kOptOption}, {"uri", 'u', true, kOptUri},
    {"device-uri", 'v', true, kOptDevice}, {"driver", 'm', true, kOptDriver}, {"job", 'j', true, kOptJob},
    {"all", 'a', false, kOptAll},          {"copies", 'n', true, kOptCopies}, {"title", 't', true, kOptTitle},
    {"host", 0, true, kOptHost},           {"socket", 0, true, kOptSocket},   {"help", 'h', false, kHelpId},
};

// "NAME=VALUE" with a non-empty name.
bool TakeSetting(std::string_view text, ClientOptions &options, std::string &error) {
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos || equals == 0) {
        error = "-o " + std::string(text) + ": expected NAME=VALUE";
        return false;
    }
    options.settings.emplace_back(text.substr(0, equals), text.substr(equals + 1));
    return true;
}

bool TakeValue(int id, std::string_view value, ClientOptions &options, std::string &error) {
    switch (id) {
        case kOptPrinter:
            options.printer = value;
            return true;
        case kOptOption:
            return TakeSetting(value, options, error);
        case kOptUri:
            options.uri = value;
            return true;
        case kOptDevice:
            options.deviceUri = value;
            return true;
        case kOptDriver:
            options.driver = value;
            return true;
        case kOptJob:
            return ParseWholeNumber("-j", value, 1, INT_MAX, options.jobId, error);
        case kOptCopies:
            return ParseWholeNumber("-n", value, 1, kCopiesHigh, options.copies, error);
        case kOptTitle:
            options.title = value;
            return true;
        case kOptHost:
            options.host = value;
            return true;
        default:
            options.socket = value;
            return true;
    }
}

bool Refuse(std::string &error, std::string message) {
    error = std::move(message);
    return false;
}

}  // namespace

bool ParseClientOptions(int argc, char **argv, unsigned accepted, ClientOptions &options,
                        std::string &error) {
    const std::string command = argc > 0 ? argv[0] : "";
    CommandLine line(argc, argv, kClientOptions);
    for (Argument argument = line.Next(); argument.kind != ArgumentKind::kEnd; argument = line.Next()) {
        const std::string spelled(argument.spelled);
        switch (argument.kind) {
            case ArgumentKind::kUnknown:
                return Refuse(error, "unknown option " + spelled);
            case ArgumentKind::kMissingValue:
                return Refuse(error, spelled + " needs a value");
            case ArgumentKind::kOperand:
                if ((accepted & kOptOperands) == 0)
                    return Refuse(error, command + " takes no operand " + std::string(argument.value));
                options.files.emplace_back(argument.value);
                continue;
            default:
                break;
        }
        if (argument.id == kHelpId) {
            options.help = true;
            continue;
        }
        if ((accepted & static_cast<unsigned>(argument.id)) == 0)
            return Refuse(error, command + " takes no option " + spelled);
        if (argument.id == kOptAll) {
            options.allJobs = true;
            continue;
        }
        if (!TakeValue(argument.id, argument.value, options, error)) return false;
    }
    if (!options.uri.empty() + !options.host.empty() + !options.socket.empty() > 1)
        return Refuse(error, "-u, --host and --socket name the server three ways: give one");
    return true;
}

}  // namespace qzout
