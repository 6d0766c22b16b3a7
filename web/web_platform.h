// The browser's backend: the SDL2 backend on the page's canvas, with the few things a page does
// differently.
// - The browser paces the frames (one call per animation frame), so sleep() returns at once.
// - The page reports the tab being hidden or shown and the window's focus itself, so SDL's copies
//   of those events (late, and doubled) are dropped here.
// - The page fetches the game's pictures and sounds in packs, the title's first and the others
//   after it. A file the game asks for before its pack is in (a level's button pressed early) is
//   given to the game at once as a picture of the right size that draws nothing yet, and its pack
//   is fetched first; waiting() is true until it is in, and the program holds the game meanwhile
//   (no steps, no input), so the game never runs unseen. A sharper set's picture whose 1x picture
//   is in (the title's) shows that one meanwhile, and the game goes on. assetsArrived() binds the
//   pictures and plays the music and effects asked for meanwhile, in their order.
//
// Costs: one virtual call more per platform call; a lookup in a small map per quad of a picture that
// came before its pack (none once the pack is in and the picture was asked for afresh).
#pragma once

#include <memory>

#include "engine/internal/platform.h"

namespace web {

class WebPlatform : public eng::Platform {
public:
    // True while the game asked for a file whose pack is not in yet.
    virtual bool waiting() const = 0;
    // A pack is in: resolves what waited for its files.
    virtual void assetsArrived() = 0;
};

// A new, unopened platform over the SDL2 backend. The caller owns it.
std::unique_ptr<WebPlatform> createPlatform();

}  // namespace web
