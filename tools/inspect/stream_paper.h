// SPDX-License-Identifier: Apache-2.0
// The resolution and paper of a stream, as far as the stream tells them.
// A stream carries neither: only its lines (as wide as their ink), its
// pages (as long as their last band with data) and, through its print
// mode, the widest line a job can carry. Where the ink reaches a paper's
// printable width at one resolution (and its length, or at least within
// it), those are the stream's; where it does not, the preview says so and
// shows it at the default resolution on the first paper that holds it.
#pragma once

#include <string>

#include "tools/decoder/stream_decoder.h"
#include "tools/modes/print_modes.h"
#include "tools/sources/paper.h"

namespace qzout {

// Ink may stop short of the printable page's edge by this much, in 1/150
// inch: a page rendered to the edge inks its last pixel, or one or two
// before it where the renderer rounds.
inline constexpr int kEdgeSlackPerInch = 150;

struct StreamPaper {
    int dpi = 600;
    const PaperSize *paper = nullptr;  // null: no paper at dpi holds the ink
    bool dpiFound = false;             // the stream decided the resolution
    bool paperFound = false;           // ... and the paper
    // For people: how they were found, or that they were not and what
    // chooses them ("--dpi", "--paper").
    std::string note;
};

// The resolution and paper of a stream with `totals` (its ink extent):
// `dpi` and `paper` where given (0, null: not given), the rest from the ink
// where it decides them (see the top of this file). `mode`, where the
// stream's print mode is known for certain (given, or the only one that
// decodes it), leaves out the papers whose lines it cannot carry at a
// resolution; null where it is not.
StreamPaper FindStreamPaper(const StreamTotals &totals, const JobFormat *mode, int dpi,
                            const PaperSize *paper);

}  // namespace qzout
