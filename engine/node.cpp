// The node tree and the drawable nodes.
#include "engine/node.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "engine/actions.h"
#include "engine/director.h"
#include "engine/dump.h"
#include "engine/log.h"
#include "engine/texture.h"

namespace eng {

namespace {
long g_nextNodeId = 1;
long g_arrival = 0;
long g_sceneGraphGeneration = 0;
// The children noted for each node that tracks its arrivals.
std::unordered_map<const Node*, std::vector<Node*>> g_arrivals;

// Quad corners of a w×h box in node space, mapped to view pixels.
void corners(const Affine& t, float w, float h, float viewH, Vertex out[4]) {
    const Vec2  p[4] = {t.apply({0, h}), t.apply({w, h}), t.apply({w, 0}), t.apply({0, 0})};
    const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; ++i) out[i] = {p[i].x, viewH - p[i].y, uv[i][0], uv[i][1]};
}

bool outsideView(const Vertex v[4], float viewW, float viewH) {
    float minX = v[0].x, maxX = v[0].x, minY = v[0].y, maxY = v[0].y;
    for (int i = 1; i < 4; ++i) {
        minX = std::min(minX, v[i].x);
        maxX = std::max(maxX, v[i].x);
        minY = std::min(minY, v[i].y);
        maxY = std::max(maxY, v[i].y);
    }
    return maxX < 0 || minX > viewW || maxY < 0 || minY > viewH;
}

void drawTexture(RenderContext& rc, Texture* tex, const Affine& t, Color4B tint) {
    if (!tex || !rc.platform) return;
    Size   s = tex->getContentSize();
    Vertex v[4];
    corners(t, s.width, s.height, rc.viewHeight, v);
    if (outsideView(v, rc.viewWidth, rc.viewHeight)) {
        ++rc.culled;
        return;
    }
    tint.a = static_cast<uint8_t>(tint.a * rc.alpha);
    rc.platform->drawQuad(tex->id(), v, tint, Blend::Alpha);
    ++rc.drawn;
}
}  // namespace

long sceneGraphGeneration() { return g_sceneGraphGeneration; }
void sceneGraphChanged() { ++g_sceneGraphGeneration; }

// ---- Node -------------------------------------------------------------------------------------

Node::Node() : id_(g_nextNodeId++) {}

Node* Node::create() {
    Node* n = new Node();
    n->autorelease();
    return n;
}

Node::~Node() {
    if (tracksArrivals_) g_arrivals.erase(this);
    stopAllActions();
    Scheduler::unscheduleAll(this);
    EventDispatcher::getInstance()->removeEventListenersForTarget(this);
    for (Node* child : children_) {
        child->parent_ = nullptr;
        child->release();
    }
}

void Node::addChild(Node* child) { addChild(child, child->z_); }

void Node::addChild(Node* child, int z, int tag) {
    child->tag_ = tag;
    addChild(child, z);
}

void Node::addChild(Node* child, int z) {
    if (!child || child->parent_) return;
    child->retain();
    child->parent_ = this;
    insertChild(child, z);
    if (running_) child->onEnter();
}

void Node::setVisible(bool v) {
    if (v == visible_) return;
    visible_ = v;
    if (mayHoldListeners()) sceneGraphChanged();
}

void Node::insertChild(Node* child, int z) {
    if (child->mayHoldListeners()) sceneGraphChanged();
    child->z_ = z;
    child->arrival_ = ++g_arrival;
    auto at = std::upper_bound(children_.begin(), children_.end(), z,
                               [](int zz, const Node* n) { return zz < n->z_; });
    children_.insert(at, child);
    if (tracksArrivals_) g_arrivals[this].push_back(child);
}

void Node::trackArrivals(bool on) {
    if (!on) g_arrivals.erase(this);
    tracksArrivals_ = on;
}

void Node::takeArrivals(std::vector<Node*>& out) {
    out.clear();
    if (!tracksArrivals_) return;
    out.swap(g_arrivals[this]);
}

void Node::removeChild(Node* child, bool doCleanup) {
    auto it = std::find(children_.begin(), children_.end(), child);
    if (it == children_.end()) return;
    if (child->mayHoldListeners()) sceneGraphChanged();
    if (child->running_) child->onExit();
    if (doCleanup) child->cleanup();
    children_.erase(it);
    if (tracksArrivals_) std::erase(g_arrivals[this], child);
    child->parent_ = nullptr;
    child->release();
}

void Node::removeFromParent() {
    if (parent_) parent_->removeChild(this, true);
}

void Node::removeAllChildren() {
    while (!children_.empty()) removeChild(children_.back(), true);
}

Action* Node::runAction(Action* action) {
    action->retain();
    actions_.push_back(action);
    action->startWithTarget(this);
    ActionManager::addTarget(this);
    return action;
}

void Node::stopAllActions() {
    if (actions_.empty()) return;
    std::vector<Action*> old;
    old.swap(actions_);
    ActionManager::removeTarget(this);
    for (Action* a : old) a->release();
}

size_t Node::getNumberOfRunningActions() const { return actions_.size(); }

void Node::schedule(const std::function<void(float)>& cb, const std::string& key) {
    Scheduler::schedule(this, cb, key, 0, false);
}

void Node::scheduleOnce(const std::function<void(float)>& cb, float delay, const std::string& key) {
    Scheduler::schedule(this, cb, key, delay, true);
}

void Node::unscheduleAllCallbacks() { Scheduler::unscheduleAll(this); }

Affine Node::nodeToParentTransform() const {
    const float rad = rotation_ * static_cast<float>(M_PI) / 180.0f;
    const float cs = std::cos(rad), sn = std::sin(rad);
    Affine      t;
    t.a = cs * scaleX_;
    t.b = -sn * scaleX_;
    t.c = sn * scaleY_;
    t.d = cs * scaleY_;
    Vec2 anchorPoints =
        ignoreAnchor_ ? Vec2{} : Vec2{anchor_.x * contentSize_.width, anchor_.y * contentSize_.height};
    t.tx = position_.x - (t.a * anchorPoints.x + t.c * anchorPoints.y);
    t.ty = position_.y - (t.b * anchorPoints.x + t.d * anchorPoints.y);
    return t;
}

Affine Node::nodeToWorldTransform() const {
    Affine t = nodeToParentTransform();
    for (const Node* p = parent_; p; p = p->parent_) t = p->nodeToParentTransform().compose(t);
    return t;
}

Vec2 Node::convertToNodeSpace(Vec2 worldPoint) const {
    return nodeToWorldTransform().inverse().apply(worldPoint);
}
Vec2 Node::convertToWorldSpace(Vec2 nodePoint) const { return nodeToWorldTransform().apply(nodePoint); }

void Node::onEnter() {
    running_ = true;
    if (hasListeners_) sceneGraphChanged();
    // Copy: a child's onEnter may add children.
    std::vector<Node*> kids = children_;
    for (Node* c : kids) c->onEnter();
}

void Node::onExit() {
    running_ = false;
    if (hasListeners_) sceneGraphChanged();
    std::vector<Node*> kids = children_;
    for (Node* c : kids) c->onExit();
}

void Node::cleanup() {
    stopAllActions();
    unscheduleAllCallbacks();
    for (Node* c : children_) c->cleanup();
}

// Whether a childless node lies wholly outside the view, judged from a box around its anchor that
// holds it at any rotation (half-extents summed: no square roots), with `stretch` the largest
// scale of the parent's transform. Thousands of parked boats then cost a few multiplications each.
bool Node::surelyOutside(const RenderContext& rc, const Affine& parent, float stretch) const {
    if (!children_.empty() || contentSize_.width <= 0 || contentSize_.height <= 0) return false;
    const float ax = ignoreAnchor_ ? 0 : anchor_.x, ay = ignoreAnchor_ ? 0 : anchor_.y;
    const float rx = std::max(ax, 1 - ax) * contentSize_.width,
                ry = std::max(ay, 1 - ay) * contentSize_.height;
    const float r = (rx + ry) * std::max(std::fabs(scaleX_), std::fabs(scaleY_)) * stretch;
    const Vec2  c = parent.apply(position_);
    const float y = rc.viewHeight - c.y;
    return c.x + r < 0 || c.x - r > rc.viewWidth || y + r < 0 || y - r > rc.viewHeight;
}

void Node::visit(RenderContext& rc, const Affine& parentTransform) {
    if (!visible_) return;
    const Affine t = parentTransform.compose(nodeToParentTransform());
    const float  stretch = std::max(std::fabs(t.a) + std::fabs(t.b), std::fabs(t.c) + std::fabs(t.d));
    auto         visitChild = [&](Node* child) {
        if (child->visible_ && child->surelyOutside(rc, t, stretch))
            ++rc.culled;
        else
            child->visit(rc, t);
    };
    size_t i = 0;
    for (; i < children_.size() && children_[i]->z_ < 0; ++i) visitChild(children_[i]);
    draw(rc, t);
    for (; i < children_.size(); ++i) visitChild(children_[i]);
}

// ---- Scene, Layer, LayerColor ------------------------------------------------------------------

Scene::Scene() {
    ignoreAnchor_ = true;
    contentSize_ = Director::getInstance()->getWinSize();
}

Scene* Scene::create() {
    Scene* s = new Scene();
    s->autorelease();
    return s;
}

Layer::Layer() { ignoreAnchor_ = true; }

Layer* Layer::create() {
    Layer* l = new Layer();
    if (!l->init()) {
        delete l;
        return nullptr;
    }
    l->autorelease();
    return l;
}

bool Layer::init() {
    contentSize_ = Director::getInstance()->getWinSize();
    return true;
}

bool LayerColor::initWithColor(Color4B color) {
    if (!Layer::init()) return false;
    color_ = color;
    return true;
}

void LayerColor::draw(RenderContext& rc, const Affine& t) {
    if (color_.a == 0 || !rc.platform) return;
    Vec2    p = t.apply({0, 0});
    Color4B c = color_;
    c.a = static_cast<uint8_t>(c.a * rc.alpha);
    rc.platform->fillRect(p.x, rc.viewHeight - p.y - contentSize_.height, contentSize_.width,
                          contentSize_.height, c);
}

// ---- Sprite ------------------------------------------------------------------------------------

Sprite* Sprite::create(const std::string& file) {
    Sprite* s = new Sprite();
    s->setTexture(file);
    s->autorelease();
    return s;
}

Sprite::~Sprite() {
    if (texture_) texture_->release();
}

void Sprite::setTexture(const std::string& file) { setTexture(TextureCache::addImage(file)); }

void Sprite::setTexture(Texture* tex) {
    if (tex) tex->retain();
    if (texture_) texture_->release();
    texture_ = tex;
    contentSize_ = tex ? tex->getContentSize() : Size();
}

std::string Sprite::fileName() const { return texture_ ? texture_->file() : std::string(); }

void Sprite::draw(RenderContext& rc, const Affine& t) {
    drawTexture(rc, texture_, t, {255, 255, 255, opacity_});
}

// ---- Label -------------------------------------------------------------------------------------

Label* Label::createWithTTF(const std::string& text, const std::string& fontFile, float fontSize, Size,
                            TextHAlignment, TextVAlignment) {
    Label* l = new Label();
    l->font_ = fontFile;
    l->size_ = static_cast<int>(fontSize);
    l->text_ = text;
    l->measure();
    l->autorelease();
    return l;
}

Label::~Label() {
    if (rendered_ && renderedBy_) renderedBy_->freeTexture(rendered_);
}

void Label::setString(const std::string& text) {
    if (text == text_) return;
    text_ = text;
    if (rendered_ && renderedBy_) renderedBy_->freeTexture(rendered_);
    rendered_ = 0;
    measure();
}

void Label::measure() {
    Platform* p = Director::getInstance()->getPlatform();
    int       w = 0, h = 0;
    if (p) p->textSize(FileUtils::fullPathForFilename(font_), size_, text_, w, h);
    contentSize_ = Size(static_cast<float>(w), static_cast<float>(h));
}

void Label::draw(RenderContext& rc, const Affine& t) {
    if (!rc.platform || text_.empty()) return;
    if (!rendered_) {
        int w = 0, h = 0;
        rendered_ = rc.platform->textTexture(FileUtils::fullPathForFilename(font_), size_, text_, w, h);
        renderedBy_ = rc.platform;
        if (!rendered_) return;
    }
    Vertex v[4];
    corners(t, contentSize_.width, contentSize_.height, rc.viewHeight, v);
    if (outsideView(v, rc.viewWidth, rc.viewHeight)) return;
    Color4B c = color_;
    c.a = static_cast<uint8_t>(c.a * rc.alpha);
    rc.platform->drawQuad(rendered_, v, c, Blend::Alpha);
    ++rc.drawn;
}

// ---- MenuItemImage -----------------------------------------------------------------------------

MenuItemImage* MenuItemImage::create(const std::string& normal, const std::string& selected,
                                     const Callback& cb) {
    return create(normal, selected, std::string(), cb);
}

MenuItemImage* MenuItemImage::create(const std::string& normal, const std::string& selected,
                                     const std::string& disabled, const Callback& cb) {
    MenuItemImage* item = new MenuItemImage();
    item->initWithNormalImage(normal, selected, disabled, cb);
    item->autorelease();
    return item;
}

MenuItemImage::~MenuItemImage() {
    for (Texture* t : {normal_, selectedImage_, disabled_})
        if (t) t->release();
}

bool MenuItemImage::initWithNormalImage(const std::string& normal, const std::string& selected,
                                        const std::string& disabled, const Callback& cb) {
    auto swap = [](Texture*& slot, const std::string& file) {
        Texture* t = file.empty() ? nullptr : TextureCache::addImage(file);
        if (t) t->retain();
        if (slot) slot->release();
        slot = t;
    };
    swap(normal_, normal);
    swap(selectedImage_, selected);
    swap(disabled_, disabled);
    callback_ = cb;
    contentSize_ = normal_ ? normal_->getContentSize() : Size();
    return normal_ != nullptr;
}

Texture* MenuItemImage::current() const {
    if (!enabled_ && disabled_) return disabled_;
    if (selected_ && selectedImage_) return selectedImage_;
    return normal_;
}

void MenuItemImage::activate() {
    if (enabled_ && callback_) {
        // The callback may replace the scene and so release this item: keep it for the call.
        retain();
        Callback cb = callback_;
        cb(this);
        release();
    }
}

Rect MenuItemImage::rect() const {
    return Rect(position_.x - contentSize_.width * anchor_.x, position_.y - contentSize_.height * anchor_.y,
                contentSize_.width, contentSize_.height);
}

void MenuItemImage::draw(RenderContext& rc, const Affine& t) {
    Color4B tint{255, 255, 255, 255};
    if (selected_ && selectedImage_ == normal_) tint = {200, 200, 200, 255};  // show the press
    if (!enabled_ && (!disabled_ || disabled_ == normal_)) tint = {150, 150, 150, 200};
    drawTexture(rc, current(), t, tint);
}

std::string MenuItemImage::fileName() const {
    Texture* t = current();
    return t ? t->file() : std::string();
}

void MenuItemImage::dumpExtra(JsonWriter& w) const { w.field("enabled", enabled_); }

// ---- Menu --------------------------------------------------------------------------------------

Menu* Menu::create(MenuItemImage* item) {
    Menu* m = new Menu();
    if (!m->init()) {
        delete m;
        return nullptr;
    }
    if (item) m->addChild(item, 0);
    m->autorelease();
    return m;
}

Menu::~Menu() = default;

bool Menu::init() {
    if (!Layer::init()) return false;
    auto* listener = EventListenerTouchOneByOne::create();
    listener->setSwallowTouches(true);
    listener->onTouchBegan = [this](Touch* t, Event*) {
        if (!enabled_ || !effectivelyVisible()) return false;
        active_ = itemAt(t->getLocation());
        if (!active_) return false;
        active_->selected();
        return true;
    };
    listener->onTouchMoved = [this](Touch* t, Event*) {
        MenuItemImage* now = itemAt(t->getLocation());
        if (now == active_) return;
        if (active_) active_->unselected();
        active_ = now;
        if (active_) active_->selected();
    };
    listener->onTouchEnded = [this](Touch* t, Event*) {
        MenuItemImage* item = active_;
        active_ = nullptr;
        if (!item) return;
        item->unselected();
        if (itemAt(t->getLocation()) == item) item->activate();
    };
    listener->onTouchCancelled = [this](Touch*, Event*) {
        if (active_) active_->unselected();
        active_ = nullptr;
    };
    EventDispatcher::getInstance()->addEventListenerWithSceneGraphPriority(listener, this);
    return true;
}

void Menu::onExit() {
    active_ = nullptr;
    Layer::onExit();
}

bool Menu::effectivelyVisible() const {
    for (const Node* n = this; n; n = n->getParent())
        if (!n->isVisible()) return false;
    return true;
}

MenuItemImage* Menu::itemAt(Vec2 world) const {
    Vec2 local = convertToNodeSpace(world);
    for (auto it = getChildren().rbegin(); it != getChildren().rend(); ++it) {
        auto* item = dynamic_cast<MenuItemImage*>(*it);
        if (item && item->isVisible() && item->isEnabled() && item->rect().containsPoint(local)) return item;
    }
    return nullptr;
}

// ---- ParticleSystem ----------------------------------------------------------------------------

ParticleSystem* ParticleSystem::createFire() {
    ParticleSystem* p = new ParticleSystem();
    p->emissionRate_ = static_cast<float>(p->maxParticles_) / p->life_;
    p->autorelease();
    return p;
}

ParticleSystem::~ParticleSystem() {
    if (texture_) texture_->release();
}

void ParticleSystem::setTexture(Texture* tex) {
    if (tex) tex->retain();
    if (texture_) texture_->release();
    texture_ = tex;
}

std::string ParticleSystem::fileName() const { return texture_ ? texture_->file() : std::string(); }

void ParticleSystem::dumpExtra(JsonWriter& w) const {
    w.field("life", static_cast<double>(life_));
    w.field("lifeVar", static_cast<double>(lifeVar_));
    w.field("autoRemove", autoRemove_);
}

float ParticleSystem::random01() {
    rng_ ^= rng_ << 13;
    rng_ ^= rng_ >> 17;
    rng_ ^= rng_ << 5;
    return static_cast<float>(rng_ & 0xffffff) / static_cast<float>(0x1000000);
}

void ParticleSystem::onEnter() {
    Node::onEnter();
    rng_ ^= static_cast<unsigned>(id() * 2654435761u);
    schedule([this](float dt) { step(dt); }, "particles");
}

void ParticleSystem::step(float dt) {
    elapsed_ += dt;
    // Emit at a rate that keeps the pool full at the average life.
    float lifeMean = std::max(0.1f, life_);
    emissionRate_ = static_cast<float>(maxParticles_) / lifeMean;
    if (duration_ < 0 || elapsed_ < duration_) {
        emitAccumulator_ += dt * emissionRate_;
        while (emitAccumulator_ >= 1 && particles_.size() < maxParticles_) {
            emitAccumulator_ -= 1;
            Particle p;
            p.pos = {(random01() - 0.5f) * 36, (random01() - 0.5f) * 24};
            float angle = (90 + (random01() - 0.5f) * 20) * static_cast<float>(M_PI) / 180;
            float speed = 60 + (random01() - 0.5f) * 40;
            p.dir = {std::cos(angle) * speed, std::sin(angle) * speed};
            p.size = 30 + (random01() - 0.5f) * 16;
            p.life = std::max(0.05f, life_ + (random01() - 0.5f) * 2 * lifeVar_);
            particles_.push_back(p);
        }
        if (particles_.size() >= maxParticles_) emitAccumulator_ = 0;
    }
    for (auto& p : particles_) {
        p.age += dt;
        p.pos = p.pos + p.dir * dt;
    }
    std::erase_if(particles_, [](const Particle& p) { return p.age >= p.life; });
    if (autoRemove_ && duration_ >= 0 && elapsed_ >= duration_ && particles_.empty()) removeFromParent();
}

void ParticleSystem::draw(RenderContext& rc, const Affine& t) {
    if (!texture_ || !rc.platform) return;
    Size ts = texture_->getContentSize();
    for (const auto& p : particles_) {
        float  k = p.age / p.life;              // 0 new .. 1 dead
        float  s = p.size * (0.7f + 0.9f * k);  // flames are small, smoke spreads
        Affine pt;
        pt.a = s / std::max(1.0f, ts.width);
        pt.d = s / std::max(1.0f, ts.height);
        pt.tx = p.pos.x - s / 2;
        pt.ty = p.pos.y - s / 2;
        Vertex v[4];
        corners(t.compose(pt), ts.width, ts.height, rc.viewHeight, v);
        if (outsideView(v, rc.viewWidth, rc.viewHeight)) continue;
        // Young particles are flame (additive, yellow to red); older ones turn to dark smoke drawn
        // over the scene, so the fire reads as fire over white hulls instead of a white glare.
        if (k < 0.4f) {
            const float f = k / 0.4f;
            Color4B     c{255, static_cast<uint8_t>(170 - 110 * f), static_cast<uint8_t>(60 - 50 * f),
                      static_cast<uint8_t>((170 - 60 * f) * rc.alpha)};
            rc.platform->drawQuad(texture_->id(), v, c, Blend::Additive);
        } else {
            const float f = (k - 0.4f) / 0.6f;
            Color4B     c{static_cast<uint8_t>(70 - 30 * f), static_cast<uint8_t>(60 - 30 * f),
                      static_cast<uint8_t>(55 - 25 * f), static_cast<uint8_t>(150 * (1 - f) * rc.alpha)};
            rc.platform->drawQuad(texture_->id(), v, c, Blend::Alpha);
        }
    }
}

}  // namespace eng
