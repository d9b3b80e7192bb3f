// SPDX-License-Identifier: Apache-2.0
// The lists of papers written outside the paper table, for people who read
// them there, are the table's, in its order: qzout(1)'s --paper, the
// PageSize choices rastertoqz(8) names, and the refusal the command-line
// test expects for an unknown paper, the bash completion's; and the list qzout --help makes from
// the table, wrapped, still has every paper. A paper added to the table, renamed
// or taken out fails here until each list says so too.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/tools/apps/qzout/run_qzout.h"
#include "tests/tools/source_text.h"
#include "tools/sources/paper.h"

namespace qzout {
namespace {

using testing::Between;
using testing::BoldWords;
using testing::ReadSource;
using testing::SplitList;
using testing::Unwrapped;

// qzout(1)'s --paper paragraph: a roff line ".B name" or ".BR name ," per
// paper; the default's is the one "(the default)" follows.
std::vector<std::string> ManPagePaperNames(const std::string &page) {
    const std::string paragraph = Between(page, "offers, from one table:\n", "(or the PPD's names");
    const std::string before = Between(paragraph, "", "\n(the default),");
    std::vector<std::string> names = BoldWords(paragraph);
    names.insert(names.begin() + static_cast<std::ptrdiff_t>(BoldWords(before).size()), "(the default)");
    return names;
}

// qzout --help's --paper item, its lines joined: "the paper: a4
// (default), letter, ... or tabloid".
std::vector<std::string> HelpPaperNames() {
    const std::string help = testing::Qzout("--help").output;
    std::string joined = Unwrapped(Between(help, "  --paper NAME       the paper: ", "\n  --"));
    // "x, y or z" as the items x, y, z.
    const std::size_t lastOr = joined.rfind(" or ");
    if (lastOr != std::string::npos) joined.replace(lastOr, 4, ", ");
    return SplitList(joined);
}

// The C++ string literal that starts right after `from`, its pieces joined
// as the compiler joins "abc, " "def".
std::string LiteralAfter(const std::string &source, std::string_view from) {
    std::size_t at = source.find(from);
    if (at == std::string::npos) return {};
    at += from.size();
    std::string joined;
    for (;;) {
        const std::size_t close = source.find('"', at);
        if (close == std::string::npos) return joined;
        joined += source.substr(at, close - at);
        const std::size_t next = source.find_first_not_of(" \n", close + 1);
        if (next == std::string::npos || source[next] != '"') return joined;
        at = next + 1;
    }
}

TEST(PaperLists, EveryListOutsideTheTableIsTheTables) {
    std::vector<std::string> names, namesWithDefault, helpNames, ppdNames;
    for (const PaperSize &paper : PaperSizes()) {
        names.emplace_back(paper.name);
        ppdNames.emplace_back(paper.ppdName);
        namesWithDefault.emplace_back(paper.name);
        if (&paper == &DefaultPaper()) namesWithDefault.emplace_back("(the default)");
        helpNames.push_back(std::string(paper.name) + (&paper == &DefaultPaper() ? " (default)" : ""));
    }
    const struct {
        const char *where;
        std::function<std::vector<std::string>()> list;
        const std::vector<std::string> &expected;
    } rows[] = {
        {"qzout(1), --paper", [] { return ManPagePaperNames(ReadSource("man/qzout.1")); }, namesWithDefault},
        {"qzout --help, --paper", HelpPaperNames, helpNames},
        {"rastertoqz(8), the PPD's PageSize choices",
         [] { return SplitList(Between(ReadSource("man/rastertoqz.8"), ".B PageSize\n(", ")")); }, ppdNames},
        {"the bash completion of qzout, --paper",
         [] {
             return SplitList(Between(ReadSource("packaging/bash-completion/qzout"),
                                      "--paper)\n      mapfile -t COMPREPLY < <(compgen -W \"", "\""),
                              ' ');
         },
         names},
        {"the command-line test's refusal of an unknown paper",
         [] {
             return SplitList(LiteralAfter(ReadSource("tests/tools/apps/qzout/cli_test.cpp"),
                                           "\"--paper a7: expected one of "));
         },
         names},
    };
    for (const auto &row : rows) EXPECT_EQ(row.list(), row.expected) << row.where;
}

}  // namespace
}  // namespace qzout
