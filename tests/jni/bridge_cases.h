// The eight bridge functions as a table: how to call each, the Java calls it makes when it works,
// and the debug-log lines it writes for each way a call can go.
//
// The lines are built per family (the four families share their texts), so a table row states only
// what differs: the opening text, the social post's class text, the Java calls.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tests/jni/jni_test_support.h"

namespace jnitest {

enum class Family { Plain, Context, Social, Network };

enum class Outcome {
    Done,     // the Java method was found and called (it may have thrown)
    Missing,  // a class or a method could not be found
    NoVm,     // no environment and the attach failed
};

enum class Caller {
    Attached,  // a thread Java knows (the game thread)
    Fresh,     // a native thread the call has to attach
};

struct BridgeCase {
    std::string           name;
    Family                family;
    std::string           opening;    // first log line
    std::string           classText;  // social posts: the line after the class lookup
    std::function<bool()> call;       // isInternetConnected's answer; false for the others
    std::vector<JavaCall> javaCalls;  // what the real Java side reports when the call works
    std::string           stderrHas;  // what the real Java side shows on stderr
};

// The path and link shareURL is called with in the tables: odd characters, passed on unchanged.
// The path lies outside the data folder, so the Java side refuses it at once (no wait).
extern const char* const kTablePath;
extern const char* const kTableLink;

std::vector<BridgeCase> allCases();

// The debug-log lines of one call. answer is isInternetConnected's "value is" (Done only).
std::vector<std::string> expectedLog(const BridgeCase& c, Outcome outcome, Caller caller,
                                     bool answer = false);

}  // namespace jnitest
