// SPDX-License-Identifier: Apache-2.0
// A document to print (PDF or PostScript), rendered into pages by the
// renderer of its kind: the one interface the front ends (qzout print and
// the printer application's document filter) hold, so that which renderer
// runs, and how it is set up, is decided here and nowhere else.
//
// A front end describes what it wants printed (DocumentRequest: the file,
// its paper, the resolution and printable area, the pages, the copies and
// the scaling), MakeDocument chooses the renderer and builds its job, and
// the front end then opens the document, reads its page count, takes its
// pages in order and, when it stops early, stops it. Ghostscript (the gs
// program, run as a process of its own: ghostscript_document.h) is the one
// renderer today.
//
// The document is hostile: a renderer never trusts what it reads from it,
// bounds its every run by DocumentLimits, and reports each failure with the
// file and, where one is concerned, the document's page.
#pragma once

#include <csignal>
#include <memory>
#include <optional>
#include <string>

#include "tools/documents/document_kind.h"
#include "tools/documents/page_ranges.h"
#include "tools/sources/page_source.h"
#include "tools/sources/paper.h"
#include "tools/sources/print_scaling.h"

namespace qzout {

// What bounds the rendering of a document, so that no document runs, grows
// or makes pages for ever. The defaults are far beyond what real documents
// need (a page of a complex PDF at 1200 dpi takes seconds and a few hundred
// MB); a user may change each (qzout print --max-memory ...).
struct DocumentLimits {
    static constexpr int kDefaultMemoryMegabytes = 4096;
    static constexpr int kDefaultCpuSeconds = 3600;
    static constexpr int kDefaultPages = 10000;
    static constexpr int kDefaultPageSeconds = 300;

    int memoryMegabytes = kDefaultMemoryMegabytes;  // a renderer process's address space
    int cpuSeconds = kDefaultCpuSeconds;            // its processor time, per run
    int pages = kDefaultPages;                      // pages one run may make (PostScript is counted so)
    int pageSeconds = kDefaultPageSeconds;          // the longest wait for its next page
};

// What a front end asks of a document: what to print, on what, and how far
// its rendering may go.
struct DocumentRequest {
    std::string path;                        // the file, opened once (a regular file)
    DocumentKind kind = DocumentKind::kPdf;  // as SniffDocument tells it (or the job's MIME type)
    // The paper the job prints on; placing pages by `scaling` needs it
    // (without it every page is fitted to the printable area).
    const PaperSize *paper = nullptr;
    // The printable area at its resolution: every page's raster is
    // area.width x area.height pixels at area.dpi.
    PageGeometry area;
    PageSelection pages;  // which of the document's pages (every page when empty)
    int copies = 1;       // the selected pages this many times over, in order
    // How each page meets the paper: IPP's print-scaling and
    // orientation-requested, as print_scaling.h places them.
    PrintScaling scaling = PrintScaling::kAuto;
    Orientation orientation = Orientation::kAsPage;

    DocumentLimits limits;
    // Renderer processes that may share the pages (each renders some and
    // the pages still come in order); 1 keeps one. A renderer may use fewer.
    int processes = 1;
    // When set and it becomes non-zero (a signal handler's flag), a wait for
    // the renderer that a signal interrupts gives up ("stopped").
    const volatile std::sig_atomic_t *stop = nullptr;
};

// A document opened for printing: its pages, one at a time, in order.
class Document : public DocumentSource {
public:
    // When the rendering of the first page starts.
    enum class RenderStart {
        kAtFirstPage,  // when the first page is asked for (a document only counted, or one of several)
        kWithCount,    // beside the count, so that the first page renders while the pages are counted
    };

    // Opens the file and, where its kind tells its page count without
    // rendering it (PDF), counts its pages and keeps of the selection the
    // pages it has (a selection wholly beyond the last page prints nothing).
    // Called once, before anything else. False with a message naming the
    // file when it cannot be opened (missing, not a regular file) or, for a
    // kind that is counted, not counted (damaged, the renderer missing or
    // failing, a limit reached); the document then holds no process. What
    // goes wrong only in rendering (any fault of PostScript) fails a page.
    // A rendering started with kWithCount and failing fails the first page
    // as it would have failed at kAtFirstPage.
    virtual bool Open(std::string &error, RenderStart start = RenderStart::kAtFirstPage) = 0;

    // The pages this document prints in all (selected pages times copies),
    // once opened, when that is known before rendering (a PDF, or PostScript
    // with closed ranges only); otherwise empty.
    virtual std::optional<int> PageCount() const = 0;

    // DocumentSource::NextPage: the selected pages in the document's order,
    // then again for each further copy; every page area.width x area.height
    // at area.dpi. Null at the end (error empty), or null with a message
    // naming the file and the document's page when a page cannot be had;
    // once failed, every later call fails with the same message. A page
    // whose rows fail says so through its Row calls likewise.

    // Ends the rendering now: every process the document started is ended
    // by its pid and reaped before this returns. Every page it handed out
    // must have been released first. Later NextPage calls return null with
    // "FILE: stopped" (a failure already met is kept). Calling it again does
    // nothing; releasing the document does the same.
    virtual void Stop() = 0;
};

// The document `request` describes, with the renderer of its kind, not yet
// opened; null with a message when no renderer takes the kind (a picture).
std::unique_ptr<Document> MakeDocument(const DocumentRequest &request, std::string &error);

}  // namespace qzout
