// SPDX-License-Identifier: Apache-2.0
// Runs the built qzout as a user would, through the shell, and keeps what
// it says: for the command-line tests.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace qzout::testing {

struct CommandRun {
    int status = -1;
    std::string output;  // standard output and error together
};

// `qzout ARGUMENTS`, with `environment` ("PATH=/x") set for it when given,
// run in `folder` when given.
inline CommandRun Qzout(const std::string &arguments, const std::string &environment = "",
                        const std::string &folder = "") {
    CommandRun run;
    std::string prefix = environment.empty() ? "" : "env " + environment + " ";
    if (!folder.empty()) prefix = "cd '" + folder + "' && " + prefix;
    const std::string command = prefix + std::string(QZOUT_BINARY) + " " + arguments + " 2>&1";
    std::FILE *pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return run;
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, got);
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

}  // namespace qzout::testing
