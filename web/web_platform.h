// The browser's backend: the SDL2 backend on the page's canvas, with the two things a page does
// differently. The browser paces the frames (one call per animation frame), so sleep() returns at
// once instead of spinning; and the page reports the tab being hidden or shown itself, while the
// tab still runs, so SDL's late copies of those events, and its focus events (a page loses the
// focus to its own share sheet), are dropped here.
//
// Costs: one virtual call more per platform call.
#pragma once

#include <memory>

#include "engine/internal/platform.h"

namespace web {

// A new, unopened platform over the SDL2 backend. The caller owns it.
std::unique_ptr<eng::Platform> createPlatform();

}  // namespace web
