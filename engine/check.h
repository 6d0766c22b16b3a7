// The engine's checks: invariants it keeps, and misuse a caller can make.
//
// ENG_ASSERT(condition, what) states an invariant. ENG_FAIL_IF(condition, what) and
// ENG_FAIL_IF_V(condition, what, value) guard against a misuse (a null child, a release too many,
// an index out of range) and return from the function (with value) when it happens.
//
// In a checking build (Debug, and the sanitizer build: SKERROW_CHECKS) a failed check writes one
// line naming what was wrong, the condition and the place, then aborts, so the test that broke it
// stops there with a stack. In a release build an assert costs nothing, and a misuse writes that
// one line to the log ("engine" tag: stderr and the trace) and returns instead of doing damage: a
// player's game goes on.
#pragma once

namespace eng {
[[noreturn]] void assertFailed(const char* condition, const char* what, const char* file, int line);
void              misuse(const char* condition, const char* what, const char* file, int line);
}  // namespace eng

#ifdef SKERROW_CHECKS
#define ENG_ASSERT(condition, what) \
    ((condition) ? static_cast<void>(0) : ::eng::assertFailed(#condition, what, __FILE__, __LINE__))
#define ENG_FAIL_IF_V(condition, what, value)                                     \
    do {                                                                          \
        if (condition) ::eng::assertFailed(#condition, what, __FILE__, __LINE__); \
    } while (false)
#else
#define ENG_ASSERT(condition, what) static_cast<void>(0)
#define ENG_FAIL_IF_V(condition, what, value)                    \
    do {                                                         \
        if (condition) {                                         \
            ::eng::misuse(#condition, what, __FILE__, __LINE__); \
            return value;                                        \
        }                                                        \
    } while (false)
#endif
#define ENG_FAIL_IF(condition, what) ENG_FAIL_IF_V(condition, what, )
