// SPDX-License-Identifier: Apache-2.0
// What a stream's first page shows of a corner page (corner_pages/*.ps: a
// square in each corner, the top right one red): the ink's box, whether
// ink stands at each of its corners, and which corner is red. Decoded with
// the project's own decoder; for the tests of every printing path.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "tools/decoder/stream_decoder.h"

namespace qzout::test {

struct CornerMarks {
    bool decoded = false;
    std::string fault;          // when not decoded
    int left = 0, top = 0;      // the ink's box, pixels of the page
    int right = 0, bottom = 0;  // exclusive
    int inkedCorners = 0;       // corners of the box with ink at them (0 .. 4)
    std::string redCorner;      // "top-left", "top-right", "bottom-left", "bottom-right" or "none"

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
};

namespace corner_detail {

inline bool Inked(const DecodedPage &page, int planes, int x, std::int64_t y) {
    for (int plane = 0; plane < planes; ++plane) {
        const std::vector<std::uint8_t> *row = page.LineLevels(plane, y);
        if (row != nullptr && x >= 0 && x < static_cast<int>(row->size()) &&
            (*row)[static_cast<std::size_t>(x)] != 0)
            return true;
    }
    return false;
}

// Red: magenta ink without black (a six- or four-plane mode: C M Y K ...);
// a one-plane stream shows no red.
inline bool Red(const DecodedPage &page, int x, std::int64_t y) {
    if (page.planeLetters.size() < 4) return false;
    const auto level = [&](int plane) {
        const std::vector<std::uint8_t> *row = page.LineLevels(plane, y);
        return row != nullptr && x < static_cast<int>(row->size()) ? (*row)[static_cast<std::size_t>(x)] : 0;
    };
    return level(1) != 0 && level(3) == 0;
}

// Ink in most of a window of `size` pixels inside the box at a corner.
inline bool CornerInked(const DecodedPage &page, int planes, int x0, std::int64_t y0, int dx, int dy,
                        int size, bool (*test)(const DecodedPage &, int, int, std::int64_t)) {
    int hits = 0;
    for (int j = 0; j < size; ++j) {
        for (int i = 0; i < size; ++i) hits += test(page, planes, x0 + dx * i, y0 + dy * j) ? 1 : 0;
    }
    return hits * 2 > size * size;
}

}  // namespace corner_detail

// The corner marks of the first page of `stream`, decoded in `format`.
inline CornerMarks FindCornerMarks(std::span<const std::uint8_t> stream, const DecodeFormat &format) {
    CornerMarks marks;
    const DecodedStream decoded = DecodeStream(stream, format);
    if (decoded.fault || decoded.pages.empty()) {
        marks.fault = decoded.fault ? decoded.fault->message : "no page";
        return marks;
    }
    const DecodedPage &page = decoded.pages.front();
    const int planes = static_cast<int>(page.planeLetters.size());
    marks.left = 1 << 30;
    marks.top = 1 << 30;
    for (std::int64_t y = 0; y < page.lineCount; ++y) {
        for (int plane = 0; plane < planes; ++plane) {
            const std::vector<std::uint8_t> *row = page.LineLevels(plane, y);
            if (row == nullptr) continue;
            for (int x = 0; x < static_cast<int>(row->size()); ++x) {
                if ((*row)[static_cast<std::size_t>(x)] == 0) continue;
                marks.left = std::min(marks.left, x);
                marks.right = std::max(marks.right, x + 1);
                marks.top = std::min(marks.top, static_cast<int>(y));
                marks.bottom = std::max(marks.bottom, static_cast<int>(y) + 1);
            }
        }
    }
    marks.decoded = marks.right > 0;
    if (!marks.decoded) {
        marks.fault = "no ink";
        return marks;
    }
    // A window of a 200th of the box's smaller side (at least 3 pixels).
    const int window = std::max(3, std::min(marks.Width(), marks.Height()) / 200);
    struct Corner {
        const char *name;
        int x;
        int y;
        int dx, dy;
    };
    const Corner corners[] = {
        {"top-left", marks.left, marks.top, 1, 1},
        {"top-right", marks.right - 1, marks.top, -1, 1},
        {"bottom-left", marks.left, marks.bottom - 1, 1, -1},
        {"bottom-right", marks.right - 1, marks.bottom - 1, -1, -1},
    };
    marks.redCorner = "none";
    const auto redTest = [](const DecodedPage &p, int, int x, std::int64_t y) {
        return corner_detail::Red(p, x, y);
    };
    for (const Corner &corner : corners) {
        // Two windows in from the box's corner: inside the square however
        // its edge is dithered.
        const int x = corner.x + corner.dx * window;
        const int y = corner.y + corner.dy * window;
        if (corner_detail::CornerInked(page, planes, x, y, corner.dx, corner.dy, window,
                                       corner_detail::Inked))
            ++marks.inkedCorners;
        if (corner_detail::CornerInked(page, planes, x, y, corner.dx, corner.dy, window, redTest))
            marks.redCorner = corner.name;
    }
    return marks;
}

}  // namespace qzout::test
