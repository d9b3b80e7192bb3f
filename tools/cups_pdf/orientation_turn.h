// SPDX-License-Identifier: Apache-2.0
// What cups-filters' pdftopdf does with a job's orientation, as far as its
// automatic rotation is concerned: with `landscape` or
// `orientation-requested` 4 or 5 it lays the pages out on the paper turned
// a quarter and turns the whole sheet back onto the paper, but its
// automatic rotation first turns every page whose shape differs from the
// turned paper's a quarter too. A portrait page so ends upside down (4) or
// not turned at all (5). The prefilter qzorientpdf runs before pdftopdf
// with the same options and gives such pages the turned paper's shape, so
// that the automatic rotation leaves them alone and the page is turned
// once, as the orientation asks.
#pragma once

#include <cups/cups.h>

namespace qzout {

// The shape of a page as pdftopdf compares it: its trim box (or crop box,
// or media box) turned by its /Rotate; landscape when wider than tall.
enum class PageShape { kPortrait, kLandscape };

// The shape pdftopdf's automatic rotation would turn the pages to for the
// job's orientation, or nothing when it adds no turn to the orientation's.
struct OrientationTurn {
    bool clashes = false;  // a quarter turn asked with the automatic rotation on
    PageShape target = PageShape::kLandscape;
};

// Reads the options as pdftopdf (cups-filters 1.28) does: `landscape`
// (any value but no, off or false) wins over `orientation-requested`
// (4 or 5 are the quarter turns); the automatic rotation is on unless
// `pdfAutoRotate` or `pdftopdfAutoRotate` is no, off or false. The target
// is the paper's shape turned a quarter.
OrientationTurn OrientationTurnOf(int optionCount, cups_option_t *options, PageShape paper);

// The shape of the paper pdftopdf lays pages out on: the size the job's
// PageSize (or PageRegion) names in the PPD at `ppdPath`, else the PPD's
// default; portrait when there is no PPD or no such size, as pdftopdf's
// own default (Letter) is.
PageShape PaperShapeOf(const char *ppdPath, int optionCount, cups_option_t *options);

}  // namespace qzout
