// SPDX-License-Identifier: Apache-2.0
#include "tools/cups/filter_messages.h"

namespace qzout {

void FilterMessages::Send(std::string_view prefix, std::string_view text) const {
    for (;;) {
        const std::size_t end = text.find('\n');
        sink_(std::string(prefix) + std::string(text.substr(0, end)));
        // A trailing newline adds no empty message: "a\n" gives one line, while empty text still
        // gives the bare prefix.
        if (end == std::string_view::npos || end + 1 == text.size()) return;
        text.remove_prefix(end + 1);
    }
}

void FilterMessages::Page(int number, int copies) const {
    sink_("PAGE: " + std::to_string(number) + " " + std::to_string(copies));
}

}  // namespace qzout
