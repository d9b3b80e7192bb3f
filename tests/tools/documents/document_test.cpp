// SPDX-License-Identifier: Apache-2.0
// The document interface the front ends hold: a request becomes the
// renderer's job field by field (the scaling choosing actual size or fit),
// a kind no renderer takes is refused, and a document stopped at any point
// leaves no process behind and fails every later page with "stopped".
#include "tools/documents/document.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tools/documents/ghostscript_document.h"

namespace qzout {
namespace {

namespace fs = std::filesystem;

// No Ghostscript (nor any other child) is left, running or as a zombie.
bool NoChildLeft() {
    return ::waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD;
}

TEST(DocumentRequest, BecomesTheGhostscriptJob) {
    const PaperSize &letter = *FindPaper("letter");
    volatile std::sig_atomic_t flag = 0;
    struct Row {
        const char *shows;
        PrintScaling scaling;
        Orientation orientation;
        const PaperSize *paper;
    };
    const Row rows[] = {
        {"actual size on the request's paper", PrintScaling::kNone, Orientation::kAsPage, &letter},
        {"fitted, turned to landscape", PrintScaling::kFit, Orientation::kLandscape, &letter},
        {"auto, upside down, without a paper", PrintScaling::kAuto, Orientation::kReversePortrait, nullptr},
    };
    for (const Row &row : rows) {
        DocumentRequest request;
        request.path = "/some/where/doc.ps";
        request.kind = DocumentKind::kPostScript;
        request.paper = row.paper;
        request.area = PageGeometry{300, 2475, 3225};
        std::string error;
        ASSERT_TRUE(ParsePageSelection("--pages", "2-4,9", request.pages, error)) << error;
        request.copies = 3;
        request.scaling = row.scaling;
        request.orientation = row.orientation;
        request.limits.memoryMegabytes = 11;
        request.limits.cpuSeconds = 12;
        request.limits.pages = 13;
        request.limits.pageSeconds = 14;
        request.processes = 5;
        request.stop = &flag;

        const GhostscriptJob job = GhostscriptJobFor(request);
        EXPECT_EQ(job.paper, row.paper) << row.shows;
        EXPECT_EQ(job.scaling, row.scaling) << row.shows;
        EXPECT_EQ(job.orientation, row.orientation) << row.shows;
        EXPECT_EQ(job.path, request.path) << row.shows;
        EXPECT_EQ(job.kind, DocumentKind::kPostScript) << row.shows;
        EXPECT_EQ(job.dpi, 300) << row.shows;
        EXPECT_EQ(job.width, 2475) << row.shows;
        EXPECT_EQ(job.height, 3225) << row.shows;
        EXPECT_EQ(job.pages.PageList(), "2-4,9") << row.shows;
        EXPECT_EQ(job.copies, 3) << row.shows;
        EXPECT_EQ(job.limits.memoryMegabytes, 11) << row.shows;
        EXPECT_EQ(job.limits.cpuSeconds, 12) << row.shows;
        EXPECT_EQ(job.limits.pages, 13) << row.shows;
        EXPECT_EQ(job.limits.pageSeconds, 14) << row.shows;
        EXPECT_EQ(job.processes, 5) << row.shows;
        EXPECT_EQ(job.stop, &flag) << row.shows;
        EXPECT_EQ(job.program, "gs") << row.shows;
    }
}

TEST(DocumentRequest, OnlyDocumentKindsHaveARenderer) {
    const struct {
        DocumentKind kind;
        bool made;
    } rows[] = {
        {DocumentKind::kPdf, true}, {DocumentKind::kPostScript, true}, {DocumentKind::kPicture, false}};
    for (const auto &row : rows) {
        DocumentRequest request;
        request.path = "photo.png";
        request.kind = row.kind;
        std::string error;
        const std::unique_ptr<Document> document = MakeDocument(request, error);
        EXPECT_EQ(document != nullptr, row.made) << NameOf(row.kind);
        EXPECT_EQ(error.empty(), row.made) << NameOf(row.kind) << ": " << error;
        if (!row.made) {
            EXPECT_NE(error.find("photo.png"), std::string::npos) << error;
        }
    }
}

class DocumentStopTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = fs::temp_directory_path() / ("qzout_document_" + std::to_string(::getpid()));
        fs::create_directories(folder_);
        std::string text = "%!PS-Adobe-3.0\n";
        for (int page = 1; page <= 4; ++page) text += "0.5 setgray clippath fill showpage\n";
        std::ofstream(folder_ / "four.ps", std::ios::binary) << text;
        const std::string command = "ps2pdf " + Path("four.ps") + " " + Path("four.pdf") + " 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << "ps2pdf (Debian package ghostscript) is needed";
    }
    static void TearDownTestSuite() { fs::remove_all(folder_); }
    static std::string Path(const std::string &name) { return (folder_ / name).string(); }

    static std::unique_ptr<Document> Make(const std::string &name, DocumentKind kind, int processes) {
        DocumentRequest request;
        request.path = Path(name);
        request.kind = kind;
        request.area = PageGeometry{72, 60, 80};
        request.scaling = PrintScaling::kFit;
        request.copies = 2;
        request.processes = processes;
        std::string error;
        std::unique_ptr<Document> document = MakeDocument(request, error);
        EXPECT_NE(document, nullptr) << error;
        return document;
    }

    static inline fs::path folder_;
};

TEST_F(DocumentStopTest, StoppedAnywhereLeavesNoProcessAndFailsLaterPages) {
    const struct {
        const char *file;
        DocumentKind kind;
        int processes;
        Document::RenderStart start;
        int pagesBefore;  // pages taken (and released) before Stop; 8 is every page
    } rows[] = {
        {"four.pdf", DocumentKind::kPdf, 1, Document::RenderStart::kWithCount, 0},
        {"four.pdf", DocumentKind::kPdf, 1, Document::RenderStart::kAtFirstPage, 1},
        {"four.pdf", DocumentKind::kPdf, 3, Document::RenderStart::kAtFirstPage, 2},
        {"four.pdf", DocumentKind::kPdf, 2, Document::RenderStart::kWithCount, 5},
        {"four.pdf", DocumentKind::kPdf, 1, Document::RenderStart::kAtFirstPage, 8},
        {"four.ps", DocumentKind::kPostScript, 1, Document::RenderStart::kAtFirstPage, 0},
        {"four.ps", DocumentKind::kPostScript, 1, Document::RenderStart::kAtFirstPage, 3},
    };
    for (const auto &row : rows) {
        const std::string shows = std::string(row.file) + ", " + std::to_string(row.processes) + " runs, " +
                                  std::to_string(row.pagesBefore) + " pages before Stop";
        std::unique_ptr<Document> document = Make(row.file, row.kind, row.processes);
        ASSERT_NE(document, nullptr);
        std::string error;
        ASSERT_TRUE(document->Open(error, row.start)) << shows << ": " << error;
        if (row.kind == DocumentKind::kPdf) {
            EXPECT_EQ(document->PageCount(), 8) << shows;
        }
        for (int taken = 0; taken < row.pagesBefore; ++taken)
            ASSERT_NE(document->NextPage(error), nullptr) << shows << ": " << error;
        document->Stop();
        EXPECT_TRUE(NoChildLeft()) << shows;
        for (int call = 0; call < 2; ++call) {
            std::string after;
            EXPECT_EQ(document->NextPage(after), nullptr) << shows;
            EXPECT_EQ(after, Path(row.file) + ": stopped") << shows;
        }
        document->Stop();
        EXPECT_TRUE(NoChildLeft()) << shows << ", stopped twice";
    }
}

}  // namespace
}  // namespace qzout
