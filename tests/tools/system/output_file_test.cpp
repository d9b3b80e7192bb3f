// SPDX-License-Identifier: Apache-2.0
// The output file: whatever is at the path before survives a failure, a
// success replaces only the path itself, devices and pipes are written
// through, and what cannot hold a stream is refused.
#include "tools/system/output_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "tests/tools/system/fifo_reader.h"

namespace qzout {
namespace {

namespace fs = std::filesystem;

const std::string kOld = "what was there before";
const std::string kNew = "the new stream";

std::string Contents(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Put(const fs::path &path, const std::string &text) {
    std::ofstream(path, std::ios::binary) << text;
}

class OutputFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ =
            fs::temp_directory_path() / ("qzout_output_" + std::to_string(::getpid()) + "_" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    // The names in the folder, to see that no temporary file is left.
    std::size_t Entries() const {
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator(folder_), fs::directory_iterator()));
    }

    // Writes kNew to `path` and commits (or, with `fail`, discards as a
    // failed job does); the error of whichever step refused.
    std::string WriteThrough(const fs::path &path, bool fail) {
        OutputFile out;
        std::string error;
        if (!out.Open(path.string(), error)) return error;
        const auto *bytes = reinterpret_cast<const std::uint8_t *>(kNew.data());
        if (!out.Write(bytes, kNew.size(), error)) return error;
        if (fail) return "";
        if (!out.Commit(error)) return error;
        return "";
    }

    fs::path folder_;
};

TEST_F(OutputFileTest, RegularFilesAreReplacedOnlyOnSuccess) {
    const fs::path path = folder_ / "out.bin";
    // A new file: nothing before, nothing after a failure.
    EXPECT_EQ(WriteThrough(path, true), "");
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(Entries(), 0u) << "the temporary file is gone";
    EXPECT_EQ(WriteThrough(path, false), "");
    EXPECT_EQ(Contents(path), kNew);

    // An existing file with its own permissions: kept whole on failure,
    // replaced on success with its permissions.
    Put(path, kOld);
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(WriteThrough(path, true), "");
    EXPECT_EQ(Contents(path), kOld);
    EXPECT_EQ(Entries(), 1u);
    EXPECT_EQ(WriteThrough(path, false), "");
    EXPECT_EQ(Contents(path), kNew);
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(Entries(), 1u);

    // A bare name writes in the current folder.
    const fs::path before = fs::current_path();
    fs::current_path(folder_);
    EXPECT_EQ(WriteThrough("bare.bin", false), "");
    fs::current_path(before);
    EXPECT_EQ(Contents(folder_ / "bare.bin"), kNew);
}

// A writer killed by SIGKILL leaves its temporary file; the next run
// writing the same name removes it, and leaves the temporary file of a
// writer that still runs and a name of another scheme alone.
TEST_F(OutputFileTest, TheNextRunRemovesTheTemporaryFileOfAKilledWriter) {
    const fs::path path = folder_ / "out.bin";
    const pid_t writer = ::fork();
    if (writer == 0) {
        OutputFile out;
        std::string error;
        if (out.Open(path.string(), error)) ::kill(::getpid(), SIGKILL);
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(writer, &status, 0), writer);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    ASSERT_EQ(Entries(), 1u) << "the killed writer's temporary file";
    const fs::path running = folder_ / (".out.bin.qzout-" + std::to_string(::getpid()) + "-1.tmp");
    const fs::path other = folder_ / ".out.bin.12345.tmp";
    Put(running, kOld);
    Put(other, kOld);
    EXPECT_EQ(WriteThrough(path, false), "");
    EXPECT_EQ(Contents(path), kNew);
    EXPECT_EQ(Entries(), 3u) << "the stale file is gone, the others stay";
    EXPECT_TRUE(fs::exists(running));
    EXPECT_TRUE(fs::exists(other));
}

TEST_F(OutputFileTest, SymbolicLinksAreReplacedNeverFollowed) {
    const fs::path target = folder_ / "target.bin";
    const fs::path link = folder_ / "link.bin";
    Put(target, kOld);
    fs::create_symlink(target, link);
    EXPECT_EQ(WriteThrough(link, true), "");
    EXPECT_TRUE(fs::is_symlink(link)) << "a failure leaves the link";
    EXPECT_EQ(Contents(target), kOld) << "and its target";
    EXPECT_EQ(WriteThrough(link, false), "");
    EXPECT_FALSE(fs::is_symlink(link)) << "success replaces the link itself";
    EXPECT_EQ(Contents(link), kNew);
    EXPECT_EQ(Contents(target), kOld) << "the target is never written";

    const fs::path dangling = folder_ / "dangling.bin";
    fs::create_symlink(folder_ / "nowhere" / "x.bin", dangling);
    EXPECT_EQ(WriteThrough(dangling, false), "");
    EXPECT_EQ(Contents(dangling), kNew);
    EXPECT_FALSE(fs::exists(folder_ / "nowhere"));
}

TEST_F(OutputFileTest, DevicesAndPipesAreWrittenDirectly) {
    EXPECT_EQ(WriteThrough("/dev/null", false), "");
    EXPECT_EQ(WriteThrough("/dev/null", true), "");
    EXPECT_TRUE(fs::is_character_file("/dev/null"));

    const fs::path nullLink = folder_ / "null-link";
    fs::create_symlink("/dev/null", nullLink);
    EXPECT_EQ(WriteThrough(nullLink, false), "");
    EXPECT_TRUE(fs::is_symlink(nullLink)) << "a link to a device is written through, not replaced";

    const fs::path fifo = folder_ / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string received;
    std::atomic<bool> read{false};
    std::thread reader([&] {
        received = Contents(fifo);
        read = true;
    });
    EXPECT_EQ(WriteThrough(fifo, false), "");
    testing::ReleaseReader(fifo.string(), read);
    reader.join();
    EXPECT_EQ(received, kNew);
    EXPECT_TRUE(fs::is_fifo(fifo)) << "the pipe stays";
    EXPECT_EQ(Entries(), 2u);
}

TEST_F(OutputFileTest, RefusalsNameThePathAndTheReason) {
    const fs::path folderLink = folder_ / "folder-link";
    fs::create_directory_symlink(folder_, folderLink);
    const fs::path socketPath = folder_ / "socket";
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
    struct Row {
        const char *shows;
        std::string path;
        std::string says;
    };
    const Row rows[] = {
        {"a folder", folder_.string(), folder_.string() + ": is a folder, not a file"},
        {"a link to a folder", folderLink.string(), folderLink.string() + ": is a folder, not a file"},
        {"a socket", socketPath.string(), socketPath.string() + ": is a socket, not a file"},
        {"a missing folder", (folder_ / "missing" / "out.bin").string(),
         (folder_ / "missing" / "out.bin").string() +
             ": cannot create a file in its folder: No such file or directory"},
        {"a full device", "/dev/full", "/dev/full: cannot write: No space left on device"},
        {"no path", "", "the output path is empty"},
    };
    for (const Row &row : rows) {
        OutputFile out;
        std::string error;
        const auto *bytes = reinterpret_cast<const std::uint8_t *>(kNew.data());
        // The full device refuses only what reaches it: a write, or the
        // close that flushes.
        const bool done =
            out.Open(row.path, error) && out.Write(bytes, kNew.size(), error) && out.Commit(error);
        EXPECT_FALSE(done) << row.shows;
        EXPECT_EQ(error, row.says) << row.shows;
    }
    ::close(listener);
    EXPECT_TRUE(fs::is_directory(folder_));
    EXPECT_TRUE(fs::is_socket(socketPath));
    EXPECT_EQ(Entries(), 2u) << "nothing created beside them";
}

}  // namespace
}  // namespace qzout
