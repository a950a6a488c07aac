#pragma once

// A real score server on 127.0.0.1 at a free port, for tests of what the game posts. Header only:
// it needs the HTTP library, which only the programs that talk to a server link.

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

/// Answers every post "OK" and keeps the path of the last one and the bodies of all of them.
class ScoreServer {
public:
    ScoreServer() {
        server_.Post(".*", [this](const httplib::Request& request, httplib::Response& response) {
            std::lock_guard<std::mutex> lock(mutex_);
            path_ = request.path;
            bodies_.push_back(request.body);
            arrived_.notify_all();
            response.set_content("OK", "text/plain");
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~ScoreServer() {
        server_.stop();
        thread_.join();
    }
    ScoreServer(const ScoreServer&) = delete;
    ScoreServer& operator=(const ScoreServer&) = delete;

    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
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

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::string path_;
    std::vector<std::string> bodies_;
};

}  // namespace testsupport
