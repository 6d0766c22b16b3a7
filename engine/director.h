// The director: the frame step, the running scene, fades, pause and the view.
//
// One frame (Director::mainLoop): unless paused, step the actions, then the timers (every-frame
// callbacks and due one-shots, in the order they were scheduled); advance a running fade; draw if
// a picture is wanted; run the jobs that wait for a drawn frame (screenshots); drain the
// autorelease pool. Input is delivered between frames (EventDispatcher), and not at all while a
// fade runs. Pausing stops actions and timers, not input.
//
// The director owns the engine's state (engine/context.h) and, inside it, the platform.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/application.h"
#include "engine/base.h"
#include "engine/event_dispatcher.h"
#include "engine/node.h"
#include "engine/platform.h"
#include "engine/scheduler.h"
#include "engine/transition.h"

namespace eng {

struct EngineContext;

// The view the game draws into; wraps the backend's window or surface.
class GLView : public Ref {
public:
    static GLView*     create(const std::string& viewName);
    const std::string& getViewName() const { return name_; }
    Size               getFrameSize() const;

private:
    std::string name_;
};

class Director {
public:
    static Director* getInstance();

    // The platform this director draws with, opened; the engine owns it from here on (set by the
    // program before launch). Replacing one shuts the engine down first.
    void      setPlatform(std::unique_ptr<Platform> platform);
    Platform* getPlatform() const;
    // Ends the running scene, clears every cache of the platform's resources, closes the store and
    // then the platform. The engine can be given a new platform afterwards (tests do).
    void shutdown();

    // The engine's state (engine/context.h).
    EngineContext& context() { return *context_; }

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
    Director();
    ~Director();
    void                               enterScene(Scene* scene);
    void                               finishTransition();
    std::unique_ptr<EngineContext>     context_;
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

}  // namespace eng
