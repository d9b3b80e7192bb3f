// SPDX-License-Identifier: Apache-2.0
#include "tools/documents/document_kind.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace qzout {
namespace {

constexpr std::string_view kPdfMagic = "%PDF-";
constexpr std::string_view kPostScriptMagic = "%!PS";
constexpr char kEndOfTransmission = '\x04';  // some drivers start PostScript with ^D
// Holds an optional ^D and the longer signature: 1 + 5 bytes.
constexpr std::size_t kSniffBytes = 8;

}  // namespace

bool SniffDocument(const std::string &path, DocumentKind &kind, std::string &error) {
    std::FILE *file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        error = path + ": cannot open: " + std::strerror(errno);
        return false;
    }
    char start[kSniffBytes] = {};
    const std::size_t got = std::fread(start, 1, sizeof start, file);
    const bool failed = std::ferror(file) != 0;
    // Saved before fclose, which may change errno.
    const int readErrno = errno;
    std::fclose(file);
    if (failed) {
        error = path + ": cannot read: " + std::strerror(readErrno);
        return false;
    }
    // Limited to the bytes read: a 3-byte file gives a 3-byte view, too short for either
    // signature.
    std::string_view head(start, got);
    // Drops one ^D at most, before both comparisons.
    if (!head.empty() && head.front() == kEndOfTransmission) head.remove_prefix(1);
    if (head.starts_with(kPdfMagic)) {
        kind = DocumentKind::kPdf;
    } else if (head.starts_with(kPostScriptMagic)) {
        kind = DocumentKind::kPostScript;
    } else {
        kind = DocumentKind::kPicture;
    }
    return true;
}

const char *NameOf(DocumentKind kind) {
    switch (kind) {
        case DocumentKind::kPdf:
            return "PDF";
        case DocumentKind::kPostScript:
            return "PostScript";
        default:
            return "picture";
    }
}

}  // namespace qzout
