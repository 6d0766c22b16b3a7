// What the benchmarks share: the engine on an off-screen surface with the game's application
// object, made once per process, and a way to give that surface another size.
#pragma once

#include <string>

#include "engine/internal/platform.h"

namespace bench {

// The off-screen platform the director draws with (1024x768 at first), or null if it cannot open.
eng::Platform* engineOnce();
// Shuts the engine down and opens it again on a width x height surface (nothing if it is that size).
bool resizeEngine(int width, int height);
// The scratch folder of this process (settings, traces), removed at exit.
const std::string& scratchDir();

}  // namespace bench
