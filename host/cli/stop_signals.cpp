// The signals that end a run.
#include "host/cli/stop_signals.h"

#include <signal.h>

#include <atomic>
#include <initializer_list>

namespace {

std::atomic<bool> stopped{false};

void noteStop(int) {
    stopped.store(true);
    // The next one is not caught: a run stuck past its bounded end can still be ended.
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    sigemptyset(&plain.sa_mask);
    for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaction(s, &plain, nullptr);
}

}  // namespace

void catchStopSignals() {
    static_assert(std::atomic<bool>::is_always_lock_free, "the handler writes the flag");
    for (int s : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction old {};
        if (sigaction(s, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
        if (stopped.load()) continue;  // the first already came: the second is the default's
        struct sigaction catcher {};
        catcher.sa_handler = noteStop;
        sigemptyset(&catcher.sa_mask);
        catcher.sa_flags = SA_RESTART;
        sigaction(s, &catcher, nullptr);
    }
}

bool stopAsked() { return stopped.load(); }
