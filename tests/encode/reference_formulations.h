// SPDX-License-Identifier: Apache-2.0
// Plain, slow formulations of what the encoders promise, written from the
// definitions of the formats rather than from the encoders' code: a
// run-length decoder, a pixel-by-pixel ink scan, and per-pixel versions of
// the two packers. The tests and fuzz targets compare the encoders with them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace qz::reference {

using Bytes = std::vector<std::uint8_t>;

// Decodes a run-length coded byte string. Empty when the code is invalid:
// a control byte 0x80, or a record cut short by the end of the code.
inline std::optional<Bytes> DecodeRuns(const std::uint8_t *code, std::size_t length) {
    Bytes decoded;
    std::size_t at = 0;
    while (at < length) {
        const int control = static_cast<std::int8_t>(code[at++]);
        if (control == -128) {
            return std::nullopt;
        }
        if (control >= 0) {
            const std::size_t literalBytes = static_cast<std::size_t>(control) + 1;
            if (length - at < literalBytes) {
                return std::nullopt;
            }
            decoded.insert(decoded.end(), code + at, code + at + literalBytes);
            at += literalBytes;
        } else {
            if (at == length) {
                return std::nullopt;
            }
            decoded.insert(decoded.end(), static_cast<std::size_t>(1 - control), code[at++]);
        }
    }
    return decoded;
}

// The value of pixel `pixel` of a line of `bits` bits per pixel, the
// leftmost pixel of a byte in its most significant bits.
inline int PixelValue(const std::uint8_t *line, int bits, int pixel) {
    const int perByte = 8 / bits;
    const int shift = 8 - bits * (pixel % perByte + 1);
    return (line[pixel / perByte] >> shift) & ((1 << bits) - 1);
}

struct InkedPixels {
    int first = 0;  // first inked pixel
    int last = -1;  // last inked pixel; below first when there is none
    bool Any() const { return last >= first; }
};

// Tests every pixel of [start, start + count) in turn.
inline InkedPixels ScanInkPixels(const std::uint8_t *line, int bits, int start, int count) {
    InkedPixels found;
    bool seen = false;
    for (int pixel = start; pixel < start + count; ++pixel) {
        if (PixelValue(line, bits, pixel) != 0) {
            if (!seen) {
                found.first = pixel;
                seen = true;
            }
            found.last = pixel;
        }
    }
    return found;
}

// Byte `index` of the line with every pixel outside [first, last] cleared.
inline std::uint8_t KeepPixels(const std::uint8_t *line, int bits, int index, int first, int last) {
    const int perByte = 8 / bits;
    int kept = 0;
    for (int position = 0; position < perByte; ++position) {
        const int pixel = index * perByte + position;
        if (pixel >= first && pixel <= last) {
            kept |= PixelValue(line, bits, pixel) << (8 - bits * (position + 1));
        }
    }
    return static_cast<std::uint8_t>(kept);
}

struct InkSpan {
    int start = 0;
    int count = 0;
    std::uint8_t edges[2] = {0, 0};
};

// The stretch in bytes, by situation: no ink; inside one byte; over two or
// more bytes ending on a byte boundary; over two or more ending inside one.
inline InkSpan ExpectedInkSpan(const std::uint8_t *line, int bits, int start, int count) {
    InkSpan span;
    const InkedPixels ink = ScanInkPixels(line, bits, start, count);
    if (!ink.Any()) {
        return span;
    }
    const int perByte = 8 / bits;
    const int firstByte = ink.first / perByte;
    const int lastByte = ink.last / perByte;
    span.start = firstByte;
    span.edges[0] = KeepPixels(line, bits, firstByte, ink.first, ink.last);
    if (lastByte == firstByte) {
        return span;
    }
    if ((ink.last + 1) % perByte == 0) {
        span.count = lastByte - firstByte;
    } else {
        span.count = lastByte - firstByte - 1;
        span.edges[1] = KeepPixels(line, bits, lastByte, ink.first, ink.last);
    }
    return span;
}

// The bytes a packer works on: start mod 3 zero bytes, then the stretch
// with edges[0] as its first byte and, for a stretch of two or more bytes,
// a nonzero edges[1] as its last.
inline Bytes AlignedStretchBytes(const std::uint8_t *source, int count, const std::uint8_t *edges,
                                 int start) {
    Bytes aligned(static_cast<std::size_t>(start % 3), 0);
    for (int index = 0; index < count; ++index) {
        std::uint8_t byte = index == 0 ? edges[0] : source[index];
        if (index == count - 1 && count > 1 && edges[1] != 0) {
            byte = edges[1];
        }
        aligned.push_back(byte);
    }
    return aligned;
}

struct TwoBytes {
    std::uint8_t first;
    std::uint8_t second;
};

// The two pixel levels a source byte stands for, left pixel first.
struct PixelPair {
    int left;
    int right;
};

inline PixelPair Nibbles(std::uint8_t byte) {
    return {byte >> 4, byte & 0x0F};
}

// Applies the group rules shared by both packers to the aligned bytes.
// pixelsOf(byte) gives a byte's two levels; groupBytes(p) codes the six
// levels p[0..5] of a group (zero past the end) as its two output bytes.
// Whether a short first group or a tail holds anything is judged on the
// bytes as they stand. The first group is written whole (unless short and
// blank), then every further whole group, then a one-byte tail as its
// group's first output byte, or a two-byte tail as its group's first
// output byte and, only when not 0, its second.
template <class PixelsOf, class GroupCoder>
Bytes PackByGroupRules(const Bytes &aligned, const PixelsOf &pixelsOf, const GroupCoder &groupBytes) {
    const int length = static_cast<int>(aligned.size());
    auto byteAt = [&](int index) { return index < length ? aligned[index] : std::uint8_t{0}; };
    auto groupAt = [&](int firstByte) {
        std::vector<int> levels;
        for (int index = firstByte; index < firstByte + 3; ++index) {
            const PixelPair pixels = index < length ? pixelsOf(aligned[index]) : PixelPair{0, 0};
            levels.push_back(pixels.left);
            levels.push_back(pixels.right);
        }
        return groupBytes(levels);
    };
    Bytes packed;
    if (length < 3 && byteAt(0) == 0 && byteAt(1) == 0) {
        return packed;
    }
    const int wholeGroups = length < 3 ? 1 : length / 3;
    for (int group = 0; group < wholeGroups; ++group) {
        const TwoBytes coded = groupAt(3 * group);
        packed.push_back(coded.first);
        packed.push_back(coded.second);
    }
    if (length <= 3) {
        return packed;
    }
    const int tailStart = length / 3 * 3;
    if (length % 3 == 1 && byteAt(tailStart) != 0) {
        packed.push_back(groupAt(tailStart).first);
    }
    if (length % 3 == 2 && (byteAt(tailStart) != 0 || byteAt(tailStart + 1) != 0)) {
        const TwoBytes coded = groupAt(tailStart);
        packed.push_back(coded.first);
        if (coded.second != 0) {
            packed.push_back(coded.second);
        }
    }
    return packed;
}

// 5-bit code of a pair of levels 0..4 (bits 7..3 of its byte); pairs with a
// level above 4 have code 0.
inline int FiveLevelPairCode(int k, int j) {
    if (k > 4 || j > 4) {
        return 0;
    }
    if (k < 4 && j < 4) {
        return 4 * k + j;
    }
    if (k == 4 && j < 4) {
        return 16 + j;
    }
    if (j == 4 && k < 4) {
        return 24 + k;
    }
    return 20;
}

// Pair (p0, p1) by the full levels; (p3, p4), p2 and p5 by their low 3 bits.
inline TwoBytes FiveLevelGroup(const std::vector<int> &p) {
    const int first = FiveLevelPairCode(p[0], p[1]) << 3 | (p[2] & 7);
    const int second = FiveLevelPairCode(p[3] & 7, p[4] & 7) << 3 | (p[5] & 7);
    return {static_cast<std::uint8_t>(first), static_cast<std::uint8_t>(second)};
}

inline Bytes PackFiveLevelPerPixel(const std::uint8_t *source, int count, const std::uint8_t *edges,
                                   int start) {
    return PackByGroupRules(AlignedStretchBytes(source, count, edges, start), Nibbles, FiveLevelGroup);
}

// Three levels x, y, z in one byte: flags (level >= 3) in bits 7..5, then
// 9 digit(x) + 3 digit(y) + digit(z), digit = level mod 3.
inline std::uint8_t SixLevelByte(int x, int y, int z) {
    const int flags = (x >= 3) << 7 | (y >= 3) << 6 | (z >= 3) << 5;
    return static_cast<std::uint8_t>(flags | (9 * (x % 3) + 3 * (y % 3) + z % 3));
}

inline TwoBytes SixLevelGroup(const std::vector<int> &p) {
    return {SixLevelByte(p[0], p[1], p[2]), SixLevelByte(p[3], p[4], p[5])};
}

// A source byte with a level above 5 in either nibble stands for two
// level-0 pixels; the other bytes of its group are unaffected.
inline PixelPair SixLevelPixels(std::uint8_t byte) {
    const PixelPair pixels = Nibbles(byte);
    return pixels.left > 5 || pixels.right > 5 ? PixelPair{0, 0} : pixels;
}

inline Bytes PackSixLevelPerPixel(const std::uint8_t *source, int count, const std::uint8_t *edges,
                                  int start) {
    return PackByGroupRules(AlignedStretchBytes(source, count, edges, start), SixLevelPixels, SixLevelGroup);
}

}  // namespace qz::reference
