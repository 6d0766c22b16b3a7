// Requests per address, in this process: a token bucket per address (rate per second, burst),
// bounded in memory (the least recently seen addresses are forgotten past `most`). Submissions
// have their own limits per key and per address in the database, shared by every process.
#pragma once

#include <chrono>
#include <list>
#include <mutex>
#include <string>
#include <unordered_map>

namespace world {

class RateLimit {
public:
    RateLimit(double perSecond, double burst, size_t most = 100000)
        : perSecond_(perSecond), burst_(burst), most_(most) {}
    // True when the address may make a request now (and takes a token).
    bool allow(const std::string& address);

private:
    struct Bucket {
        double                                tokens;
        std::chrono::steady_clock::time_point at;
        std::list<std::string>::iterator      order;
    };
    double                                  perSecond_, burst_;
    size_t                                  most_;
    std::mutex                              mutex_;
    std::unordered_map<std::string, Bucket> buckets_;
    std::list<std::string>                  recent_;  // most recently seen first
};

}  // namespace world
