// SPDX-License-Identifier: Apache-2.0
// The group walk that both pixel packers share: a trimmed stretch of 4-bit
// pixels falls into groups of three source bytes (six pixels), each coded
// as two output bytes by a packer-specific group coder. This file fixes
// what is common: the alignment of the first group to the line, the edge
// bytes taking the place of the stretch's ends, the first group always
// written whole, and the last incomplete group cut after its last inked
// output byte. Internal to the encoders.
#pragma once

#include <cstdint>

namespace qz {

// The two output bytes of one group.
struct PackedGroup {
    std::uint8_t first;
    std::uint8_t second;
};

// The stretch as the packers see it: `alignment` zero bytes, then the count
// source bytes with edges[0] in place of the first and, when count > 1 and
// edges[1] != 0, edges[1] in place of the last. Indices at or beyond Length()
// read as 0. source[0] is never read.
class AlignedStretch {
public:
    AlignedStretch(const std::uint8_t *source, int count, const std::uint8_t *edges, int alignment)
        : source_(source),
          count_(count),
          alignment_(alignment),
          leading_(edges[0]),
          trailing_(count > 1 ? (edges[1] != 0 ? edges[1] : source[count - 1]) : edges[0]) {}

    int Length() const { return count_ + alignment_; }

    std::uint8_t At(int index) const {
        const int offset = index - alignment_;
        if (offset < 0 || offset >= count_) {
            return 0;
        }
        if (offset == 0) {
            return leading_;
        }
        return offset == count_ - 1 ? trailing_ : source_[offset];
    }

private:
    const std::uint8_t *source_;
    int count_;
    int alignment_;
    std::uint8_t leading_;
    std::uint8_t trailing_;
};

inline void AppendGroup(std::uint8_t *&out, PackedGroup group) {
    out[0] = group.first;
    out[1] = group.second;
    out += 2;
}

// Codes groupCount consecutive groups at `groups` one by one with code.
template <class GroupCoder>
std::uint8_t *CodeGroups(std::uint8_t *out, const std::uint8_t *groups, int groupCount,
                         const GroupCoder &code) {
    for (int index = 0; index < groupCount; ++index, groups += 3)
        AppendGroup(out, code(groups[0], groups[1], groups[2]));
    return out;
}

// Packs count (>= 1, count + 2 < 32768) source bytes of a stretch that
// begins at byte `start` (>= 0; a negative start is taken as 0) of its line.
// code(b0, b1, b2) gives the two output bytes of a group of source bytes;
// codeGroups(out, groups, groupCount) codes that many whole groups read
// directly from the source as code would and returns the end of its output.
// Returns the bytes written at destination, at most
// 2 x ceil((count + start mod 3) / 3); a count below 1 writes nothing.
template <class GroupCoder, class GroupsCoder>
std::int32_t PackGroups(std::uint8_t *destination, const std::uint8_t *source, std::int16_t count,
                        const std::uint8_t *edges, std::int16_t start, const GroupCoder &code,
                        const GroupsCoder &codeGroups) {
    if (count < 1) {
        return 0;
    }
    const AlignedStretch bytes(source, count, edges, start > 0 ? start % 3 : 0);
    const int length = bytes.Length();
    std::uint8_t *out = destination;

    if (length < 3 && bytes.At(0) == 0 && bytes.At(1) == 0) {
        return 0;
    }
    AppendGroup(out, code(bytes.At(0), bytes.At(1), bytes.At(2)));
    if (length <= 3) {
        return 2;
    }

    // Groups 1 and on lie clear of the stretch's first byte; all but a last
    // group that ends the stretch lie clear of its last byte too, so they
    // read the source directly.
    const int wholeGroups = length / 3;
    const int tailBytes = length % 3;
    const int directGroupsEnd = tailBytes == 0 ? wholeGroups - 1 : wholeGroups;
    const std::uint8_t *group = source + (3 - (length - count));
    if (directGroupsEnd > 1) out = codeGroups(out, group, directGroupsEnd - 1);
    if (tailBytes == 0) {
        const int first = length - 3;
        AppendGroup(out, code(bytes.At(first), bytes.At(first + 1), bytes.At(first + 2)));
    } else if (tailBytes == 1) {
        // One byte left: only its group's first output byte can hold ink.
        const std::uint8_t last = bytes.At(length - 1);
        if (last != 0) {
            *out++ = code(last, 0, 0).first;
        }
    } else {
        // Two bytes left: the first output byte goes out even when it codes
        // as 0, the second only when it is not 0.
        const std::uint8_t before = bytes.At(length - 2);
        const std::uint8_t last = bytes.At(length - 1);
        if (before != 0 || last != 0) {
            const PackedGroup tail = code(before, last, 0);
            *out++ = tail.first;
            if (tail.second != 0) {
                *out++ = tail.second;
            }
        }
    }
    return static_cast<std::int32_t>(out - destination);
}

// PackGroups with the whole groups coded one by one by code.
template <class GroupCoder>
std::int32_t PackGroups(std::uint8_t *destination, const std::uint8_t *source, std::int16_t count,
                        const std::uint8_t *edges, std::int16_t start, const GroupCoder &code) {
    auto codeGroups = [&code](std::uint8_t *out, const std::uint8_t *groups, int groupCount) {
        return CodeGroups(out, groups, groupCount, code);
    };
    return PackGroups(destination, source, count, edges, start, code, codeGroups);
}

}  // namespace qz
