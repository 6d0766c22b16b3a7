// A window that remembers: where it opens on the screens there are now (plain arithmetic, tested
// on its own), and what the platform keeps of it while it runs (WindowKeeper, on SDL).
//
// The window goes back where it was when that place is still on a screen: the screen that holds
// the middle of the remembered window, else the one it overlaps most, else the first (a monitor that
// was unplugged). On that screen the window keeps its size unless the screen's usable area (less
// panels and taskbars) cannot hold it with its frame, and it is moved only as far as it takes to
// lie wholly inside that area. Never smaller than the smallest window.
#pragma once

#include <SDL.h>

#include <vector>

#include "engine/internal/platform.h"
#include "engine/sdl/letterbox.h"

namespace eng::sdl {

// The frame's top-left corner (x, y) and the inside's size (w, h) for the remembered window on
// these screens (their usable areas); w is 0 when nothing is remembered or there is no screen.
PixelRect restoredWindow(const WindowPlace& place, const std::vector<PixelRect>& screens, int smallestW,
                         int smallestH);

// Follows one window: opens it where it was, keeps its smallest size in force, and notes its
// place and size whenever it is neither full screen nor maximised (so a window closed in full
// screen comes back full screen over the size it had before, and maximised under it if it was).
class WindowKeeper {
public:
    // Creates the window: at the remembered place (restoredWindow) when there is one, else
    // centred at size w x h; in full screen or maximised again if it was. Null with SDL's error.
    SDL_Window* open(const char* title, const WindowPlace& place, int w, int h, int smallestW, int smallestH);
    // Call with every SDL event and after the window changed full-screen state.
    void event(const SDL_Event& e);
    void changed();
    // Around a change of full screen: SDL's X11 backend drops the maximised state on the way in,
    // so a window maximised before full screen is maximised again on the way out.
    void        enteringFullScreen();
    void        leftFullScreen();
    WindowPlace place() const;  // where the window is now
    void        close() { window_ = nullptr; }

private:
    void keepSmallest();  // X11 forgets the smallest size when the window is mapped
    void note();          // the place and size, unless full screen or maximised

    SDL_Window* window_ = nullptr;
    // A change of full screen asks for the smallest size again, but only once the window has its
    // new size: SDL's X11 backend re-applies the size it last knew along with the hint, and doing
    // that in the middle of the change put the window back to the size it was leaving.
    bool        smallestDue_ = false;
    int         smallestW_ = 1, smallestH_ = 1;
    WindowPlace normal_;
    WindowPlace before_;  // the note before the last: a maximise may be heard of after its resize
    bool        maximizedUnderFull_ = false;  // full screen was entered from a maximised window
    bool        maximizing_ = false;          // maximised again after full screen, not yet said so
};

}  // namespace eng::sdl
