// SPDX-License-Identifier: Apache-2.0
// Names a user types (print modes, papers, dither methods) are matched
// without regard to case, the same way in every program: "Photo6",
// "PHOTO6" and "photo6" name one mode.
#pragma once

#include <strings.h>

#include <string_view>

namespace qzout {

// Whether `a` and `b` are the same name in any case (ASCII letters).
inline bool SameIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace qzout
