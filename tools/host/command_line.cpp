// SPDX-License-Identifier: Apache-2.0
#include "tools/host/command_line.h"

namespace qzout {
namespace {

// getopt_long's result for an operand, in the order of the arguments
// (option string starting with '-').
constexpr int kOperandCode = 1;
// Results for an option of the table start here, above every letter.
constexpr int kFirstOptionCode = 256;

}  // namespace

CommandLine::CommandLine(int argc, char **argv, std::span<const OptionSpec> options)
    : argc_(argc), argv_(argv), options_(options) {
    // '-': operands come back in order, nothing is permuted; ':': no
    // messages of getopt's own, a missing value comes back as ':'.
    letters_ = "-:";
    for (const OptionSpec &declared : options_) names_.emplace_back(declared.name);
    for (std::size_t index = 0; index < options_.size(); ++index) {
        const OptionSpec &declared = options_[index];
        longOptions_.push_back(option{names_[index].c_str(),
                                      declared.takesValue ? required_argument : no_argument, nullptr,
                                      kFirstOptionCode + static_cast<int>(index)});
        if (declared.letter != 0) {
            letters_ += declared.letter;
            if (declared.takesValue) letters_ += ':';
        }
    }
    longOptions_.push_back(option{nullptr, 0, nullptr, 0});
    optind = 0;  // 0, not 1: getopt_long starts afresh
    opterr = 0;
}

Argument CommandLine::Next() {
    Argument argument;
    if (rest_ < 0) {
        // The argument being read is argv[optind] when the call starts
        // (operands are not permuted); getopt_long sets optind to 1 on its
        // first call.
        const int at = optind == 0 ? 1 : optind;
        const int code = getopt_long(argc_, argv_, letters_.c_str(), longOptions_.data(), nullptr);
        if (code != -1) return Read(code, at < argc_ ? argv_[at] : "");
        // The end, or "--": everything after it is an operand.
        rest_ = optind;
    }
    if (rest_ < argc_) {
        argument.kind = ArgumentKind::kOperand;
        argument.value = argv_[rest_];
        argument.spelled = argv_[rest_];
        ++rest_;
    }
    return argument;
}

Argument CommandLine::Read(int code, std::string_view spelled) const {
    Argument argument;
    argument.spelled = spelled;
    if (code == kOperandCode) {
        argument.kind = ArgumentKind::kOperand;
        argument.value = optarg;
        return argument;
    }
    if (code == '?' || code == ':') {
        argument.kind = code == '?' ? ArgumentKind::kUnknown : ArgumentKind::kMissingValue;
        return argument;
    }
    std::size_t index = 0;
    if (code >= kFirstOptionCode) {
        index = static_cast<std::size_t>(code - kFirstOptionCode);
    } else {
        while (index < options_.size() && options_[index].letter != code) ++index;
    }
    argument.kind = ArgumentKind::kOption;
    argument.id = options_[index].id;
    if (options_[index].takesValue) argument.value = optarg;
    return argument;
}

std::string CommandLine::LongName(const OptionSpec &option) {
    return "--" + std::string(option.name);
}

}  // namespace qzout
