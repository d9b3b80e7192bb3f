// SPDX-License-Identifier: Apache-2.0
// The lists of papers written outside the paper table, for people who read
// them there, are the table's, in its order: qzout(1)'s --paper, the
// PageSize choices rastertoqz(8) names, and the refusal the command-line
// test expects for an unknown paper. A paper added to the table, renamed
// or taken out fails here until each list says so too.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tools/sources/paper.h"

namespace qzout {
namespace {

std::string ReadSource(const std::string &relative) {
    std::ifstream in(std::string(QZ_SOURCE_DIR) + "/" + relative, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The text of `text` from the end of `from` up to `to` (empty when either
// is missing).
std::string Between(const std::string &text, std::string_view from, std::string_view to) {
    const std::size_t start = text.find(from);
    if (start == std::string::npos) return {};
    const std::size_t end = text.find(to, start + from.size());
    if (end == std::string::npos) return {};
    return text.substr(start + from.size(), end - start - from.size());
}

// "a, b, c" (line breaks taken for spaces) as its items.
std::vector<std::string> CommaList(std::string text) {
    for (char &c : text) c = c == '\n' ? ' ' : c;
    std::vector<std::string> items;
    std::size_t at = 0;
    while (at <= text.size()) {
        std::size_t comma = text.find(',', at);
        if (comma == std::string::npos) comma = text.size();
        std::string item = text.substr(at, comma - at);
        item.erase(0, item.find_first_not_of(' '));
        item.erase(item.find_last_not_of(' ') + 1);
        items.push_back(item);
        at = comma + 1;
    }
    return items;
}

// qzout(1)'s --paper paragraph: a roff line ".B name" or ".BR name ," per
// paper, "(the default)" after the default's.
std::vector<std::string> ManPagePaperNames(const std::string &page) {
    std::istringstream lines(Between(page, "offers, from one table:\n", "(or the PPD's names"));
    std::vector<std::string> names;
    std::string line;
    while (std::getline(lines, line)) {
        if (line == "(the default),") {
            names.push_back("(the default)");
            continue;
        }
        if (line.rfind(".B ", 0) != 0 && line.rfind(".BR ", 0) != 0) continue;
        std::istringstream words(line);
        std::string macro, name;
        words >> macro >> name;
        names.push_back(name);
    }
    return names;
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
    std::vector<std::string> names, namesWithDefault, ppdNames;
    for (const PaperSize &paper : PaperSizes()) {
        names.emplace_back(paper.name);
        ppdNames.emplace_back(paper.ppdName);
        namesWithDefault.emplace_back(paper.name);
        if (&paper == &DefaultPaper()) namesWithDefault.emplace_back("(the default)");
    }
    const struct {
        const char *where;
        std::function<std::vector<std::string>()> list;
        const std::vector<std::string> &expected;
    } rows[] = {
        {"qzout(1), --paper", [] { return ManPagePaperNames(ReadSource("man/qzout.1")); }, namesWithDefault},
        {"rastertoqz(8), the PPD's PageSize choices",
         [] { return CommaList(Between(ReadSource("man/rastertoqz.8"), ".B PageSize\n(", ")")); }, ppdNames},
        {"the command-line test's refusal of an unknown paper",
         [] {
             return CommaList(LiteralAfter(ReadSource("tests/tools/apps/qzout/cli_test.cpp"),
                                           "\"--paper a7: expected one of "));
         },
         names},
    };
    for (const auto &row : rows) EXPECT_EQ(row.list(), row.expected) << row.where;
}

}  // namespace
}  // namespace qzout
