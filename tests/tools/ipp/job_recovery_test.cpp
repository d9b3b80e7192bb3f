// SPDX-License-Identifier: Apache-2.0
// The recovery at start: unfinished jobs of a kept state marked aborted
// (finished ones and every other line kept), the jobfiles folders found,
// and on disk the spool's job files and unheld hidden streams removed
// while other files and a stream its writer still holds stay.
#include "tools/ipp/job_recovery.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace qzout {
namespace {

constexpr std::time_t kNow = 1800000000;

const char *const kState =
    "DNSSDName Qzoutput Printer Application\n"
    "<Printer driver=\"qzoutput_standard\" id=\"1\" name=\"qz\" uri=\"jobfiles:///srv/out/\">\n"
    "NextJobId 6\n"
    "Job created=\"1\" filename=\"/spool/p00001j000000005-a.pdf\" format=\"application/pdf\" id=\"5\" "
    "state=\"5\" username=\"root\"\n"
    "Job created=\"1\" filename=\"/spool/p00001j000000004-a.pdf\" id=\"4\" state=\"3\" username=\"bob\"\n"
    "Job completed=\"2\" created=\"1\" id=\"3\" state=\"9\" username=\"root\"\n"
    "Job completed=\"2\" created=\"1\" id=\"2\" state=\"8\" username=\"root\"\n"
    "</Printer>\n"
    "<Printer driver=\"qzoutput_mono\" id=\"2\" name=\"mono\" uri=\"socket://192.0.2.1\">\n"
    "Job created=\"1\" id=\"9\" state=\"6\" username=\"eve\"\n"
    "</Printer>\n";

TEST(JobRecovery, UnfinishedJobsAreMarkedAbortedAndTheRestKept) {
    std::vector<RecoveredJob> jobs;
    const std::string recovered = AbortUnfinishedJobs(kState, kNow, jobs);
    ASSERT_EQ(jobs.size(), 3u);
    const struct {
        const char *printer;
        int id;
        int state;
    } expected[] = {{"qz", 5, 5}, {"qz", 4, 3}, {"mono", 9, 6}};
    for (std::size_t index = 0; index < jobs.size(); ++index) {
        EXPECT_EQ(jobs[index].printer, expected[index].printer);
        EXPECT_EQ(jobs[index].id, expected[index].id);
        EXPECT_EQ(jobs[index].state, expected[index].state);
    }
    EXPECT_NE(
        recovered.find("Job created=\"1\" format=\"application/pdf\" id=\"5\" state=\"8\" username=\"root\" "
                       "completed=\"1800000000\"\n"),
        std::string::npos)
        << recovered;
    EXPECT_EQ(recovered.find("filename="), std::string::npos) << recovered;
    EXPECT_NE(recovered.find("Job completed=\"2\" created=\"1\" id=\"3\" state=\"9\" username=\"root\"\n"),
              std::string::npos);
    EXPECT_NE(recovered.find("NextJobId 6\n"), std::string::npos);
    EXPECT_EQ(std::count(recovered.begin(), recovered.end(), '\n'),
              std::count(kState, kState + strlen(kState), '\n'));
    // Again: nothing more to do.
    std::vector<RecoveredJob> again;
    EXPECT_EQ(AbortUnfinishedJobs(recovered, kNow, again), recovered);
    EXPECT_TRUE(again.empty());
}

TEST(JobRecovery, TheStatesJobFilesFoldersAreFound) {
    EXPECT_EQ(JobFilesFoldersIn(kState), std::vector<std::string>{"/srv/out"});
    EXPECT_TRUE(JobFilesFoldersIn("<Printer uri=\"jobfiles://relative\">\n").empty());
}

void Write(const std::string &path, const std::string &text) {
    std::ofstream(path) << text;
}

bool Exists(const std::string &path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

TEST(JobRecovery, LeftoversAreRemovedAndNothingElse) {
    char pattern[] = "/tmp/qz-recovery-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string root = pattern, spool = root + "/spool", out = root + "/out",
                      state = root + "/qz.state";
    ASSERT_EQ(mkdir(spool.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(out.c_str(), 0700), 0);
    std::string text = kState;
    text.replace(text.find("/srv/out/"), 9, out);
    Write(state, text);
    const std::string leftovers[] = {spool + "/p00001j000000005-a.pdf", spool + "/p00001j000000005-a.ipp",
                                     out + "/.qzjob-abcdef"};
    const std::string kept[] = {spool + "/notes.txt", spool + "/p0001j000000005-short.pdf", out + "/qz-3.prn",
                                out + "/.qzjob-held"};
    for (const std::string &path : leftovers) Write(path, "x");
    for (const std::string &path : kept) Write(path, "x");
    // A symbolic link named like a job file is no job file of the spool's.
    ASSERT_EQ(symlink("/etc/hostname", (spool + "/p00001j000000006-link.pdf").c_str()), 0);
    const int held = open((out + "/.qzjob-held").c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);

    const Recovery recovery = RecoverUnfinishedJobs(state, spool, {out});
    close(held);
    EXPECT_EQ(recovery.jobs.size(), 3u);
    EXPECT_TRUE(recovery.errors.empty());
    for (const std::string &path : leftovers) EXPECT_FALSE(Exists(path)) << path;
    for (const std::string &path : kept) EXPECT_TRUE(Exists(path)) << path;
    EXPECT_TRUE(Exists(spool + "/p00001j000000006-link.pdf"));
    std::ifstream file(state);
    std::ostringstream rewritten;
    rewritten << file.rdbuf();
    EXPECT_EQ(rewritten.str().find("state=\"5\""), std::string::npos);
    struct stat info {};
    ASSERT_EQ(stat(state.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    std::system(("rm -rf " + root).c_str());
}

}  // namespace
}  // namespace qzout
