// SPDX-License-Identifier: Apache-2.0
// A PDF or PostScript document rendered by the `gs` program, run as a
// separate process (never linked): it writes 8-bit CMYK CUPS raster of the
// printable area at the job's resolution into a pipe, which is read page by
// page as the job prints. Ghostscript renders each page into its own memory
// and waits on the pipe while the job takes the page's rows, so memory on
// both sides is bounded by one page whatever the page count. A counted PDF
// may be shared among several runs, each rendering every n-th page; their
// pages are read ahead (a page per run, at most kReadAheadBytes in all)
// and handed over in the document's order.
//
// CMYK, not Ghostscript's six-ink spaces: the host splits the light inks
// and halftones itself.
//
// Every way Ghostscript can fail (a file it cannot read, a damaged or
// password-protected PDF, an exit status other than 0, a page it does not
// produce, gs not installed, a limit of DocumentLimits reached) is
// reported with the document's page it
// concerns and the lines of Ghostscript's standard error that say why. Every
// process is always reaped; stopping early ends each by its pid.
#pragma once

#include <csignal>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tools/cups_raster/cups_raster_source.h"
#include "tools/documents/document.h"
#include "tools/documents/document_kind.h"
#include "tools/documents/page_ranges.h"
#include "tools/sources/page_source.h"
#include "tools/sources/paper.h"
#include "tools/sources/print_scaling.h"
#include "tools/system/child_process.h"
#include "tools/system/watchdog.h"

namespace qzout {

// The most memory that pages read ahead from several runs may hold: each
// run's reader keeps one page whole, and the job two more (the two pages
// rendered at once, each until its rows are read; the buffers are reused
// from page to page, never more of them than pages held). A 600 dpi A4
// page of 8-bit CMYK is about 132 MB, so at most 6 runs share its pages; at
// 1200 dpi one run is left.
inline constexpr std::uint64_t kReadAheadBytes = 1024ULL * 1024 * 1024;
// The runs a document gets by default: one per processor this process may
// run on, at most this many (more gained nothing measurable).
inline constexpr int kMaxDefaultProcesses = 8;
int DefaultGhostscriptProcesses();

struct GhostscriptJob {
    std::string path;
    DocumentKind kind = DocumentKind::kPdf;  // kPdf or kPostScript
    int dpi = 600;
    int width = 0;   // the printable area in pixels at dpi, every page's raster
    int height = 0;  // lines
    // Set: every page placed on this paper's printable area by scaling and
    // orientation (print_scaling.h; a PDF's page by its own size, which
    // the count reads; PostScript, whose page sizes are not known before
    // it renders, fitted by Ghostscript, or at its actual size with its
    // lower left corner at the paper's for scaling none). Null: every page
    // fitted into the printable area by Ghostscript.
    const PaperSize *paper = nullptr;
    PrintScaling scaling = PrintScaling::kAuto;
    Orientation orientation = Orientation::kAsPage;
    PageSelection pages;
    int copies = 1;              // the selected pages this many times over, in order
    std::string program = "gs";  // looked up in PATH
    DocumentLimits limits;
    // Ghostscript runs that share a PDF's pages (each renders every
    // processes-th page of the selection into its own pipe, read ahead on a
    // thread of its own; the pages come in the document's order). Fewer
    // when the selection has fewer pages or when the pages read ahead would
    // pass kReadAheadBytes; PostScript, which cannot be split by page, and
    // 1 keep one run.
    int processes = 1;
    // When set and it becomes non-zero (a signal handler's flag), a wait
    // for Ghostscript's raster that a signal interrupts gives up.
    const volatile std::sig_atomic_t *stop = nullptr;
};

// The Ghostscript job of `request`: its file, kind, resolution and
// printable area, paper, scaling and orientation, pages, copies, limits,
// runs and stop flag. The one place a front end's request becomes
// Ghostscript's job.
GhostscriptJob GhostscriptJobFor(const DocumentRequest &request);

class GhostscriptDocument final : public Document {
public:
    explicit GhostscriptDocument(GhostscriptJob job);
    ~GhostscriptDocument() override;
    GhostscriptDocument(const GhostscriptDocument &) = delete;
    GhostscriptDocument &operator=(const GhostscriptDocument &) = delete;

    // Opens the file and, for a PDF, counts its pages (a short Ghostscript
    // run that renders nothing) and keeps of the selection the pages it has (a selection
    // beyond its last page prints none of it); PostScript cannot be counted
    // without rendering it, so there is nothing to do, and a PostScript
    // document shorter than the selection prints the pages it has. False
    // with a message when the PDF cannot be read. With kWithCount, a PDF's
    // rendering run starts before the count (for a selection of closed
    // ranges, the several runs that share its pages) and is stopped again
    // when the count fails or the selection holds none of its pages (the
    // several runs also when it reaches beyond the last page, to be started
    // again for the pages there are); a run that cannot start fails the
    // first page as it would have failed at kAtFirstPage. A PDF placed by
    // its pages' own sizes is counted by its first rendering run itself
    // (counting_run.h), which then renders the pages it would have rendered
    // started after a count, placed as they would have been; the count's
    // failures are told as a count's.
    bool Open(std::string &error, RenderStart start = RenderStart::kAtFirstPage) override;

    // The pages this document prints in all (selected pages times copies),
    // when that is known before rendering (an opened PDF, or PostScript
    // with closed ranges only).
    std::optional<int> PageCount() const override;

    // The next page, read from Ghostscript's raster as it comes; null at the
    // end, or null with a message naming the document's page.
    std::unique_ptr<PageSource> NextPage(std::string &error) override;

    // Ends every run by its pid (the split runs' readers joined) and reaps
    // it; later pages fail with "FILE: stopped".
    void Stop() override;

    // The arguments of the rendering run, program first (the document is
    // read from its standard input).
    std::vector<std::string> RenderArguments() const;
    // The same for the pages of `pageList` ("1,4,7"; empty: every page),
    // whose document page numbers are `pageNumbers` in order.
    std::vector<std::string> RenderArguments(const std::string &pageList,
                                             const std::vector<int> &pageNumbers) const;
    // Whether the pages are placed by their own sizes, which the count
    // reads before the rendering can start.
    bool PlacedByPageSize() const;

private:
    class Page;
    // Opens the document once (a regular file, or false with the reason);
    // every run reads it from its standard input.
    bool OpenDocument(std::string &error);
    // Every run: the document on its standard input, a temporary folder of
    // its own (the only one -dSAFER then lets it write).
    ChildOptions RunOptions() const;
    bool StartRun(std::string &error);
    // The started `child` as the copy's one run.
    void StartRunOf(std::unique_ptr<ChildProcess> child);
    // Starts `child` with `arguments` and RunOptions(), the document on a
    // descriptor of its own and `extraFds` as its 3, 4, ...; false with the
    // message (set as failure_ too).
    bool StartChild(ChildProcess &child, const std::vector<std::string> &arguments, std::string &error,
                    const std::vector<int> &extraFds = {});
    // Every run's first arguments: the program, the base options, the device.
    std::vector<std::string> DeviceArguments() const;
    // The prologue placing the pages `pageNumbers` (the document's numbers)
    // by their counted sizes; none when PlacementPrologue gives none.
    std::optional<std::string> Prologue(const std::vector<int> &pageNumbers) const;
    // The arguments of the run that counts the PDF itself (counting_run.h).
    std::vector<std::string> CountingRunArguments() const;
    // Counts the PDF in its first rendering run, which then renders the
    // first share of the pages (the other runs started beside it); false
    // with the count's message.
    bool CountInFirstRun(std::string &error);
    // Why a count that ended so, with `errors`, found no page.
    std::string CountFailure(const ChildEnd &end, const std::string &errors) const;
    // The runs the next copy gets: 1, or more for a counted PDF.
    int SplitProcesses() const;
    // The runs a copy of `pages` pages of the PDF gets.
    int SplitProcessesFor(int pages) const;
    // The page list ("2,5,8") of run `share` of `processes` over the first
    // `pages` pages of the selection, their document numbers in `numbers`.
    std::string SharePages(int share, int processes, int pages, std::vector<int> &numbers) const;
    // Several runs, each rendering every processes-th page of this copy;
    // `first`, when given, is the first share's run, started already.
    struct SplitRun;
    bool StartSplitRun(int processes, std::string &error, std::unique_ptr<ChildProcess> first = nullptr);
    // The split run's next page in order; null with failure_ set, or null
    // at the copy's end (the run ended, split_ released).
    std::unique_ptr<PageSource> NextSplitPage();
    // After the copy's last page: every run read to its end and reaped;
    // the first run's complaint, or empty.
    std::string EndSplitRun();
    // The run of `share` failed inside the selection's page `index`.
    std::string SplitRowFailure(std::size_t share, int index, const std::string &rasterError);
    // SIGKILL to every run (the watchdog's action).
    void KillRuns();
    // Every run ended by its pid and reaped, the split runs' readers joined.
    void EndRuns();
    // Counts the PDF's pages into documentPages_, rendering (with kWithCount)
    // meanwhile; false with the message.
    bool CountPages(RenderStart start, std::string &error);
    // Stops the run without a message (none of it is to print).
    void DropRun();
    // How a run's raster stopped giving pages.
    struct RasterStop {
        std::string error;      // the raster's reason; empty at its clean end
        bool ended = false;     // Ghostscript closed its output
        bool hadPages = false;  // the run gave a page
    };
    // Ends the run whose raster gave no further page: why the document
    // cannot go on, or empty when the run gave every page asked for.
    std::string EndRun(const std::string &rasterError);
    // Ends `child`, whose raster stopped so where the selection's page
    // `index` was due: why the document cannot go on, or empty when every
    // page asked for came.
    std::string EndMessage(ChildProcess &child, const RasterStop &stop, int index);
    // Ends the run whose raster failed inside a page; the message.
    std::string RowFailure(const std::string &rasterError);
    // Ends `child`, whose raster failed inside the selection's page `index`;
    // the message.
    std::string RowMessage(ChildProcess &child, bool rasterEnded, const std::string &rasterError, int index);
    // "doc.pdf, page 7" for the selection's page `index` of this run.
    std::string PageLabel(int index) const;
    // ": " and the child's relevant lines, or empty.
    std::string GhostscriptSays(const ChildProcess &child) const;
    // Which limit ended a run that ended so and wrote `errors` ("Ghostscript
    // used up its 3600 s of processor time (the processor time limit,
    // --max-cpu)"), or empty when none did.
    std::string LimitReached(const ChildEnd &end, const std::string &errors) const;
    // The next page of the run, waited for at most the page time limit.
    std::unique_ptr<CupsRasterPage> NextRasterPage(std::string &error);

    GhostscriptJob job_;
    int document_ = -1;                  // the document, opened once
    std::optional<int> documentPages_;   // counted (PDF)
    std::vector<PageExtent> pageSizes_;  // each of the PDF's pages, as the count read them
    bool noneSelected_ = false;          // the selection lies beyond the PDF's last page
    std::unique_ptr<ChildProcess> child_;
    std::unique_ptr<CupsRasterDocument> raster_;
    std::unique_ptr<SplitRun> split_;  // instead of child_ and raster_ when several runs share a copy
    int run_ = 0;                      // copies begun
    int producedInRun_ = 0;            // pages Ghostscript has handed over in this run
    std::string failure_;              // once set, every later call fails with it
    // Ends the run (SIGKILL by its pid) when no page comes in time.
    Watchdog watchdog_{[this] { KillRuns(); }};
};

// The lines of Ghostscript's standard error worth showing, joined by "; "
// (progress and debugging lines left out; at most a few).
std::string RelevantGhostscriptLines(const std::string &errors);

}  // namespace qzout
