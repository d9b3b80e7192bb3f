// SPDX-License-Identifier: Apache-2.0
// qz_corner_marks STREAM MODE: the corner marks of a stream's first page
// (corner_marks.h) for the shell tests of the printer application and the
// CUPS queue, as one line:
//
//   box 12 9 2392 3424 width 2380 height 3415 corners 4 red top-left
//
// Exit 0, or 1 with a message when the stream does not decode in MODE or
// holds no ink.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/corner_marks.h"
#include "tools/modes/print_modes.h"

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: qz_corner_marks STREAM MODE\n");
        return 2;
    }
    const qzout::NamedMode *mode = qzout::FindNamedMode(argv[2]);
    const std::optional<qzout::JobFormat> format =
        mode != nullptr ? qzout::LookUpJobFormat(mode->mode) : std::nullopt;
    if (!format) {
        std::fprintf(stderr, "qz_corner_marks: no print mode %s\n", argv[2]);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    const qzout::test::CornerMarks marks =
        qzout::test::FindCornerMarks(bytes, qzout::MakeDecodeFormat(*format, 0));
    if (!marks.decoded) {
        std::fprintf(stderr, "qz_corner_marks: %s: %s\n", argv[1], marks.fault.c_str());
        return 1;
    }
    std::printf("box %d %d %d %d width %d height %d corners %d red %s\n", marks.left, marks.top, marks.right,
                marks.bottom, marks.Width(), marks.Height(), marks.inkedCorners, marks.redCorner.c_str());
    return 0;
}
