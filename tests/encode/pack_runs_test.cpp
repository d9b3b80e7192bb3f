// SPDX-License-Identifier: Apache-2.0
// The run-length encoders: known codes, a decoder round trip on random
// input, the stated worst case, the bounded variant and the zero-run code.
#include "encode/pack_runs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "encode/dispatch.h"
#include "tests/encode/hex_bytes.h"
#include "tests/encode/reference_formulations.h"

namespace qz {
namespace {

using reference::Bytes;
using test::Hex;
using test::ToHex;

// Checks run-length encoders whose code is a chain of records: a control byte of 00 to 7F precedes
// a literal of 1 to 128 bytes, and one of 81 to FF precedes a single byte repeated 128 down to 2
// times. Pack and PackBounded wrap the encoders with buffers, and the tests compare their results
// with fixed codes, a decoder, a plain restatement of the run rules and an exact length bound. The
// bounded encoder must also return -1 and leave the bytes past its capacity alone when the code
// does not fit.
constexpr std::uint32_t kSeed = 20240611;
constexpr std::uint8_t kGuardByte = 0xA5;
constexpr int kGuardBytes = 64;

Bytes Repeated(int length, std::uint8_t value) {
    return Bytes(static_cast<std::size_t>(length), value);
}

// 0A 0B 0A 0B ...: no two neighbours equal.
Bytes Alternating(int length) {
    Bytes bytes;
    for (int index = 0; index < length; ++index) {
        // The rows append 05 and 06, which differ from both values, so the appended bytes form
        // runs of their own and the literal keeps exactly the requested length.
        bytes.push_back(index % 2 == 0 ? 0x0A : 0x0B);
    }
    return bytes;
}

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes joined;
    for (const Bytes &part : parts) {
        joined.insert(joined.end(), part.begin(), part.end());
    }
    return joined;
}

// The stated worst-case output length.
int WorstLength(int count) {
    // Past the first literal, a new control byte is forced at most once per 126 bytes. 127 bytes
    // give 251 / 126 = 1, so 128 in all; 128 bytes give 252 / 126 = 2, so 130. The max covers a
    // single byte, where 125 / 126 is 0 but one control byte is still needed.
    return count == 0 ? 0 : count + std::max(1, (count + 124) / 126);
}

// The code of input by the dispatching call, or by the bodies handed in
// (as band production hands them once per line).
Bytes Pack(const Bytes &input, const EncodeKernels *kernels = nullptr) {
    // The extra byte keeps the buffer from being empty when the input is, so that data() still
    // points at real storage.
    Bytes output(static_cast<std::size_t>(WorstLength(static_cast<int>(input.size()))) + 1);
    // The encoders take a 16-bit count, so inputs here must not exceed 32767 bytes.
    const auto count = static_cast<std::int16_t>(input.size());
    const std::int32_t written = kernels != nullptr ? PackRuns(*kernels, output.data(), input.data(), count)
                                                    : PackRuns(output.data(), input.data(), count);
    // A negative result would turn into a huge size in the cast; taken as 0 it gives an empty
    // code, which then fails the caller's comparison.
    output.resize(static_cast<std::size_t>(std::max(written, 0)));
    return output;
}

// A refusal shows as written == -1 with an empty output, which keeps it apart from an empty code,
// where written is 0.
struct BoundedResult {
    std::int32_t written;
    Bytes output;    // the bytes below capacity
    bool guardKept;  // nothing written at or beyond capacity
};

// The capacity must not be negative: it sizes the buffer and is the upper limit of the clamp
// below, which needs a range from 0 upwards.
BoundedResult PackBounded(const Bytes &input, int capacity, const EncodeKernels *kernels = nullptr) {
    Bytes buffer(static_cast<std::size_t>(capacity + kGuardBytes), kGuardByte);
    const auto count = static_cast<std::int16_t>(input.size());
    const std::int32_t written = kernels != nullptr
                                     ? PackRunsBounded(*kernels, buffer.data(), capacity, input.data(), count)
                                     : PackRunsBounded(buffer.data(), capacity, input.data(), count);
    // This has to run before the resize below, which cuts the guard bytes off.
    const bool guardKept = std::all_of(buffer.begin() + capacity, buffer.end(),
                                       [](std::uint8_t byte) { return byte == kGuardByte; });
    buffer.resize(static_cast<std::size_t>(std::clamp(written, 0, capacity)));
    return {written, buffer, guardKept};
}

// The rows own their bytes instead of pointing at hex text, so that long inputs can be put
// together with Repeated, Alternating and Join.
struct CodeRow {
    const char *shows;
    Bytes input;
    Bytes code;
};

TEST(PackRuns, WritesTheKnownCodes) {
    // The rows around 125 to 128 bytes pin where a literal stops growing. A pair takes a literal
    // of 125 from control 7C to 7E, but after 126 bytes (7D) it gets a literal of its own, 01 05
    // 05. A single still fits after 127 bytes and brings the control to 7F, which closes the
    // literal.
    const CodeRow rows[] = {
        {"empty input", {}, {}},
        {"single byte: literal of one", Hex("05"), Hex("00 05")},
        {"pair with no literal open: repeat", Hex("07 07"), Hex("FF 07")},
        {"run of three", Hex("07 07 07"), Hex("FE 07")},
        {"pair and single join one literal", Hex("01 02 03 03 04"), Hex("04 01 02 03 03 04")},
        {"pair joins the literal a single opened", Hex("04 03 03"), Hex("02 04 03 03")},
        {"pair first is a repeat; single opens a literal", Hex("03 03 04"), Hex("FF 03 00 04")},
        {"run of three closes the literal", Hex("01 02 03 03 03 04"), Hex("01 01 02 FE 03 00 04")},
        {"129 split: 128 repeated, rest of 1 a literal", Repeated(129, 0x09), Hex("81 09 00 09")},
        {"literal opened by the rest is extended", Join({Repeated(129, 0x09), Hex("01")}),
         Hex("81 09 01 09 01")},
        {"rest of 2 is a repeat", Repeated(130, 0x09), Hex("81 09 FF 09")},
        {"exact multiple of 128", Repeated(256, 0x09), Hex("81 09 81 09")},
        {"two full records, rest of 1", Repeated(257, 0x09), Hex("81 09 81 09 00 09")},
        {"pair joins a literal of 125", Join({Alternating(125), Hex("05 05")}),
         Join({Hex("7E"), Alternating(125), Hex("05 05")})},
        {"literal of 126 not extended by a pair", Join({Alternating(126), Hex("05 05")}),
         Join({Hex("7D"), Alternating(126), Hex("01 05 05")})},
        {"literal of 127 not extended by a pair", Join({Alternating(127), Hex("05 05")}),
         Join({Hex("7E"), Alternating(127), Hex("01 05 05")})},
        {"single fills to 128; next single opens anew", Join({Alternating(127), Hex("05 06")}),
         Join({Hex("7F"), Alternating(127), Hex("05 00 06")})},
        {"literal closed at 128 bytes", Join({Alternating(128), Hex("05")}),
         Join({Hex("7F"), Alternating(128), Hex("00 05")})},
        {"after a closed literal a pair is a repeat", Join({Alternating(128), Hex("05 05")}),
         Join({Hex("7F"), Alternating(128), Hex("FF 05")})},
        {"pair extends the literal a pair started", Join({Alternating(126), Hex("05 05 06 06")}),
         Join({Hex("7D"), Alternating(126), Hex("03 05 05 06 06")})},
        {"largest count", Repeated(32767, 0x07),
         [] {
             // 32767 is 255 * 128 + 127, so 255 full records are followed by a repeat of 127,
             // whose control byte is 257 - 127 = 130, or 82.
             Bytes code;
             for (int record = 0; record < 255; ++record) {
                 code.insert(code.end(), {0x81, 0x07});
             }
             code.insert(code.end(), {0x82, 0x07});
             return code;
         }()},
    };
    for (const CodeRow &row : rows) {
        SCOPED_TRACE(row.shows);
        EXPECT_EQ(ToHex(Pack(row.input)), ToHex(row.code));

        // The exact length is the tightest capacity that must succeed, and one byte less must
        // already be refused.
        const int exact = static_cast<int>(row.code.size());
        const BoundedResult fits = PackBounded(row.input, exact);
        EXPECT_EQ(fits.written, exact);
        EXPECT_EQ(ToHex(fits.output), ToHex(row.code));
        EXPECT_TRUE(fits.guardKept);
        // An empty code has no smaller capacity to try, as exact - 1 would be negative.
        if (exact > 0) {
            const BoundedResult tooSmall = PackBounded(row.input, exact - 1);
            EXPECT_EQ(tooSmall.written, -1);
            EXPECT_TRUE(tooSmall.guardKept);
        }
    }
}

TEST(PackZeroRuns, WritesTheKnownCodes) {
    // A repeat of n has the control byte 257 - n. 300 splits into 128 + 128 + 44, and 257 - 44 =
    // 213 gives the final D5; a rest of one, as in 129, becomes the literal 00 00.
    const struct {
        int count;
        const char *code;
    } rows[] = {
        {1, "00 00"},
        {2, "FF 00"},
        {3, "FE 00"},
        {127, "82 00"},
        {128, "81 00"},
        {129, "81 00 00 00"},
        {255, "81 00 82 00"},
        {256, "81 00 81 00"},
        {257, "81 00 81 00 00 00"},
        {300, "81 00 81 00 D5 00"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.count);
        Bytes output(600, kGuardByte);
        const std::int16_t written = PackZeroRuns(output.data(), static_cast<std::int16_t>(row.count));
        ASSERT_EQ(written, ZeroRunsLength(row.count));
        EXPECT_EQ(ToHex(output.data(), static_cast<std::size_t>(written)), row.code);
        // The byte just after the code must still hold the fill value, so a write one past the
        // reported length is noticed.
        EXPECT_EQ(output[static_cast<std::size_t>(written)], kGuardByte);
    }
}

TEST(PackZeroRuns, EqualsPackRunsOfZeroBytesForEveryCount) {
    const Bytes zeros(32767, 0);
    // 600 bytes are enough for the largest count: 32767 zeros need 256 records of two bytes, or
    // 512.
    Bytes fromZeroRuns(600);
    Bytes fromPackRuns(600);
    // The counter is an int because a 16-bit one could not step past 32767 to end the loop.
    for (int count = 1; count <= 32767; ++count) {
        const std::int16_t zeroLength = PackZeroRuns(fromZeroRuns.data(), static_cast<std::int16_t>(count));
        const std::int32_t runsLength =
            PackRuns(fromPackRuns.data(), zeros.data(), static_cast<std::int16_t>(count));
        ASSERT_EQ(zeroLength, runsLength) << "count " << count;
        ASSERT_EQ(zeroLength, ZeroRunsLength(count)) << "count " << count;
        // The buffers are reused without clearing, so only the first zeroLength bytes belong to
        // this count. The length checks above must come first, or a longer code from PackRuns
        // could pass on its prefix.
        ASSERT_TRUE(std::equal(fromZeroRuns.begin(), fromZeroRuns.begin() + zeroLength, fromPackRuns.begin()))
            << "count " << count;
    }
}

// Random input shaped to exercise the rules: runs of 1 and 2 dominate (to
// fill and chain literals), with some runs of 3 to a few hundred, over a
// small alphabet so that neighbouring runs sometimes merge.
Bytes RandomRuns(std::mt19937 &random, int count) {
    std::uniform_int_distribution<int> pick(0, 99);
    std::uniform_int_distribution<int> alphabet(1, 4);
    // The draw is the highest symbol index, so an input uses an alphabet of two to five values.
    const int symbols = alphabet(random);
    std::uniform_int_distribution<int> symbol(0, symbols);
    Bytes input;
    while (static_cast<int>(input.size()) < count) {
        // Of 100 equally likely values, 45 give a run of 1, 35 a run of 2, 15 a run of 3 to 8 and
        // 5 a run of 100 to 397, which can cross the 128-byte record limit up to three times.
        const int shape = pick(random);
        int length = 1;
        if (shape >= 45 && shape < 80) {
            length = 2;
        } else if (shape >= 80 && shape < 95) {
            length = 3 + pick(random) % 6;
        } else if (shape >= 95) {
            length = 100 + pick(random) * 3;
        }
        // The last run is cut so that the input has exactly count bytes.
        length = std::min(length, count - static_cast<int>(input.size()));
        // The factor spreads the indices to 00, 41, 82, C3 and, after the cast drops the high bits
        // of 104, 04, so the symbols stay distinct.
        input.insert(input.end(), static_cast<std::size_t>(length),
                     static_cast<std::uint8_t>(symbol(random) * 0x41));
    }
    return input;
}

TEST(PackRuns, RandomInputDecodesBackWithinTheBound) {
    std::mt19937 random(kSeed);
    std::uniform_int_distribution<int> shortCount(0, 700);
    for (int trial = 0; trial < 4000; ++trial) {
        // One trial in a hundred uses 32761 to 32767 bytes, to reach the top of the 16-bit count;
        // the others stay at 700 or below.
        const int count = trial % 100 == 99 ? 32767 - trial % 7 : shortCount(random);
        const Bytes input = RandomRuns(random, count);
        const Bytes code = Pack(input);
        const auto decoded = reference::DecodeRuns(code.data(), code.size());
        // The decoder returns no value for code it cannot read, so this must hold before the
        // result is dereferenced.
        ASSERT_TRUE(decoded.has_value())
            << "seed " << kSeed << " trial " << trial << " input " << ToHex(input) << " code " << ToHex(code);
        ASSERT_EQ(*decoded, input) << "seed " << kSeed << " trial " << trial << " input " << ToHex(input)
                                   << " code " << ToHex(code);
        ASSERT_LE(static_cast<int>(code.size()), WorstLength(count)) << "trial " << trial;
    }
}

// The code as the run rules state it, run by run, written for reading
// rather than speed: a single joins an open literal (closing it at 128
// bytes), a pair joins an open literal of 125 bytes or fewer and otherwise
// starts a literal of its own, a longer run closes the literal and becomes
// repeats of 128 from the front, a rest of one opens a literal.
Bytes PackByTheRunRules(const Bytes &input) {
    Bytes out;
    // An index stays valid when the vector grows and moves its storage, which a pointer or
    // iterator would not.
    std::optional<std::size_t> open;  // index of the open literal's control byte
    std::size_t next = 0;
    while (next < input.size()) {
        const std::uint8_t ch = input[next];
        std::size_t run = 1;
        while (next + run < input.size() && input[next + run] == ch) ++run;
        next += run;
        if (open && run == 1) {
            // The control byte is the literal's length minus one, so adding one byte raises it by
            // one. At 127 the literal holds 128 bytes and is closed, since one more step would
            // leave the literal range.
            ++out[*open];
            out.push_back(ch);
            if (out[*open] == 127) open.reset();
            continue;
        }
        if (open && run == 2) {
            // A control byte of 124 means 125 bytes, so a joining pair makes at most 127. The
            // literal therefore never fills up here and needs no closing check, unlike in the
            // single's branch.
            if (out[*open] <= 124) {
                out[*open] = static_cast<std::uint8_t>(out[*open] + 2);
            } else {
                // The index is taken before the push, so it names the new control byte. The pair
                // becomes a literal and not a repeat, which leaves it open for later singles and
                // pairs.
                open = out.size();
                out.push_back(0x01);
            }
            out.insert(out.end(), {ch, ch});
            continue;
        }
        // Only a run of three or more, or any run with no literal open, gets this far.
        open.reset();
        // The comparison is strict so that a rest of exactly 128 is left for the repeat below
        // instead of dropping to 0. A run of 129 gives one full record and a rest of 1.
        while (run > 128) {
            out.insert(out.end(), {0x81, ch});
            run -= 128;
        }
        if (run == 1) {
            // This literal stays open, so the next run can join it even when it is the rest of a
            // long run: 129 times 09 and then 01 ends in 01 09 01.
            open = out.size();
            out.insert(out.end(), {0x00, ch});
        } else {
            // The run is 2 to 128 here, so the value is -1 to -127, stored as FF down to 81.
            out.insert(out.end(), {static_cast<std::uint8_t>(1 - static_cast<int>(run)), ch});
        }
    }
    return out;
}

TEST(PackRuns, RandomInputIsCodedAsTheRunRulesSay) {
    std::mt19937 random(kSeed + 2);
    std::uniform_int_distribution<int> countOf(0, 2000);
    std::uniform_int_distribution<int> anyByte(0, 255);
    std::uniform_int_distribution<int> fewSymbols(0, 2);
    for (int trial = 0; trial < 6000; ++trial) {
        const int count = countOf(random);
        Bytes input;
        // Each shape stresses a different path, and the trial number picks it, so the three get
        // 2000 trials each.
        switch (trial % 3) {
            case 0:  // run structure of every kind
                input = RandomRuns(random, count);
                break;
            case 1:  // noise: long literals, the odd pair
                for (int index = 0; index < count; ++index)
                    input.push_back(static_cast<std::uint8_t>(anyByte(random)));
                break;
            default:  // three symbols: many pairs and short runs inside literals
                for (int index = 0; index < count; ++index)
                    input.push_back(static_cast<std::uint8_t>(fewSymbols(random)));
                break;
        }
        const std::string expected = ToHex(PackByTheRunRules(input));
        ASSERT_EQ(ToHex(Pack(input)), expected)
            << "seed " << kSeed + 2 << " trial " << trial << " input " << ToHex(input);
        // Each instruction set's bodies are passed in directly, so a body the dispatcher would not
        // choose on this machine is compared as well.
        for (const InstructionSet level : kInstructionSets) {
            ASSERT_EQ(ToHex(Pack(input, &KernelsFor(level))), expected)
                << "seed " << kSeed + 2 << " trial " << trial << " body " << InstructionSetName(level);
        }
    }
}

// An input of the given count whose code has the worst-case length: a
// single opens a literal, pairs grow it, a single brings it to 126 bytes
// and the next pair must start a new literal, which pairs grow again.
Bytes WorstCaseInput(int count) {
    Bytes input;
    int literalBytes = 0;
    std::uint8_t value = 0;
    while (static_cast<int>(input.size()) < count) {
        const int remaining = count - static_cast<int>(input.size());
        // The value wraps from 255 to 0, which still differs from the one before it.
        ++value;  // neighbouring runs differ
        // The lone byte at 125 matters: a pair there would make 127 bytes, while a single stops at
        // 126, the shortest length a pair cannot join. For 128 bytes this gives 1 + 62 * 2 + 1 =
        // 126, then a pair in a new literal: 127 + 3 = 130. An odd byte left at the end is also a
        // single.
        if (literalBytes == 0 || literalBytes == 125 || remaining == 1) {
            input.push_back(value);
            literalBytes = literalBytes == 127 ? 0 : literalBytes + 1;
        } else {
            input.insert(input.end(), {value, value});
            // A pair after 126 bytes starts the next literal, which begins at 2 and reaches 126 by
            // pairs alone.
            literalBytes = literalBytes == 126 ? 2 : literalBytes + 2;
        }
    }
    return input;
}

TEST(PackRuns, ReachesTheStatedBoundExactly) {
    std::vector<int> counts;
    // Consecutive counts cross several points where one more byte adds a control byte, such as 127
    // to 128 and 253 to 254.
    for (int count = 1; count <= 1000; ++count) {
        counts.push_back(count);
    }
    counts.insert(counts.end(), {4095, 4096, 8191, 16384, 32766, 32767});
    for (const int count : counts) {
        const Bytes input = WorstCaseInput(count);
        const Bytes code = Pack(input);
        ASSERT_EQ(static_cast<int>(code.size()), WorstLength(count)) << "count " << count;
        // The decoder's optional compares unequal to the input when it is empty, so a failed
        // decode fails here too.
        ASSERT_EQ(reference::DecodeRuns(code.data(), code.size()), input) << "count " << count;
    }
}

TEST(PackRunsBounded, EqualsPackRunsWhenItFitsAndRefusesOtherwise) {
    std::mt19937 random(kSeed + 1);
    std::uniform_int_distribution<int> countOf(1, 5000);
    for (int trial = 0; trial < 1500; ++trial) {
        const Bytes input =
            trial % 3 == 0 ? WorstCaseInput(countOf(random)) : RandomRuns(random, countOf(random));
        const Bytes code = Pack(input);
        const int length = static_cast<int>(code.size());
        // The count is at least 1, so the code has at least two bytes and the range is never
        // empty.
        std::uniform_int_distribution<int> below(0, length - 1);
        // The fixed 4096 can lie on either side of the code's length, so the expected outcome is
        // worked out from the capacity and not from its place in the list.
        const int capacities[] = {length, length + 1, WorstLength(static_cast<int>(input.size())),
                                  4096,   length - 1, below(random),
                                  0};
        // The dispatching call, then each level's bodies handed in.
        for (const int capacity : capacities) {
            // Body -1 stands for the dispatching call, and the values from 0 up index
            // kInstructionSets.
            for (int body = -1; body < static_cast<int>(std::size(kInstructionSets)); ++body) {
                const EncodeKernels *kernels = body < 0 ? nullptr : &KernelsFor(kInstructionSets[body]);
                const BoundedResult result = PackBounded(input, capacity, kernels);
                const std::string where =
                    "seed " + std::to_string(kSeed + 1) + " trial " + std::to_string(trial) + " capacity " +
                    std::to_string(capacity) + " body " +
                    (body < 0 ? "dispatched" : InstructionSetName(kInstructionSets[body]));
                // The guard is checked before the outcome because it must hold for a refusal as
                // well as for a fit.
                ASSERT_TRUE(result.guardKept) << where;
                if (capacity >= length) {
                    ASSERT_EQ(result.written, length) << where;
                    ASSERT_EQ(result.output, code) << where;
                } else {
                    ASSERT_EQ(result.written, -1) << where;
                }
            }
        }
    }
}

// Short inputs, which the encoder codes without its vector bodies (band
// production hands over every line's edge bytes one by one): every run
// structure of 1 to 12 bytes, written with two byte values, at every
// capacity from 0 to one past the code's length.
TEST(PackRunsBounded, EveryShortInputFitsExactlyFromTheLengthOfItsCode) {
    constexpr int kLongestCount = 12;
    for (int count = 1; count <= kLongestCount; ++count) {
        // Each bit of the pattern picks one byte, lowest bit first. With count 3, pattern 3 gives
        // FF FF 3C, a pair and a single, coded as FF FF 00 3C. Counts 1 to 12 make 8190 inputs in
        // all.
        for (unsigned pattern = 0; pattern < (1u << count); ++pattern) {
            Bytes input;
            for (int index = 0; index < count; ++index) input.push_back((pattern >> index) & 1 ? 0xFF : 0x3C);
            const Bytes expected = PackByTheRunRules(input);
            const std::string code = ToHex(expected);
            ASSERT_EQ(ToHex(Pack(input)), code) << "input " << ToHex(input);
            const int length = static_cast<int>(expected.size());
            // Trying each capacity in turn shows that the switch from refusal to success comes
            // exactly at the code's length.
            for (int capacity = 0; capacity <= length + 1; ++capacity) {
                const BoundedResult result = PackBounded(input, capacity);
                ASSERT_TRUE(result.guardKept) << "input " << ToHex(input) << " capacity " << capacity;
                ASSERT_EQ(result.written, capacity >= length ? length : -1)
                    << "input " << ToHex(input) << " capacity " << capacity;
                if (capacity >= length) {
                    ASSERT_EQ(ToHex(result.output), code) << "input " << ToHex(input);
                }
            }
        }
    }
}

TEST(PackRunsBounded, NegativeCapacityRefusesAnyInputAndEmptyInputAlwaysFits) {
    Bytes buffer(kGuardBytes, kGuardByte);
    const Bytes input = Hex("01 02");
    // The encoder is called directly because PackBounded cannot take a negative capacity.
    EXPECT_EQ(PackRunsBounded(buffer.data(), -5, input.data(), 2), -1);
    // Empty input returns 0 and not -1 even with no room, so the result still tells an empty code
    // from a refusal.
    EXPECT_EQ(PackRunsBounded(buffer.data(), 0, input.data(), 0), 0);
    EXPECT_TRUE(
        std::all_of(buffer.begin(), buffer.end(), [](std::uint8_t byte) { return byte == kGuardByte; }));
}

}  // namespace
}  // namespace qz
