// SPDX-License-Identifier: Apache-2.0
// The lists of print modes written outside the mode table, for people who
// read them there, are the table's: rastertoqz(8)'s PrintMode values and
// Auto's order of preference. (qzout(1)'s PRINT MODES are held against
// `qzout --help` by tests/man/check_options.sh, and the PPD's choices are
// written from the table.)
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/tools/source_text.h"
#include "tools/modes/mode_fit.h"
#include "tools/modes/print_modes.h"

namespace qzout {
namespace {

using testing::Between;
using testing::BoldWords;
using testing::ReadSource;
using testing::SplitList;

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

TEST(ModeLists, EveryListOutsideTheTableIsTheTables) {
    std::vector<std::string> autoAndNames{"Auto"};
    for (const NamedMode &named : NamedModes()) autoAndNames.emplace_back(named.name);
    // Auto's grey choice, then its colour choices, as the page tells them.
    std::vector<std::string> autoOrder = Names(AutoCandidates(true));
    for (const std::string &name : Names(AutoCandidates(false))) autoOrder.push_back(name);

    const std::string page = ReadSource("man/rastertoqz.8");
    const struct {
        const char *where;
        std::function<std::vector<std::string>()> list;
        const std::vector<std::string> &expected;
    } rows[] = {
        {"rastertoqz(8), PrintMode's values",
         [&page] { return SplitList(Between(page, ".BR PrintMode= {", "}\n"), '|'); }, autoAndNames},
        {"rastertoqz(8), Auto's order",
         [&page] { return BoldWords(Between(page, "(the default) takes\n", "that fits")); }, autoOrder},
    };
    for (const auto &row : rows) EXPECT_EQ(row.list(), row.expected) << row.where;
}

}  // namespace
}  // namespace qzout
