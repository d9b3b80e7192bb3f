// SPDX-License-Identifier: Apache-2.0
// Where the raster of a CUPS page lies on the printer's printable area.
//
// The page header says where its raster lies on the paper: PageSize is the
// paper in points, ImagingBoundingBox the raster's left, bottom, right and
// top edges in points from the paper's lower left corner (gs with a PPD
// renders only the PPD's imageable area; without one, the whole paper).
// When the header has no bounding box, Margins gives the raster's lower left
// corner. The printer prints the paper less 1/8 inch on every side, its
// first line and pixel at that margin, so the raster is shifted by the
// difference and cut to the printable area.
#pragma once

#include "tools/cups_raster/cups_raster_source.h"
#include "tools/sources/placed_page.h"

namespace qzout {

// The printable area of the header's paper at its resolution, and the
// raster's place on it. A header without paper size or resolution places
// the raster as it is (the printable area is the raster); so does a paper
// too small to leave a printable area.
Placement PlaceOnPrintableArea(const RasterPageFacts &header);

}  // namespace qzout
