// Touch and key dispatch at scene-graph priority.
#include "engine/event_dispatcher.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "engine/director.h"
#include "engine/internal/context.h"
#include "engine/internal/key_focus.h"
#include "engine/internal/scene_graph.h"
#include "engine/internal/trace.h"
#include "engine/node.h"

namespace eng {

namespace {
// Writes two decimals for the trace lines, so 1.5 becomes 1.50; snprintf cuts a longer text to the
// 31 characters that fit.
std::string fmt(float v) {
    char b[32];
    snprintf(b, sizeof b, "%.2f", static_cast<double>(v));
    return b;
}
}  // namespace

Vec2 Touch::getLocation() const { return Director::getInstance()->convertToGL(view_); }

// The new listener's first reference goes to the autorelease pool, so it must be added to the
// dispatcher or retained before the pool drains at the end of the frame.
EventListenerTouchOneByOne* EventListenerTouchOneByOne::create() {
    auto* l = new EventListenerTouchOneByOne();
    l->autorelease();
    return l;
}

EventListenerKeyboard* EventListenerKeyboard::create() {
    auto* l = new EventListenerKeyboard();
    l->autorelease();
    return l;
}

void EventListener::setEnabled(bool e) {
    // computeOrder leaves disabled listeners out, so a real change must outdate the cached orders;
    // setting the same value again keeps them.
    if (e != enabled_) sceneGraphChanged();
    enabled_ = e;
}

EventDispatcher* EventDispatcher::getInstance() { return &context().dispatcher; }

void EventDispatcher::addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node) {
    // The dispatcher holds its own reference until removeEventListenersForTarget releases it.
    listener->retain();
    listener->node_ = node;
    listeners_.push_back(listener);
    if (node) node->hasListeners_ = true;
    sceneGraphChanged();
}

void EventDispatcher::removeEventListenersForTarget(Node* node) {
    if (!node->hasListeners_) return;  // most nodes have none: skip the walk
    node->hasListeners_ = false;
    sceneGraphChanged();
    for (auto it = listeners_.begin(); it != listeners_.end();) {
        // Clearing node_ before the release makes a dispatch already under way, which holds its
        // own reference, skip this listener.
        if ((*it)->node_ == node) {
            (*it)->node_ = nullptr;
            (*it)->release();
            it = listeners_.erase(it);
        } else {
            ++it;
        }
    }
}

namespace {
// Numbers the nodes that have listeners (sorted in `wanted`) in the order the scene draws them.
void drawOrder(Node* node, const std::vector<const Node*>& wanted, std::vector<long>& order, long& next) {
    if (!node->isVisible()) return;  // hidden nodes and their children are not in front of anything
    const auto& kids = node->getChildren();
    size_t      i = 0;
    // Relies on the children being sorted by z: those below zero are drawn before their parent,
    // the rest after it. With children at z -1, 0 and 2, the first gets 0, the parent 1 and the
    // others 2 and 3.
    for (; i < kids.size() && kids[i]->getLocalZOrder() < 0; ++i) drawOrder(kids[i], wanted, order, next);
    auto it = std::lower_bound(wanted.begin(), wanted.end(), node);
    if (it != wanted.end() && *it == node) order[static_cast<size_t>(it - wanted.begin())] = next;
    ++next;
    for (; i < kids.size(); ++i) drawOrder(kids[i], wanted, order, next);
}
}  // namespace

// Returns a copy, so callbacks that change the scene or the listeners cannot disturb the list a
// dispatch is walking.
std::vector<EventListener*> EventDispatcher::ordered(bool touch) const {
    CachedOrder& c = cached_[touch ? 1 : 0];
    const Node*  scene = Director::getInstance()->getRunningScene();
    // A new running scene needs a new order even if the generation has not moved. The cached
    // generation starts at -1 and the counter at 0, so the first call computes.
    if (c.generation != sceneGraphGeneration() || c.scene != scene) {
        c.order = computeOrder(touch);
        c.generation = sceneGraphGeneration();
        c.scene = scene;
    }
    return c.order;
}

std::vector<EventListener*> EventDispatcher::computeOrder(bool touch) const {
    Scene* scene = Director::getInstance()->getRunningScene();
    if (!scene) return {};
    std::vector<EventListener*> candidates;
    std::vector<const Node*>    wanted;
    for (EventListener* l : listeners_) {
        if (!l->enabled_ || !l->node_ || !l->node_->isRunning()) continue;
        bool isTouch = dynamic_cast<EventListenerTouchOneByOne*>(l) != nullptr;
        if (isTouch != touch) continue;
        candidates.push_back(l);
        wanted.push_back(l->node_);
    }
    // Sorted and without duplicates, so a node's position found by binary search is also its index
    // in order. Two listeners on one node and one on another give two entries here but three
    // candidates.
    std::sort(wanted.begin(), wanted.end());
    wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
    std::vector<long> order(wanted.size(), -1);
    long              next = 0;
    drawOrder(scene, wanted, order, next);

    std::vector<std::pair<long, EventListener*>> found;
    for (EventListener* l : candidates) {
        long at = order[static_cast<size_t>(std::lower_bound(wanted.begin(), wanted.end(), l->node_) -
                                            wanted.begin())];
        // Still -1 means the walk never reached the node: it is hidden, under a hidden parent or
        // outside the running scene's tree.
        if (at >= 0) found.push_back({at, l});
    }
    // Front-most first; listeners of one node in the order they were added.
    std::stable_sort(found.begin(), found.end(), [](auto& a, auto& b) { return a.first > b.first; });
    std::vector<EventListener*> out;
    out.reserve(found.size());
    for (auto& f : found) out.push_back(f.second);
    return out;
}

std::vector<Node*> EventDispatcher::touchTargets() const {
    std::vector<Node*> out;
    for (EventListener* l : ordered(true))
        if (l->node_ && std::find(out.begin(), out.end(), l->node_) == out.end()) out.push_back(l->node_);
    return out;
}

void EventDispatcher::touchBegan(int id, Vec2 viewPoint) {
    Trace::event("touch", "\"phase\":\"began\",\"id\":" + std::to_string(id) + ",\"x\":" + fmt(viewPoint.x) +
                              ",\"y\":" + fmt(viewPoint.y));
    // Comes before the fade check, so a touch during a fade hides the focus too.
    hideKeyFocus();
    if (Director::getInstance()->isInTransition()) return;  // a fade takes no input
    Touch touch;
    touch.id_ = id;
    touch.view_ = viewPoint;
    Event                       event(Event::Type::Touch);
    std::vector<EventListener*> order = ordered(true);
    // A callback may remove listeners, dropping the dispatcher's reference; these references keep
    // the whole list valid until the loop is over.
    for (EventListener* l : order) l->retain();
    for (EventListener* l : order) {
        auto* t = static_cast<EventListenerTouchOneByOne*>(l);
        if (!t->node_ || !t->onTouchBegan) continue;
        // Only a listener that returns true claims the touch, and only a claim can swallow it. If
        // the front one declines and the second claims and swallows, a third never hears of it.
        if (t->onTouchBegan(&touch, &event)) {
            t->claimed_.push_back(id);
            if (t->swallow_) break;
        }
    }
    for (EventListener* l : order) l->release();
}

// Serves moves and ends alike. The receivers are found by their claim on this id, not by draw
// order or enabled state, and are collected first because callbacks may change listeners_.
void EventDispatcher::finishTouch(int id, Vec2 viewPoint, bool moved) {
    Touch touch;
    touch.id_ = id;
    touch.view_ = viewPoint;
    Event                       event(Event::Type::Touch);
    std::vector<EventListener*> claimed;
    for (EventListener* l : listeners_) {
        auto* t = dynamic_cast<EventListenerTouchOneByOne*>(l);
        if (t && std::find(t->claimed_.begin(), t->claimed_.end(), id) != t->claimed_.end())
            claimed.push_back(t);
    }
    for (EventListener* l : claimed) l->retain();
    // Read once before the callbacks, so a fade started by one of them does not turn the remaining
    // ends into cancels.
    bool blocked = Director::getInstance()->isInTransition();
    for (EventListener* l : claimed) {
        auto* t = static_cast<EventListenerTouchOneByOne*>(l);
        if (moved) {
            // A move during a fade is dropped but the claim stays, so the listener still gets the
            // end or cancel.
            if (!blocked && t->node_ && t->onTouchMoved) t->onTouchMoved(&touch, &event);
            continue;
        }
        // The claim goes before any callback or early exit, so a later touch with the same id does
        // not inherit it.
        std::erase(t->claimed_, id);
        if (!t->node_) continue;
        if (blocked) {
            if (t->onTouchCancelled) t->onTouchCancelled(&touch, &event);
        } else if (t->onTouchEnded) {
            t->onTouchEnded(&touch, &event);
        }
    }
    for (EventListener* l : claimed) l->release();
}

void EventDispatcher::touchMoved(int id, Vec2 viewPoint) { finishTouch(id, viewPoint, true); }

void EventDispatcher::touchEnded(int id, Vec2 viewPoint) {
    Trace::event("touch", "\"phase\":\"ended\",\"id\":" + std::to_string(id) + ",\"x\":" + fmt(viewPoint.x) +
                              ",\"y\":" + fmt(viewPoint.y));
    finishTouch(id, viewPoint, false);
}

void EventDispatcher::dispatchKey(int code, bool pressed) {
    Trace::event("key", std::string("\"phase\":\"") + (pressed ? "pressed" : "released") +
                            "\",\"code\":" + std::to_string(code));
    if (Director::getInstance()->isInTransition()) return;
    // The keyboard focus has first refusal; a key it takes reaches no listener.
    if (keyFocusTakes(code, pressed)) return;
    Event                       event(Event::Type::Keyboard);
    std::vector<EventListener*> order = ordered(false);
    for (EventListener* l : order) l->retain();
    for (EventListener* l : order) {
        auto* k = static_cast<EventListenerKeyboard*>(l);
        auto& callback = pressed ? k->onKeyPressed : k->onKeyReleased;
        // Keys cannot be swallowed: every listener in the order that still has its node and a
        // callback gets the key.
        if (k->node_ && callback) callback(static_cast<KeyCode>(code), &event);
    }
    for (EventListener* l : order) l->release();
}

void EventDispatcher::keyPressed(int code) { dispatchKey(code, true); }
void EventDispatcher::keyReleased(int code) { dispatchKey(code, false); }

}  // namespace eng
