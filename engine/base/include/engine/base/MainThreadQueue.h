#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace engine {

/// Tasks handed to the main thread from any thread; the frame loop drains it once per frame.
class MainThreadQueue {
public:
    /// The process-wide queue.
    static MainThreadQueue& getInstance();

    /// Queues a task from any thread; it runs at the next drain on the main thread.
    void post(std::function<void()> task);
    /// Runs the tasks queued before this call, in order; returns how many ran.
    std::size_t drain();
    /// Number of tasks waiting.
    std::size_t pending() const;
    /// Whether the calling thread is the one that first used the queue (the main thread).
    bool isMainThread() const { return std::this_thread::get_id() == mainThread_; }

private:
    MainThreadQueue() : mainThread_(std::this_thread::get_id()) {}
    mutable std::mutex mutex_;
    std::deque<std::function<void()>> tasks_;
    std::thread::id mainThread_;
};

}  // namespace engine
