// SPDX-License-Identifier: Apache-2.0
// Reading the lists that man pages and tests write out by hand, so that a
// test can hold them against the table they repeat: a file of the source
// tree, the text between two markers, a comma list, the names of a roff
// paragraph.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace qzout::testing {

// The file at `relative` in the source tree (QZ_SOURCE_DIR); empty when
// it cannot be read.
inline std::string ReadSource(const std::string &relative) {
    std::ifstream in(std::string(QZ_SOURCE_DIR) + "/" + relative, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The text of `text` from the end of `from` up to `to` (empty when either
// is missing).
inline std::string Between(const std::string &text, std::string_view from, std::string_view to) {
    const std::size_t start = text.find(from);
    if (start == std::string::npos) return {};
    const std::size_t end = text.find(to, start + from.size());
    if (end == std::string::npos) return {};
    return text.substr(start + from.size(), end - start - from.size());
}

// "a, b, c" (or "a | b | c" with separator '|'; line breaks taken for
// spaces) as its items, blanks around each removed.
inline std::vector<std::string> SplitList(std::string text, char separator = ',') {
    for (char &c : text) c = c == '\n' ? ' ' : c;
    std::vector<std::string> items;
    std::size_t at = 0;
    while (at <= text.size()) {
        std::size_t end = text.find(separator, at);
        if (end == std::string::npos) end = text.size();
        std::string item = text.substr(at, end - at);
        item.erase(0, item.find_first_not_of(' '));
        item.erase(item.find_last_not_of(' ') + 1);
        items.push_back(item);
        at = end + 1;
    }
    return items;
}

// A help item's lines joined by single spaces, their indents dropped.
inline std::string Unwrapped(const std::string &item) {
    std::string joined;
    for (std::size_t at = 0; at < item.size();) {
        std::size_t end = item.find('\n', at);
        if (end == std::string::npos) end = item.size();
        std::string line = item.substr(at, end - at);
        line.erase(0, line.find_first_not_of(' '));
        joined += (joined.empty() ? "" : " ") + line;
        at = end + 1;
    }
    return joined;
}

// The first word of every ".B word" or ".BR word ," line of a roff
// paragraph, in order.
inline std::vector<std::string> BoldWords(const std::string &paragraph) {
    std::istringstream lines(paragraph);
    std::vector<std::string> words;
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind(".B ", 0) != 0 && line.rfind(".BR ", 0) != 0) continue;
        std::istringstream parts(line);
        std::string macro, word;
        parts >> macro >> word;
        words.push_back(word);
    }
    return words;
}

}  // namespace qzout::testing
