// SPDX-License-Identifier: Apache-2.0
// Runs one command and reports how it ended and its peak resident size, for
// the command-line tests. A process of its own, small and started fresh, so
// that the figure is the command's alone: a child's peak counts the
// resident size of the process it was forked from, and the test process
// is larger than this one.
//
//   run_measured REPORT FILE_BYTES CPU_SECONDS PROGRAM [ARGUMENT ...]
//
// Runs PROGRAM with the file-size limit FILE_BYTES (0: none; a write beyond
// it fails with EFBIG) and the processor-time limit CPU_SECONDS, standard
// output and error inherited, and writes "STATUS PEAK_KB" to REPORT:
// STATUS the exit status, or -1 when a signal ended it.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv) {
    constexpr int kFirstCommandArgument = 4;
    if (argc <= kFirstCommandArgument) {
        std::fputs("usage: run_measured REPORT FILE_BYTES CPU_SECONDS PROGRAM [ARGUMENT ...]\n", stderr);
        return 2;
    }
    const rlim_t fileBytes = std::strtoull(argv[2], nullptr, 10);
    const rlim_t cpuSeconds = std::strtoull(argv[3], nullptr, 10);
    const pid_t child = ::fork();
    if (child < 0) return 1;
    if (child == 0) {
        const rlimit cpu{cpuSeconds, cpuSeconds};
        ::setrlimit(RLIMIT_CPU, &cpu);
        if (fileBytes != 0) {
            const rlimit file{fileBytes, fileBytes};
            ::setrlimit(RLIMIT_FSIZE, &file);
            ::signal(SIGXFSZ, SIG_IGN);
        }
        ::execv(argv[kFirstCommandArgument], argv + kFirstCommandArgument);
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    if (::wait4(child, &status, 0, &usage) != child) return 1;
    std::FILE *report = std::fopen(argv[1], "w");
    if (report == nullptr) return 1;
    std::fprintf(report, "%d %ld\n", WIFEXITED(status) ? WEXITSTATUS(status) : -1, usage.ru_maxrss);
    return std::fclose(report) == 0 ? 0 : 1;
}
