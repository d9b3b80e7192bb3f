// SPDX-License-Identifier: Apache-2.0
// The document formats the printer application prints and the filter of
// each. PAPPL 1.3.1 picks a job's filter by its format and the driver's own
// format first, and only then by image/pwg-raster, where its own JPEG and
// PNG filters sit (registered when the system is made, they are found
// before any added later): the drivers therefore name a format of their
// own, the printer's command stream, and JPEG and PNG are registered to it,
// so that the project's readers print them (tools/ipp/picture_filter.h).
// PDF and PostScript go through Ghostscript (tools/ipp/document_filter.h).
// PWG and Apple raster never reach a filter: PAPPL streams them to the
// raster callbacks itself, whatever is registered (measured).
//
// The driver's format is advertised in document-format-supported as well;
// a job sent in it would be copied to the device as it is, and it is
// refused instead: a stream of printer commands from a client is never
// passed to the printer.
#pragma once

#include <pappl/pappl.h>

#include <string_view>

#include "tools/ipp/picture_filter.h"

namespace qzout {

inline constexpr const char *kPrinterCommandsType = "application/vnd.qzoutput-commands";

// Registers every filter with `system`, before it runs; `pictures` is the
// picture filter's configuration and outlives the system.
void AddDocumentFilters(pappl_system_t *system, PictureFilterConfig &pictures);

}  // namespace qzout
