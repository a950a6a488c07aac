/*
 * Refills a key's bucket from the time passed since its last use, then takes one token or refuses.
 * One mutex covers the buckets and the sweep time, and the sweep runs before the lookup so that it
 * cannot erase the bucket in use.
 */
#include "RateLimiter.h"

#include <algorithm>

namespace scores {

bool RateLimiter::allowAt(const std::string& key, Clock::time_point now) {
    if (!limit_.enabled()) return true;
    const double perSecond = static_cast<double>(limit_.count) / limit_.seconds;
    std::lock_guard<std::mutex> lock(mutex_);
    if (now - lastSweep_ > std::chrono::seconds(limit_.seconds)) forgetFullBuckets(now);
    auto [it, fresh] = buckets_.try_emplace(key, Bucket{static_cast<double>(limit_.count), now});
    Bucket& bucket = it->second;
    if (!fresh) {
        const double elapsed = std::chrono::duration<double>(now - bucket.updated).count();
        // With 10 requests per 5 seconds, 3 tokens left and 1.5 seconds passed give 3 + 1.5 * 2 =
        // 6.
        bucket.tokens = std::min<double>(limit_.count, bucket.tokens + std::max(0.0, elapsed) * perSecond);
        bucket.updated = std::max(bucket.updated, now);
    }
    if (bucket.tokens < 1) return false;
    bucket.tokens -= 1;
    return true;
}

void RateLimiter::forgetFullBuckets(Clock::time_point now) {
    lastSweep_ = now;
    // A bucket untouched for a whole period is full again: forgetting it changes nothing.
    for (auto it = buckets_.begin(); it != buckets_.end();) {
        if (now - it->second.updated >= std::chrono::seconds(limit_.seconds))
            it = buckets_.erase(it);
        else
            ++it;
    }
}

}  // namespace scores
