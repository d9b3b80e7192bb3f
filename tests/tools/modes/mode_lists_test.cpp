// SPDX-License-Identifier: Apache-2.0
// The lists of print modes written outside the mode table, for people who
// read them there, are the table's: rastertoqz(8)'s PrintMode values and
// Auto's order of preference there, in qzout(1) and in the --mode item
// qzout --help makes from the table. (qzout(1)'s PRINT MODES are held against
// `qzout --help` by tests/man/check_options.sh, and the PPD's choices are
// written from the table.)
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/tools/apps/qzout/run_qzout.h"
#include "tests/tools/source_text.h"
#include "tools/modes/mode_fit.h"
#include "tools/modes/print_modes.h"

namespace qzout {
namespace {

using testing::Between;
using testing::BoldWords;
using testing::ReadSource;
using testing::SplitList;
using testing::Unwrapped;

std::vector<std::string> Names(const std::vector<const NamedMode *> &modes) {
    std::vector<std::string> names;
    for (const NamedMode *named : modes) names.emplace_back(named->name);
    return names;
}

TEST(ModeLists, AutoPrefersInTheTablesOrder) {
    EXPECT_EQ(Names(AutoCandidates(false)),
              (std::vector<std::string>{"standard", "photo6", "level5", "cmyk6", "cmyk1"}));
    EXPECT_EQ(Names(AutoCandidates(true)), std::vector<std::string>{"mono"});
}

// qzout --help's --mode item, made from the table: its default for print
// and the modes tried after it, in order.
std::vector<std::string> HelpAutoOrder() {
    const std::string item =
        Unwrapped(Between(testing::Qzout("--help").output, "  --mode NAME        ", "\n  --"));
    std::vector<std::string> order{Between(item, "default for print: ", ",")};
    for (const std::string &name : SplitList(Between(item, "the first of ", " that fits")))
        order.push_back(name);
    return order;
}

TEST(ModeLists, EveryListOutsideTheTableIsTheTables) {
    std::vector<std::string> autoAndNames{"Auto"};
    for (const NamedMode &named : NamedModes()) autoAndNames.emplace_back(named.name);
    // Auto's grey choice, then its colour choices, as the page tells them.
    std::vector<std::string> autoOrder = Names(AutoCandidates(true));
    for (const std::string &name : Names(AutoCandidates(false))) autoOrder.push_back(name);

    const std::vector<std::string> colourOrder = Names(AutoCandidates(false));
    const std::string page = ReadSource("man/rastertoqz.8");
    const std::string qzoutPage = ReadSource("man/qzout.1");
    const struct {
        const char *where;
        std::function<std::vector<std::string>()> list;
        const std::vector<std::string> &expected;
    } rows[] = {
        {"rastertoqz(8), PrintMode's values",
         [&page] { return SplitList(Between(page, ".BR PrintMode= {", "}\n"), '|'); }, autoAndNames},
        {"rastertoqz(8), Auto's order",
         [&page] { return BoldWords(Between(page, "(the default) takes\n", "that fits")); }, autoOrder},
        {"qzout --help, --mode", HelpAutoOrder, colourOrder},
        {"qzout(1), --dpi: the mode without --mode",
         [&qzoutPage] { return BoldWords(Between(qzoutPage, "the mode is\n", "that fits")); }, colourOrder},
    };
    for (const auto &row : rows) EXPECT_EQ(row.list(), row.expected) << row.where;
}

}  // namespace
}  // namespace qzout
