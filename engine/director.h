// The director: the running scene, fades between scenes, pause and the view.
//
// What a game asks of it: run the first scene, replace the running scene (with a fade, during which
// no input is delivered), pause and resume play (actions and timers stop, input does not), stop and
// start the animation (the whole frame step, for the trip to the background), and the view's size
// and origin. The frame step itself, the platform the director draws with and the engine's
// shutdown belong to the engine and the program (engine/internal/director_control.h).
#pragma once

#include <memory>
#include <string>

#include "engine/base.h"
#include "engine/node.h"
#include "engine/transition.h"

namespace eng {

struct EngineContext;

// The view the game draws into; wraps the backend's window or surface.
class GLView : public Ref {
public:
    static GLView* create(const std::string& viewName);

private:
    std::string name_;
};

class Director {
public:
    static Director* getInstance();

    GLView* getOpenGLView() const;
    void    setOpenGLView(GLView* view);
    void    setDisplayStats(bool on);
    void    setAnimationInterval(float seconds);  // the engine steps at a fixed 1/60 s regardless

    void   runWithScene(Scene* scene);
    void   replaceScene(Scene* scene);  // a TransitionFade or a plain scene
    Scene* getRunningScene() const;     // the scene being faded in, during a fade
    bool   isInTransition() const;

    void pause();
    void resume();
    bool isPaused() const;
    void stopAnimation();
    void startAnimation();
    bool isAnimating() const;

    Size getVisibleSize() const;
    Vec2 getVisibleOrigin() const { return {0, 0}; }
    Size getWinSize() const;
    // View pixels (top-left origin, y down) to the game's space (bottom-left origin, y up).
    Vec2 convertToGL(Vec2 viewPoint) const;

private:
    Director();
    ~Director();
    friend EngineContext& context();  // the engine's state lives in the director (engine/internal/context.h)
    std::unique_ptr<EngineContext> context_;
};

}  // namespace eng
