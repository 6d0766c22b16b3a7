// SDL's millisecond clock as the test program sees it: see held_sdl_clock.h.
#include "tests/held_sdl_clock.h"

#include <atomic>

namespace {

// When the hold ends on SDL_GetTicks64's clock; 0: no hold. Atomic: SDL_mixer's audio thread reads
// the clock while a test holds it.
std::atomic<Uint64>& heldUntil() {
    static std::atomic<Uint64> until{0};
    return until;
}

}  // namespace

// Exported (the program's definition comes before SDL's in the lookup), so that SDL_mixer's calls
// reach it as well as the engine's. SDL's own code calls its internal clock and keeps it.
extern "C" __attribute__((visibility("default"))) Uint32 SDL_GetTicks(void) {
    const Uint64 now = SDL_GetTicks64(), until = heldUntil().load();
    if (until == 0) return static_cast<Uint32>(now);
    return now < until ? 0 : static_cast<Uint32>(now - until + 1);
}

namespace testing_game {

HeldSdlClock::HeldSdlClock(Uint64 milliseconds) { heldUntil() = SDL_GetTicks64() + milliseconds; }

HeldSdlClock::~HeldSdlClock() { heldUntil() = 0; }

}  // namespace testing_game
