// SPDX-License-Identifier: Apache-2.0
// What a file given to print holds, told by its first bytes (never by its
// name): a PDF or PostScript document, which Ghostscript renders, or a
// picture, which the picture reader takes.
#pragma once

#include <string>

namespace qzout {

enum class DocumentKind { kPicture, kPdf, kPostScript };

// The kind of the file at `path`. False with the path and the system's
// reason when it cannot be read.
bool SniffDocument(const std::string &path, DocumentKind &kind, std::string &error);

// "PDF", "PostScript", "picture".
const char *NameOf(DocumentKind kind);

}  // namespace qzout
