// The keyboard focus over a scene's buttons (see key_focus.h).
#include "engine/internal/key_focus.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/director.h"
#include "engine/internal/context.h"
#include "engine/internal/platform.h"
#include "engine/internal/render_context.h"
#include "engine/internal/trace.h"
#include "engine/menu.h"

namespace eng {

namespace {

// A button the focus can go to, with its place on the view (pixels, top-left origin, y down).
struct Target {
    MenuItemImage* item = nullptr;
    Menu*          menu = nullptr;
    float          left = 0, top = 0, right = 0, bottom = 0;
    float          cx() const { return (left + right) * 0.5f; }
    float          cy() const { return (top + bottom) * 0.5f; }
};

KeyFocusState& state() { return context().keyFocus; }

Target targetOf(MenuItemImage* item, Menu* menu, float viewHeight) {
    const Rect   r = item->rect();
    const Affine t = menu->nodeToWorldTransform();
    Target       out{item, menu};
    bool         first = true;
    for (Vec2 corner : {Vec2(r.getMinX(), r.getMinY()), Vec2(r.getMaxX(), r.getMinY()),
                        Vec2(r.getMinX(), r.getMaxY()), Vec2(r.getMaxX(), r.getMaxY())}) {
        const Vec2  w = t.apply(corner);
        const float y = viewHeight - w.y;
        out.left = first ? w.x : std::min(out.left, w.x);
        out.right = first ? w.x : std::max(out.right, w.x);
        out.top = first ? y : std::min(out.top, y);
        out.bottom = first ? y : std::max(out.bottom, y);
        first = false;
    }
    return out;
}

// Every button a tap could press now, in reading order: rows from the top, left to right.
std::vector<Target> targets() {
    Director* director = Director::getInstance();
    if (director->isInTransition() || !director->getRunningScene()) return {};
    const float         viewHeight = director->getWinSize().height;
    std::vector<Target> all;
    for (Node* node : EventDispatcher::getInstance()->touchTargets()) {
        auto* menu = dynamic_cast<Menu*>(node);
        if (!menu || !menu->isEnabled()) continue;
        for (Node* child : menu->getChildren()) {
            auto* item = dynamic_cast<MenuItemImage*>(child);
            if (item && item->isVisible() && item->isEnabled())
                all.push_back(targetOf(item, menu, viewHeight));
        }
    }
    std::sort(all.begin(), all.end(), [](const Target& a, const Target& b) { return a.cy() < b.cy(); });
    // A row: buttons whose middles lie within half a button's height of the row's first.
    std::vector<Target> ordered;
    for (size_t start = 0; start < all.size();) {
        size_t      end = start + 1;
        const float reach = (all[start].bottom - all[start].top) * 0.5f;
        while (end < all.size() && all[end].cy() - all[start].cy() <= reach) ++end;
        std::sort(all.begin() + static_cast<long>(start), all.begin() + static_cast<long>(end),
                  [](const Target& a, const Target& b) { return a.cx() < b.cx(); });
        ordered.insert(ordered.end(), all.begin() + static_cast<long>(start),
                       all.begin() + static_cast<long>(end));
        start = end;
    }
    return ordered;
}

// The focused button among the targets, or -1 (the focus then goes: its button cannot be pressed,
// or the scene it was shown in has left).
long focusedIndex(const std::vector<Target>& all) {
    KeyFocusState& s = state();
    if (!s.item) return -1;
    if (s.scene != Director::getInstance()->getRunningScene()) {
        s.item = 0;
        return -1;
    }
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i].item->id() == s.item) return static_cast<long>(i);
    s.item = 0;
    return -1;
}

void focusOn(const Target& t) {
    KeyFocusState& s = state();
    if (s.item == t.item->id()) return;
    s.item = t.item->id();
    s.scene = Director::getInstance()->getRunningScene();
    Trace::event("keyfocus",
                 "\"file\":" + jsonQuote(t.item->fileName()) + ",\"id\":" + std::to_string(s.item));
}

// The next target in an arrow's direction from the focused one (dx, dy: the arrow on the view), as
// a player's eye finds it: among the buttons ahead that share some of the focused one's width (or
// height, going sideways), the nearest; when none does, the nearest ahead with being off to the
// side counting twice. -1 when nothing lies that way.
long nearestToward(const std::vector<Target>& all, long from, float dx, float dy) {
    const Target& f = all[static_cast<size_t>(from)];
    long          best = -1;
    bool          bestInLine = false;
    float         bestScore = 0;
    for (size_t i = 0; i < all.size(); ++i) {
        if (static_cast<long>(i) == from) continue;
        const Target& t = all[i];
        const float   vx = t.cx() - f.cx(), vy = t.cy() - f.cy();
        const float   along = vx * dx + vy * dy, across = std::fabs(vx * dy - vy * dx);
        if (along < 1) continue;
        const bool inLine =
            dx != 0 ? t.top < f.bottom && f.top < t.bottom : t.left < f.right && f.left < t.right;
        const float score = inLine ? along + across * 0.01f : along + 2 * across;
        if (best < 0 || (inLine && !bestInLine) || (inLine == bestInLine && score < bestScore)) {
            best = static_cast<long>(i);
            bestInLine = inLine;
            bestScore = score;
        }
    }
    return best;
}

bool isMove(KeyCode k) {
    return k == KeyCode::KEY_TAB || k == KeyCode::KEY_BACK_TAB || k == KeyCode::KEY_LEFT ||
           k == KeyCode::KEY_RIGHT || k == KeyCode::KEY_UP || k == KeyCode::KEY_DOWN;
}

// Moves the focus for a pressed Tab, Shift+Tab or arrow; the first such key shows it on the first
// button in reading order (the last one for Shift+Tab).
void move(KeyCode k, const std::vector<Target>& all, long at) {
    const long n = static_cast<long>(all.size());
    long       to = at;
    if (at < 0) {
        to = k == KeyCode::KEY_BACK_TAB ? n - 1 : 0;
    } else if (k == KeyCode::KEY_TAB) {
        to = (at + 1) % n;
    } else if (k == KeyCode::KEY_BACK_TAB) {
        to = (at + n - 1) % n;
    } else {
        const float dx = k == KeyCode::KEY_LEFT ? -1.0f : k == KeyCode::KEY_RIGHT ? 1.0f : 0.0f;
        const float dy = k == KeyCode::KEY_UP ? -1.0f : k == KeyCode::KEY_DOWN ? 1.0f : 0.0f;
        const long  found = nearestToward(all, at, dx, dy);
        if (found >= 0) to = found;
    }
    focusOn(all[static_cast<size_t>(to)]);
}

}  // namespace

bool keyFocusTakes(int code, bool pressed) {
    const auto k = static_cast<KeyCode>(code);
    const bool presses = k == KeyCode::KEY_ENTER || k == KeyCode::KEY_SPACE;
    if (!isMove(k) && !presses) return false;
    if (presses && !state().item) return false;  // cheap: no look at the scene while none shows
    const std::vector<Target> all = targets();
    const long                at = focusedIndex(all);
    if (presses) {
        if (at < 0) return false;
        // Pressed on the key's release, as the scene's own keys and a tap's end are.
        if (!pressed) {
            const Target t = all[static_cast<size_t>(at)];
            t.menu->press(t.item);
        }
        return true;
    }
    if (all.empty()) return false;
    if (pressed) move(k, all, at);
    return true;
}

void hideKeyFocus() { state().item = 0; }

long keyFocusedButton() {
    if (!state().item) return 0;
    const long at = focusedIndex(targets());
    return at < 0 ? 0 : state().item;
}

void drawKeyFocus(RenderContext& rc) {
    if (!state().item || !rc.platform) return;
    const std::vector<Target> all = targets();
    const long                at = focusedIndex(all);
    if (at < 0) return;
    const Target& t = all[static_cast<size_t>(at)];
    // A light ring on a dark one, a little outside the button, so it shows on any picture (the
    // title's pale sun as the night water); sized to the view (5 px at 768 rows).
    const float unit = std::max(1.0f, rc.viewHeight / 768.0f);
    const float gap = 4 * unit, line = 5 * unit, edge = 3 * unit;
    auto        ring = [&](float out, float width, Color4B c) {
        const float l = t.left - out, r = t.right + out, top = t.top - out, b = t.bottom + out;
        rc.platform->fillRect(l, top, r - l, width, c);
        rc.platform->fillRect(l, b - width, r - l, width, c);
        rc.platform->fillRect(l, top + width, width, b - top - 2 * width, c);
        rc.platform->fillRect(r - width, top + width, width, b - top - 2 * width, c);
    };
    ring(gap + line + edge, line + 2 * edge, {10, 24, 38, 235});
    ring(gap + line, line, {255, 214, 64, 255});
}

void letPadMoveFocus(bool may) { state().padLeads = may; }

bool padMovesFocus() { return state().padLeads && !targets().empty(); }

}  // namespace eng
