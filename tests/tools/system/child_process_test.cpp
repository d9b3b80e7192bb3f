// SPDX-License-Identifier: Apache-2.0
// Child processes as the tools run Ghostscript: output read, standard error
// kept, exit status and signals told apart, a missing program reported, and
// every child reaped, including one stopped early or one that floods its
// standard error.
#include "tools/system/child_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace qzout {
namespace {

// Whether `pid` is gone for good: no process and no zombie left to reap.
bool Reaped(pid_t pid) {
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

TEST(ChildProcess, OutputErrorsAndHowItEnded) {
    struct Row {
        const char *script;
        std::string output;
        std::string errors;
        const char *ended;
        bool succeeded;
    };
    const Row rows[] = {
        {"printf 'one\\ntwo'; printf oops >&2", "one\ntwo", "oops", "exit status 0", true},
        {"echo out; echo 'bad file' >&2; exit 3", "out\n", "bad file\n", "exit status 3", false},
        {"kill -9 $$", "", "", "killed by signal 9 (Killed)", false},
        {"cat", "", "", "exit status 0", true},  // standard input is /dev/null
    };
    for (const Row &row : rows) {
        std::string output, errors, error;
        ChildEnd end;
        ASSERT_TRUE(RunToEnd({"sh", "-c", row.script}, {}, 1024, output, errors, end, error)) << error;
        EXPECT_EQ(output, row.output) << row.script;
        EXPECT_EQ(errors, row.errors) << row.script;
        EXPECT_EQ(end.Describe(), row.ended) << row.script;
        EXPECT_EQ(end.Succeeded(), row.succeeded) << row.script;
    }
}

// What a child is started with: a file on its standard input, a private
// temporary folder (mode 0700, in every temporary-folder variable, removed
// with what the child left in it) and the kernel's limits on it.
TEST(ChildProcess, InputTemporaryFolderAndLimits) {
    char path[] = "/tmp/qzout_child_input_XXXXXX";
    const int input = ::mkstemp(path);
    ASSERT_GE(input, 0);
    ::unlink(path);
    ASSERT_EQ(::write(input, "from the file", 13), 13);
    ::lseek(input, 0, SEEK_SET);
    ChildOptions options;
    options.inputFd = input;
    options.privateTemporary = true;
    std::string output, errors, error;
    ChildEnd end;
    const char *script =
        "cat; echo; echo \"$TMPDIR\"; [ \"$TMPDIR\" = \"$TEMP\" ] && [ \"$TMPDIR\" = \"$TMP\" ] && echo "
        "same; "
        "stat -c %a \"$TMPDIR\"; touch \"$TMPDIR/left\"";
    ASSERT_TRUE(RunToEnd({"sh", "-c", script}, options, 4096, output, errors, end, error)) << error;
    ::close(input);
    EXPECT_TRUE(end.Succeeded()) << end.Describe() << ": " << errors;
    const std::size_t first = output.find('\n');
    const std::size_t second = output.find('\n', first + 1);
    ASSERT_NE(second, std::string::npos) << output;
    EXPECT_EQ(output.substr(0, first), "from the file");
    const std::string folder = output.substr(first + 1, second - first - 1);
    EXPECT_NE(folder.find("/qzout-child-"), std::string::npos) << folder;
    EXPECT_EQ(output.substr(second + 1), "same\n700\n");
    EXPECT_NE(::access(folder.c_str(), F_OK), 0) << folder << " is left behind";

    ChildOptions limited;
    limited.limits.cpuSeconds = 1;
    ASSERT_TRUE(RunToEnd({"sh", "-c", "while :; do :; done"}, limited, 16, output, errors, end, error))
        << error;
    EXPECT_EQ(end.signal, SIGXCPU) << end.Describe();
    limited = ChildOptions{};
    limited.limits.memoryBytes = 64u << 20;
    // The shell cannot hold 100 MB in a variable within 64 MB.
    ASSERT_TRUE(RunToEnd({"sh", "-c", "v=$(head -c 100000000 /dev/zero | tr '\\0' a); echo ${#v}"}, limited,
                         64, output, errors, end, error))
        << error;
    EXPECT_NE(output, "100000000\n") << end.Describe();
}

// Descriptor `number` of this process moved aside while a test uses the
// number, and put back after (closed again when it was not open).
class NumberInUse {
public:
    explicit NumberInUse(int number) : number_(number), saved_(::fcntl(number, F_DUPFD_CLOEXEC, 64)) {}
    ~NumberInUse() {
        if (saved_ >= 0) {
            ::dup3(saved_, number_, O_CLOEXEC);
            ::close(saved_);
        } else {
            ::close(number_);
        }
    }
    NumberInUse(const NumberInUse &) = delete;
    NumberInUse &operator=(const NumberInUse &) = delete;

private:
    int number_;
    int saved_;
};

// Pipes handed to the child as its descriptors 3 and 4 whatever numbers
// they have here: the ends sit on 4 and 3 crosswise, where placing one by
// a plain dup2 would overwrite the other. The child reads the first and
// writes the second.
TEST(ChildProcess, FurtherDescriptorsInTheirOrder) {
    {
        const NumberInUse three(3);
        const NumberInUse four(4);
        int orders[2];
        int report[2];
        ASSERT_EQ(::pipe2(orders, O_CLOEXEC), 0);
        ASSERT_EQ(::pipe2(report, O_CLOEXEC), 0);
        // Away from 3 and 4, which the pipes may have been given.
        for (int *end : {&orders[0], &orders[1], &report[0], &report[1]}) {
            const int moved = ::fcntl(*end, F_DUPFD_CLOEXEC, 64);
            ASSERT_GE(moved, 0);
            ::close(*end);
            *end = moved;
        }
        ASSERT_EQ(::dup3(report[1], 3, O_CLOEXEC), 3);
        ASSERT_EQ(::dup3(orders[0], 4, O_CLOEXEC), 4);
        ChildOptions options;
        options.extraFds = {4, 3};
        ChildProcess child;
        std::string error;
        ASSERT_TRUE(child.Start({"sh", "-c", "read line <&3; echo \"got $line\" >&4"}, options, error))
            << error;
        ::close(report[1]);
        ::close(orders[0]);
        ::close(3);
        ::close(4);
        ASSERT_EQ(::write(orders[1], "orders\n", 7), 7);
        ::close(orders[1]);
        std::string reported;
        char buffer[256];
        for (ssize_t got; (got = ::read(report[0], buffer, sizeof buffer)) > 0;)
            reported.append(buffer, static_cast<std::size_t>(got));
        ::close(report[0]);
        EXPECT_TRUE(child.Finish().Succeeded()) << child.ErrorText();
        EXPECT_EQ(reported, "got orders\n");
    }
    ChildOptions tooMany;
    tooMany.extraFds.assign(kMaxExtraFds + 1, 0);
    ChildProcess refused;
    std::string error;
    EXPECT_FALSE(refused.Start({"true"}, tooMany, error));
    EXPECT_NE(error.find("further descriptors"), std::string::npos) << error;
}

TEST(ChildProcess, OutputBeyondTheLimitIsDropped) {
    std::string output, errors, error;
    ChildEnd end;
    ASSERT_TRUE(RunToEnd({"sh", "-c", "head -c 100000 /dev/zero"}, {}, 10, output, errors, end, error))
        << error;
    EXPECT_EQ(output.size(), 10u);
    EXPECT_TRUE(end.Succeeded()) << "the rest is read, so the child is never blocked: " << end.Describe();
}

TEST(ChildProcess, AMissingProgramIsReported) {
    ChildProcess child;
    std::string error;
    EXPECT_FALSE(child.Start({"qzout-no-such-program"}, error));
    EXPECT_EQ(error, "cannot run qzout-no-such-program: No such file or directory");
    EXPECT_FALSE(child.Running());
}

TEST(ChildProcess, StoppedByItsPidAndReaped) {
    pid_t pid = -1;
    {
        ChildProcess child;
        std::string error;
        // Ignores SIGTERM: Stop() must go on to SIGKILL.
        ASSERT_TRUE(child.Start({"sh", "-c", "trap '' TERM; echo $$; while :; do sleep 1; done"}, error))
            << error;
        char buffer[32] = {};
        ASSERT_GT(::read(child.OutputFd(), buffer, sizeof buffer - 1), 0);
        pid = static_cast<pid_t>(std::stol(buffer));
        const ChildEnd end = child.Stop();
        EXPECT_EQ(end.signal, SIGKILL) << end.Describe();
        EXPECT_TRUE(Reaped(pid));
    }
    {
        ChildProcess child;
        std::string error;
        ASSERT_TRUE(child.Start({"sh", "-c", "echo $$; exec sleep 60"}, error)) << error;
        char buffer[32] = {};
        ASSERT_GT(::read(child.OutputFd(), buffer, sizeof buffer - 1), 0);
        pid = static_cast<pid_t>(std::stol(buffer));
    }  // left running: the destructor stops it
    EXPECT_TRUE(Reaped(pid));
}

TEST(ChildProcess, AFloodOfErrorsNeverBlocksTheChild) {
    // 4 MB on standard error before any output: the collector drains it
    // while the output is read, and keeps its end.
    std::string output, errors, error;
    ChildEnd end;
    ASSERT_TRUE(RunToEnd({"sh", "-c", "head -c 4000000 /dev/zero | tr '\\0' e >&2; echo tail >&2; echo done"},
                         {}, 64, output, errors, end, error))
        << error;
    EXPECT_EQ(output, "done\n");
    EXPECT_TRUE(end.Succeeded()) << end.Describe();
    EXPECT_EQ(errors.size(), ChildProcess::kErrorKept);
    EXPECT_EQ(errors.substr(errors.size() - 5), "tail\n");
}

}  // namespace
}  // namespace qzout
