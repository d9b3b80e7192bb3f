// SPDX-License-Identifier: Apache-2.0
// The command-line reader: every form getopt_long knows, read back in the
// order given, with the argument as typed for messages.
#include "tools/host/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qzout {
namespace {

// Each test turns what a command-line reader returns into short strings and compares the list with
// the expected one. Read builds an argv, gives it with the option table to a CommandLine, and
// calls Next until the end or the first unknown or missing item. The enumerators double as indexes
// into the table, since Read finds an option's row by its id, so both lists must keep the same
// order. The ids also appear as plain numbers in the expected strings, such as "opt 1=300" for
// --dpi.
enum Id { kOut, kDpi, kQuiet, kPaper, kPageMode };

// The shared prefixes matter to the abbreviation rows: "--pa" fits both paper and page-mode and is
// refused, while "--pag" fits only page-mode.
const OptionSpec kTable[] = {
    {"output", 'o', true, kOut},       {"dpi", 0, true, kDpi},
    {"quiet", 0, false, kQuiet},       {"paper", 0, true, kPaper},
    {"page-mode", 0, true, kPageMode},
};

// Reads `arguments` (after a program name) and writes each item as text:
// "opt ID=VALUE", "opt ID", "operand VALUE", "unknown SPELLED", "missing
// SPELLED".
std::vector<std::string> Read(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "program");
    // argv points into the strings of `arguments`, so the program name has to be inserted before
    // this loop; a later insertion could move the strings and leave the pointers dangling.
    std::vector<char *> argv;
    for (std::string &argument : arguments) argv.push_back(argument.data());
    // Ends argv with a null as main's is; the count passed below comes from `arguments` and so
    // leaves it out.
    argv.push_back(nullptr);
    CommandLine line(static_cast<int>(arguments.size()), argv.data(), kTable);
    std::vector<std::string> items;
    for (Argument argument = line.Next(); argument.kind != ArgumentKind::kEnd; argument = line.Next()) {
        switch (argument.kind) {
            case ArgumentKind::kOption: {
                std::string item = "opt " + std::to_string(argument.id);
                // The "=" depends on the table, not on the value, so an option given an empty
                // value would still read differently from one that takes none.
                if (kTable[argument.id].takesValue) item.append("=").append(argument.value);
                items.push_back(item);
                break;
            }
            case ArgumentKind::kOperand:
                items.push_back("operand " + std::string(argument.value));
                break;
            case ArgumentKind::kUnknown:
                items.push_back("unknown " + std::string(argument.spelled));
                break;
            default:
                items.push_back("missing " + std::string(argument.spelled));
                break;
        }
        // Stands after the switch because a break inside it would leave only the switch, not the
        // loop.
        if (argument.kind == ArgumentKind::kUnknown || argument.kind == ArgumentKind::kMissingValue) break;
    }
    return items;
}

TEST(CommandLine, ReadsEveryFormInOrder) {
    struct Row {
        const char *shows;
        std::vector<std::string> arguments;
        std::vector<std::string> items;
    };
    // clang-format off
    const Row rows[] = {
        {"nothing", {}, {}},
        {"long option and its value apart", {"--dpi", "300"}, {"opt 1=300"}},
        {"long option with =", {"--dpi=300"}, {"opt 1=300"}},
        {"letter with its value apart and joined", {"-o", "a.bin", "-ob.bin"}, {"opt 0=a.bin", "opt 0=b.bin"}},
        {"operands stay in place among options",
         {"one.png", "--quiet", "two.png", "-o", "x", "three.png"},
         {"operand one.png", "opt 2", "operand two.png", "opt 0=x", "operand three.png"}},
        {"a value that looks like an option is a value", {"--dpi", "-o"}, {"opt 1=-o"}},
        {"unambiguous abbreviation", {"--qu", "--pag", "2"}, {"opt 2", "opt 4=2"}},
        {"ambiguous abbreviation is unknown", {"--pa", "x"}, {"unknown --pa"}},
        {"unknown long option, spelled whole", {"--quiet", "--bogus=3"}, {"opt 2", "unknown --bogus=3"}},
        {"unknown letter, spelled as its argument", {"-xyz"}, {"unknown -xyz"}},
        {"missing value at the end", {"--quiet", "-o"}, {"opt 2", "missing -o"}},
        {"missing value of a long option", {"--paper"}, {"missing --paper"}},
        {"-- ends the options", {"--quiet", "--", "--dpi", "-o"}, {"opt 2", "operand --dpi", "operand -o"}},
        {"a lone - is an operand", {"-", "--quiet"}, {"operand -", "opt 2"}},
        {"an empty argument is an operand", {""}, {"operand "}},
    };
    // clang-format on
    for (const Row &row : rows) EXPECT_EQ(Read(row.arguments), row.items) << row.shows;
}

TEST(CommandLine, EachReaderStartsAfresh) {
    // getopt_long's position lives in process-wide variables: a reader
    // stopped half-way must not leave the next one mid-way.
    EXPECT_EQ(Read({"--bogus", "--quiet", "-o", "x"}), (std::vector<std::string>{"unknown --bogus"}));
    // The reader before stopped at its first argument of four; a position kept from it could start
    // this one past "-o".
    EXPECT_EQ(Read({"-o", "y", "z"}), (std::vector<std::string>{"opt 0=y", "operand z"}));
    EXPECT_EQ(Read({"--", "a"}), (std::vector<std::string>{"operand a"}));
    EXPECT_EQ(Read({"--dpi", "600"}), (std::vector<std::string>{"opt 1=600"}));
}

TEST(CommandLine, LongNameForMessages) {
    EXPECT_EQ(CommandLine::LongName(kTable[4]), "--page-mode");
}

}  // namespace
}  // namespace qzout
