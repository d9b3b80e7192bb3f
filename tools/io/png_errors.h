// SPDX-License-Identifier: Apache-2.0
// How libpng's errors reach the PNG reader and writer: libpng reports an
// error by longjmp. The functions that call setjmp keep only trivially
// destructible locals, and everything with a destructor lives in the
// caller, so a jump never skips a destructor.
#pragma once

#include <png.h>

#include <cstddef>

namespace qzout {

// The error pointer of every libpng structure of the reader and writer is
// a buffer of kPngMessageSize chars that outlives it.
inline constexpr std::size_t kPngMessageSize = 256;

// libpng's error function: the message into the error pointer's buffer,
// then the jump back to the setjmp.
void PngError(png_structp png, png_const_charp message);

// libpng's warning function: warnings are not shown.
void PngWarning(png_structp png, png_const_charp message);

}  // namespace qzout
