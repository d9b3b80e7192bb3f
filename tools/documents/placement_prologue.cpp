// SPDX-License-Identifier: Apache-2.0
#include "tools/documents/placement_prologue.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace qzout {
namespace {

// The longest line of a prologue: Ghostscript refuses an argument of about
// 2 KB after -c ("Command too long"), and runs each argument as a whole.
constexpr std::size_t kLineLimit = kMaxPrologueLine;

// Appends `piece` to the last line of `lines`, or starts a new line where
// it would pass the limit.
void AppendPiece(std::vector<std::string> &lines, const std::string &piece) {
    if (lines.back().size() + 1 + piece.size() > kLineLimit) lines.emplace_back();
    if (!lines.back().empty()) lines.back() += ' ';
    lines.back() += piece;
}

// A number as PostScript reads it, finite and short.
std::string Number(double value) {
    if (!std::isfinite(value)) value = 0;
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", value);
    return text;
}

// One line's fields, from after the marker: page, width, height, rotate.
bool ReadSizeLine(std::string_view line, int &page, PageExtent &size) {
    char *end = nullptr;
    const std::string text(line);
    const long number = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str() || number < 1 || number > 100000000) return false;
    const char *at = end;
    const double width = std::strtod(at, &end);
    if (end == at) return false;
    at = end;
    const double height = std::strtod(at, &end);
    if (end == at) return false;
    at = end;
    const double rotate = std::strtod(at, &end);
    if (end == at || !std::isfinite(rotate)) return false;
    page = static_cast<int>(number);
    // A quarter or three quarters turn shows the page across.
    const long quarter = std::lround(std::fmod(std::fmod(rotate, 360.0) + 360.0, 360.0) / 90.0) % 4;
    const bool across = quarter % 2 == 1;
    size = across ? PageExtent{height, width} : PageExtent{width, height};
    return true;
}

}  // namespace

std::string PageSizeProgram(int maxPages) {
    // Every lookup that a damaged page may fail runs under `stopped`, with
    // a mark below, so that a failure leaves the stack as it found it.
    return "currentdict /qzOut known not { /qzOut (%stdout) (w) file def } if "
           "/qzS { qzOut exch writestring } def /qzI { 40 string cvs qzS } def "
           "/qzW -1 def /qzH -1 def /qzR -1 def "
           "1 1 pdfpagecount " +
           std::to_string(std::max(maxPages, 1)) +
           " 2 copy gt { exch } if pop { /qzN exch def "
           "/qzLW qzW def /qzLH qzH def /qzLR qzR def "
           "mark { qzN pdfgetpage dup /MediaBox pget not { [0 0 0 0] } if "
           "dup 2 get 1 index 0 get sub abs exch dup 3 get exch 1 get sub abs "
           "3 -1 roll /Rotate pget not { 0 } if cvi "
           "/qzR exch def /qzH exch def /qzW exch def } stopped "
           "{ /qzW 0 def /qzH 0 def /qzR 0 def } if cleartomark "
           "qzW qzLW ne qzH qzLH ne or qzR qzLR ne or "
           "{ (" +
           std::string(kPageSizeMarker) +
           ") qzS qzN qzI ( ) qzS qzW qzI ( ) qzS qzH qzI ( ) qzS qzR qzI (\\n) qzS } if "
           "} for ";
}

std::vector<PageExtent> ReadPageSizes(const std::string &output, int pageCount) {
    std::vector<PageExtent> sizes(static_cast<std::size_t>(std::max(pageCount, 0)));
    std::size_t at = 0;
    int lastPage = 0;
    PageExtent lastSize;
    const auto fillTo = [&](int page) {
        for (int k = lastPage; k < std::min(page, pageCount); ++k)
            sizes[static_cast<std::size_t>(k)] = lastSize;
    };
    while ((at = output.find(kPageSizeMarker, at)) != std::string::npos) {
        at += kPageSizeMarker.size();
        const std::size_t end = output.find('\n', at);
        const std::string_view line =
            std::string_view(output).substr(at, end == std::string::npos ? std::string::npos : end - at);
        int page = 0;
        PageExtent size;
        if (!ReadSizeLine(line, page, size) || page <= lastPage) continue;
        // The pages since the last line have its size; this line's page
        // starts a new one.
        fillTo(page - 1);
        lastPage = page - 1;
        lastSize = size;
    }
    fillTo(pageCount);
    return sizes;
}

std::optional<std::string> PlacementPrologue(const std::vector<PagePlacement> &placements) {
    if (placements.size() > kMaxPlacedPages) return std::nullopt;
    std::vector<PagePlacement> distinct;
    std::string choices;  // one hexadecimal byte per page: its placement
    for (const PagePlacement &placement : placements) {
        std::size_t index = 0;
        while (index < distinct.size() && !(distinct[index] == placement)) ++index;
        if (index == distinct.size()) {
            if (distinct.size() == kMaxDistinctPlacements) return std::nullopt;
            distinct.push_back(placement);
        }
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned>(index));
        choices += hex;
    }
    // The choices (one string, joined from pieces each within a line) and
    // the table of placements are made first; BeginPage holds them bound.
    std::vector<std::string> lines{"/qzChoices () ["};
    constexpr std::size_t kDigitsPerPiece = kLineLimit - 2;
    for (std::size_t at = 0; at < choices.size(); at += kDigitsPerPiece) {
        std::string piece(1, '<');
        piece.append(choices, at, kDigitsPerPiece).push_back('>');
        AppendPiece(lines, piece);
    }
    AppendPiece(lines, "] { concatstrings } forall def");
    lines.emplace_back("/qzPlacements [");
    for (const PagePlacement &placement : distinct) {
        std::string entry(1, '[');
        entry.append(Number(placement.scale)).append(" ");
        entry.append(std::to_string(placement.quarterTurns * 90)).append(" ");
        entry.append(Number(placement.offsetX)).append(" ").append(Number(placement.offsetY)).append("]");
        AppendPiece(lines, entry);
    }
    if (distinct.empty()) AppendPiece(lines, "[1 0 0 0]");
    AppendPiece(lines, "] def");
    // BeginPage gets the pages this run has shown: the page's placement is
    // that byte's entry (a page beyond the list takes the first), moved,
    // turned and scaled in that order.
    lines.emplace_back(
        "<</BeginPage { //qzChoices exch 2 copy exch length lt { get } { pop pop 0 } ifelse //qzPlacements "
        "exch get aload pop translate rotate dup scale } >> setpagedevice");
    std::string prologue;
    for (const std::string &line : lines) prologue.append(line).append("\n");
    return prologue;
}

}  // namespace qzout
