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

std::string AttributeText(ipp_attribute_t *attribute) {
    if (attribute == nullptr) return {};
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
