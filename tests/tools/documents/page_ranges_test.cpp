// SPDX-License-Identifier: Apache-2.0
// Page selections as --pages spells them: what each selects, its pages in
// order, and the lists refused.
#include "tools/documents/page_ranges.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qzout {
namespace {

// Every page number `selection` gives, in order, for a document of
// `pageCount` pages: stepping PageNumber until Count is reached.
std::vector<int> Selected(const PageSelection &selection, int pageCount) {
    std::vector<int> pages;
    const int count = selection.Count(pageCount).value_or(-1);
    for (int i = 0; i < count; ++i) pages.push_back(selection.PageNumber(i));
    return pages;
}

TEST(PageRanges, WhatEachListSelects) {
    struct Row {
        const char *text;
        std::vector<int> pages;           // of a 12-page document
        const char *pageList;             // as Ghostscript takes it
        std::optional<int> countUnknown;  // selected pages when the document's count is not known
        int firstBeyond8;                 // the first page beyond an 8-page document
    };
    const Row rows[] = {
        {"7", {7}, "7", 1, 0},
        {"3-5,9", {3, 4, 5, 9}, "3-5,9", 4, 9},
        {"2-", {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, "2-", std::nullopt, 0},
        {"1,3,10-12", {1, 3, 10, 11, 12}, "1,3,10-12", 5, 10},
        {"4-4,6-7", {4, 6, 7}, "4,6-7", 3, 0},
        {"6-9", {6, 7, 8, 9}, "6-9", 4, 9},
        {"1,11-", {1, 11, 12}, "1,11-", std::nullopt, 11},
    };
    for (const Row &row : rows) {
        PageSelection selection;
        std::string error;
        ASSERT_TRUE(ParsePageSelection("--pages", row.text, selection, error)) << row.text << ": " << error;
        EXPECT_EQ(Selected(selection, 12), row.pages) << row.text;
        EXPECT_EQ(selection.PageList(), row.pageList) << row.text;
        EXPECT_EQ(selection.Count(std::nullopt), row.countUnknown) << row.text;
        EXPECT_EQ(selection.FirstBeyond(8), row.firstBeyond8) << row.text;
    }
    const PageSelection all;
    EXPECT_TRUE(all.All());
    EXPECT_EQ(all.Count(5), 5);
    EXPECT_EQ(all.Count(std::nullopt), std::nullopt);
    EXPECT_EQ(all.PageNumber(4), 5);
    EXPECT_EQ(all.FirstBeyond(1), 0);
}

TEST(PageRanges, RefusesMalformedLists) {
    struct Row {
        const char *text;
        const char *says;
    };
    const Row rows[] = {
        {"", "expected pages like 3-5,9"},
        {"0", "expected pages like"},
        {"0-3", "expected pages like"},
        {"5-3", "expected pages like"},
        {"-3", "expected pages like"},
        {"3-5,", "expected pages like"},
        {",3", "expected pages like"},
        {"a", "expected pages like"},
        {"3 ", "expected pages like"},
        {"3-5-7", "expected pages like"},
        {"1000001", "expected pages like"},
        {"99999999999999999999", "expected pages like"},
        {"5,3", "the ranges must rise without overlapping"},
        {"3-5,5", "the ranges must rise without overlapping"},
        {"2-,9", "the ranges must rise without overlapping"},
    };
    for (const Row &row : rows) {
        PageSelection selection;
        selection.ranges = {{1, 1}};
        std::string error;
        EXPECT_FALSE(ParsePageSelection("--pages", row.text, selection, error)) << row.text;
        EXPECT_NE(error.find(std::string("--pages ") + row.text + ": "), std::string::npos) << error;
        EXPECT_NE(error.find(row.says), std::string::npos) << row.text << ": " << error;
        EXPECT_EQ(selection.ranges.size(), 1u) << row.text << ": a refused list changes nothing";
    }
}

}  // namespace
}  // namespace qzout
