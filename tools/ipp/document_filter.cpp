// SPDX-License-Identifier: Apache-2.0
#include "tools/ipp/document_filter.h"

#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "tools/documents/document.h"
#include "tools/host/job_driver.h"
#include "tools/ipp/job_choices.h"
#include "tools/ipp/job_files_device.h"
#include "tools/ipp/job_start.h"
#include "tools/ipp/printer_driver.h"
#include "tools/ipp/printer_job.h"
#include "tools/ipp/server_limits.h"
#include "tools/ipp/stream_guard.h"
#include "tools/render/rendered_pages.h"

namespace qzout {
namespace {

constexpr std::string_view kPdfType = "application/pdf";
constexpr std::string_view kPostScriptMagic = "%!";

// The pages of the document PAPPL counts for page-ranges: a PDF's own,
// counted by Ghostscript; PostScript's are not known before it is rendered.
bool CountPages(const std::string &path, DocumentKind kind, unsigned &pages, std::string &error) {
    pages = 0;
    if (kind != DocumentKind::kPdf) return true;
    DocumentRequest counting;
    counting.path = path;
    counting.kind = kind;
    counting.limits = CurrentServerLimits().documents;
    const std::unique_ptr<Document> document = MakeDocument(counting, error);
    if (!document || !document->Open(error)) return false;
    pages = static_cast<unsigned>(document->PageCount().value_or(0));
    return true;
}

PageSelection SelectionOf(const pappl_pr_options_t &options, unsigned documentPages) {
    PageSelection selection;
    const bool whole =
        options.first_page <= 1 && (options.last_page == 0 || options.last_page >= documentPages);
    if (whole) return selection;
    PageRange range;
    range.first = static_cast<int>(options.first_page < 1 ? 1 : options.first_page);
    range.last = static_cast<int>(options.last_page);
    selection.ranges.push_back(range);
    return selection;
}

bool Print(pappl_job_t *job, pappl_device_t *device, std::string &error) {
    JobStart start;
    if (!StartJob(job, start, error)) return false;
    if (!start.first) return EndJobFile(job, device, false);
    const PrinterDriver *driver = start.driver;
    const UnfinishedStreamGuard unfinished(job, device);
    // Asked for once the job is this start's: the name is the job's while it
    // is being printed.
    const char *filename = papplJobGetFilename(job);
    const char *format = papplJobGetFormat(job);
    if (filename == nullptr || format == nullptr) {
        error = "the job has no document";
        return false;
    }
    const DocumentKind kind = kPdfType == format ? DocumentKind::kPdf : DocumentKind::kPostScript;
    unsigned documentPages = 0;
    if (!CountPages(filename, kind, documentPages, error)) return false;
    const JobOptions options(papplJobCreatePrintOptions(job, documentPages, driver->offer.colour));
    if (!options) {
        error = "out of memory";
        return false;
    }
    JobChoices choices;
    if (!ChooseForJob(*driver->mode, *options, choices, error)) return false;
    const PrintableArea area = PrintableAreaOf(*choices.size, choices.dpi);
    DocumentRequest wanted;
    wanted.path = filename;
    wanted.kind = kind;
    wanted.limits = CurrentServerLimits().documents;  // qzprinter server --max-memory ...
    wanted.paper = choices.size->paper;
    wanted.area = PageGeometry{area.dpi, area.width, area.height};
    wanted.pages = SelectionOf(*options, documentPages);
    wanted.copies = options->copies > 1 ? options->copies : 1;
    wanted.scaling = choices.scaling;
    wanted.orientation = choices.orientation;
    const std::unique_ptr<Document> document = MakeDocument(wanted, error);
    if (!document || !document->Open(error, Document::RenderStart::kWithCount)) return false;
    if (const std::optional<int> pages = document->PageCount()) papplJobSetImpressions(job, *pages);
    papplLogJob(job, PAPPL_LOGLEVEL_INFO, "Printing %s", DescribeChoices(choices).c_str());

    RenderedPages pages(*document, choices.format, choices.dither);
    const StreamSink sink = DeviceSink(device);
    JobHooks hooks;
    hooks.stopRequested = [job] { return papplJobIsCanceled(job); };
    hooks.pageEnded = [job](int, std::string &) {
        papplJobSetImpressionsCompleted(job, 1);
        return true;
    };
    JobStats stats;
    const bool ran = RunJob(choices.settings, choices.format, pages, sink, stats, error, hooks);
    const bool whole = ran && !stats.stopped;
    return EndJobFile(job, device, whole) && ran;
}

}  // namespace

bool PrintDocument(pappl_job_t *job, pappl_device_t *device, void *) {
    std::string error;
    try {
        if (Print(job, device, error)) return true;
    } catch (const std::bad_alloc &) {
        error = "out of memory";
    }
    return error.empty() ? false : FailJob(job, error);
}

const char *DetectDocumentFormat(const unsigned char *header, size_t size, void *) {
    if (header != nullptr && size >= kPostScriptMagic.size() &&
        std::memcmp(header, kPostScriptMagic.data(), kPostScriptMagic.size()) == 0)
        return "application/postscript";
    return nullptr;
}

}  // namespace qzout
