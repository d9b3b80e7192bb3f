// SPDX-License-Identifier: Apache-2.0
// Jobs share nothing but constant tables: sixteen jobs of different print
// modes and call orders, run at the same time on sixteen threads, each give
// exactly the stream the same job gives when it runs alone. Under the tsan
// preset this also shows that the jobs race on nothing.
#include <gtest/gtest.h>

#include <latch>
#include <thread>

#include "tests/support/job_script.h"

namespace qz::test {
namespace {

constexpr int kJobs = 16;
constexpr std::uint32_t kSeed = 20260112;

TEST(JobsInThreads, EachJobMatchesItsLoneRun) {
    const CallOrder orders[] = {CallOrder::kNormal16, CallOrder::kNormal8, CallOrder::kAlternate};
    std::vector<JobScript> scripts;
    for (int job = 0; job < kJobs; ++job) {
        const ModeRow &row = ModeRows()[static_cast<std::size_t>(job) % ModeRows().size()];
        scripts.push_back(MakeJobScript(row, orders[job % 3], kSeed + static_cast<std::uint32_t>(job)));
    }

    std::vector<JobRun> lone;
    for (const JobScript &script : scripts) {
        lone.push_back(RunJob(script));
        ASSERT_TRUE(lone.back().faults.empty()) << lone.back().faults.front();
        ASSERT_FALSE(lone.back().stream.empty());
    }

    std::vector<JobRun> together(kJobs);
    {
        // Every thread waits until all are ready, so that the jobs overlap.
        std::latch start(kJobs);
        std::vector<std::jthread> threads;
        for (int job = 0; job < kJobs; ++job) {
            threads.emplace_back([&, job] {
                start.arrive_and_wait();
                together[static_cast<std::size_t>(job)] = RunJob(scripts[static_cast<std::size_t>(job)]);
            });
        }
    }

    for (int job = 0; job < kJobs; ++job) {
        const JobRun &run = together[static_cast<std::size_t>(job)];
        SCOPED_TRACE(scripts[static_cast<std::size_t>(job)].name + ", seed " + std::to_string(kSeed + job));
        EXPECT_TRUE(run.faults.empty()) << (run.faults.empty() ? "" : run.faults.front());
        EXPECT_TRUE(SameStream(run.stream, lone[static_cast<std::size_t>(job)].stream));
    }
}

}  // namespace
}  // namespace qz::test
