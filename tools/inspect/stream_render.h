// Pictures of a decoded stream: a colour preview that simulates the inks on
// white paper, and one grey picture per plane.
//
// Ink model: each ink has a reflectance per red, green and blue; a pixel of
// level v on a plane of L levels covers v / (L - 1) of its area with that
// ink, and inks over each other multiply (paper reflects 1). The preview
// writes the reflectance as the picture's value, the same reading of
// picture values as coverage that the separation makes, so a picture
// printed and previewed comes back close to itself.
#pragma once

#include "tools/inspect/stream_decoder.h"

#include <array>
#include <string>

namespace qzout {

// Red, green and blue reflectance (0 .. 1) of the ink with plane letter
// `letter` (C M Y K c m R G); any other letter reflects like black.
std::array<float, 3> InkReflectance(char letter);

struct PreviewOptions {
    int width = 0;   // page width in pixels; 0: the widest decoded line
    int height = 0;  // page height in lines; 0: the longest decoded page
    int scale = 0;   // output pixel = scale x scale page pixels averaged; 0: fit to at most 1600 pixels wide
};

// Writes the pages of `stream` one under the other (a grey gap between
// them) as an RGB PNG at `path`.
bool WritePreviewPng(const DecodedStream &stream, const DecodeFormat &format, const PreviewOptions &options,
                     const std::string &path, std::string &error);

// Writes one grey PNG per page and plane into directory `directory`
// (created if missing): page-1-plane-0-C.png, ...; paper white, the top
// level black; full resolution.
bool WritePlanePngs(const DecodedStream &stream, const DecodeFormat &format, const PreviewOptions &options,
                    const std::string &directory, std::string &error);

// The page size the pictures use for `options`: {width, height}.
std::array<int, 2> PictureSize(const DecodedStream &stream, const PreviewOptions &options);

}  // namespace qzout
