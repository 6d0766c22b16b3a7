// The scheduler's timers.
#include "engine/internal/scheduler.h"

#include <algorithm>

#include "engine/internal/context.h"
#include "engine/node.h"

namespace eng {

namespace {
constexpr double kTimeEpsilon = 1e-5;  // see actions.cpp: whole-second delays end on whole frames
}  // namespace

namespace {

Timer* findTimer(Node* target, const std::string& key) {
    for (auto& t : context().timers)
        if (!t.dead && t.target == target && t.key == key) return &t;
    return nullptr;
}
}  // namespace

void Scheduler::schedule(Node* target, const std::function<void(float)>& fn, const std::string& key,
                         float delay, bool once) {
    if (findTimer(target, key)) return;  // pending: neither doubled nor restarted
    Timer t;
    t.target = target;
    t.key = key;
    t.fn = fn;
    t.delay = delay;
    t.once = once;
    context().timers.push_back(std::move(t));
}

void Scheduler::unscheduleAll(Node* target) {
    for (auto& t : context().timers)
        if (t.target == target) t.dead = true;
    if (!context().timersUpdating) std::erase_if(context().timers, [](const Timer& t) { return t.dead; });
}

bool Scheduler::isScheduled(Node* target, const std::string& key) {
    return findTimer(target, key) != nullptr;
}

size_t Scheduler::timerCount() {
    size_t n = 0;
    for (auto& t : context().timers) n += !t.dead;
    return n;
}

void Scheduler::update(float dt) {
    context().timersUpdating = true;
    const size_t count = context().timers.size();  // timers made during the pass start next frame
    for (size_t i = 0; i < count; ++i) {
        if (context().timers[i].dead || !context().timers[i].target->isRunning()) continue;
        context().timers[i].elapsed += dt;
        if (context().timers[i].once) {
            if (context().timers[i].elapsed + kTimeEpsilon < context().timers[i].delay) continue;
            // Done before the call, so the call (or anything after) can ask for a new run.
            context().timers[i].dead = true;
            auto  fn = context().timers[i].fn;
            float elapsed = static_cast<float>(context().timers[i].elapsed);
            fn(elapsed);
        } else {
            auto fn = context().timers[i].fn;  // the vector may grow during the call
            fn(dt);
        }
    }
    context().timersUpdating = false;
    std::erase_if(context().timers, [](const Timer& t) { return t.dead; });
}

}  // namespace eng
