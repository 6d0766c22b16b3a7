// The director and the application: the frame step, scenes, fades, pause, timers and input.
//
// One frame (Director::mainLoop): unless paused, step the actions, then the timers (every-frame
// callbacks and due one-shots, in the order they were scheduled); advance a running fade; draw if
// a picture is wanted; run the jobs that wait for a drawn frame (screenshots); drain the
// autorelease pool. Input is delivered between frames (EventDispatcher), and not at all while a
// fade runs. Pausing stops actions and timers, not input.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/base.h"
#include "engine/node.h"
#include "engine/platform.h"

namespace eng {

class Touch;
class Event;

// The view the game draws into; wraps the backend's window or surface.
class GLView : public Ref {
public:
    static GLView*     create(const std::string& viewName);
    const std::string& getViewName() const { return name_; }
    Size               getFrameSize() const;

private:
    std::string name_;
};

struct GLContextAttrs {
    int redBits = 8, greenBits = 8, blueBits = 8, alphaBits = 8, depthBits = 24, stencilBits = 8;
};

// The game's application object derives from this; the one instance is the singleton.
class Application {
public:
    Application();
    virtual ~Application();
    virtual bool          applicationDidFinishLaunching() = 0;
    virtual void          applicationDidEnterBackground() = 0;
    virtual void          applicationWillEnterForeground() = 0;
    virtual void          initGLContextAttrs() {}
    static Application*   getInstance();
    static void           setGLContextAttrs(const GLContextAttrs& a);
    static GLContextAttrs getGLContextAttrs();
};

// A scene that fades the old scene out to black and the new one in; input is blocked meanwhile.
class TransitionFade : public Scene {
public:
    static TransitionFade* create(float duration, Scene* scene);
    ~TransitionFade() override;
    Scene* inScene() const { return in_; }
    float  duration() const { return duration_; }

private:
    friend class Director;
    Scene* in_ = nullptr;
    Scene* out_ = nullptr;
    float  duration_ = 0.8f;
    float  elapsed_ = 0;
};

class Director {
public:
    static Director* getInstance();

    // The platform this director draws with (set by the program before launch).
    void      setPlatform(Platform* platform) { platform_ = platform; }
    Platform* getPlatform() const { return platform_; }

    GLView* getOpenGLView() const { return view_; }
    void    setOpenGLView(GLView* view);
    void    setDisplayStats(bool on) { stats_ = on; }
    bool    isDisplayStats() const { return stats_; }
    void    setAnimationInterval(float seconds) { interval_ = seconds; }
    float   getAnimationInterval() const { return interval_; }

    void   runWithScene(Scene* scene);
    void   replaceScene(Scene* scene);  // a TransitionFade or a plain scene
    Scene* getRunningScene() const;     // the scene being faded in, during a fade
    bool   isInTransition() const { return transition_ != nullptr; }

    void pause();
    void resume();
    bool isPaused() const { return paused_; }
    void stopAnimation();
    void startAnimation();
    bool isAnimating() const { return animating_; }

    Size getVisibleSize() const;
    Vec2 getVisibleOrigin() const { return {0, 0}; }
    Size getWinSize() const;
    // View pixels (top-left origin, y down) to the game's space (bottom-left origin, y up).
    Vec2 convertToGL(Vec2 viewPoint) const;

    // One frame of dt seconds. drawFrame: render a picture of this frame.
    void mainLoop(float dt, bool drawFrame);
    // Draws the running scene (and a fade) into the current target.
    void drawScene(RenderContext& rc);
    // Starts a frame of the backend and draws the running scene into it; the caller ends the frame.
    void beginAndDrawFrame();
    // Runs fn after the next frame that was drawn (or at once when asked to draw nothing).
    void   afterNextDraw(std::function<void()> fn) { afterDraw_.push_back(std::move(fn)); }
    bool   wantsDraw() const { return !afterDraw_.empty(); }
    double totalTime() const { return time_; }
    long   frameCount() const { return frames_; }

    // Ends everything: the running scene leaves the stage and is released (program exit, tests).
    void end();

private:
    Director() = default;
    void                               enterScene(Scene* scene);
    void                               finishTransition();
    Platform*                          platform_ = nullptr;
    GLView*                            view_ = nullptr;
    Scene*                             running_ = nullptr;
    TransitionFade*                    transition_ = nullptr;
    std::vector<std::function<void()>> afterDraw_;
    float                              interval_ = 1.0f / 60;
    bool                               stats_ = true;
    bool                               paused_ = false;
    bool                               animating_ = true;
    double                             time_ = 0;
    long                               frames_ = 0;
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

// ---- input ----------------------------------------------------------------------------------

class Touch {
public:
    int  getId() const { return id_; }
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
    void setEnabled(bool e) {
        if (e != enabled_) sceneGraphChanged();
        enabled_ = e;
    }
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
    bool                                isSwallowTouches() const { return swallow_; }
    std::function<bool(Touch*, Event*)> onTouchBegan;
    std::function<void(Touch*, Event*)> onTouchMoved;
    std::function<void(Touch*, Event*)> onTouchEnded;
    std::function<void(Touch*, Event*)> onTouchCancelled;

private:
    friend class EventDispatcher;
    bool             swallow_ = false;
    std::vector<int> claimed_;
};

enum class KeyCode { KEY_NONE = 0, KEY_BACK = 6, KEY_MENU = 18 };

class EventListenerKeyboard : public EventListener {
public:
    static EventListenerKeyboard*        create();
    std::function<void(KeyCode, Event*)> onKeyPressed;
    std::function<void(KeyCode, Event*)> onKeyReleased;
};

// Delivers input to listeners bound to nodes, front-most node first (the order in which the
// scene graph draws them, reversed). Working out that order walks the whole scene; it is kept and
// reused until the scene graph changes (sceneGraphGeneration), so a tap among thousands of boats
// costs the listeners, not the nodes.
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

private:
    std::vector<EventListener*> ordered(bool touch) const;
    std::vector<EventListener*> computeOrder(bool touch) const;
    void                        finishTouch(int id, Vec2 viewPoint, bool moved);
    void                        dispatchKey(int code, bool pressed);
    std::vector<EventListener*> listeners_;
    // The last order worked out, for touch [1] and key [0] listeners, and what it was worked out for.
    struct CachedOrder {
        std::vector<EventListener*> order;
        long                        generation = -1;
        const Scene*                scene = nullptr;
    };
    mutable CachedOrder cached_[2];
};

}  // namespace eng
