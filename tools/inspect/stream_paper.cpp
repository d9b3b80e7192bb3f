// SPDX-License-Identifier: Apache-2.0
#include "tools/inspect/stream_paper.h"

#include <algorithm>
#include <vector>

#include "tools/modes/line_limits.h"
#include "tools/modes/mode_fit.h"

namespace qzout {
namespace {

// One resolution and paper the stream may have been made for.
struct Candidate {
    int dpi = 0;
    const PaperSize *paper = nullptr;
    bool reachesWidth = false;   // the ink ends at the printable width
    bool reachesLength = false;  // ... and at the printable length
    bool holds = false;          // the ink lies within the printable page
};

bool EndsAtEdge(std::int64_t ink, std::int64_t edge, int slack) {
    return ink <= edge && ink >= edge - slack;
}

std::vector<Candidate> Candidates(const StreamTotals &totals, const JobFormat *mode, int dpi,
                                  const PaperSize *paper) {
    const int bandHeight = totals.bandHeight > 0 ? totals.bandHeight : kBandHeights.front();
    const int widestLine = mode != nullptr ? WidestLine(*mode, bandHeight) : kMaxLineWidth;
    std::vector<Candidate> candidates;
    for (const int resolution : kPrintResolutions) {
        if (dpi != 0 && resolution != dpi) continue;
        const int slack = std::max(1, resolution / kEdgeSlackPerInch);
        for (const PaperSize &size : PaperSizes()) {
            if (paper != nullptr && &size != paper) continue;
            const PageGeometry page = MakeGeometry(size, resolution);
            // A job of the mode cannot carry lines of this paper at this
            // resolution: the stream was not made for it.
            if (page.width > widestLine) continue;
            Candidate candidate{resolution, &size};
            candidate.reachesWidth = EndsAtEdge(totals.inkWidth, page.width, slack);
            candidate.reachesLength = EndsAtEdge(totals.inkLines, page.height, slack);
            candidate.holds = totals.inkWidth <= page.width && totals.inkLines <= page.height;
            candidates.push_back(candidate);
        }
    }
    return candidates;
}

// The candidates that pass `test`, when they all have one resolution.
std::vector<Candidate> OfOneResolution(const std::vector<Candidate> &candidates,
                                       bool (*test)(const Candidate &)) {
    std::vector<Candidate> passing;
    std::copy_if(candidates.begin(), candidates.end(), std::back_inserter(passing), test);
    const bool one = !passing.empty() && std::all_of(passing.begin(), passing.end(), [&](const Candidate &c) {
        return c.dpi == passing.front().dpi;
    });
    return one ? passing : std::vector<Candidate>{};
}

std::string At(const PaperSize &paper, int dpi) {
    return std::string(paper.ppdName) + " at " + std::to_string(dpi) + " dpi";
}

}  // namespace

StreamPaper FindStreamPaper(const StreamTotals &totals, const JobFormat *mode, int dpi,
                            const PaperSize *paper) {
    StreamPaper found;
    if (dpi != 0 && paper != nullptr) {
        found = {dpi, paper, false, false, {}};
        return found;
    }
    const std::vector<Candidate> candidates = Candidates(totals, mode, dpi, paper);
    const std::vector<Candidate> whole =
        OfOneResolution(candidates, [](const Candidate &c) { return c.reachesWidth && c.reachesLength; });
    if (!whole.empty()) {
        found = {whole.front().dpi, whole.front().paper, true, true, {}};
        found.note =
            "resolution and paper from the page: its ink reaches the printable width and length of " +
            At(*found.paper, found.dpi);
        return found;
    }
    const std::vector<Candidate> across =
        OfOneResolution(candidates, [](const Candidate &c) { return c.reachesWidth && c.holds; });
    if (!across.empty()) {
        found = {across.front().dpi, across.front().paper, true, false, {}};
        found.note = "resolution from the page: its ink reaches the printable width of " +
                     At(*found.paper, found.dpi) +
                     "; the stream does not carry the page's length (its ink ends at line " +
                     std::to_string(totals.inkLines) +
                     "), so the paper is the first of that width that holds it" +
                     (paper != nullptr ? "" : " (--paper chooses)");
        return found;
    }
    found.dpi = dpi != 0 ? dpi : kDefaultResolution;
    found.paper = paper;
    for (const Candidate &candidate : candidates) {
        if (found.paper == nullptr && candidate.dpi == found.dpi && candidate.holds)
            found.paper = candidate.paper;
    }
    found.note = "the stream carries neither its resolution nor its paper, and its ink (" +
                 std::to_string(totals.inkWidth) + " x " + std::to_string(totals.inkLines) +
                 " pixels) reaches no paper's printable width" + (dpi != 0 ? "" : " at one resolution") +
                 ": shown at " + std::to_string(found.dpi) + " dpi" +
                 (found.paper != nullptr ? " on " + std::string(found.paper->ppdName) +
                                               (paper != nullptr ? "" : ", the first paper that holds it")
                                         : ", on no paper (none holds it)") +
                 " (--dpi and --paper choose)";
    return found;
}

}  // namespace qzout
