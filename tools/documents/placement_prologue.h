// SPDX-License-Identifier: Apache-2.0
// The placement of a PDF's pages, as Ghostscript is told it. The pages'
// sizes come from the run that counts them (each page's MediaBox and
// /Rotate, printed as it counts); every page's placement (print_scaling.h)
// becomes a PostScript prologue of the rendering run: a BeginPage
// procedure that turns, scales and moves each page onto the printable area
// the device renders. Nothing of the document reaches the prologue but
// numbers this side has read and checked.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/sources/print_scaling.h"

namespace qzout {

// The most distinct placements one rendering run's prologue holds (one
// byte per page chooses among them); a run whose pages need more is
// fitted by Ghostscript's own PDFFitPage instead.
inline constexpr std::size_t kMaxDistinctPlacements = 256;
// The most pages one run's prologue places (two characters each); a run of
// more is fitted by PDFFitPage too.
inline constexpr std::size_t kMaxPlacedPages = 32768;
// The longest line of a prologue (Ghostscript refuses an argument of about
// 2 KB after -c).
inline constexpr std::size_t kMaxPrologueLine = 1000;

// The marker of the count's line ("qzout-page-count 42").
inline constexpr std::string_view kCountMarker = "qzout-page-count ";

// PostScript, run after the count with the PDF open (runpdfbegin), that
// writes into the file qzOut (standard output unless the program before it
// defined qzOut) one "qzout-page-size N WIDTH HEIGHT ROTATE" line for page N and
// for each later page whose size or rotation differs from the page before
// it, for the first `maxPages` pages at most (a job never prints more). A
// page whose box cannot be read prints 0 0 0 (its size unknown).
std::string PageSizeProgram(int maxPages);

// The line marker of PageSizeProgram's lines.
inline constexpr std::string_view kPageSizeMarker = "qzout-page-size ";

// Each of `pageCount` pages' size (rotated as the page shows), from the
// lines of PageSizeProgram in `output`; a page before the first line, or
// read as nonsense, has the size 0 x 0 (PlacePage takes it for the
// paper's). Never reads outside `output`; at most `pageCount` entries.
std::vector<PageExtent> ReadPageSizes(const std::string &output, int pageCount);

// The prologue placing the pages a run renders, `placements[k]` for its
// k-th page: lines of PostScript, each ended by a newline, of at most
// kMaxPrologueLine characters and each whole in itself, so that each may
// be one argument after Ghostscript's -c (which runs every argument by
// itself). Empty when they need more than kMaxDistinctPlacements distinct
// placements or are more than kMaxPlacedPages.
std::optional<std::string> PlacementPrologue(const std::vector<PagePlacement> &placements);

}  // namespace qzout
