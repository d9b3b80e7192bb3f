// SPDX-License-Identifier: Apache-2.0
// JPEG and PNG jobs through the project's own picture readers
// (tools/io/image_io.h), never PAPPL's: PAPPL 1.3.1's PNG path loops for
// ever after a libpng error (a truncated file keeps its job processing and
// a thread at full load, and Cancel-Job changes nothing), its image paths
// decode the whole picture in the server at 8 bits per sample without a
// limit, draw transparency black and enlarge by nearest neighbour. Here a
// picture is read with the readers' limits (a declared size beyond the
// limit is refused before anything is allocated; a damaged file ends its
// job with the reader's message), any alpha composed on white paper, and
// each copy fitted to the printable area, centred and resampled smoothly,
// exactly as qzout print prints a picture: the same picture, mode, paper
// and resolution give qzout print's stream. One job at a time on each
// printer, and a job PAPPL starts twice printed by its first start.
#pragma once

#include <pappl/pappl.h>

#include <cstdint>
#include <string_view>

#include "tools/io/image_io.h"

namespace qzout {

// The MIME types the filter takes.
inline constexpr std::string_view kJpegType = "image/jpeg";
inline constexpr std::string_view kPngType = "image/png";

// The most pixels a picture sent to the printer application may have
// unless the server is told otherwise: 2^26 (67 million, a 48-megapixel
// photograph fits), which the readers hold at 6 bytes a pixel, about
// 400 MB per printer at most while it prints.
inline constexpr std::int64_t kDefaultImagePixels = std::int64_t{1} << 26;

// What the filter is given (the filter's data): the limits of the pictures
// it reads; the server fills them from its configuration.
struct PictureFilterConfig {
    PictureLimits limits{.maxSide = PictureLimits{}.maxSide, .maxPixels = kDefaultImagePixels};
};

// The MIME filter for image/jpeg and image/png (data: a
// PictureFilterConfig that outlives the system). False, with the job's
// message saying why, when the picture cannot be printed.
bool PrintPicture(pappl_job_t *job, pappl_device_t *device, void *config);

}  // namespace qzout
