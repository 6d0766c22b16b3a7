// The director: frames, scenes, fades, pause and the platform's lifetime.
#include "engine/director.h"

#include <algorithm>
#include <utility>

#include "engine/internal/action_manager.h"
#include "engine/internal/autorelease_pool.h"
#include "engine/internal/context.h"
#include "engine/internal/director_control.h"
#include "engine/internal/drawn_pointer.h"
#include "engine/internal/highlight.h"
#include "engine/internal/key_focus.h"
#include "engine/internal/marker.h"
#include "engine/internal/notice.h"
#include "engine/internal/platform.h"
#include "engine/internal/program_setup.h"
#include "engine/internal/render_context.h"
#include "engine/internal/scene_graph.h"
#include "engine/internal/scheduler.h"
#include "engine/internal/trace.h"
#include "engine/store.h"
#include "engine/texture.h"

namespace eng {

namespace {
constexpr double kTimeEpsilon = 1e-5;  // see actions.cpp: whole-second delays end on whole frames
constexpr int    kSettleFrames = 20;   // a third of a second at 60 frames a second

DirectorState& state() { return context().director; }

void enterScene(Scene* scene) {
    ++state().scenesEntered;
    state().sceneEntered = true;
    scene->onEnter();
    std::string name = scene->getName();
    Trace::event("scene", "\"name\":" + jsonQuote(name));
}

// The scene leaves the stage and the director lets go of it (the handle is left empty).
void leave(RefPtr<Scene>& scene) {
    scene->onExit();
    scene->cleanup();
    scene = {};
}

void finishTransition() {
    sceneGraphChanged();
    DirectorState&         s = state();
    RefPtr<TransitionFade> t = std::exchange(s.transition, {});
    if (RefPtr<Scene> out = std::exchange(s.fadingOut, {})) leave(out);
    s.running = t->inScene();
}
}  // namespace

GLView* GLView::create(const std::string& viewName) {
    GLView* v = new GLView();
    v->name_ = viewName;
    v->autorelease();
    return v;
}

// Never destroyed: the process ends without unwinding the engine (as on the phone), and every
// object the engine holds stays reachable from here for a leak checker.
Director* Director::getInstance() {
    static Director* director = new Director();
    return director;
}

Director::Director() : context_(std::make_unique<EngineContext>()) {}
Director::~Director() = default;

GLView* Director::getOpenGLView() const { return context_->director.view; }

void Director::setOpenGLView(GLView* view) { context_->director.view = view; }

// The view has no statistics overlay, and the engine steps at a fixed 1/60 s (frame_runner.h):
// the game's requests are taken and change nothing.
void Director::setDisplayStats(bool) {}
void Director::setAnimationInterval(float) {}

Size Director::getWinSize() const {
    Platform* p = context_->platform.get();
    if (!p) return {1024, 768};
    return {static_cast<float>(p->width()), static_cast<float>(p->height())};
}

Size Director::getVisibleSize() const { return getWinSize(); }

Vec2 Director::convertToGL(Vec2 v) const { return {v.x, getWinSize().height - v.y}; }

Scene* Director::getRunningScene() const {
    const DirectorState& s = context_->director;
    return s.transition ? s.transition->inScene() : s.running.get();
}

bool Director::isInTransition() const { return context_->director.transition != nullptr; }

void Director::runWithScene(Scene* scene) {
    sceneGraphChanged();
    if (state().running) {
        replaceScene(scene);
        return;
    }
    state().running = scene;
    enterScene(scene);
}

void Director::replaceScene(Scene* scene) {
    sceneGraphChanged();
    DirectorState& s = state();
    if (s.transition) finishTransition();
    if (auto* fade = dynamic_cast<TransitionFade*>(scene)) {
        s.fadingOut = std::exchange(s.running, {});  // the fade shows the old scene first
        s.fadeElapsed = 0;
        s.transition = fade;
        enterScene(fade->inScene());
        return;
    }
    RefPtr<Scene> old = std::exchange(s.running, scene);
    if (old) leave(old);
    enterScene(scene);
}

void Director::pause() {
    state().paused = true;
    Trace::event("director", "\"paused\":true");
}
void Director::resume() {
    state().paused = false;
    Trace::event("director", "\"paused\":false");
}
bool Director::isPaused() const { return context_->director.paused; }

void Director::stopAnimation() {
    state().animating = false;
    Trace::event("director", "\"animating\":false");
}
void Director::startAnimation() {
    state().animating = true;
    Trace::event("director", "\"animating\":true");
}
bool Director::isAnimating() const { return context_->director.animating; }

// ---- the engine's side ---------------------------------------------------------------------------

namespace director {

Platform* platform() { return context().platform.get(); }

void setPlatform(std::unique_ptr<Platform> p) {
    if (context().platform) shutdown();
    context().platform = std::move(p);
    // Pictures made before the first frame are already the ones for the window's size.
    if (context().platform) {
        const int set = artSetFor(context().platform->outputScale());
        TextureCache::setArtSet(set);
        state().settlingSet = set;
    }
}

void shutdown() {
    end();
    state().paused = false;
    state().animating = true;
    context().endRequested = false;
    TextureCache::clear();  // textures and labels free themselves through the platform
    clearNotice();
    hideKeyFocus();
    clearHighlight();
    clearMarker();
    StoreFile::close();
    if (context().platform) context().platform->close();
    context().platform.reset();
}

void end() {
    sceneGraphChanged();
    DirectorState& s = state();
    if (s.transition) finishTransition();
    if (RefPtr<Scene> running = std::exchange(s.running, {})) leave(running);
    s.afterDraw.clear();
    AutoreleasePool::drain();
}

void mainLoop(float dt, bool drawFrame) {
    DirectorState& s = state();
    if (!s.animating) return;
    s.time += dt;
    if (!s.paused) {
        ActionManager::update(dt);
        Scheduler::update(dt);
    }
    if (s.transition) {
        s.fadeElapsed += dt;
        if (s.fadeElapsed + kTimeEpsilon >= s.transition->duration()) finishTransition();
    }
    const bool draw = (drawFrame || !s.afterDraw.empty()) && platform();
    noticeFrame(s.time);
    if (draw) beginAndDrawFrame();
    std::vector<std::function<void()>> jobs;  // jobs may queue more for the next frame
    jobs.swap(s.afterDraw);
    for (auto& job : jobs) job();
    if (draw) platform()->endFrame(drawFrame);
    AutoreleasePool::drain();
    // Once the scene left is gone: the pictures of scenes that cannot come back soon are let go.
    if (std::exchange(s.sceneEntered, false)) TextureCache::keepRecent();
    StoreFile::retryPending();  // values waiting for a locked or full store, or gathered for it
}

void beginAndDrawFrame() {
    Platform* p = platform();
    if (!p) return;
    RenderContext rc;
    rc.platform = p;
    rc.viewWidth = static_cast<float>(p->width());
    rc.viewHeight = static_cast<float>(p->height());
    rc.outputScale = std::max(1.0f, p->outputScale());
    // The art set follows the output once its scale has settled: a window being resized draws the
    // pictures it has, and the next set is decoded when the size stays.
    DirectorState& s = state();
    const int      wanted = artSetFor(rc.outputScale);
    s.settledFrames = wanted == s.settlingSet ? s.settledFrames + 1 : 0;
    s.settlingSet = wanted;
    if (wanted != TextureCache::artSet() && s.settledFrames >= kSettleFrames) TextureCache::setArtSet(wanted);
    rc.artSet = TextureCache::artSet();
    p->beginFrame({0, 0, 0, 255});
    drawScene(rc);
    drawKeyFocus(rc);  // over the scene, never part of it
    drawHighlight(rc);
    drawNotice(rc);
    drawMarker(rc);
    drawPointer(rc);
}

void drawScene(RenderContext& rc) {
    if (!platform()) return;
    const DirectorState& s = state();
    Affine               identity;
    if (s.transition) {
        float  p = std::min(1.0f, s.fadeElapsed / s.transition->duration());
        Scene* shown = p < 0.5f ? s.fadingOut.get() : s.transition->inScene();
        float  black = p < 0.5f ? p * 2 : (1 - p) * 2;
        if (shown) shown->visit(rc, identity);
        rc.platform->fillRect(0, 0, rc.viewWidth, rc.viewHeight,
                              {0, 0, 0, static_cast<uint8_t>(std::clamp(black, 0.0f, 1.0f) * 255)});
        return;
    }
    if (s.running) s.running->visit(rc, identity);
}

void afterNextDraw(std::function<void()> fn) { state().afterDraw.push_back(std::move(fn)); }

double totalTime() { return state().time; }

}  // namespace director
}  // namespace eng
