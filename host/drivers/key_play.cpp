// The keyboard's player (see key_play.h).
#include "host/drivers/key_play.h"

#include <algorithm>
#include <utility>

#include "engine/director.h"
#include "engine/event_dispatcher.h"
#include "engine/internal/highlight.h"
#include "engine/internal/key_focus.h"
#include "engine/internal/platform.h"
#include "engine/sprite.h"

using namespace eng;

namespace {

// How far ahead a crash is looked for: longer than any crossing takes.
constexpr double kAhead = 12;

// +1 for the keys that go forward, -1 back, 0 Enter; anything else is not the boats' key.
bool boatKey(int code, int& by) {
    switch (static_cast<KeyCode>(code)) {
        case KeyCode::KEY_TAB:
        case KeyCode::KEY_RIGHT:
        case KeyCode::KEY_DOWN:
            by = 1;
            return true;
        case KeyCode::KEY_BACK_TAB:
        case KeyCode::KEY_LEFT:
        case KeyCode::KEY_UP:
            by = -1;
            return true;
        case KeyCode::KEY_ENTER:
            by = 0;
            return true;
        default:
            return false;
    }
}

long indexOf(const std::vector<HarbourBoat>& boats, const Node* node) {
    for (size_t i = 0; i < boats.size(); ++i)
        if (boats[i].node == node) return static_cast<long>(i);
    return -1;
}

}  // namespace

void KeyPlay::attach(FrameRunner& runner, ScriptPlayer& script) {
    runner_ = &runner;
    runner.interceptInput = [this](const InputEvent& e) { return intercept(e); };
    script.windowKeys = [this](const InputEvent& e) { return intercept(e); };
}

bool KeyPlay::inPlay(SkerrowLevelView& level) const {
    levelView_(&level);
    Director* director = Director::getInstance();
    if (director->isInTransition() || director->isPaused()) return false;
    return level.level && level.background && !level.crashed && !level.board;
}

std::vector<HarbourBoat> KeyPlay::ranked(const SkerrowLevelView& level) {
    readHarbour(level, movers_, boats_);
    const Size bg = level.background->getContentSize();
    const Vec2 middle(bg.width / 2, bg.height / 2);
    // Each boat in the harbour with how soon it would crash; those that meet none after every one
    // that does, nearest the middle first.
    std::vector<std::pair<double, HarbourBoat>> soon;
    for (const HarbourBoat& b : boats_) {
        if (!b.crossing || !inHarbour(b, bg)) continue;
        const double meets = firstMeeting(b, boats_, kAhead, 0);
        const Vec2   d = b.pos - middle;
        soon.emplace_back(meets >= 0 ? meets : kAhead + 1 + static_cast<double>(d.x * d.x + d.y * d.y), b);
    }
    std::stable_sort(soon.begin(), soon.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<HarbourBoat> out;
    out.reserve(soon.size());
    for (const auto& s : soon) out.push_back(s.second);
    return out;
}

void KeyPlay::cycle(const SkerrowLevelView& level, int by) {
    const std::vector<HarbourBoat> boats = ranked(level);
    used_ = true;
    levelId_ = level.level;
    if (boats.empty()) {
        highlightNode(nullptr);
        return;
    }
    const long n = static_cast<long>(boats.size());
    const long at = indexOf(boats, highlightedNode());
    const long to = at < 0 ? (by < 0 ? n - 1 : 0) : (at + by + n) % n;
    highlightNode(boats[static_cast<size_t>(to)].node);
}

void KeyPlay::tapHighlighted(const SkerrowLevelView& level) {
    readHarbour(level, movers_, boats_);
    const long at = indexOf(boats_, highlightedNode());
    if (at < 0 || !boats_[static_cast<size_t>(at)].crossing) {
        cycle(level, 1);  // nothing to tap yet: Enter shows the most pressing boat first
        return;
    }
    const HarbourBoat b = boats_[static_cast<size_t>(at)];
    runner_->tap(tapPoint(b, level.background));
    // The most pressing boat among those left is next.
    highlightNode(nullptr);
    cycle(level, 1);
}

bool KeyPlay::intercept(const InputEvent& e) {
    if (e.type != InputEvent::KeyPressed && e.type != InputEvent::KeyReleased) return false;
    int by = 0;
    if (!boatKey(e.key, by)) return false;
    if (e.type == InputEvent::KeyReleased) return held_.erase(e.key) > 0;
    SkerrowLevelView level;
    if (!runner_ || !inPlay(level)) return false;
    held_.insert(e.key);
    hideKeyFocus();
    if (by == 0)
        tapHighlighted(level);
    else
        cycle(level, by);
    return true;
}

void KeyPlay::frame() {
    SkerrowLevelView level;
    const bool       playing = inPlay(level);
    letPadMoveFocus(!playing);
    if (level.level != levelId_) {  // a new game, or no level: the highlight starts unused
        highlightNode(nullptr);
        used_ = false;
        levelId_ = level.level;
    }
    if (level.crashed || level.board) highlightNode(nullptr);
    if (!playing || !used_) return;  // paused or in a fade, the highlight waits where it is
    readHarbour(level, movers_, boats_);
    const long at = indexOf(boats_, highlightedNode());
    const Size bg = level.background->getContentSize();
    if (at >= 0 && boats_[static_cast<size_t>(at)].crossing && inHarbour(boats_[static_cast<size_t>(at)], bg))
        return;
    highlightNode(nullptr);  // its boat was tapped or left: the most pressing one now
    cycle(level, 1);
}
