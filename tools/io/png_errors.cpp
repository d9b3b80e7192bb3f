// SPDX-License-Identifier: Apache-2.0
#include "tools/io/png_errors.h"

#include <cstdio>

namespace qzout {

void PngError(png_structp png, png_const_charp message) {
    auto *text = static_cast<char *>(png_get_error_ptr(png));
    if (text != nullptr) std::snprintf(text, kPngMessageSize, "%s", message);
    png_longjmp(png, 1);
}

void PngWarning(png_structp, png_const_charp) {}

}  // namespace qzout
