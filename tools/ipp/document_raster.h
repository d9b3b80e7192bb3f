// The first page header of a PWG raster document, read from the job's
// spool file before PAPPL hands any line over. PAPPL gives the driver a
// header of its own making for each page (its size and colour space, the
// document's resolution), and passes lines of another type through
// without converting them (a black_1 document's lines arrive under an
// sgray_8 header as they are): so the document's own header is checked
// against what the printer advertised, as every page header is.
#pragma once

#include <pappl/pappl.h>

#include <string>

#include "tools/ipp/driver_offer.h"
#include "tools/ipp/media_sizes.h"

namespace qzout {

// True when `job` is not PWG raster, when its first header cannot be read
// here (PAPPL's own reading then reports it), or when the header is one the
// printer advertised; otherwise false with a message saying what is wrong.
bool CheckDocumentRaster(pappl_job_t *job, const DriverOffer &offer, const MediaSize &jobSize,
                         std::string &error);

}  // namespace qzout
