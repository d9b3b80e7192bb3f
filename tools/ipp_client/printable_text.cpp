// SPDX-License-Identifier: Apache-2.0
#include "tools/ipp_client/printable_text.h"

#include <vector>

namespace qzout {

std::string Printable(std::string_view text) {
    std::string shown(text);
    for (char &byte : shown) {
        const auto code = static_cast<unsigned char>(byte);
        if (code < 0x20 || code == 0x7f) byte = '?';
    }
    return shown;
}

namespace {

// Text, names, keywords, URIs and the like: values that ippGetString gives.
bool HoldsStrings(ipp_attribute_t *attribute) {
    const ipp_tag_t tag = ippGetValueTag(attribute);
    return (tag >= IPP_TAG_TEXT && tag <= IPP_TAG_MIMETYPE) || tag == IPP_TAG_TEXTLANG ||
           tag == IPP_TAG_NAMELANG;
}

}  // namespace

std::string AttributeText(ipp_attribute_t *attribute) {
    if (attribute == nullptr) return {};
    // Strings as they are (ippAttributeString would escape some of their
    // characters); every other kind of value as IPP writes it.
    if (HoldsStrings(attribute)) {
        std::string joined;
        for (int index = 0; index < ippGetCount(attribute); ++index) {
            const char *value = ippGetString(attribute, index, nullptr);
            if (index > 0) joined += ',';
            if (value != nullptr) joined += value;
        }
        return Printable(joined);
    }
    const std::size_t length = ippAttributeString(attribute, nullptr, 0);
    std::vector<char> text(length + 1);
    ippAttributeString(attribute, text.data(), text.size());
    return Printable(text.data());
}

std::string StringAttribute(ipp_t *message, const char *name, std::string_view fallback) {
    ipp_attribute_t *attribute = ippFindAttribute(message, name, IPP_TAG_ZERO);
    const char *value = attribute == nullptr ? nullptr : ippGetString(attribute, 0, nullptr);
    return Printable(value == nullptr ? fallback : std::string_view(value));
}

int IntegerAttribute(ipp_t *message, const char *name, int fallback) {
    ipp_attribute_t *attribute = ippFindAttribute(message, name, IPP_TAG_ZERO);
    if (attribute == nullptr) return fallback;
    const ipp_tag_t tag = ippGetValueTag(attribute);
    if (tag != IPP_TAG_INTEGER && tag != IPP_TAG_ENUM) return fallback;
    return ippGetInteger(attribute, 0);
}

}  // namespace qzout
