// SPDX-License-Identifier: Apache-2.0
#include "tools/render/render_crew.h"

#include <system_error>
#include <utility>

namespace qzout {

std::thread StartThread(std::function<void()> work) {
    return std::thread(std::move(work));
}

RenderCrew::RenderCrew(int size, const ThreadStarter &start) : tasks_(static_cast<std::size_t>(size)) {
    threads_.reserve(tasks_.size());
    try {
        for (std::size_t index = 0; index < tasks_.size(); ++index) {
            threads_.push_back(start([this, index] { Serve(index); }));
        }
    } catch (const std::system_error &) {
        // The destructor does not run for a constructor that throws.
        Stop();
        throw;
    }
}

RenderCrew::~RenderCrew() {
    Stop();
}

void RenderCrew::Stop() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        ending_ = true;
    }
    handed_.notify_all();
    for (std::thread &thread : threads_) {
        if (thread.joinable()) thread.join();
    }
}

void RenderCrew::Run(std::span<std::function<void()>> tasks) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        for (std::size_t index = 0; index < tasks.size(); ++index) tasks_[index] = std::move(tasks[index]);
        busy_ = static_cast<int>(tasks.size());
    }
    handed_.notify_all();
}

void RenderCrew::Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return busy_ == 0; });
}

void RenderCrew::Serve(std::size_t index) {
    std::function<void()> &task = tasks_[index];
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        // A task handed over is run even when the crew is ending.
        handed_.wait(lock, [&] { return ending_ || task; });
        if (!task) return;
        lock.unlock();
        // Run touches this slot only once every task has returned.
        task();
        lock.lock();
        task = nullptr;
        if (--busy_ == 0) done_.notify_all();
    }
}

}  // namespace qzout
