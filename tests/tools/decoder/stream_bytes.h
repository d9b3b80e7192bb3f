// SPDX-License-Identifier: Apache-2.0
// Building printer command streams byte by byte for the decoder's tests.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace qzout::test {

using Bytes = std::vector<std::uint8_t>;

// ESC ( letter, the little-endian length of params, then params.
inline Bytes Command(char letter, const Bytes &params) {
    Bytes bytes;
    bytes.reserve(5 + params.size());
    for (const std::uint8_t byte :
         {std::uint8_t{0x1B}, std::uint8_t{0x28}, static_cast<std::uint8_t>(letter),
          static_cast<std::uint8_t>(params.size() & 0xFF), static_cast<std::uint8_t>(params.size() >> 8)}) {
        bytes.push_back(byte);
    }
    for (const std::uint8_t byte : params) bytes.push_back(byte);
    return bytes;
}

inline Bytes BandHeader(int height) {
    Bytes bytes = Command('I', {0x01});
    const Bytes second = Command('J', {static_cast<std::uint8_t>(height)});
    bytes.insert(bytes.end(), second.begin(), second.end());
    return bytes;
}

inline Bytes PageMode(std::uint8_t mode) {
    return Command('r', {0x62, mode});
}
inline Bytes Skip(int count) {
    return Command('e', {static_cast<std::uint8_t>(count >> 8), static_cast<std::uint8_t>(count & 0xFF)});
}
inline Bytes PlaneList(const std::string &letters) {
    return Command('L', Bytes(letters.begin(), letters.end()));
}
inline Bytes EmptyBand() {
    return Command('F', {});
}

// Band data from the coded lines: each line's records, then 0x80.
inline Bytes BandData(const std::vector<Bytes> &lines) {
    Bytes data;
    for (const Bytes &line : lines) {
        data.insert(data.end(), line.begin(), line.end());
        data.push_back(0x80);
    }
    return Command('F', data);
}

// `lineCount` lines, all blank but `line`, which holds `records`.
inline Bytes BandWithLine(int lineCount, int line, const Bytes &records) {
    std::vector<Bytes> lines(static_cast<std::size_t>(lineCount));
    lines[static_cast<std::size_t>(line)] = records;
    return BandData(lines);
}

inline Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes &part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// A small valid two-page stream of four one-bit planes, command by
// command; `complete` says whether the stream may end after the command.
struct Piece {
    Bytes bytes;
    bool complete;
};

inline std::vector<Piece> TwoPageStream() {
    const Bytes line{0x01, 0x0F, 0xF0};  // a literal of two bytes
    return {
        {Command('I', {1}), false},
        {Command('J', {8}), true},
        {PageMode(1), true},
        {Skip(2), false},
        {PlaneList("CMYK"), false},
        {BandWithLine(8, 3, {0xFD, 0x00, 0x00, 0x0F}), false},
        {EmptyBand(), false},
        {EmptyBand(), false},
        {BandData({{0x00, 0xC0}, {}, {0x81, 0x11}, {}, {}, {}, {}, {0x00, 0x01}}), true},
        {Skip(1), false},
        {BandWithLine(8, 7, line), false},
        {EmptyBand(), false},
        {EmptyBand(), false},
        {EmptyBand(), true},
        {Command('I', {1}), false},
        {Command('J', {8}), true},
        {PlaneList("CMYK"), false},
        {EmptyBand(), false},
        {BandWithLine(8, 0, line), false},
        {EmptyBand(), false},
        {EmptyBand(), true},
    };
}

// The bytes of `pieces` back to back.
inline Bytes Joined(const std::vector<Piece> &pieces) {
    Bytes all;
    for (const Piece &piece : pieces) all.insert(all.end(), piece.bytes.begin(), piece.bytes.end());
    return all;
}

}  // namespace qzout::test
