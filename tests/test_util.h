// Small helpers several test files share: an environment variable set for a scope, and a seeded
// random sequence that is the same on every machine.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

namespace testing_util {

// Sets (or, with nullopt, unsets) an environment variable while this lives, then puts the old value
// back. Runs started meanwhile see it (the program's runners pass the test's environment on).
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char*                name_;
    std::optional<std::string> old_;
};

// splitmix64: small, fast and the same everywhere.
class Prng {
public:
    explicit Prng(uint64_t seed) : s_(seed) {}
    uint64_t next() {
        uint64_t z = (s_ += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    double uniform(double lo, double hi) {
        return lo + (hi - lo) * static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0);
    }
    // Single precision, from the top 24 bits.
    float uniformFloat(float lo, float hi) {
        return lo + (hi - lo) * static_cast<float>(static_cast<double>(next() >> 40) * (1.0 / 16777216.0));
    }
    size_t below(size_t n) { return static_cast<size_t>(next() % n); }

private:
    uint64_t s_;
};

}  // namespace testing_util
