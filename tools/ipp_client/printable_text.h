// SPDX-License-Identifier: Apache-2.0
// What a client prints of the server's answers: every string comes from the
// network, so control characters (tabs and line ends included, which would
// break the tab-separated lines, and terminal escapes) are shown as '?'.
#pragma once

#include <cups/ipp.h>

#include <string>
#include <string_view>

namespace qzout {

// `text` with every byte below 0x20 and 0x7f replaced by '?'.
std::string Printable(std::string_view text);

// The values of `attribute` as IPP writes them (comma-separated), printable;
// "" for a missing attribute.
std::string AttributeText(ipp_attribute_t *attribute);

// The string value of attribute `name` in `message` (the first value), or
// `fallback` when it is missing.
std::string StringAttribute(ipp_t *message, const char *name, std::string_view fallback = "");

// The integer or enum value of attribute `name`, or `fallback`.
int IntegerAttribute(ipp_t *message, const char *name, int fallback = 0);

}  // namespace qzout
