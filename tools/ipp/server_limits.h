// SPDX-License-Identifier: Apache-2.0
// The limits the operator sets on the server's command line (qzprinter
// server --max-memory, --max-cpu, --max-pages, --page-timeout,
// --max-image-pixels), set once before the server runs and read by every
// job: the Ghostscript runs of PDF and PostScript jobs and the pictures a
// job may decode.
#pragma once

#include <cstdint>

#include "tools/documents/document.h"

namespace qzout {

struct ServerLimits {
    // More than any camera's picture (a 100-megapixel one fits), less than
    // the 16384 x 16384 (268 million) that once made the server hold 800 MB:
    // a larger picture is refused from its header, before it is decoded.
    static constexpr std::int64_t kDefaultMaxImagePixels = std::int64_t{150} * 1000 * 1000;

    DocumentLimits documents;  // PDF and PostScript: the renderer's memory, time and pages
    std::int64_t maxImagePixels = kDefaultMaxImagePixels;
};

// Sets the limits; called once, before the server runs and any job starts.
void SetServerLimits(const ServerLimits &limits);

// The limits set at start (the defaults before).
const ServerLimits &CurrentServerLimits();

}  // namespace qzout
