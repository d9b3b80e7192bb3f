// SPDX-License-Identifier: Apache-2.0
// Runs the built qzout without a shell under run_measured (run_measured.cpp),
// keeping what it says, how it ended, its peak memory and its time: for the
// command-line tests that bound a command's memory.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace qzout::testing {

// No run may take more processor time than this: a command that loops on
// a hostile file ends with a failed status instead of holding up the test.
inline constexpr int kCpuSecondsPerRun = 30;

struct MeasuredRun {
    int status = -1;     // exit status; -1 when ended by a signal
    std::string output;  // standard output and error together
    long peakKb = 0;     // the command's peak resident size
    double seconds = 0;
};

// Limits a row puts on its run.
struct RunLimits {
    unsigned long fileBytes = 0;  // the largest file the command may write; 0: no limit
};

// Runs qzout with `arguments` (split at spaces, no shell) under
// run_measured (run_measured.cpp), which reports its exit status and peak
// resident size.
inline MeasuredRun QzoutMeasured(const std::string &arguments, const RunLimits &limits = {}) {
    const std::string report =
        std::filesystem::temp_directory_path() / ("qzout_cli_report_" + std::to_string(::getpid()));
    std::vector<std::string> words{QZOUT_RUN_MEASURED, report, std::to_string(limits.fileBytes),
                                   std::to_string(kCpuSecondsPerRun), QZOUT_BINARY};
    std::istringstream split(arguments);
    for (std::string word; split >> word;) words.push_back(word);
    std::vector<char *> argv;
    for (std::string &word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    MeasuredRun run;
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) return run;
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(pipeEnds[1], STDOUT_FILENO);
        ::dup2(pipeEnds[1], STDERR_FILENO);
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(pipeEnds[1]);
    char buffer[4096];
    for (ssize_t got; (got = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        run.output.append(buffer, static_cast<std::size_t>(got));
    ::close(pipeEnds[0]);
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return run;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::ifstream(report) >> run.status >> run.peakKb;
    std::filesystem::remove(report);
    return run;
}

}  // namespace qzout::testing
