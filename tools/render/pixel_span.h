// SPDX-License-Identifier: Apache-2.0
// A stretch of a row's pixels: [begin, end). The rendering stages hand
// each other the stretch that may hold ink; every pixel outside it is
// white (no ink in any plane), which the stages take as read rather than
// pass over.
#pragma once

namespace qzout {

struct PixelSpan {
    int begin = 0;
    int end = 0;

    bool Empty() const { return end <= begin; }
    int Size() const { return Empty() ? 0 : end - begin; }
};

}  // namespace qzout
