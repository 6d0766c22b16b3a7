// Timers: per-frame calls and one-shot calls after a delay, keyed by name on a node.
//
// The director steps them once per frame after the actions, in the order they were scheduled.
// A one-shot whose key is still pending is neither doubled nor restarted by a further request.
// Costs: schedule and isScheduled look through the timers (a level has a handful).
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace eng {

class Node;

// One timer, as the scheduler keeps it.
struct Timer {
    Node*                      target = nullptr;
    std::string                key;
    std::function<void(float)> fn;
    double                     delay = 0, elapsed = 0;
    bool                       once = false;
    bool                       dead = false;
};

// Timers, stepped by the director after the actions.
class Scheduler {
public:
    static void   update(float dt);
    static void   schedule(Node* target, const std::function<void(float)>& fn, const std::string& key,
                           float delay, bool once);
    static void   unscheduleAll(Node* target);
    static bool   isScheduled(Node* target, const std::string& key);
    static size_t timerCount();
};

}  // namespace eng
