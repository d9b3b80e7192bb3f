#include "tools/documents/ghostscript_document.h"

#include <cups/raster.h>
#include <fcntl.h>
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

namespace qzout {
namespace {

constexpr std::size_t kCountOutputLimit = 64 * 1024;
constexpr std::uint64_t kBytesPerMegabyte = 1024 * 1024;
// Ghostscript writes its raster a line per write(); a pipe of this size (the
// usual system maximum) lets it run ahead by a few hundred lines instead of
// a handful, and lets the reader take the lines in large blocks.
constexpr int kRasterPipeBytes = 1024 * 1024;
constexpr std::size_t kShownErrorLines = 6;
constexpr std::string_view kCountMarker = "qzout-page-count ";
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

// PostScript that prints the marker and the page count of the PDF at `path`.
std::string CountProgram(const std::string &path) {
    std::string program = "(";
    program += PostScriptString(path);
    program += ") (r) file runpdfbegin (";
    program += kCountMarker;
    program += ") print pdfpagecount = flush quit";
    return program;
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
           line.starts_with(kCountMarker) || line == "Output may be incorrect." ||
           (line.starts_with("GPL Ghostscript") && line.ends_with(":"));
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

private:
    GhostscriptDocument &document_;
    std::unique_ptr<CupsRasterPage> page_;
};

GhostscriptDocument::GhostscriptDocument(GhostscriptJob job) : job_(std::move(job)) {}

GhostscriptDocument::~GhostscriptDocument() {
    raster_.reset();
    if (child_ && child_->Running()) child_->Stop();
    if (document_ >= 0) ::close(document_);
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

bool GhostscriptDocument::Prepare(std::string &error, RenderStart start) {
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
    std::vector<std::string> arguments = BaseArguments(job_.program);
    arguments.insert(arguments.end(), {"-dNODISPLAY", std::string("--permit-file-read=") + kDocumentOnInput,
                                       "-c", CountProgram(kDocumentOnInput)});
    ChildProcess counter;
    if (!counter.Start(arguments, RunOptions(), error)) {
        error = job_.path + ": " + error + std::string(kInstallHint);
        return false;
    }
    // A rendering run that cannot start has set failure_, which the first
    // page reports.
    std::string renderError;
    if (start == RenderStart::kWithCount) static_cast<void>(StartRun(renderError));
    // The marker goes to PostScript's standard output, which the base
    // arguments send to standard error: the count is read from there.
    std::string output;
    std::string errors;
    const ChildEnd end = ReadToEnd(counter, kCountOutputLimit, output, errors);
    int count = 0;
    const std::size_t marker = errors.find(kCountMarker);
    if (marker != std::string::npos) count = std::atoi(errors.c_str() + marker + kCountMarker.size());
    if (const std::string limit = LimitReached(end, errors); !limit.empty()) {
        error = job_.path + ": counting its pages, " + limit;
        return false;
    }
    if (!end.Succeeded() || count <= 0) {
        const std::string says = RelevantGhostscriptLines(errors);
        error = job_.path + ": Ghostscript cannot read the PDF" +
                (end.Succeeded() ? std::string(" (it finds no page)") : " (" + end.Describe() + ")") +
                (says.empty() ? "" : ": " + says);
        return false;
    }
    documentPages_ = count;
    return true;
}

void GhostscriptDocument::DropRun() {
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
    std::vector<std::string> arguments = BaseArguments(job_.program);
    arguments.insert(
        arguments.end(),
        {"-dUseFastColor", "-sDEVICE=cups", "-dcupsColorSpace=" + std::to_string(CUPS_CSPACE_CMYK),
         "-dcupsBitsPerColor=8", "-dcupsColorOrder=" + std::to_string(CUPS_ORDER_CHUNKED),
         "-r" + std::to_string(job_.dpi)});
    if (const PaperSize *paper = job_.actualSizeOn) {
        // The paper, less its margins as the device's, renders the
        // printable area, as CUPS's renderer does for a PPD.
        const PaperMargins &edge = paper->margins;
        arguments.insert(arguments.end(),
                         {"-dDEVICEWIDTHPOINTS=" + std::to_string(paper->widthPoints),
                          "-dDEVICEHEIGHTPOINTS=" + std::to_string(paper->heightPoints), "-dFIXEDMEDIA"});
        if (!job_.pages.All()) arguments.push_back("-sPageList=" + job_.pages.PageList());
        arguments.insert(arguments.end(),
                         {"-sOutputFile=%stdout", "-c",
                          "<</.HWMargins[" + std::to_string(edge.left) + " " + std::to_string(edge.bottom) +
                              " " + std::to_string(edge.right) + " " + std::to_string(edge.top) +
                              "] /Margins[0 0]>>setpagedevice",
                          "-f", kDocumentOnInput});
        return arguments;
    }
    arguments.insert(arguments.end(),
                     {"-g" + std::to_string(job_.width) + "x" + std::to_string(job_.height), "-dFIXEDMEDIA",
                      job_.kind == DocumentKind::kPdf ? "-dPDFFitPage" : "-dPSFitPage"});
    if (!job_.pages.All()) arguments.push_back("-sPageList=" + job_.pages.PageList());
    arguments.insert(arguments.end(), {"-sOutputFile=%stdout", "-f", kDocumentOnInput});
    return arguments;
}

std::string GhostscriptDocument::PageLabel(int index) const {
    std::string label = job_.path + ", page " + std::to_string(job_.pages.PageNumber(index));
    if (job_.copies > 1) label += " (copy " + std::to_string(run_) + ")";
    return label;
}

std::string GhostscriptDocument::GhostscriptSays() const {
    const std::string says = child_ ? RelevantGhostscriptLines(child_->ErrorText()) : std::string();
    return says.empty() ? says : ": " + says;
}

bool GhostscriptDocument::StartRun(std::string &error) {
    if (!OpenDocument(error)) {
        failure_ = error;
        return false;
    }
    child_ = std::make_unique<ChildProcess>();
    if (!child_->Start(RenderArguments(), RunOptions(), error)) {
        failure_ = job_.path + ": " + error + std::string(kInstallHint);
        error = failure_;
        child_.reset();
        return false;
    }
    // A smaller pipe (the call refused) only costs speed.
    static_cast<void>(::fcntl(child_->OutputFd(), F_SETPIPE_SZ, kRasterPipeBytes));
    ++run_;
    producedInRun_ = 0;
    const RasterLimits limits{job_.width, job_.height, job_.stop};
    raster_ = std::make_unique<CupsRasterDocument>(child_->OutputFd(), limits);
    return true;
}

std::string GhostscriptDocument::EndRun(const std::string &rasterError) {
    const int produced = producedInRun_;
    const bool rasterEnded = raster_->InputEnded();
    const bool rasterHadPages = raster_->PagesRead() > 0;
    raster_.reset();
    // A raster that ended means Ghostscript is done with it; one refused
    // while Ghostscript still writes is stopped.
    const ChildEnd end = rasterEnded ? child_->Finish() : child_->Stop();
    const std::string says = GhostscriptSays();
    const std::string limit = LimitReached(end, child_->ErrorText());
    child_.reset();
    const std::string label = PageLabel(produced);
    if (!limit.empty()) return label + ": " + limit;
    if (rasterEnded && !end.Succeeded())
        return label + ": Ghostscript failed (" + end.Describe() + ")" + says;
    // PostScript is not counted: a document shorter than the selection
    // ends where it ends.
    const bool shorterPostScript = !documentPages_ && !job_.pages.All() && rasterEnded && rasterError.empty();
    if (shorterPostScript) return {};
    if (rasterEnded && !rasterHadPages) return label + ": Ghostscript produced no page" + says;
    if (!rasterError.empty()) return label + ": Ghostscript's raster: " + rasterError + says;
    const std::optional<int> expected = job_.pages.Count(documentPages_);
    if (expected && produced < *expected) {
        return label + ": Ghostscript produced no such page (it gave " + std::to_string(produced) +
               " of the " + std::to_string(*expected) + " pages asked for)" + says;
    }
    return {};
}

std::string GhostscriptDocument::RowFailure(const std::string &rasterError) {
    if (!failure_.empty()) return failure_;
    const bool rasterEnded = raster_->InputEnded();
    const ChildEnd end = rasterEnded ? child_->Finish() : child_->Stop();
    const std::string label = PageLabel(producedInRun_ - 1);
    if (const std::string limit = LimitReached(end, child_->ErrorText()); !limit.empty()) {
        failure_ = label + ": " + limit;
        return failure_;
    }
    failure_ =
        label + ": " +
        (rasterEnded && !end.Succeeded() ? "Ghostscript failed while rendering it (" + end.Describe() + ")"
                                         : "Ghostscript's raster: " + rasterError) +
        GhostscriptSays();
    return failure_;
}

std::unique_ptr<PageSource> GhostscriptDocument::NextPage(std::string &error) {
    for (;;) {
        if (!failure_.empty()) {
            error = failure_;
            return nullptr;
        }
        if (!raster_) {
            if (run_ == job_.copies || noneSelected_) return nullptr;
            if (!StartRun(error)) return nullptr;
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
