// ENG_ASSERT: an invariant of the engine, checked in the sanitizer build.
//
// The checks cost a branch each, so the normal build leaves them out; the sanitizer build
// (-DSKERROW_CHECKS) turns each failed one into a line naming the condition and the place, then an
// abort, so the test that broke it stops there with a stack.
#pragma once

namespace eng {
[[noreturn]] void assertFailed(const char* condition, const char* what, const char* file, int line);
}

#ifdef SKERROW_CHECKS
#define ENG_ASSERT(condition, what) \
    ((condition) ? static_cast<void>(0) : ::eng::assertFailed(#condition, what, __FILE__, __LINE__))
#else
#define ENG_ASSERT(condition, what) static_cast<void>(0)
#endif
