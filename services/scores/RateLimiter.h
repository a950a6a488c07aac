#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <unordered_map>

namespace scores {

/// At most `count` requests per `seconds` for one key; 0 for either turns the limit off.
struct RateLimit {
    int count = 0;
    int seconds = 0;
    bool enabled() const { return count > 0 && seconds > 0; }
};

/// A token bucket per key (a device, an address): `count` requests at once, then one more every
/// `seconds / count`. Keys whose bucket has filled again are forgotten, so memory follows the keys
/// seen within one period, not all keys ever seen.
class RateLimiter {
public:
    using Clock = std::chrono::steady_clock;
    explicit RateLimiter(RateLimit limit) : limit_(limit) {}

    /// Takes one request for `key`; false when it is over the limit (nothing is taken then).
    bool allow(const std::string& key) { return allowAt(key, Clock::now()); }
    /// The same at a given time (for tests).
    bool allowAt(const std::string& key, Clock::time_point now);

private:
    struct Bucket {
        double tokens = 0;
        Clock::time_point updated;
    };
    void forgetFullBuckets(Clock::time_point now);

    RateLimit limit_;
    std::mutex mutex_;
    std::unordered_map<std::string, Bucket> buckets_;
    Clock::time_point lastSweep_{};
};

}  // namespace scores
