// The director: frames, scenes, fades, pause and the platform's lifetime.
#include "engine/director.h"

#include <algorithm>

#include "engine/actions.h"
#include "engine/context.h"
#include "engine/notice.h"
#include "engine/store.h"
#include "engine/texture.h"
#include "engine/trace.h"

namespace eng {

namespace {
constexpr double kTimeEpsilon = 1e-5;  // see actions.cpp: whole-second delays end on whole frames
}  // namespace

GLView* GLView::create(const std::string& viewName) {
    GLView* v = new GLView();
    v->name_ = viewName;
    v->autorelease();
    return v;
}

Size GLView::getFrameSize() const { return Director::getInstance()->getWinSize(); }

// Never destroyed: the process ends without unwinding the engine (as on the phone), and every
// object the engine holds stays reachable from here for a leak checker.
Director* Director::getInstance() {
    static Director* director = new Director();
    return director;
}

Director::Director() : context_(std::make_unique<EngineContext>()) {}
Director::~Director() = default;

Platform* Director::getPlatform() const { return context_->platform.get(); }

void Director::setPlatform(std::unique_ptr<Platform> platform) {
    if (context_->platform) shutdown();
    context_->platform = std::move(platform);
    // Pictures made before the first frame are already the ones for the window's size.
    if (context_->platform) TextureCache::setArtSet(artSetFor(context_->platform->outputScale()));
}

void Director::shutdown() {
    end();
    paused_ = false;
    animating_ = true;
    TextureCache::clear();  // textures and labels free themselves through the platform
    clearNotice();
    UserDefault::close();
    if (context_->platform) context_->platform->close();
    context_->platform.reset();
}

void Director::setOpenGLView(GLView* view) {
    if (view) view->retain();
    if (view_) view_->release();
    view_ = view;
}

Size Director::getWinSize() const {
    if (!getPlatform()) return {1024, 768};
    return {static_cast<float>(getPlatform()->width()), static_cast<float>(getPlatform()->height())};
}

Size Director::getVisibleSize() const { return getWinSize(); }

Vec2 Director::convertToGL(Vec2 v) const { return {v.x, getWinSize().height - v.y}; }

Scene* Director::getRunningScene() const { return transition_ ? transition_->in_ : running_; }

void Director::enterScene(Scene* scene) {
    scene->onEnter();
    std::string name = scene->getName();
    Trace::event("scene", "\"name\":" + jsonQuote(name));
}

void Director::runWithScene(Scene* scene) {
    sceneGraphChanged();
    if (running_) {
        replaceScene(scene);
        return;
    }
    scene->retain();
    running_ = scene;
    enterScene(scene);
}

void Director::replaceScene(Scene* scene) {
    sceneGraphChanged();
    if (transition_) finishTransition();
    if (auto* fade = dynamic_cast<TransitionFade*>(scene)) {
        fade->retain();
        fade->out_ = running_;  // the fade now holds the old scene's reference
        running_ = nullptr;
        fade->elapsed_ = 0;
        transition_ = fade;
        enterScene(fade->in_);
        return;
    }
    Scene* old = running_;
    scene->retain();
    running_ = scene;
    if (old) {
        old->onExit();
        old->cleanup();
        old->release();
    }
    enterScene(scene);
}

void Director::finishTransition() {
    sceneGraphChanged();
    TransitionFade* t = transition_;
    transition_ = nullptr;
    if (t->out_) {
        t->out_->onExit();
        t->out_->cleanup();
        t->out_->release();
        t->out_ = nullptr;
    }
    running_ = t->in_;
    t->in_ = nullptr;
    t->release();
}

void Director::pause() {
    paused_ = true;
    Trace::event("director", "\"paused\":true");
}
void Director::resume() {
    paused_ = false;
    Trace::event("director", "\"paused\":false");
}
void Director::stopAnimation() {
    animating_ = false;
    Trace::event("director", "\"animating\":false");
}
void Director::startAnimation() {
    animating_ = true;
    Trace::event("director", "\"animating\":true");
}

void Director::mainLoop(float dt, bool drawFrame) {
    if (!animating_) return;
    ++frames_;
    time_ += dt;
    if (!paused_) {
        ActionManager::update(dt);
        Scheduler::update(dt);
    }
    if (transition_) {
        transition_->elapsed_ += dt;
        if (transition_->elapsed_ + kTimeEpsilon >= transition_->duration_) finishTransition();
    }
    const bool draw = (drawFrame || !afterDraw_.empty()) && getPlatform();
    noticeFrame(time_);
    if (draw) beginAndDrawFrame();
    std::vector<std::function<void()>> jobs;  // jobs may queue more for the next frame
    jobs.swap(afterDraw_);
    for (auto& job : jobs) job();
    if (draw) getPlatform()->endFrame(drawFrame);
    AutoreleasePool::drain();
}

void Director::beginAndDrawFrame() {
    if (!getPlatform()) return;
    RenderContext rc;
    rc.platform = getPlatform();
    rc.viewWidth = static_cast<float>(getPlatform()->width());
    rc.viewHeight = static_cast<float>(getPlatform()->height());
    rc.outputScale = std::max(1.0f, getPlatform()->outputScale());
    rc.artSet = artSetFor(rc.outputScale);
    TextureCache::setArtSet(rc.artSet);
    getPlatform()->beginFrame({0, 0, 0, 255});
    drawScene(rc);
    drawNotice(rc);  // over the scene, never part of it
}

void Director::drawScene(RenderContext& rc) {
    if (!getPlatform()) return;
    Affine identity;
    if (transition_) {
        float  p = std::min(1.0f, transition_->elapsed_ / transition_->duration_);
        Scene* shown = p < 0.5f ? transition_->out_ : transition_->in_;
        float  black = p < 0.5f ? p * 2 : (1 - p) * 2;
        if (shown) shown->visit(rc, identity);
        rc.platform->fillRect(0, 0, rc.viewWidth, rc.viewHeight,
                              {0, 0, 0, static_cast<uint8_t>(std::clamp(black, 0.0f, 1.0f) * 255)});
        return;
    }
    if (running_) running_->visit(rc, identity);
}

void Director::end() {
    sceneGraphChanged();
    if (transition_) finishTransition();
    if (running_) {
        running_->onExit();
        running_->cleanup();
        running_->release();
        running_ = nullptr;
    }
    afterDraw_.clear();
    AutoreleasePool::drain();
}

}  // namespace eng
