// SPDX-License-Identifier: Apache-2.0
// The transport floor of the end-to-end benchmark: runs a command with its
// standard output on a pipe enlarged as qzout enlarges Ghostscript's
// (1 MB), reads it in 256 KB blocks as qzout's raster reader does, and
// discards it. Its time is what the pipe alone costs, without rendering.
//
// usage: pipe_reader COMMAND [ARGUMENT ...]; prints the bytes read.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

extern char **environ;

namespace {

constexpr int kPipeBytes = 1024 * 1024;
constexpr std::size_t kBlockBytes = 256 * 1024;

}  // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: pipe_reader COMMAND [ARGUMENT ...]\n");
        return 2;
    }
    int ends[2];
    if (pipe(ends) != 0) return 1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, ends[0]);
    pid_t child = 0;
    if (posix_spawnp(&child, argv[1], &actions, nullptr, argv + 1, environ) != 0) return 1;
    close(ends[1]);
    static_cast<void>(fcntl(ends[0], F_SETPIPE_SZ, kPipeBytes));
    std::vector<char> block(kBlockBytes);
    unsigned long long total = 0;
    for (ssize_t got; (got = read(ends[0], block.data(), block.size())) > 0;)
        total += static_cast<unsigned long long>(got);
    int status = 0;
    waitpid(child, &status, 0);
    std::printf("%llu\n", total);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}
