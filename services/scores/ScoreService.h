#pragma once

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "RateLimiter.h"
#include "ScoreStore.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace scores {

/// How the service listens and what it accepts.
struct ServiceOptions {
    std::string host = "127.0.0.1";
    int port = 18080;  ///< 0: any free port (see ScoreService::port)
    /// Applications a leaderboard is kept for; a post or page for another is refused.
    std::set<std::string> apps{"vantorelle"};
    /// Origins ("https://play.example") whose pages may call the service from a browser.
    std::vector<std::string> allowedOrigins;
    std::size_t bodyLimit = 1024;
    int readTimeoutSeconds = 5;
    int writeTimeoutSeconds = 5;
    int threads = 16;
    /// Score posts per device, and requests of any kind per client address.
    RateLimit deviceLimit{10, 60};
    RateLimit addressLimit{600, 60};
    /// Receives one line per request; standard output when empty.
    std::function<void(const std::string&)> accessLog;
};

/// The HTTP side: the game's score post, the leaderboard page, the JSON list and the health check,
/// over one store.
class ScoreService {
public:
    ScoreService(ScoreStore& store, ServiceOptions options);
    ~ScoreService();
    ScoreService(const ScoreService&) = delete;
    ScoreService& operator=(const ScoreService&) = delete;

    /// Binds the address; false (with the reason) when it cannot.
    bool bind(std::string& error);
    /// The bound port.
    int port() const { return port_; }
    /// Serves until stop(); requests in progress finish first.
    void run();
    /// Makes run() return; safe from any thread.
    void stop();
    /// Whether run() is accepting connections.
    bool isRunning() const;

private:
    void routes();
    void postScore(const httplib::Request& request, httplib::Response& response);
    void page(const httplib::Request& request, httplib::Response& response);
    void listJson(const httplib::Request& request, httplib::Response& response);
    void health(const httplib::Request& request, httplib::Response& response);
    void preflight(const httplib::Request& request, httplib::Response& response);
    bool originAllowed(const std::string& origin) const;
    void unavailable(httplib::Response& response, const std::string& why);

    ScoreStore& store_;
    ServiceOptions options_;
    RateLimiter deviceLimiter_;
    RateLimiter addressLimiter_;
    std::unique_ptr<httplib::Server> server_;
    int port_ = 0;
};

}  // namespace scores
