// SPDX-License-Identifier: Apache-2.0
// The client sub-commands' command line: what each accepts and refuses,
// and the server's strings made printable.
#include "tools/ipp_client/client_options.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tools/ipp_client/ipp_session.h"
#include "tools/ipp_client/printable_text.h"

namespace qzout {
namespace {

// argv from a space-separated line; the strings stay alive in `words`.
std::vector<char *> Argv(const std::string &line, std::vector<std::string> &words) {
    std::istringstream stream(line);
    for (std::string word; stream >> word;) words.push_back(word);
    std::vector<char *> argv;
    for (std::string &word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    return argv;
}

TEST(ClientOptions, EachCommandTakesItsOwnOptionsOnly) {
    struct Row {
        const char *shows;
        std::string line;
        unsigned accepted;
        bool parses;
        std::string says;  // the error, or the options read, as "printer|job|all|settings|files"
    };
    const unsigned submit = kOptServer | kOptPrinter | kOptOption | kOptCopies | kOptTitle | kOptOperands;
    const unsigned cancel = kOptServer | kOptPrinter | kOptJob | kOptAll;
    const Row rows[] = {
        {"a printer, settings in order, files",
         "submit -d qz -o media=a4 --option sides=one-sided a.pdf b.jpg", submit, true,
         "qz|0|0|media=a4,sides=one-sided,|a.pdf,b.jpg,"},
        {"a value joined to its letter", "submit -dqz -n2 a.pdf", submit, true, "qz|0|0||a.pdf,"},
        {"a job and every job", "cancel -j 12 -a", cancel, true, "|12|1||"},
        {"an option the command does not take", "status -d qz", kOptServer, false,
         "status takes no option -d"},
        {"an operand where none is taken", "status extra", kOptServer, false,
         "status takes no operand extra"},
        {"an unknown option", "status --bogus", kOptServer, false, "unknown option --bogus"},
        {"a missing value", "cancel -j", cancel, false, "-j needs a value"},
        {"a job id that is no number", "cancel -j twelve", cancel, false, "-j"},
        {"a job id of 0", "cancel -j 0", cancel, false, "-j"},
        {"copies beyond 999", "submit -n 1000 a.pdf", submit, false, "-n"},
        {"a setting without '='", "submit -o media a.pdf", submit, false, "-o media: expected NAME=VALUE"},
        {"a setting without a name", "submit -o =a4 a.pdf", submit, false, "-o =a4: expected NAME=VALUE"},
        {"the server named twice", "status --host a -u ipp://b/ipp/system", kOptServer, false,
         "-u, --host and --socket name the server three ways"},
        {"an empty value is a value", "submit -o media= a.pdf", submit, true, "|0|0|media=,|a.pdf,"},
    };
    for (const Row &row : rows) {
        std::vector<std::string> words;
        std::vector<char *> argv = Argv(row.line, words);
        ClientOptions options;
        std::string error;
        const bool parsed =
            ParseClientOptions(static_cast<int>(argv.size()) - 1, argv.data(), row.accepted, options, error);
        ASSERT_EQ(parsed, row.parses) << row.shows << ": " << error;
        if (!parsed) {
            EXPECT_NE(error.find(row.says), std::string::npos) << row.shows << ": " << error;
            continue;
        }
        std::string read = options.printer + "|" + std::to_string(options.jobId) + "|" +
                           std::to_string(options.allJobs ? 1 : 0) + "|";
        for (const auto &[name, value] : options.settings) read += name + "=" + value + ",";
        read += "|";
        for (const std::string &file : options.files) read += file + ",";
        EXPECT_EQ(read, row.says) << row.shows;
    }
}

TEST(ClientOptions, ServerStringsLoseTheirControlCharacters) {
    struct Row {
        const char *shows;
        std::string text;
        std::string shown;
    };
    const Row rows[] = {
        {"plain text", "Idle.", "Idle."},
        {"a tab and a line end", "two\tcolumns\nand lines", "two?columns?and lines"},
        {"a terminal escape and DEL", "\x1b[31mred\x7f", "?[31mred?"},
        {"UTF-8 stays", "Druckerraum \xc3\xa4", "Druckerraum \xc3\xa4"},
        {"a NUL inside", std::string("a\0b", 3), "a?b"},
    };
    for (const Row &row : rows) EXPECT_EQ(Printable(row.text), row.shown) << row.shows;
}

TEST(ClientOptions, ResourceOfAnIppUriOnly) {
    struct Row {
        const char *uri;
        const char *resource;
    };
    const Row rows[] = {
        {"ipp://localhost:8631/ipp/print/qz", "/ipp/print/qz"},
        {"ipps://[::1]:8631/ipp/system", "/ipp/system"},
        {"http://localhost:8631/ipp/print/qz", ""},
        {"not a uri", ""},
        {"", ""},
    };
    for (const Row &row : rows) EXPECT_EQ(ResourceOf(row.uri), row.resource) << row.uri;
}

}  // namespace
}  // namespace qzout
