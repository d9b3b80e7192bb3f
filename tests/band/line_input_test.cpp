// SPDX-License-Identifier: Apache-2.0
// A host's line descriptor decides which bytes of its line the library may
// read: never any outside the line's width, whatever left and right say.
// The lines here are exact-size heap buffers, so the sanitizer build sees
// any read past them.
#include <gtest/gtest.h>

#include "tests/support/host_fixture.h"

namespace qz::test {
namespace {

TEST(LineInput, SpanOutsideTheLineIsBlankAndNeverRead) {
    const struct {
        const char *shows;
        std::int16_t left;
        std::int16_t right;
        bool stored;
    } rows[] = {
        {"whole line", 0, 0, true},
        {"margins inside the line", 3, 5, true},
        {"negative right would reach past the width", 0, -8, false},
        {"negative right with a left margin", 4, -1, false},
        {"negative left would reach before the line", -1, 0, false},
        {"margins overlapping", 10, 10, false},
        {"left equal to width", 16, 0, false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.shows);
        Host host;
        host.Start(OnePlaneMode());
        ASSERT_EQ(host.Page(10), kOutputDone);
        PlaneData plane = WholeLine({0xFF, 0xFF});
        plane.left = row.left;
        plane.right = row.right;
        EXPECT_EQ(host.Line(0, {plane}), kOutputDone);
        EXPECT_EQ(host.Context().planeHasData[0], row.stored ? 1 : 0);
        EXPECT_EQ(host.Context().bandLine, row.stored ? 1 : 0);
    }
}

}  // namespace
}  // namespace qz::test
