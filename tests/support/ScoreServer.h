#pragma once

// A real score server on 127.0.0.1 at a free port, for tests of what the game posts.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "support/LocalServer.h"

namespace testsupport {

/// Answers every post with the status it was made with ("OK" for 200) and keeps what the last one
/// carried and the bodies of all of them. hold() keeps the answers back until release().
class ScoreServer {
public:
    explicit ScoreServer(int status = 200) {
        local_.server().Post(".*",
                             [this, status](const httplib::Request& request, httplib::Response& response) {
                                 std::unique_lock<std::mutex> lock(mutex_);
                                 method_ = request.method;
                                 path_ = request.path;
                                 bodies_.push_back(request.body);
                                 arrived_.notify_all();
                                 released_.wait(lock, [this] { return !holding_; });
                                 response.status = status;
                                 response.set_content(status == 200 ? "OK" : "server error", "text/plain");
                             });
    }
    ~ScoreServer() { release(); }
    ScoreServer(const ScoreServer&) = delete;
    ScoreServer& operator=(const ScoreServer&) = delete;

    std::string base() const { return local_.base(); }
    /// Answers no post until release().
    void hold() {
        std::lock_guard<std::mutex> lock(mutex_);
        holding_ = true;
    }
    void release() {
        std::lock_guard<std::mutex> lock(mutex_);
        holding_ = false;
        released_.notify_all();
    }
    /// Waits (bounded) for a post; the outcome is checked, not the time it took.
    bool waitForPost() {
        std::unique_lock<std::mutex> lock(mutex_);
        return arrived_.wait_for(lock, std::chrono::seconds(20), [this] { return !bodies_.empty(); });
    }
    /// The posts received once at least one has come (the same bounded wait).
    std::vector<std::string> waitForPosts() {
        waitForPost();
        std::lock_guard<std::mutex> lock(mutex_);
        return bodies_;
    }
    int count() {
        std::lock_guard<std::mutex> lock(mutex_);
        return static_cast<int>(bodies_.size());
    }
    /// The body of the last post, or empty.
    std::string body() {
        std::lock_guard<std::mutex> lock(mutex_);
        return bodies_.empty() ? std::string() : bodies_.back();
    }
    /// The path of the last post, or empty.
    std::string path() {
        std::lock_guard<std::mutex> lock(mutex_);
        return path_;
    }
    /// The method of the last request, or empty.
    std::string method() {
        std::lock_guard<std::mutex> lock(mutex_);
        return method_;
    }

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::condition_variable released_;
    bool holding_ = false;
    std::string method_;
    std::string path_;
    std::vector<std::string> bodies_;
    // Last, so it stops (and no handler runs) before the state above goes.
    LocalServer local_;
};

}  // namespace testsupport
