// Actions and the action manager.
#include "engine/actions.h"

#include <algorithm>

#include "engine/internal/action_manager.h"
#include "engine/internal/context.h"
#include "engine/internal/dump.h"
#include "engine/node.h"

namespace eng {

namespace {
// Floating steps of 1/60 s add up to a hair under whole seconds; an action whose remaining time is
// below this counts as finished, so a 4 s move ends on frame 240, not 241.
constexpr double kTimeEpsilon = 1e-5;
}  // namespace

// Clearing done_ lets an action that has already finished be started and run again.
void Action::startWithTarget(Node* target) {
    target_ = target;
    done_ = false;
}

// ---- MoveTo ------------------------------------------------------------------------------------

MoveTo* MoveTo::create(float duration, Vec2 to) {
    MoveTo* m = new MoveTo();
    m->duration_ = duration;
    m->to_ = to;
    m->autorelease();
    return m;
}

// The start point is read here, not in create, so a move inside a sequence sets out from wherever
// the node stands when its turn comes.
void MoveTo::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    from_ = target->getPosition();
    elapsed_ = 0;
}

// Each step computes the position afresh from from_ and the elapsed time, so rounding errors do
// not build up, and a position set elsewhere during the move is overwritten. A 0.04 s move stepped
// by 0.0167 s ends on the third step, at about 0.05 s, and returns the 0.01 s it did not need.
float MoveTo::step(float dt) {
    elapsed_ += dt;
    if (elapsed_ + kTimeEpsilon >= duration_) {
        // Sets the target itself, not an interpolated value, so the node lands exactly on it.
        target_->setPosition(to_);
        done_ = true;
        // The tolerance can end the move while elapsed_ is still a hair below duration_; without
        // the clamp the negative result would tell a sequence that the move is still running.
        return static_cast<float>(std::max(0.0, elapsed_ - duration_));
    }
    // A zero duration has already finished in the branch above, so this never divides by zero.
    const float t = static_cast<float>(elapsed_ / duration_);
    target_->setPosition(from_ + (to_ - from_) * t);
    return -1;
}

void MoveTo::dump(JsonWriter& w) const {
    w.beginObject();
    w.field("type", "moveTo");
    w.field("duration", static_cast<double>(duration_));
    w.field("elapsed", elapsed_);
    w.beginArray("to");
    w.value(static_cast<double>(to_.x));
    w.value(static_cast<double>(to_.y));
    w.endArray();
    w.endObject();
}

// ---- RotateBy ----------------------------------------------------------------------------------

RotateBy* RotateBy::create(float duration, float degrees) {
    RotateBy* r = new RotateBy();
    r->duration_ = duration;
    r->degrees_ = degrees;
    r->autorelease();
    return r;
}

// The angle is relative to the rotation found here: a turn of 90 that starts at 350 ends by
// passing 440 to setRotation, with no wrapping in this class.
void RotateBy::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    start_ = target->getRotation();
    elapsed_ = 0;
}

float RotateBy::step(float dt) {
    elapsed_ += dt;
    if (elapsed_ + kTimeEpsilon >= duration_) {
        target_->setRotation(start_ + degrees_);
        done_ = true;
        return static_cast<float>(std::max(0.0, elapsed_ - duration_));
    }
    target_->setRotation(start_ + degrees_ * static_cast<float>(elapsed_ / duration_));
    return -1;
}

void RotateBy::dump(JsonWriter& w) const {
    w.beginObject();
    w.field("type", "rotateBy");
    w.field("duration", static_cast<double>(duration_));
    w.field("elapsed", elapsed_);
    w.field("angle", static_cast<double>(degrees_));
    w.endObject();
}

// ---- call-backs ----------------------------------------------------------------------------------

CallFunc* CallFunc::create(const std::function<void()>& fn) {
    CallFunc* c = new CallFunc();
    c->fn_ = fn;
    c->autorelease();
    return c;
}

// Takes no time: the whole dt goes back, so a sequence moves on to its next part in the same
// frame. An empty function is skipped and the action still counts as done.
float CallFunc::step(float dt) {
    done_ = true;
    if (fn_) fn_();
    return dt;
}

void CallFunc::dump(JsonWriter& w) const {
    w.beginObject();
    w.field("type", "callFunc");
    w.endObject();
}

CallFuncN* CallFuncN::create(const std::function<void(Node*)>& fn) {
    CallFuncN* c = new CallFuncN();
    c->fn_ = fn;
    c->autorelease();
    return c;
}

// Works like CallFunc::step, but passes on the node given to the latest startWithTarget.
float CallFuncN::step(float dt) {
    done_ = true;
    if (fn_) fn_(target_);
    return dt;
}

void CallFuncN::dump(JsonWriter& w) const {
    w.beginObject();
    w.field("type", "callFuncN");
    w.endObject();
}

// ---- Sequence ----------------------------------------------------------------------------------

Sequence* Sequence::create(const std::vector<Action*>& actions) {
    Sequence* s = new Sequence();
    for (Action* a : actions) {
        a->retain();
        s->actions_.push_back(a);
    }
    s->autorelease();
    return s;
}

Sequence::~Sequence() {
    for (Action* a : actions_) a->release();
}

void Sequence::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    current_ = 0;
    // Each part is bound to the node when it becomes current, so a call-back shared by several
    // sequences always sees the node of the sequence that reached it.
    if (!actions_.empty()) actions_[0]->startWithTarget(target);
}

// Spends dt across as many parts as it covers. With 0.0167 s to spend and 0.01 s left in a move,
// the move ends, the next part starts and gets 0.0067 s at once. An empty sequence is done on its
// first step and returns all of dt.
float Sequence::step(float dt) {
    float rest = dt;
    while (current_ < actions_.size()) {
        float left = actions_[current_]->step(rest);
        // Only a negative result means unfinished; exactly 0 means the part ended with no time to
        // spare, and the next one is still started and stepped with 0.
        if (left < 0) return -1;
        rest = left;
        // The next part starts only after the previous one has applied its end, so a second move
        // reads the final position of the first.
        if (++current_ < actions_.size()) actions_[current_]->startWithTarget(target_);
    }
    done_ = true;
    return rest;
}

// Call-backs add the base class's 0, so a 2 s move, a call-back and a 1 s move give 3.
float Sequence::getDuration() const {
    float d = 0;
    for (Action* a : actions_) d += a->getDuration();
    return d;
}

void Sequence::dump(JsonWriter& w) const {
    w.beginObject();
    w.field("type", "sequence");
    w.field("current", static_cast<long>(current_));
    w.beginArray("actions");
    for (Action* a : actions_) a->dump(w);
    w.endArray();
    w.endObject();
}

// ---- ActionManager -----------------------------------------------------------------------------

void ActionManager::addTarget(Node* node) {
    if (std::find(context().actionTargets.begin(), context().actionTargets.end(), node) ==
        context().actionTargets.end())
        context().actionTargets.push_back(node);
}

void ActionManager::removeTarget(Node* node) {
    auto it = std::find(context().actionTargets.begin(), context().actionTargets.end(), node);
    if (it == context().actionTargets.end()) return;
    // Erasing during the pass would shift later nodes under the index in update and make it skip
    // one, so the slot is only emptied and swept up afterwards.
    if (context().actionsUpdating) {
        *it = nullptr;
        context().actionHoles = true;
    } else {
        context().actionTargets.erase(it);
    }
}

size_t ActionManager::targetCount() { return context().actionTargets.size(); }

const std::vector<Node*>& ActionManager::targets() { return context().actionTargets; }

void ActionManager::update(float dt) {
    context().actionsUpdating = true;
    const size_t count =
        context().actionTargets.size();  // nodes that get actions during the pass start next frame
    // Goes by index because a call-back may add a target, and the growing vector would invalidate
    // iterators.
    for (size_t i = 0; i < count; ++i) {
        Node* node = context().actionTargets[i];
        // A node that is not running keeps its slot and its actions, which stand still until it
        // runs again.
        if (!node || !node->isRunning()) continue;
        // A call-back may drop the last other reference to this node, whose list is still used
        // below.
        node->retain();
        std::vector<Action*>& list = node->actionList();
        const size_t          n = list.size();
        // The count n leaves actions added during the loop for the next frame; the check against
        // list.size() covers a list that a call-back has shortened.
        for (size_t j = 0; j < n && j < list.size(); ++j) {
            Action* a = list[j];
            if (!a) continue;
            // Keeps the action alive through its own step, even if its call-back clears the list
            // that holds it.
            a->retain();
            a->step(dt);
            // A call-back may have stopped every action of this node: then the list is new.
            if (a->isDone() && j < list.size() && list[j] == a) {
                // Emptying the slot instead of erasing it keeps the index j valid; the release
                // gives back the list's reference, while the one taken above lasts until the end
                // of the round.
                list[j] = nullptr;
                a->release();
            }
            a->release();
        }
        std::erase(list, nullptr);
        if (list.empty()) {
            context().actionTargets[i] = nullptr;
            context().actionHoles = true;
        }
        node->release();
    }
    context().actionsUpdating = false;
    // Slots are removed only now that no loop is indexing the list.
    if (context().actionHoles) {
        std::erase(context().actionTargets, nullptr);
        context().actionHoles = false;
    }
}

}  // namespace eng
