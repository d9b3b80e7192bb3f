// SPDX-License-Identifier: Apache-2.0
// The job's rendering threads: every task of a round runs on a thread of
// its own (tasks that wait for each other all get going), the same threads
// serve round after round, and a crew whose threads cannot all start
// stops those that did.
#include "tools/render/render_crew.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace qzout {
namespace {

TEST(RenderCrew, EachTaskHasAThreadOfItsOwnRoundAfterRound) {
    constexpr int kSize = 5;
    int starts = 0;
    const ThreadStarter counting = [&starts](std::function<void()> work) {
        ++starts;  // the crew starts its threads from the constructor's thread
        return std::thread(std::move(work));
    };
    RenderCrew crew(kSize, counting);
    std::mutex mutex;
    std::condition_variable arrived;
    for (const int round : {kSize, 1, 3, kSize}) {
        // Each task waits until all of the round's tasks have started: two
        // tasks on one thread would never return.
        int present = 0;
        std::vector<int> ran(static_cast<std::size_t>(round), 0);
        std::vector<std::function<void()>> tasks;
        for (int task = 0; task < round; ++task) {
            tasks.emplace_back([&, task] {
                std::unique_lock<std::mutex> lock(mutex);
                ++present;
                arrived.notify_all();
                arrived.wait(lock, [&] { return present == round; });
                ++ran[static_cast<std::size_t>(task)];
            });
        }
        crew.Run(tasks);
        crew.Wait();
        EXPECT_EQ(ran, std::vector<int>(static_cast<std::size_t>(round), 1)) << "a round of " << round;
    }
    EXPECT_EQ(starts, kSize) << "threads started for a round";
}

TEST(RenderCrew, AStartThatFailsStopsThoseStarted) {
    for (const int refusedAt : {0, 1, 3}) {
        int started = 0;
        int running = 0;
        std::mutex mutex;
        const ThreadStarter refusing = [&](std::function<void()> work) {
            if (started == refusedAt)
                throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
            ++started;
            {
                const std::lock_guard<std::mutex> lock(mutex);
                ++running;
            }
            return std::thread([&, work = std::move(work)] {
                work();
                const std::lock_guard<std::mutex> lock(mutex);
                --running;
            });
        };
        EXPECT_THROW(RenderCrew(4, refusing), std::system_error) << "refused at start " << refusedAt;
        EXPECT_EQ(started, refusedAt);
        EXPECT_EQ(running, 0) << "refused at start " << refusedAt << ": a started thread was left running";
    }
}

}  // namespace
}  // namespace qzout
