// Placing a remembered window (see window_place.h).
#include "engine/sdl/window_place.h"

#include <algorithm>

namespace eng::sdl {

namespace {

// Works out where a remembered window should open on the present screens, then follows that window
// so its current place can be asked for. restoredWindow is plain arithmetic on rectangles;
// WindowKeeper feeds it the usable bounds SDL reports and creates the window from the answer.
// After that, window events and changed() refresh normal_, the last place seen while neither full
// screen nor maximised, and place() adds the current flags to it. open() has to succeed first,
// since no note is taken without a window.
long long overlap(const PixelRect& a, const PixelRect& b) {
    const long long w = std::min(a.x + a.w, b.x + b.w) - std::max(a.x, b.x);
    const long long h = std::min(a.y + a.h, b.y + b.h) - std::max(a.y, b.y);
    return w > 0 && h > 0 ? w * h : 0;
}

// The right and bottom edges are outside: with screens 1920 wide at x 0 and x 1920, the point x =
// 1920 belongs to the second alone.
bool holds(const PixelRect& r, int x, int y) {
    return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
}

}  // namespace

PixelRect restoredWindow(const WindowPlace& place, const std::vector<PixelRect>& screens, int smallestW,
                         int smallestH) {
    PixelRect out;
    if (!place.known || place.width <= 0 || place.height <= 0 || screens.empty()) return out;
    const int       frameW = std::max(0, place.frameLeft) + std::max(0, place.frameRight);
    const int       frameH = std::max(0, place.frameTop) + std::max(0, place.frameBottom);
    const PixelRect was{place.x, place.y, place.width + frameW, place.height + frameH};

    const PixelRect* screen = nullptr;
    for (const PixelRect& s : screens)
        if (s.w > 0 && s.h > 0 && holds(s, was.x + was.w / 2, was.y + was.h / 2)) {
            screen = &s;
            break;
        }
    long long most = 0;
    for (const PixelRect& s : screens)
        if (!screen && overlap(s, was) > most) {
            most = overlap(s, was);
            screen = &s;
        }
    const bool lost = !screen;  // its screen is gone: centred on the first
    if (!screen) screen = &screens.front();
    const PixelRect& s = *screen;

    // The smallest size is applied last, so it wins even over a screen too small for it. With a 10
    // pixel frame on a 1920 wide area, a remembered width of 2000 becomes 1910.
    out.w = std::max(smallestW, std::min(place.width, s.w - frameW));
    out.h = std::max(smallestH, std::min(place.height, s.h - frameH));
    if (lost) {
        // Half the room left beside window and frame, (1920 - 800 - 10) / 2 = 555; never negative,
        // so a window too large starts at the area's corner.
        out.x = s.x + std::max(0, (s.w - out.w - frameW) / 2);
        out.y = s.y + std::max(0, (s.h - out.h - frameH) / 2);
        return out;
    }
    // Inside the usable area, frame and all; a window larger than the area keeps its top-left there.
    out.x = std::max(s.x, std::min(place.x, s.x + s.w - (out.w + frameW)));
    out.y = std::max(s.y, std::min(place.y, s.y + s.h - (out.h + frameH)));
    return out;
}

SDL_Window* WindowKeeper::open(const char* title, const WindowPlace& place, int w, int h, int smallestW,
                               int smallestH) {
    smallestW_ = smallestW;
    smallestH_ = smallestH;
    std::vector<PixelRect> screens;
    for (int i = 0; i < SDL_GetNumVideoDisplays(); ++i) {
        SDL_Rect usable{};
        if (SDL_GetDisplayUsableBounds(i, &usable) == 0)
            screens.push_back({usable.x, usable.y, usable.w, usable.h});
    }
    const PixelRect at = restoredWindow(place, screens, smallestW, smallestH);
    const Uint32    flags = SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    window_ = at.w > 0 ? SDL_CreateWindow(title, at.x, at.y, at.w, at.h, flags)
                       : SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
    if (!window_) return nullptr;
    keepSmallest();
    note();
    if (at.w > 0) {
        // The frame is not known until the window manager has put one round the window: go by the
        // place asked for until then.
        normal_.x = at.x;
        normal_.y = at.y;
        if (place.maximized) SDL_MaximizeWindow(window_);
        if (place.fullScreen) {
            maximizedUnderFull_ = place.maximized;
            SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
        }
    }
    return window_;
}

void WindowKeeper::keepSmallest() {
    if (window_) SDL_SetWindowMinimumSize(window_, smallestW_, smallestH_);
}

void WindowKeeper::note() {
    if (!window_ || maximizing_ ||
        (SDL_GetWindowFlags(window_) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_MAXIMIZED)))
        return;
    before_ = normal_;
    int x = 0, y = 0, top = 0, left = 0, bottom = 0, right = 0;
    SDL_GetWindowPosition(window_, &x, &y);
    SDL_GetWindowSize(window_, &normal_.width, &normal_.height);
    if (SDL_GetWindowBordersSize(window_, &top, &left, &bottom, &right) != 0) top = left = bottom = right = 0;
    normal_.known = true;
    normal_.x = x - left;
    normal_.y = y - top;
    normal_.frameLeft = left;
    normal_.frameTop = top;
    normal_.frameRight = right;
    normal_.frameBottom = bottom;
}

void WindowKeeper::event(const SDL_Event& e) {
    if (!window_ || e.type != SDL_WINDOWEVENT || e.window.windowID != SDL_GetWindowID(window_)) return;
    switch (e.window.event) {
        case SDL_WINDOWEVENT_SHOWN:
            keepSmallest();
            break;
        case SDL_WINDOWEVENT_MOVED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            note();
            break;
        case SDL_WINDOWEVENT_MAXIMIZED:
            // The window manager may have resized the window before it said it maximised it
            // (not when it maximises it again after full screen: nothing was noted meanwhile).
            if (before_.known && !maximizing_) normal_ = before_;
            maximizing_ = false;
            break;
        case SDL_WINDOWEVENT_RESTORED:  // a window manager that would not maximise it
            maximizing_ = false;
            note();
            break;
        default:
            break;
    }
}

void WindowKeeper::changed() {
    smallestDue_ = true;
    note();
}

void WindowKeeper::enteringFullScreen() {
    maximizing_ = false;
    maximizedUnderFull_ = window_ && (SDL_GetWindowFlags(window_) & SDL_WINDOW_MAXIMIZED) != 0;
}

void WindowKeeper::leftFullScreen() {
    // Until the window manager says it is maximised, what the window shows is neither its normal
    // place nor its frame.
    maximizing_ = window_ && maximizedUnderFull_;
    if (maximizing_) SDL_MaximizeWindow(window_);
    maximizedUnderFull_ = false;
}

WindowPlace WindowKeeper::place() const {
    WindowPlace p = normal_;
    if (!window_) return p;
    const Uint32 flags = SDL_GetWindowFlags(window_);
    p.fullScreen = (flags & SDL_WINDOW_FULLSCREEN) != 0;
    p.maximized = (flags & SDL_WINDOW_MAXIMIZED) != 0 || (p.fullScreen && maximizedUnderFull_);
    return p;
}

}  // namespace eng::sdl
