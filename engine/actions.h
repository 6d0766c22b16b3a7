// Actions: timed changes run on a node, stepped once per frame by the action manager.
//
// An action of duration d that starts in frame n has its end applied exactly in the frame in which
// its elapsed time reaches d (a sequence hands the rest of that frame to the next action, so a
// call-back after a move runs in the frame the move ends). Actions added while the manager is
// stepping start in the next frame. The manager steps nodes in the order in which they got their
// first action, and a node's actions in the order they were run: a fixed order, so the same
// inputs give the same game (engine/internal/action_manager.h).
#pragma once

#include <functional>
#include <vector>

#include "engine/base.h"

namespace eng {

class Node;
class JsonWriter;

class Action : public Ref {
public:
    // Binds the action to a node (at runAction).
    virtual void startWithTarget(Node* target);
    // Advances by dt; returns the part of dt left over once the action is done (negative if not).
    virtual float step(float dt) = 0;
    virtual bool  isDone() const { return done_; }
    virtual float getDuration() const { return 0; }
    virtual void  dump(JsonWriter& w) const = 0;

protected:
    Node* target_ = nullptr;  // not retained: the node owns its actions
    bool  done_ = false;
};

// Moves the node to a point (the start is where it is when the action starts).
class MoveTo : public Action {
public:
    static MoveTo* create(float duration, Vec2 to);
    void           startWithTarget(Node* target) override;
    float          step(float dt) override;
    float          getDuration() const override { return duration_; }
    Vec2           getTo() const { return to_; }
    double         getElapsed() const { return elapsed_; }
    void           dump(JsonWriter& w) const override;

private:
    float  duration_ = 0;
    double elapsed_ = 0;
    Vec2   from_, to_;
};

// Turns the node clockwise by an angle.
class RotateBy : public Action {
public:
    static RotateBy* create(float duration, float degrees);
    void             startWithTarget(Node* target) override;
    float            step(float dt) override;
    float            getDuration() const override { return duration_; }
    void             dump(JsonWriter& w) const override;

private:
    float  duration_ = 0, degrees_ = 0, start_ = 0;
    double elapsed_ = 0;
};

// Calls a function once, with or without the node that runs it.
class CallFunc : public Action {
public:
    static CallFunc* create(const std::function<void()>& fn);
    float            step(float dt) override;
    void             dump(JsonWriter& w) const override;

private:
    std::function<void()> fn_;
};

class CallFuncN : public Action {
public:
    static CallFuncN* create(const std::function<void(Node*)>& fn);
    float             step(float dt) override;
    void              dump(JsonWriter& w) const override;

private:
    std::function<void(Node*)> fn_;
};

// Runs actions one after the other. The same action object may appear in several sequences (a
// shared call-back); each sequence keeps its own copy of progress by cloning nothing: a call-back
// has no progress, and a timed action must not be shared.
class Sequence : public Action {
public:
    static Sequence* create(const std::vector<Action*>& actions);
    template <class... A>
    static Sequence* create(A*... actions) {
        return create(std::vector<Action*>{actions...});
    }
    ~Sequence() override;
    void  startWithTarget(Node* target) override;
    float step(float dt) override;
    float getDuration() const override;
    void  dump(JsonWriter& w) const override;
    // The part running now (null once done).
    Action* current() const { return current_ < actions_.size() ? actions_[current_] : nullptr; }

private:
    std::vector<Action*> actions_;
    size_t               current_ = 0;
};

}  // namespace eng
