// SPDX-License-Identifier: Apache-2.0
#include "tools/documents/ghostscript_document.h"

#include <cups/raster.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <limits>

#include <cstdlib>
#include <string_view>

#include "tools/documents/counting_run.h"
#include "tools/documents/page_read_ahead.h"
#include "tools/documents/placement_prologue.h"

namespace qzout {
namespace {

// The count's output: the count, and a line per change of page size (a
// hostile PDF of pages of ever other sizes fills it; its later pages are
// then placed as of the paper's size).
constexpr std::size_t kCountOutputLimit = 1024 * 1024;
constexpr std::uint64_t kBytesPerMegabyte = 1024 * 1024;
// Ghostscript writes its raster a line per write(); a pipe of this size (the
// usual system maximum) lets it run ahead by a few hundred lines instead of
// a handful, and lets the reader take the lines in large blocks.
constexpr int kRasterPipeBytes = 1024 * 1024;
constexpr std::size_t kShownErrorLines = 6;
constexpr std::string_view kInstallHint =
    " (PDF and PostScript are rendered by Ghostscript: install the ghostscript package)";

// What every Ghostscript run of this document starts with: no prompt, no
// file access beyond what the command line names, PostScript's own output
// (its print and = operators) on standard error, away from the raster.
std::vector<std::string> BaseArguments(const std::string &program) {
    return {program, "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sstdout=%stderr"};
}

// `text` as a PostScript string literal's contents.
std::string PostScriptString(const std::string &text) {
    std::string escaped;
    for (const char c : text) {
        if (c == '(' || c == ')' || c == '\\') escaped += '\\';
        if (c == '\n') {
            escaped += "\\n";
            continue;
        }
        escaped += c;
    }
    return escaped;
}

// Where every Ghostscript run reads the document: the file this process
// opened, on the child's standard input, by a name that Ghostscript cannot
// take for a device ("%pipe%..."), a command ("|...") or a list of names
// (its permissions split at ':'), whatever the document's own name is.
// Opening it gives Ghostscript a file of its own (its own offset), which a
// PDF needs for seeking.
constexpr const char *kDocumentOnInput = "/dev/fd/0";

// PostScript that prints the marker and the page count of the PDF at
// `path`, then the sizes of its first `maxPages` pages.
std::string CountProgram(const std::string &path, int maxPages) {
    std::string program = "(";
    program += PostScriptString(path);
    program += ") (r) file runpdfbegin (";
    program += kCountMarker;
    program += ") print pdfpagecount = ";
    program += PageSizeProgram(maxPages);
    program += "flush quit";
    return program;
}

// The count after the marker in `text`, or 0 when there is none.
int ReadPageCount(const std::string &text) {
    const std::size_t marker = text.find(kCountMarker);
    return marker == std::string::npos ? 0 : std::atoi(text.c_str() + marker + kCountMarker.size());
}

std::string_view Trimmed(std::string_view line) {
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r'))
        line.remove_suffix(1);
    return line;
}

// Ghostscript's own lines that tell nothing about the fault: the raster
// device's progress, the banner before a message, boilerplate.
bool Uninformative(std::string_view line) {
    return line.empty() || line.starts_with("INFO:") || line.starts_with("DEBUG") ||
           line.starts_with(kCountMarker) || line.starts_with(kPageSizeMarker) ||
           line == "Output may be incorrect." || (line.starts_with("GPL Ghostscript") && line.ends_with(":"));
}

}  // namespace

std::string RelevantGhostscriptLines(const std::string &errors) {
    std::vector<std::string> shown;
    std::string_view rest = errors;
    // After a PostScript error, Ghostscript dumps its stacks: a header line
    // ("Operand stack:") and indented lines of interpreter state.
    bool inStackDump = false;
    while (!rest.empty() && shown.size() < kShownErrorLines) {
        const std::size_t newline = rest.find('\n');
        const std::string_view raw = rest.substr(0, newline);
        rest.remove_prefix(newline == std::string_view::npos ? rest.size() : newline + 1);
        std::string_view line = Trimmed(raw);
        const bool indented = raw.size() != line.size() && (raw.front() == ' ' || raw.front() == '\t');
        if (line.ends_with(" stack:")) {
            inStackDump = true;
            continue;
        }
        if (inStackDump && indented && !line.starts_with("*")) continue;
        inStackDump = false;
        if (line.starts_with("Current allocation mode")) continue;
        while (line.starts_with("*")) line.remove_prefix(1);
        line = Trimmed(line);
        if (Uninformative(line)) continue;
        const std::string text(line);
        bool seen = false;
        for (const std::string &earlier : shown) seen = seen || earlier == text;
        if (!seen) shown.push_back(text);
    }
    std::string joined;
    for (const std::string &line : shown) joined += (joined.empty() ? "" : "; ") + line;
    return joined;
}

// A page of the raster, whose failures are told as the document's.
class GhostscriptDocument::Page final : public PageSource {
public:
    Page(GhostscriptDocument &document, std::unique_ptr<CupsRasterPage> page)
        : document_(document), page_(std::move(page)) {}
    const SourceFormat &Format() const override { return page_->Format(); }
    bool Row(int y, std::uint16_t *samples, std::string &error) override {
        if (page_->Row(y, samples, error)) return true;
        error = document_.RowFailure(error);
        return false;
    }
    bool HasCmykByteRows() const override { return page_->HasCmykByteRows(); }
    const std::uint8_t *CmykByteRow(int y, std::string &error) override {
        if (const std::uint8_t *row = page_->CmykByteRow(y, error)) return row;
        error = document_.RowFailure(error);
        return nullptr;
    }

private:
    GhostscriptDocument &document_;
    std::unique_ptr<CupsRasterPage> page_;
};

GhostscriptJob GhostscriptJobFor(const DocumentRequest &request) {
    GhostscriptJob job;
    job.path = request.path;
    job.kind = request.kind;
    job.dpi = request.area.dpi;
    job.width = request.area.width;
    job.height = request.area.height;
    job.paper = request.paper;
    job.scaling = request.scaling;
    job.orientation = request.orientation;
    job.pages = request.pages;
    job.copies = request.copies;
    job.limits = request.limits;
    job.processes = request.processes;
    job.stop = request.stop;
    return job;
}

GhostscriptDocument::GhostscriptDocument(GhostscriptJob job) : job_(std::move(job)) {}

// The runs of one copy and their readers; released, it ends every run
// still going by its pid (SIGKILL, so that every read returns), then joins
// the readers and reaps the runs.
struct GhostscriptDocument::SplitRun {
    int pages = 0;  // the copy's pages
    std::vector<std::unique_ptr<ChildProcess>> children;
    std::vector<std::unique_ptr<PageReadAhead>> readers;  // readers[k] reads children[k]
    // The readers' page buffers, shared: a page the job released is read
    // into again by whichever run's reader comes next.
    std::shared_ptr<PageBufferPool> buffers = std::make_shared<PageBufferPool>();

    ~SplitRun() {
        for (const std::unique_ptr<ChildProcess> &child : children) child->Kill();
        readers.clear();
        for (const std::unique_ptr<ChildProcess> &child : children) child->Stop();
    }
};

int DefaultGhostscriptProcesses() {
    cpu_set_t cores;
    CPU_ZERO(&cores);
    const int count = ::sched_getaffinity(0, sizeof cores, &cores) == 0 ? CPU_COUNT(&cores) : 1;
    return std::clamp(count, 1, kMaxDefaultProcesses);
}

GhostscriptDocument::~GhostscriptDocument() {
    EndRuns();
    if (document_ >= 0) ::close(document_);
}

void GhostscriptDocument::EndRuns() {
    split_.reset();
    raster_.reset();
    if (child_ && child_->Running()) child_->Stop();
    child_.reset();
}

void GhostscriptDocument::Stop() {
    EndRuns();
    if (failure_.empty()) failure_ = job_.path + ": stopped";
}

bool GhostscriptDocument::OpenDocument(std::string &error) {
    if (document_ >= 0) return true;
    document_ = ::open(job_.path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (document_ < 0) {
        error = job_.path + ": cannot open: " + std::strerror(errno);
        return false;
    }
    struct stat opened;
    if (::fstat(document_, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        error = job_.path + ": not a regular file";
        ::close(document_);
        document_ = -1;
        return false;
    }
    return true;
}

ChildOptions GhostscriptDocument::RunOptions() const {
    ChildOptions options;
    options.inputFd = document_;
    options.privateTemporary = true;
    // Where rlim_t is 32 bits wide, a limit beyond it is the widest it holds.
    const std::uint64_t bytes = static_cast<std::uint64_t>(job_.limits.memoryMegabytes) * kBytesPerMegabyte;
    options.limits.memoryBytes =
        static_cast<rlim_t>(std::min<std::uint64_t>(bytes, std::numeric_limits<rlim_t>::max() - 1));
    options.limits.cpuSeconds = static_cast<rlim_t>(job_.limits.cpuSeconds);
    return options;
}

std::string GhostscriptDocument::LimitReached(const ChildEnd &end, const std::string &errors) const {
    if (watchdog_.Fired()) {
        return "no page from Ghostscript within " + std::to_string(job_.limits.pageSeconds) +
               " s (the page time limit, --page-timeout)";
    }
    if (!end.exited && end.signal == SIGXCPU) {
        return "Ghostscript used up its " + std::to_string(job_.limits.cpuSeconds) +
               " s of processor time (the processor time limit, --max-cpu)";
    }
    // Ghostscript's own word for it, or the loader's when the limit is too
    // small for Ghostscript to start at all.
    const bool outOfMemory = errors.find("VMerror") != std::string::npos ||
                             errors.find("failed to map segment") != std::string::npos;
    if (!end.Succeeded() && outOfMemory) {
        return "Ghostscript ran out of memory at its limit of " +
               std::to_string(job_.limits.memoryMegabytes) + " MB (the memory limit, --max-memory)";
    }
    return {};
}

std::unique_ptr<CupsRasterPage> GhostscriptDocument::NextRasterPage(std::string &error) {
    if (job_.limits.pageSeconds > 0) watchdog_.Arm(job_.limits.pageSeconds);
    std::unique_ptr<CupsRasterPage> page = raster_->NextRasterPage(error);
    watchdog_.Disarm();
    return page;
}

bool GhostscriptDocument::Open(std::string &error, RenderStart start) {
    if (!OpenDocument(error)) return false;
    if (job_.kind != DocumentKind::kPdf) return true;
    if (!CountPages(start, error)) {
        DropRun();
        return false;
    }
    noneSelected_ = !job_.pages.All() && job_.pages.Count(documentPages_).value_or(0) == 0;
    if (noneSelected_) DropRun();
    return true;
}

bool GhostscriptDocument::CountPages(RenderStart start, std::string &error) {
    if (start == RenderStart::kWithCount && PlacedByPageSize()) return CountInFirstRun(error);
    std::vector<std::string> arguments = BaseArguments(job_.program);
    arguments.insert(arguments.end(), {"-dNODISPLAY", std::string("--permit-file-read=") + kDocumentOnInput,
                                       "-c", CountProgram(kDocumentOnInput, job_.limits.pages)});
    ChildProcess counter;
    if (!StartChild(counter, arguments, error)) {
        failure_.clear();
        return false;
    }
    // A rendering run that cannot start has set failure_, which the first
    // page reports.
    std::string renderError;
    // A selection of closed ranges names its pages before they are counted:
    // the runs that share them start beside the count, and are dropped
    // again should the document end before the selection does.
    const std::optional<int> closedPages = job_.pages.Count(std::nullopt);
    const bool oneRun = job_.processes <= 1 || closedPages.value_or(2) <= 1;
    const int speculativeProcesses = closedPages ? SplitProcessesFor(*closedPages) : 1;
    // Pages placed by their own sizes wait for the count, which reads them.
    const bool besideCount = start == RenderStart::kWithCount && !PlacedByPageSize();
    bool speculative = false;
    if (besideCount && oneRun) {
        static_cast<void>(StartRun(renderError));
    } else if (besideCount && speculativeProcesses > 1) {
        speculative = StartSplitRun(speculativeProcesses, renderError);
    }
    // The marker goes to PostScript's standard output, which the base
    // arguments send to standard error: the count is read from there.
    std::string output;
    std::string errors;
    const ChildEnd end = ReadToEnd(counter, kCountOutputLimit, output, errors);
    const int count = ReadPageCount(errors);
    if (count <= 0 || !end.Succeeded()) {
        error = CountFailure(end, errors);
        return false;
    }
    documentPages_ = count;
    pageSizes_ = ReadPageSizes(errors, count);
    if (speculative && job_.pages.FirstBeyond(count) != 0) {
        // The runs were given pages the document does not have.
        split_.reset();
        run_ = 0;
        producedInRun_ = 0;
    }
    return true;
}

std::string GhostscriptDocument::CountFailure(const ChildEnd &end, const std::string &errors) const {
    if (const std::string limit = LimitReached(end, errors); !limit.empty())
        return job_.path + ": counting its pages, " + limit;
    const std::string says = RelevantGhostscriptLines(errors);
    return job_.path + ": Ghostscript cannot read the PDF" +
           (end.Succeeded() ? std::string(" (it finds no page)") : " (" + end.Describe() + ")") +
           (says.empty() ? "" : ": " + says);
}

bool GhostscriptDocument::CountInFirstRun(std::string &error) {
    CountingRunPipes pipes;
    if (!pipes.Open(error)) {
        error = job_.path + ": " + error;
        return false;
    }
    auto child = std::make_unique<ChildProcess>();
    const bool started = StartChild(*child, CountingRunArguments(), error, pipes.RunEnds());
    pipes.CloseRunEnds();
    if (!started) {
        failure_.clear();
        return false;
    }
    const std::string report = pipes.ReadReport(kCountOutputLimit);
    const int count = ReadPageCount(report);
    if (count <= 0) {
        static_cast<void>(pipes.SendOrders(kQuitOrders));
        const ChildEnd end = child->Finish();
        error = CountFailure(end, child->ErrorText());
        return false;
    }
    documentPages_ = count;
    pageSizes_ = ReadPageSizes(report, count);
    const int selected = job_.pages.Count(documentPages_).value_or(0);
    const int processes = selected > 0 ? SplitProcesses() : 1;
    // The run renders what it would have rendered started after the count:
    // the first share of the pages, or all of them in one run.
    std::vector<int> numbers;
    std::string list = SharePages(0, processes, selected, numbers);
    if (processes == 1) list = job_.pages.All() ? std::string() : job_.pages.PageList();
    const std::optional<std::string> prologue = Prologue(numbers);
    if (selected == 0 || !prologue) {
        // Nothing to render, or pages placed by Ghostscript's own fitting,
        // which the run's command line would have had to ask for: the runs
        // start as after a count of their own.
        static_cast<void>(pipes.SendOrders(kQuitOrders));
        static_cast<void>(child->Finish());
        return true;
    }
    // A run that has ended takes no orders; its raster then tells why.
    static_cast<void>(pipes.SendOrders(CountingRunOrders(list, *prologue)));
    if (processes == 1) {
        StartRunOf(std::move(child));
        return true;
    }
    // A run that cannot start has set failure_, which the first page
    // reports.
    std::string renderError;
    static_cast<void>(StartSplitRun(processes, renderError, std::move(child)));
    return true;
}

void GhostscriptDocument::DropRun() {
    split_.reset();
    raster_.reset();
    if (child_) child_->Stop();
    child_.reset();
    run_ = 0;
    failure_.clear();
}

std::optional<int> GhostscriptDocument::PageCount() const {
    const std::optional<int> selected = job_.pages.Count(documentPages_);
    if (!selected) return std::nullopt;
    return *selected * job_.copies;
}

// Ghostscript's colour-managed conversion turns RGB black text into a
// four-ink black of nearly 300 % coverage; its plain conversion keeps black
// and greys in black ink alone, which is what a document's text needs.
std::vector<std::string> GhostscriptDocument::RenderArguments() const {
    std::vector<int> numbers;
    const int selected = job_.pages.Count(documentPages_).value_or(0);
    for (int index = 0; index < selected; ++index) numbers.push_back(job_.pages.PageNumber(index));
    return RenderArguments(job_.pages.All() ? std::string() : job_.pages.PageList(), numbers);
}

bool GhostscriptDocument::PlacedByPageSize() const {
    return job_.paper != nullptr && job_.kind == DocumentKind::kPdf;
}

std::vector<std::string> GhostscriptDocument::DeviceArguments() const {
    std::vector<std::string> arguments = BaseArguments(job_.program);
    arguments.insert(
        arguments.end(),
        {"-dUseFastColor", "-sDEVICE=cups", "-dcupsColorSpace=" + std::to_string(CUPS_CSPACE_CMYK),
         "-dcupsBitsPerColor=8", "-dcupsColorOrder=" + std::to_string(CUPS_ORDER_CHUNKED),
         "-r" + std::to_string(job_.dpi)});
    return arguments;
}

std::optional<std::string> GhostscriptDocument::Prologue(const std::vector<int> &pageNumbers) const {
    std::vector<PagePlacement> placements;
    for (const int number : pageNumbers) {
        const std::size_t index = static_cast<std::size_t>(number - 1);
        const PageExtent size = index < pageSizes_.size() ? pageSizes_[index] : PageExtent{};
        placements.push_back(PlacePage(size, *job_.paper, job_.scaling, job_.orientation));
    }
    return PlacementPrologue(placements);
}

std::vector<std::string> GhostscriptDocument::CountingRunArguments() const {
    std::vector<std::string> arguments = DeviceArguments();
    arguments.insert(arguments.end(),
                     {"-g" + std::to_string(job_.width) + "x" + std::to_string(job_.height), "-dFIXEDMEDIA"});
    const std::vector<std::string> permissions = CountingRunPermissions();
    arguments.insert(arguments.end(), permissions.begin(), permissions.end());
    arguments.insert(arguments.end(), {"-sOutputFile=%stdout", "-c", CountingRunProgram(job_.limits.pages),
                                       "-f", kDocumentOnInput});
    return arguments;
}

std::vector<std::string> GhostscriptDocument::RenderArguments(const std::string &pageList,
                                                              const std::vector<int> &pageNumbers) const {
    std::vector<std::string> arguments = DeviceArguments();
    const PaperSize *paper = job_.paper;
    if (paper != nullptr && job_.kind == DocumentKind::kPostScript && job_.scaling == PrintScaling::kNone) {
        // The paper, less its margins as the device's, renders the
        // printable area, as CUPS's renderer does for a PPD.
        const PaperMargins &edge = paper->margins;
        arguments.insert(arguments.end(),
                         {"-dDEVICEWIDTHPOINTS=" + std::to_string(paper->widthPoints),
                          "-dDEVICEHEIGHTPOINTS=" + std::to_string(paper->heightPoints), "-dFIXEDMEDIA"});
        if (!pageList.empty()) arguments.push_back("-sPageList=" + pageList);
        arguments.insert(arguments.end(),
                         {"-sOutputFile=%stdout", "-c",
                          "<</.HWMargins[" + std::to_string(edge.left) + " " + std::to_string(edge.bottom) +
                              " " + std::to_string(edge.right) + " " + std::to_string(edge.top) +
                              "] /Margins[0 0]>>setpagedevice",
                          "-f", kDocumentOnInput});
        return arguments;
    }
    // The device is the printable area; a PDF's pages are each placed on it
    // by a prologue, every other page fitted by Ghostscript.
    arguments.insert(arguments.end(),
                     {"-g" + std::to_string(job_.width) + "x" + std::to_string(job_.height), "-dFIXEDMEDIA"});
    std::optional<std::string> prologue;
    if (PlacedByPageSize()) prologue = Prologue(pageNumbers);
    if (!prologue) arguments.push_back(job_.kind == DocumentKind::kPdf ? "-dPDFFitPage" : "-dPSFitPage");
    if (!pageList.empty()) arguments.push_back("-sPageList=" + pageList);
    arguments.push_back("-sOutputFile=%stdout");
    if (prologue) {
        // A line an argument: Ghostscript runs each whole, and refuses a
        // long one.
        arguments.push_back("-c");
        for (std::size_t at = 0; at < prologue->size();) {
            const std::size_t end = prologue->find('\n', at);
            arguments.push_back(prologue->substr(at, end - at));
            at = end == std::string::npos ? prologue->size() : end + 1;
        }
    }
    arguments.insert(arguments.end(), {"-f", kDocumentOnInput});
    return arguments;
}

std::string GhostscriptDocument::PageLabel(int index) const {
    std::string label = job_.path + ", page " + std::to_string(job_.pages.PageNumber(index));
    if (job_.copies > 1) label += " (copy " + std::to_string(run_) + ")";
    return label;
}

std::string GhostscriptDocument::GhostscriptSays(const ChildProcess &child) const {
    const std::string says = RelevantGhostscriptLines(child.ErrorText());
    return says.empty() ? says : ": " + says;
}

bool GhostscriptDocument::StartRun(std::string &error) {
    if (!OpenDocument(error)) {
        failure_ = error;
        return false;
    }
    auto child = std::make_unique<ChildProcess>();
    if (!StartChild(*child, RenderArguments(), error)) return false;
    StartRunOf(std::move(child));
    return true;
}

void GhostscriptDocument::StartRunOf(std::unique_ptr<ChildProcess> child) {
    child_ = std::move(child);
    ++run_;
    producedInRun_ = 0;
    const RasterLimits limits{job_.width, job_.height, job_.stop};
    raster_ = std::make_unique<CupsRasterDocument>(child_->OutputFd(), limits);
}

bool GhostscriptDocument::StartChild(ChildProcess &child, const std::vector<std::string> &arguments,
                                     std::string &error, const std::vector<int> &extraFds) {
    // Its own open file description of the document (its own offset),
    // whatever other runs read meanwhile; the shared one where /proc is not.
    ChildOptions options = RunOptions();
    options.extraFds = extraFds;
    const std::string own = "/proc/self/fd/" + std::to_string(document_);
    const int reopened = ::open(own.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (reopened >= 0) options.inputFd = reopened;
    const bool started = child.Start(arguments, options, error);
    if (reopened >= 0) ::close(reopened);
    if (started) {
        // A smaller pipe (the call refused) only costs speed.
        static_cast<void>(::fcntl(child.OutputFd(), F_SETPIPE_SZ, kRasterPipeBytes));
        return true;
    }
    failure_ = job_.path + ": " + error + std::string(kInstallHint);
    error = failure_;
    return false;
}

int GhostscriptDocument::SplitProcesses() const {
    if (!documentPages_) return 1;
    return SplitProcessesFor(job_.pages.Count(documentPages_).value_or(0));
}

int GhostscriptDocument::SplitProcessesFor(int pages) const {
    if (job_.processes <= 1 || job_.kind != DocumentKind::kPdf) return 1;
    const std::uint64_t pageBytes = std::max<std::uint64_t>(
        1, static_cast<std::uint64_t>(job_.width) * static_cast<std::uint64_t>(job_.height) * 4);
    // Each run's reader holds a page, and the job the page it renders and,
    // while it moves on, the next.
    const auto byMemory =
        static_cast<int>(std::min<std::uint64_t>(kReadAheadBytes / pageBytes, kMaxDefaultProcesses * 64ULL)) -
        2;
    return std::max(1, std::min({job_.processes, pages, byMemory}));
}

std::string GhostscriptDocument::SharePages(int share, int processes, int pages,
                                            std::vector<int> &numbers) const {
    std::string list;
    numbers.clear();
    for (int index = share; index < pages; index += processes) {
        if (!list.empty()) list += ',';
        numbers.push_back(job_.pages.PageNumber(index));
        list += std::to_string(numbers.back());
    }
    return list;
}

bool GhostscriptDocument::StartSplitRun(int processes, std::string &error,
                                        std::unique_ptr<ChildProcess> first) {
    auto split = std::make_unique<SplitRun>();
    split->pages = job_.pages.Count(documentPages_).value_or(0);
    const RasterLimits limits{job_.width, job_.height, job_.stop};
    for (int share = 0; share < processes; ++share) {
        std::vector<int> numbers;
        const std::string list = SharePages(share, processes, split->pages, numbers);
        const int pages = static_cast<int>(numbers.size());
        std::unique_ptr<ChildProcess> child = share == 0 ? std::move(first) : nullptr;
        if (child == nullptr) {
            child = std::make_unique<ChildProcess>();
            if (!StartChild(*child, RenderArguments(list, numbers), error)) return false;
        }
        split->children.push_back(std::move(child));
        split->readers.push_back(std::make_unique<PageReadAhead>(split->children.back()->OutputFd(), limits,
                                                                 pages, split->buffers));
    }
    ++run_;
    producedInRun_ = 0;
    split_ = std::move(split);
    return true;
}

std::unique_ptr<PageSource> GhostscriptDocument::NextSplitPage() {
    SplitRun &split = *split_;
    const int index = producedInRun_;
    if (index == split.pages) {
        failure_ = EndSplitRun();
        return nullptr;
    }
    const std::size_t share = static_cast<std::size_t>(index) % split.readers.size();
    if (job_.limits.pageSeconds > 0) watchdog_.Arm(job_.limits.pageSeconds);
    std::unique_ptr<ReadAheadPage> page = split.readers[share]->Next();
    watchdog_.Disarm();
    if (page != nullptr && index >= job_.limits.pages) {
        split_.reset();
        failure_ = job_.path + ": more than " + std::to_string(job_.limits.pages) +
                   " pages (the page limit, --max-pages)";
        return nullptr;
    }
    if (page != nullptr) {
        ++producedInRun_;
        page->OnRowFailure([this, share, index](const std::string &rasterError) {
            return SplitRowFailure(share, index, rasterError);
        });
        return page;
    }
    // The share's run gave no page where one was due.
    const PageReadAhead &reader = *split.readers[share];
    const RasterStop stop{reader.RasterError(), reader.InputEnded(), reader.PagesRead() > 0};
    split.readers[share].reset();
    failure_ = EndMessage(*split.children[share], stop, index);
    split_.reset();
    return nullptr;
}

std::string GhostscriptDocument::EndSplitRun() {
    SplitRun &split = *split_;
    std::string complaint;
    for (std::size_t share = 0; share < split.readers.size(); ++share) {
        if (job_.limits.pageSeconds > 0) watchdog_.Arm(job_.limits.pageSeconds);
        const std::unique_ptr<ReadAheadPage> beyond = split.readers[share]->Next();
        watchdog_.Disarm();
        const PageReadAhead &reader = *split.readers[share];
        const RasterStop stop{reader.RasterError(), reader.InputEnded(), true};
        split.readers[share].reset();
        const std::string message = EndMessage(*split.children[share], stop, split.pages);
        if (complaint.empty()) complaint = message;
    }
    split_.reset();
    return complaint;
}

std::string GhostscriptDocument::SplitRowFailure(std::size_t share, int index,
                                                 const std::string &rasterError) {
    if (!failure_.empty() || !split_) return failure_;
    // The reader ends right after the page it could not read whole.
    PageReadAhead &reader = *split_->readers[share];
    static_cast<void>(reader.Next());
    const bool ended = reader.InputEnded();
    split_->readers[share].reset();
    failure_ = RowMessage(*split_->children[share], ended, rasterError, index);
    split_.reset();
    return failure_;
}

void GhostscriptDocument::KillRuns() {
    if (child_) child_->Kill();
    if (split_) {
        for (const std::unique_ptr<ChildProcess> &child : split_->children) child->Kill();
    }
}

std::string GhostscriptDocument::EndRun(const std::string &rasterError) {
    const RasterStop stop{rasterError, raster_->InputEnded(), raster_->PagesRead() > 0};
    raster_.reset();
    const std::string message = EndMessage(*child_, stop, producedInRun_);
    child_.reset();
    return message;
}

std::string GhostscriptDocument::EndMessage(ChildProcess &child, const RasterStop &stop, int index) {
    // A raster that ended means Ghostscript is done with it; one refused
    // while Ghostscript still writes is stopped.
    const ChildEnd end = stop.ended ? child.Finish() : child.Stop();
    const std::string says = GhostscriptSays(child);
    const std::string limit = LimitReached(end, child.ErrorText());
    const std::string label = PageLabel(index);
    if (!limit.empty()) return label + ": " + limit;
    if (stop.ended && !end.Succeeded()) return label + ": Ghostscript failed (" + end.Describe() + ")" + says;
    // PostScript is not counted: a document shorter than the selection
    // ends where it ends.
    const bool shorterPostScript = !documentPages_ && !job_.pages.All() && stop.ended && stop.error.empty();
    if (shorterPostScript) return {};
    if (stop.ended && !stop.hadPages) return label + ": Ghostscript produced no page" + says;
    if (!stop.error.empty()) return label + ": Ghostscript's raster: " + stop.error + says;
    const std::optional<int> expected = job_.pages.Count(documentPages_);
    if (expected && index < *expected) {
        return label + ": Ghostscript produced no such page (it gave " + std::to_string(index) + " of the " +
               std::to_string(*expected) + " pages asked for)" + says;
    }
    return {};
}

std::string GhostscriptDocument::RowFailure(const std::string &rasterError) {
    if (!failure_.empty()) return failure_;
    failure_ = RowMessage(*child_, raster_->InputEnded(), rasterError, producedInRun_ - 1);
    return failure_;
}

std::string GhostscriptDocument::RowMessage(ChildProcess &child, bool rasterEnded,
                                            const std::string &rasterError, int index) {
    const ChildEnd end = rasterEnded ? child.Finish() : child.Stop();
    const std::string label = PageLabel(index);
    if (const std::string limit = LimitReached(end, child.ErrorText()); !limit.empty())
        return label + ": " + limit;
    return label + ": " +
           (rasterEnded && !end.Succeeded() ? "Ghostscript failed while rendering it (" + end.Describe() + ")"
                                            : "Ghostscript's raster: " + rasterError) +
           GhostscriptSays(child);
}

std::unique_ptr<PageSource> GhostscriptDocument::NextPage(std::string &error) {
    for (;;) {
        if (!failure_.empty()) {
            error = failure_;
            return nullptr;
        }
        if (!raster_ && !split_) {
            if (run_ == job_.copies || noneSelected_) return nullptr;
            const int processes = SplitProcesses();
            if (!(processes > 1 ? StartSplitRun(processes, error) : StartRun(error))) {
                error = failure_;
                return nullptr;
            }
        }
        if (split_) {
            if (std::unique_ptr<PageSource> page = NextSplitPage()) return page;
            continue;
        }
        std::string rasterError;
        std::unique_ptr<CupsRasterPage> page = NextRasterPage(rasterError);
        if (page != nullptr && producedInRun_ >= job_.limits.pages) {
            page.reset();
            raster_.reset();
            child_->Stop();
            child_.reset();
            failure_ = job_.path + ": more than " + std::to_string(job_.limits.pages) +
                       " pages (the page limit, --max-pages)";
            continue;
        }
        if (page != nullptr) {
            ++producedInRun_;
            return std::make_unique<Page>(*this, std::move(page));
        }
        failure_ = EndRun(rasterError);
    }
}

}  // namespace qzout
