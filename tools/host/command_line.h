// SPDX-License-Identifier: Apache-2.0
// Reading a program's command line against a table of options, through
// getopt_long: long options (--name, --name VALUE, --name=VALUE, unambiguous
// abbreviations), one-letter options (-o VALUE, -oVALUE), "--" ending the
// options, and operands in the order given, among the options.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <getopt.h>

namespace qzout {

// One option of a program: its long name, an optional one-letter name, and
// whether it takes a value. `id` is the program's own number for it (0 or
// more); the parser hands it back.
struct OptionSpec {
    std::string_view name;  // without the leading "--"
    char letter = 0;        // 0: no one-letter form
    bool takesValue = false;
    int id = 0;
};

// What the parser read next.
enum class ArgumentKind {
    kOption,        // an option of the table: id, value (when it takes one)
    kOperand,       // an argument that is not an option: value
    kUnknown,       // an option not in the table: spelled
    kMissingValue,  // an option that needs a value and is the last argument: spelled
    kEnd,
};

struct Argument {
    ArgumentKind kind = ArgumentKind::kEnd;
    int id = -1;
    std::string_view value;
    std::string_view spelled;  // the argument as typed, for messages
};

// The arguments argv[1 .. argc - 1] read against `options`, one Next() at a
// time. getopt_long keeps its position in process-wide variables, so one
// CommandLine reads at a time; a new one starts from the beginning.
class CommandLine {
public:
    CommandLine(int argc, char **argv, std::span<const OptionSpec> options);
    CommandLine(const CommandLine &) = delete;
    CommandLine &operator=(const CommandLine &) = delete;

    Argument Next();

    // "--name" for an option's long form, as messages and help name it.
    static std::string LongName(const OptionSpec &option);

private:
    // The argument getopt_long returned `code` for.
    Argument Read(int code, std::string_view spelled) const;

    int argc_;
    char **argv_;
    std::span<const OptionSpec> options_;
    std::vector<std::string> names_;   // the long names, NUL-terminated for getopt_long
    std::vector<option> longOptions_;  // getopt_long's table, ended by a zero entry
    std::string letters_;              // getopt_long's option string
    int rest_ = -1;                    // after "--": the next operand's index
};

}  // namespace qzout
