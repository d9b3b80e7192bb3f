// SPDX-License-Identifier: Apache-2.0
#include "tools/documents/page_ranges.h"

#include <algorithm>
#include <cctype>

namespace qzout {
namespace {

// A page number at the start of `text`, moving `text` past it; 0 when
// there is none or it is out of range.
int TakeNumber(std::string_view &text) {
    int number = 0;
    std::size_t used = 0;
    while (used < text.size() && std::isdigit(static_cast<unsigned char>(text[used])) != 0) {
        number = number * 10 + (text[used] - '0');
        // Checked after each digit, so number is at most 1000000 before the next multiplication
        // and the int cannot overflow however long the digits run.
        if (number > kMaxPageNumber) return 0;
        ++used;
    }
    text.remove_prefix(used);
    return number;
}

bool TakeRange(std::string_view part, PageRange &range) {
    range.first = TakeNumber(part);
    if (range.first == 0) return false;
    if (part.empty()) {
        range.last = range.first;
        return true;
    }
    if (part.front() != '-') return false;
    part.remove_prefix(1);
    if (part.empty()) {
        range.last = 0;
        return true;
    }
    range.last = TakeNumber(part);
    // "3-0" fails here because 0 is below 3, so a last of 0 can only come from a trailing dash.
    // "5-3" fails the same way, and "3-5x" fails because "x" is left over.
    return range.last >= range.first && part.empty();
}

}  // namespace

std::optional<int> PageSelection::Count(std::optional<int> pageCount) const {
    if (All()) return pageCount;
    int count = 0;
    for (const PageRange &range : ranges) {
        int last = range.last;
        if (pageCount) {
            // Clamping drops what the document lacks. With "3-5,9" and 4 pages, 3-5 becomes 3-4
            // and adds 2, while 9 is clamped to 4, below its own first page, and adds nothing.
            last = last == 0 ? *pageCount : std::min(last, *pageCount);
        } else if (last == 0) {
            return std::nullopt;
        }
        if (last >= range.first) count += last - range.first + 1;
    }
    return count;
}

int PageSelection::PageNumber(int index) const {
    if (All()) return index + 1;
    for (const PageRange &range : ranges) {
        // The index is used up range by range. In "3-5,9" index 3 is past the first range's
        // offsets 0 to 2, drops to 0 and gives page 9. An index beyond the last closed range gives
        // 0.
        if (range.last == 0 || index <= range.last - range.first) return range.first + index;
        index -= range.last - range.first + 1;
    }
    return 0;
}

int PageSelection::FirstBeyond(int pageCount) const {
    for (const PageRange &range : ranges) {
        if (range.first > pageCount) return range.first;
        // The range starts inside the document but runs past its end: 3-5 in 4 pages gives 5. An
        // open range has last 0 and so does not count as running over.
        if (range.last > pageCount) return pageCount + 1;
    }
    return 0;
}

std::string PageSelection::PageList() const {
    std::string list;
    for (const PageRange &range : ranges) {
        if (!list.empty()) list += ',';
        list += std::to_string(range.first);
        if (range.last == 0) {
            list += '-';
        } else if (range.last != range.first) {
            list += '-' + std::to_string(range.last);
        }
    }
    return list;
}

bool ParsePageSelection(std::string_view option, std::string_view text, PageSelection &selection,
                        std::string &error) {
    const std::string shown = std::string(option) + " " + std::string(text) + ": ";
    PageSelection parsed;
    std::string_view rest = text;
    for (;;) {
        const std::size_t comma = rest.find(',');
        PageRange range;
        // Without a comma, substr takes the whole rest. An empty part, as in "3,,5" or after a
        // trailing comma, has no number and is refused.
        if (!TakeRange(rest.substr(0, comma), range)) {
            error = shown + "expected pages like 3-5,9 or 2- (page numbers from 1, each range first-last)";
            return false;
        }
        if (!parsed.ranges.empty()) {
            const PageRange &previous = parsed.ranges.back();
            // Nothing may follow an open range, which already reaches the document's end. "3-5,5"
            // is refused, while the adjoining "3-5,6" passes.
            if (previous.last == 0 || range.first <= previous.last) {
                error =
                    shown + "the ranges must rise without overlapping (Ghostscript prints pages in order)";
                return false;
            }
        }
        parsed.ranges.push_back(range);
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    // Assigned once the whole list has passed, so a failure leaves the caller's selection as it
    // was.
    selection = parsed;
    return true;
}

}  // namespace qzout
