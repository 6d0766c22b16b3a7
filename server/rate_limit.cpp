// Token buckets per address.
#include "server/rate_limit.h"

#include <algorithm>

namespace world {

// Refills an address's bucket for the time since its last request, then takes one token or
// refuses; recent_ and buckets_ change together under the lock, so each address kept is in both.
bool RateLimit::allow(const std::string& address) {
    if (perSecond_ <= 0) return true;
    const auto                  now = std::chrono::steady_clock::now();
    std::lock_guard<std::mutex> lock(mutex_);
    auto                        it = buckets_.find(address);
    if (it == buckets_.end()) {
        if (buckets_.size() >= most_) {
            buckets_.erase(recent_.back());
            recent_.pop_back();
        }
        recent_.push_front(address);
        it = buckets_.emplace(address, Bucket{burst_, now, recent_.begin()}).first;
    } else {
        recent_.splice(recent_.begin(), recent_, it->second.order);
    }
    Bucket&      b = it->second;
    const double waited = std::chrono::duration<double>(now - b.at).count();
    // At 50 per second with a burst of 200, an empty bucket is full after 4 seconds.
    b.tokens = std::min(burst_, b.tokens + waited * perSecond_);
    b.at = now;
    if (b.tokens < 1) return false;
    b.tokens -= 1;
    return true;
}

}  // namespace world
