// SDL's millisecond clock held at its first millisecond for a while, for faults that only a call in
// SDL's first millisecond shows (SDL_mixer marks a paused channel with the tick of its pause, and
// tick 0 marks none). The test program defines SDL_GetTicks itself, so every caller in it, SDL_mixer
// too, reads this clock: SDL's own, but for a hold, when it reads 0 and counts on from 1 after.
//
//   { HeldSdlClock held(50); ... SDL_GetTicks() is 0 for 50 ms ... }  // SDL's own again
#pragma once

#include <SDL.h>

namespace testing_game {

class HeldSdlClock {
public:
    explicit HeldSdlClock(Uint64 milliseconds);
    ~HeldSdlClock();
    HeldSdlClock(const HeldSdlClock&) = delete;
    HeldSdlClock& operator=(const HeldSdlClock&) = delete;
};

}  // namespace testing_game
