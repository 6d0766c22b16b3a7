// Sends descriptor 2 to /dev/null and the engine's log off stderr while it lives: the bridge logs
// every step and the Java side prints a line for most calls, which would drown a test's or a
// benchmark's report.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "engine/internal/program_setup.h"

namespace testing_game {

class QuietStderr {
public:
    QuietStderr() {
        std::fflush(stderr);
        saved_ = dup(2);
        int null = ::open("/dev/null", O_WRONLY);
        dup2(null, 2);
        ::close(null);
        eng::setLogToStderr(false);
    }
    ~QuietStderr() {
        eng::setLogToStderr(true);
        std::fflush(stderr);
        dup2(saved_, 2);
        ::close(saved_);
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    int saved_ = -1;
};

}  // namespace testing_game
