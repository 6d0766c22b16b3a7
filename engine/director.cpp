// The director, the scheduler, fades, the application singleton and input dispatch.
#include "engine/director.h"

#include <algorithm>

#include "engine/actions.h"
#include "engine/trace.h"

namespace eng {

namespace {
constexpr double kTimeEpsilon = 1e-5;  // see actions.cpp: whole-second delays end on whole frames
Application*     g_app = nullptr;
GLContextAttrs   g_attrs;

std::string fmt(float v) {
    char b[32];
    snprintf(b, sizeof b, "%.2f", static_cast<double>(v));
    return b;
}
}  // namespace

// ---- GLView, Application -----------------------------------------------------------------------

GLView* GLView::create(const std::string& viewName) {
    GLView* v = new GLView();
    v->name_ = viewName;
    v->autorelease();
    return v;
}

Size GLView::getFrameSize() const { return Director::getInstance()->getWinSize(); }

Application::Application() { g_app = this; }
Application::~Application() {
    if (g_app == this) g_app = nullptr;
}
Application*   Application::getInstance() { return g_app; }
void           Application::setGLContextAttrs(const GLContextAttrs& a) { g_attrs = a; }
GLContextAttrs Application::getGLContextAttrs() { return g_attrs; }

// ---- TransitionFade ----------------------------------------------------------------------------

TransitionFade* TransitionFade::create(float duration, Scene* scene) {
    TransitionFade* t = new TransitionFade();
    t->duration_ = duration;
    t->in_ = scene;
    scene->retain();
    t->autorelease();
    return t;
}

TransitionFade::~TransitionFade() {
    if (in_) in_->release();
    if (out_) out_->release();
}

// ---- Director ----------------------------------------------------------------------------------

Director* Director::getInstance() {
    static Director d;
    return &d;
}

void Director::setOpenGLView(GLView* view) {
    if (view) view->retain();
    if (view_) view_->release();
    view_ = view;
}

Size Director::getWinSize() const {
    if (!platform_) return {1024, 768};
    return {static_cast<float>(platform_->width()), static_cast<float>(platform_->height())};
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
    const bool draw = (drawFrame || !afterDraw_.empty()) && platform_;
    if (draw) beginAndDrawFrame();
    std::vector<std::function<void()>> jobs;  // jobs may queue more for the next frame
    jobs.swap(afterDraw_);
    for (auto& job : jobs) job();
    if (draw) platform_->endFrame(drawFrame);
    AutoreleasePool::drain();
}

void Director::beginAndDrawFrame() {
    if (!platform_) return;
    RenderContext rc;
    rc.platform = platform_;
    rc.viewWidth = static_cast<float>(platform_->width());
    rc.viewHeight = static_cast<float>(platform_->height());
    platform_->beginFrame({0, 0, 0, 255});
    drawScene(rc);
}

void Director::drawScene(RenderContext& rc) {
    if (!platform_) return;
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

// ---- Scheduler ---------------------------------------------------------------------------------

namespace {
struct Timer {
    Node*                      target = nullptr;
    std::string                key;
    std::function<void(float)> fn;
    double                     delay = 0, elapsed = 0;
    bool                       once = false;
    bool                       dead = false;
};
std::vector<Timer> g_timers;  // in the order they were scheduled
bool               g_timersUpdating = false;

Timer* findTimer(Node* target, const std::string& key) {
    for (auto& t : g_timers)
        if (!t.dead && t.target == target && t.key == key) return &t;
    return nullptr;
}
}  // namespace

void Scheduler::schedule(Node* target, const std::function<void(float)>& fn, const std::string& key,
                         float delay, bool once) {
    if (findTimer(target, key)) return;  // pending: neither doubled nor restarted
    Timer t;
    t.target = target;
    t.key = key;
    t.fn = fn;
    t.delay = delay;
    t.once = once;
    g_timers.push_back(std::move(t));
}

void Scheduler::unscheduleAll(Node* target) {
    for (auto& t : g_timers)
        if (t.target == target) t.dead = true;
    if (!g_timersUpdating) std::erase_if(g_timers, [](const Timer& t) { return t.dead; });
}

bool Scheduler::isScheduled(Node* target, const std::string& key) {
    return findTimer(target, key) != nullptr;
}

size_t Scheduler::timerCount() {
    size_t n = 0;
    for (auto& t : g_timers) n += !t.dead;
    return n;
}

void Scheduler::update(float dt) {
    g_timersUpdating = true;
    const size_t count = g_timers.size();  // timers made during the pass start next frame
    for (size_t i = 0; i < count; ++i) {
        if (g_timers[i].dead || !g_timers[i].target->isRunning()) continue;
        g_timers[i].elapsed += dt;
        if (g_timers[i].once) {
            if (g_timers[i].elapsed + kTimeEpsilon < g_timers[i].delay) continue;
            // Done before the call, so the call (or anything after) can ask for a new run.
            g_timers[i].dead = true;
            auto  fn = g_timers[i].fn;
            float elapsed = static_cast<float>(g_timers[i].elapsed);
            fn(elapsed);
        } else {
            auto fn = g_timers[i].fn;  // the vector may grow during the call
            fn(dt);
        }
    }
    g_timersUpdating = false;
    std::erase_if(g_timers, [](const Timer& t) { return t.dead; });
}

// ---- input ---------------------------------------------------------------------------------------

Vec2 Touch::getLocation() const { return Director::getInstance()->convertToGL(view_); }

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

EventDispatcher* EventDispatcher::getInstance() {
    static EventDispatcher d;
    return &d;
}

void EventDispatcher::addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node) {
    listener->retain();
    listener->node_ = node;
    listeners_.push_back(listener);
    if (node) node->hasListeners_ = true;
    sceneGraphChanged();
}

void EventDispatcher::removeEventListenersForTarget(Node* node) {
    if (!node->hasListeners_) return;  // nodes without listeners are most nodes: skip the walk
    node->hasListeners_ = false;
    sceneGraphChanged();
    for (auto it = listeners_.begin(); it != listeners_.end();) {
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
    for (; i < kids.size() && kids[i]->getLocalZOrder() < 0; ++i) drawOrder(kids[i], wanted, order, next);
    auto it = std::lower_bound(wanted.begin(), wanted.end(), node);
    if (it != wanted.end() && *it == node) order[static_cast<size_t>(it - wanted.begin())] = next;
    ++next;
    for (; i < kids.size(); ++i) drawOrder(kids[i], wanted, order, next);
}
}  // namespace

std::vector<EventListener*> EventDispatcher::ordered(bool touch) const {
    CachedOrder& c = cached_[touch ? 1 : 0];
    const Scene* scene = Director::getInstance()->getRunningScene();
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
    std::sort(wanted.begin(), wanted.end());
    wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
    std::vector<long> order(wanted.size(), -1);
    long              next = 0;
    drawOrder(scene, wanted, order, next);

    std::vector<std::pair<long, EventListener*>> found;
    for (EventListener* l : candidates) {
        long at = order[static_cast<size_t>(std::lower_bound(wanted.begin(), wanted.end(), l->node_) -
                                            wanted.begin())];
        if (at >= 0) found.push_back({at, l});
    }
    // Front-most first; listeners of one node in the order they were added.
    std::stable_sort(found.begin(), found.end(), [](auto& a, auto& b) { return a.first > b.first; });
    std::vector<EventListener*> out;
    for (auto& f : found) out.push_back(f.second);
    return out;
}

void EventDispatcher::touchBegan(int id, Vec2 viewPoint) {
    Trace::event("touch", "\"phase\":\"began\",\"id\":" + std::to_string(id) + ",\"x\":" + fmt(viewPoint.x) +
                              ",\"y\":" + fmt(viewPoint.y));
    if (Director::getInstance()->isInTransition()) return;  // a fade takes no input
    Touch touch;
    touch.id_ = id;
    touch.view_ = viewPoint;
    Event                       event(Event::Type::Touch);
    std::vector<EventListener*> order = ordered(true);
    for (EventListener* l : order) l->retain();
    for (EventListener* l : order) {
        auto* t = static_cast<EventListenerTouchOneByOne*>(l);
        if (!t->node_ || !t->onTouchBegan) continue;
        if (t->onTouchBegan(&touch, &event)) {
            t->claimed_.push_back(id);
            if (t->swallow_) break;
        }
    }
    for (EventListener* l : order) l->release();
}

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
    bool blocked = Director::getInstance()->isInTransition();
    for (EventListener* l : claimed) {
        auto* t = static_cast<EventListenerTouchOneByOne*>(l);
        if (moved) {
            if (!blocked && t->node_ && t->onTouchMoved) t->onTouchMoved(&touch, &event);
            continue;
        }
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
    Event                       event(Event::Type::Keyboard);
    std::vector<EventListener*> order = ordered(false);
    for (EventListener* l : order) l->retain();
    for (EventListener* l : order) {
        auto* k = static_cast<EventListenerKeyboard*>(l);
        auto& callback = pressed ? k->onKeyPressed : k->onKeyReleased;
        if (k->node_ && callback) callback(static_cast<KeyCode>(code), &event);
    }
    for (EventListener* l : order) l->release();
}

void EventDispatcher::keyPressed(int code) { dispatchKey(code, true); }
void EventDispatcher::keyReleased(int code) { dispatchKey(code, false); }

}  // namespace eng
