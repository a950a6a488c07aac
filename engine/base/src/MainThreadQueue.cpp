#include "engine/base/MainThreadQueue.h"

namespace engine {

MainThreadQueue& MainThreadQueue::getInstance() {
    static MainThreadQueue queue;
    return queue;
}

void MainThreadQueue::post(std::function<void()> task) {
    std::lock_guard<std::mutex> lock(mutex_);
    tasks_.push_back(std::move(task));
}

std::size_t MainThreadQueue::drain() {
    // Drained every frame and nearly always empty: a new list is made only when there is work, since
    // even an empty one allocates.
    std::unique_lock<std::mutex> lock(mutex_);
    if (tasks_.empty()) return 0;
    std::deque<std::function<void()>> ready;
    ready.swap(tasks_);
    lock.unlock();
    // Tasks posted while these run wait for the next drain, so one drain always ends.
    for (auto& task : ready) task();
    return ready.size();
}

std::size_t MainThreadQueue::pending() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return tasks_.size();
}

}  // namespace engine
