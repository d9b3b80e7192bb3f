// SPDX-License-Identifier: Apache-2.0
// The rendering threads of a job: started once, at the first page rendered
// on threads, and joined when the job ends. Each page hands the crew one
// task per role (reader, separators, plane threads); every task gets a
// thread of its own, since a role blocks until the others hand it rows,
// and the page waits for all its tasks to return before it is released.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

namespace qzout {

// Starts a thread that runs `work`; throws std::system_error when it cannot
// (out of memory or of threads). The seam lets tests make a start fail.
using ThreadStarter = std::function<std::thread(std::function<void()> work)>;

// The starter of std::thread itself.
std::thread StartThread(std::function<void()> work);

class RenderCrew {
public:
    // Starts `size` threads through `start`, which then wait for tasks.
    // When one cannot start, those started are stopped and joined and the
    // constructor throws std::system_error.
    explicit RenderCrew(int size, const ThreadStarter &start = StartThread);
    // Stops the threads and joins them. The tasks handed over last must
    // have returned (Wait), or must return without help.
    ~RenderCrew();
    RenderCrew(const RenderCrew &) = delete;
    RenderCrew &operator=(const RenderCrew &) = delete;

    int Size() const { return static_cast<int>(threads_.size()); }

    // Hands tasks[i] to thread i (at most Size() tasks, moved from
    // `tasks`), after the tasks handed over before have returned (Wait).
    // Allocates nothing and cannot fail. A task must not throw.
    void Run(std::span<std::function<void()>> tasks);

    // Waits until every task handed over by Run has returned.
    void Wait();

private:
    void Serve(std::size_t index);
    void Stop();

    std::mutex mutex_;
    std::condition_variable handed_;  // the crew's threads wait on it
    std::condition_variable done_;    // Wait
    // Guarded by mutex_:
    bool ending_ = false;
    int busy_ = 0;                              // tasks handed over that have not returned
    std::vector<std::function<void()>> tasks_;  // per thread: its task, empty when it has none

    std::vector<std::thread> threads_;
};

}  // namespace qzout
