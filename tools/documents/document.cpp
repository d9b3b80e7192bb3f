// SPDX-License-Identifier: Apache-2.0
#include "tools/documents/document.h"

#include "tools/documents/ghostscript_document.h"

namespace qzout {

std::unique_ptr<Document> MakeDocument(const DocumentRequest &request, std::string &error) {
    if (request.kind == DocumentKind::kPdf || request.kind == DocumentKind::kPostScript)
        return std::make_unique<GhostscriptDocument>(GhostscriptJobFor(request));
    error = request.path + ": a " + NameOf(request.kind) + " is not a document that a renderer takes";
    return nullptr;
}

}  // namespace qzout
