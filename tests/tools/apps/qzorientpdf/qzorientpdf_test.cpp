// SPDX-License-Identifier: Apache-2.0
// The built qzorientpdf as CUPS runs it, before pdftopdf: the document from
// a file argument or standard input; passed on byte for byte when the job
// asks for no quarter turn, when the automatic rotation is off, and when
// it is no PDF; a portrait PDF with a quarter turn passed on with its page
// widened to landscape; a wrong call or a missing file exit 1 with ERROR.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace qzout {
namespace {

namespace fs = std::filesystem;

std::string Slurp(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A one-page PDF of the given media box.
std::string OnePagePdf(const char *mediaBox) {
    QPDF pdf;
    pdf.emptyPDF();
    pdf.addPage(pdf.makeIndirectObject(
                    QPDFObjectHandle::parse(std::string("<< /Type /Page /MediaBox ") + mediaBox + " >>")),
                false);
    QPDFWriter writer(pdf);
    writer.setOutputMemory();
    writer.write();
    const std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
    return std::string(reinterpret_cast<const char *>(buffer->getBuffer()), buffer->getSize());
}

// The shell's redirection of standard input from `path`.
std::string FromStandardInput(const fs::path &path) {
    std::string redirection = "<";
    redirection += path.string();
    return redirection;
}

class Prefilter : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("qzorientpdf_test_" + std::to_string(::getpid()));
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    fs::path File(const char *name, const std::string &bytes) const {
        const fs::path path = folder_ / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    // Runs the prefilter with the job's options and, after them, `tail`
    // (the file argument, or "< file" for standard input); the exit status,
    // with what it wrote in `output` and `messages`.
    int Run(const std::string &options, const std::string &tail, std::string &output,
            std::string &messages) const {
        const fs::path out = folder_ / "out";
        const fs::path err = folder_ / "err";
        const std::string command = "env -u PPD " + std::string(QZORIENTPDF_BINARY) + " 1 user title 1 '" +
                                    options + "' " + tail + " >" + out.string() + " 2>" + err.string();
        const int status = std::system(command.c_str());
        output = Slurp(out);
        messages = Slurp(err);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    fs::path folder_;
};

TEST_F(Prefilter, PassesOnByteForByteWhatNeedsNoWidening) {
    const std::string portrait = OnePagePdf("[0 0 595 842]");
    const std::string landscape = OnePagePdf("[0 0 842 595]");
    const std::string postscript = "%!PS-Adobe-3.0\nshowpage\n";
    struct Case {
        const char *shows;
        std::string input;
        const char *options;
    };
    const Case cases[] = {
        {"no orientation", portrait, ""},
        {"portrait asked", portrait, "orientation-requested=3"},
        {"upside down asked: a half turn", portrait, "orientation-requested=6"},
        {"the automatic rotation off", portrait, "landscape pdftopdfAutoRotate=false"},
        {"a landscape page already has the shape", landscape, "landscape"},
        {"not a PDF", postscript, "orientation-requested=4"},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.shows);
        const fs::path input = File("in", row.input);
        for (const std::string &tail : {input.string(), FromStandardInput(input)}) {
            std::string output, messages;
            EXPECT_EQ(Run(row.options, tail, output, messages), 0) << messages;
            EXPECT_EQ(output, row.input) << tail;
            EXPECT_EQ(messages.find("ERROR"), std::string::npos) << messages;
        }
    }
}

TEST_F(Prefilter, WidensAPortraitPageForAQuarterTurn) {
    const fs::path input = File("in.pdf", OnePagePdf("[0 0 595 842]"));
    for (const char *options : {"landscape", "orientation-requested=4", "orientation-requested=5"}) {
        for (const std::string &tail : {input.string(), FromStandardInput(input)}) {
            SCOPED_TRACE(std::string(options) + " " + tail);
            std::string output, messages;
            ASSERT_EQ(Run(options, tail, output, messages), 0) << messages;
            EXPECT_NE(messages.find("widened on 1 of 1 pages"), std::string::npos) << messages;
            QPDF pdf;
            pdf.processMemoryFile("output", output.data(), output.size());
            QPDFObjectHandle page = pdf.getAllPages().at(0);
            ASSERT_TRUE(page.hasKey("/TrimBox"));
            QPDFObjectHandle box = page.getKey("/TrimBox");
            EXPECT_GT(box.getArrayItem(2).getNumericValue() - box.getArrayItem(0).getNumericValue(),
                      box.getArrayItem(3).getNumericValue() - box.getArrayItem(1).getNumericValue());
        }
    }
}

TEST_F(Prefilter, AWrongCallOrAMissingFileFails) {
    std::string output, messages;
    EXPECT_EQ(Run("landscape", (folder_ / "nonexistent.pdf").string(), output, messages), 1);
    EXPECT_NE(messages.find("ERROR: qzorientpdf: cannot open"), std::string::npos) << messages;
    EXPECT_TRUE(output.empty());
    EXPECT_EQ(Run("landscape", "file extra", output, messages), 1);
    EXPECT_NE(messages.find("Usage: qzorientpdf"), std::string::npos) << messages;
}

}  // namespace
}  // namespace qzout
