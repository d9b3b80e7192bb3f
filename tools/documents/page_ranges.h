// SPDX-License-Identifier: Apache-2.0
// Which pages of a document to print: "3-5,9", "2-" (to the end), "7".
// The ranges rise and do not overlap, the order in which Ghostscript
// renders a page list.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qzout {

inline constexpr int kMaxPageNumber = 1000000;

struct PageRange {
    int first = 1;
    int last = 0;  // 0: to the document's end
};

// Every page when empty.
struct PageSelection {
    std::vector<PageRange> ranges;

    bool All() const { return ranges.empty(); }

    // How many pages this selects of a document of `pageCount` pages;
    // without the document's count, known only when every range is closed.
    std::optional<int> Count(std::optional<int> pageCount) const;

    // The document's page number of the selection's page `index` (0 the
    // first selected).
    int PageNumber(int index) const;

    // The first page asked for beyond `pageCount`, or 0 when there is none.
    int FirstBeyond(int pageCount) const;

    // The list as Ghostscript's -sPageList takes it ("3-5,9", "2-").
    std::string PageList() const;
};

// Reads `text` ("3-5,9") into `selection`. False with a message naming
// `option` for a malformed list, a page 0, or ranges that fall or overlap.
bool ParsePageSelection(std::string_view option, std::string_view text, PageSelection &selection,
                        std::string &error);

}  // namespace qzout
