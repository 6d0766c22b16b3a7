// Input: touches and keys delivered between frames to listeners bound to nodes.
//
// Listeners are dispatched at scene-graph priority: front-most node first (the order in which the
// scene draws them, reversed). A one-by-one touch listener follows one touch from its beginning and
// can swallow it; a keyboard listener gets key presses and releases with the engine's key codes.
// Nothing is delivered while a fade runs.
#pragma once

#include <functional>
#include <vector>

#include "engine/base.h"

namespace eng {

class Node;

class Touch {
public:
    Vec2 getLocationInView() const { return view_; }
    Vec2 getLocation() const;  // in the game's space

private:
    friend class EventDispatcher;
    int  id_ = 0;
    Vec2 view_;
};

class Event {
public:
    enum class Type { Touch, Keyboard };
    explicit Event(Type t) : type_(t) {}
    Type getType() const { return type_; }

private:
    Type type_;
};

class EventListener : public Ref {
public:
    void  setEnabled(bool e);
    bool  isEnabled() const { return enabled_; }
    Node* node() const { return node_; }

protected:
    friend class EventDispatcher;
    Node* node_ = nullptr;  // not retained: the dispatcher drops the listener when the node goes
    bool  enabled_ = true;
};

// A listener that follows one touch from its beginning; a claimed touch can be swallowed so that
// no listener behind it sees it.
class EventListenerTouchOneByOne : public EventListener {
public:
    static EventListenerTouchOneByOne*  create();
    void                                setSwallowTouches(bool s) { swallow_ = s; }
    std::function<bool(Touch*, Event*)> onTouchBegan;
    std::function<void(Touch*, Event*)> onTouchMoved;
    std::function<void(Touch*, Event*)> onTouchEnded;
    std::function<void(Touch*, Event*)> onTouchCancelled;

private:
    friend class EventDispatcher;
    bool             swallow_ = false;
    std::vector<int> claimed_;
};

// Back and menu are the phone's two keys. The others are a desktop keyboard's (and a gamepad's),
// numbered as their characters so a trace reads at a glance; the arrows take the codes 28 to 31
// that old keyboards sent for them, and Shift+Tab the one after Tab's line of control codes.
enum class KeyCode {
    KEY_NONE = 0,
    KEY_BACK = 6,
    KEY_TAB = 9,
    KEY_ENTER = 13,
    KEY_MENU = 18,
    KEY_BACK_TAB = 25,  // Shift+Tab
    KEY_ESCAPE = 27,    // a desktop key of its own: the phone's back key is KEY_BACK
    KEY_LEFT = 28,
    KEY_RIGHT = 29,
    KEY_UP = 30,
    KEY_DOWN = 31,
    KEY_SPACE = 32,
    KEY_0 = '0',  // the digits are '0' … '9'
    KEY_1 = '1',
    KEY_5 = '5',
    KEY_9 = '9',
    KEY_M = 'm',
    KEY_P = 'p',
    KEY_R = 'r',
};

class EventListenerKeyboard : public EventListener {
public:
    static EventListenerKeyboard*        create();
    std::function<void(KeyCode, Event*)> onKeyPressed;
    std::function<void(KeyCode, Event*)> onKeyReleased;
};

// Delivers input to listeners bound to nodes, front-most node first (the order in which the
// scene graph draws them, reversed). Working out that order walks the whole scene; it is kept and
// reused until the scene graph changes (sceneGraphGeneration in node.h), so a tap among thousands
// of boats costs the listeners, not the nodes.
class EventDispatcher {
public:
    static EventDispatcher* getInstance();
    void                    addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node);
    void                    removeEventListenersForTarget(Node* node);
    // Entry points for the program: view pixels, top-left origin.
    void   touchBegan(int id, Vec2 viewPoint);
    void   touchMoved(int id, Vec2 viewPoint);
    void   touchEnded(int id, Vec2 viewPoint);
    void   keyPressed(int code);
    void   keyReleased(int code);
    size_t listenerCount() const { return listeners_.size(); }
    // The nodes whose touch listeners a touch could reach now, front-most first (the keyboard
    // focus finds a scene's menus here).
    std::vector<Node*> touchTargets() const;

private:
    std::vector<EventListener*> ordered(bool touch) const;
    std::vector<EventListener*> computeOrder(bool touch) const;
    void                        finishTouch(int id, Vec2 viewPoint, bool moved);
    void                        dispatchKey(int code, bool pressed);
    std::vector<EventListener*> listeners_;
    // The last order worked out, for key [0] and touch [1] listeners, and what it was worked out for.
    struct CachedOrder {
        std::vector<EventListener*> order;
        long                        generation = -1;
        const Node*                 scene = nullptr;
    };
    mutable CachedOrder cached_[2];
};

}  // namespace eng
