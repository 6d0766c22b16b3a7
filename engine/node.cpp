// The node tree, scenes, layers and colour layers.
#include "engine/node.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "engine/actions.h"
#include "engine/director.h"
#include "engine/event_dispatcher.h"
#include "engine/internal/action_manager.h"
#include "engine/internal/context.h"
#include "engine/internal/platform.h"
#include "engine/internal/render_context.h"
#include "engine/internal/scene_graph.h"
#include "engine/internal/scheduler.h"

namespace eng {

// Keeps a tree of nodes that own their children by reference count, passes entering and leaving
// the running scene down it, and draws it by composing each node's transform with its parent's.
// Children stay sorted by z and then arrival, and both drawing paths rely on that order. Nodes
// with many children also keep a shorter list of those worth visiting; changes to a child put it
// back there through lookAgainAt. That list and the arrival notes live in the shared context,
// keyed by node address. A generation counter in the same context moves on whenever listener order
// may have changed.
long sceneGraphGeneration() { return context().sceneGraphGeneration; }
void sceneGraphChanged() { ++context().sceneGraphGeneration; }

// ---- Node -------------------------------------------------------------------------------------

Node::Node() : id_(context().nextNodeId++) {}

Node* Node::create() {
    Node* n = new Node();
    n->autorelease();
    return n;
}

// The context tables are keyed by address, so the entries must go before the memory can be reused
// by another node. Children lose their parent pointer before the release, because one retained
// elsewhere outlives this node.
Node::~Node() {
    if (tracksArrivals_) context().arrivals.erase(this);
    if (keepsLive_) context().liveChildren.erase(this);
    stopAllActions();
    Scheduler::unscheduleAll(this);
    EventDispatcher::getInstance()->removeEventListenersForTarget(this);
    for (Node* child : children_) {
        child->parent_ = nullptr;
        child->release();
    }
}

void Node::addChild(Node* child) {
    ENG_FAIL_IF(!child, "adding a null child");
    addChild(child, child->z_);
}

void Node::addChild(Node* child, int z, int tag) {
    ENG_FAIL_IF(!child, "adding a null child");
    child->tag_ = tag;
    addChild(child, z);
}

// The child is retained and in the list before onEnter runs, so code in onEnter already sees its
// parent and siblings. A child added to a node that is not running is entered later, by this
// node's own onEnter.
void Node::addChild(Node* child, int z) {
    ENG_FAIL_IF(!child, "adding a null child");
    ENG_FAIL_IF(child->parent_, "adding a child that already has a parent");
    child->retain();
    child->parent_ = this;
    insertChild(child, z);
    if (running_) child->onEnter();
}

void Node::setVisible(bool v) {
    if (v == visible_) return;
    visible_ = v;
    noteChange();
    if (mayHoldListeners()) sceneGraphChanged();
}

// The z and arrival number are set before lookAgainAt, which finds the child's place by both.
// upper_bound puts the child after its equals: z 0 added to children of z -1, 0, 0, 5 lands at
// index 3.
void Node::insertChild(Node* child, int z) {
    if (child->mayHoldListeners()) sceneGraphChanged();
    child->z_ = z;
    child->arrival_ = ++context().nextArrival;
    if (keepsLive_) lookAgainAt(child);
    // A childless node may have been dropped from its parent's live list on the strength of its
    // own box. A first child can draw outside that box, so the parent must visit this node again.
    if (children_.empty() && parent_ && parent_->keepsLive_) parent_->lookAgainAt(this);  // no leaf now
    auto at = std::upper_bound(children_.begin(), children_.end(), z,
                               [](int zz, const Node* n) { return zz < n->z_; });
    children_.insert(at, child);
    if (tracksArrivals_) context().arrivals[this].push_back(child);
}

// Turning tracking off discards what was noted. Turning it on notes later additions, not the
// children already there.
void Node::trackArrivals(bool on) {
    if (!on) context().arrivals.erase(this);
    tracksArrivals_ = on;
}

void Node::takeArrivals(std::vector<Node*>& out) {
    out.clear();
    if (!tracksArrivals_) return;
    out.swap(context().arrivals[this]);
}

// The child leaves the running scene while its parent pointer is still set, and the release comes
// last because it may destroy the child. Its pointer is taken out of the live and arrival lists
// too, or they would hold a dead node. Without cleanup, the child's actions and timers are not
// stopped here.
void Node::removeChild(Node* child, bool doCleanup) {
    auto it = std::find(children_.begin(), children_.end(), child);
    ENG_FAIL_IF(it == children_.end(), "removing a node that is not a child");
    if (child->mayHoldListeners()) sceneGraphChanged();
    if (child->running_) child->onExit();
    if (doCleanup) child->cleanup();
    if (keepsLive_) std::erase(context().liveChildren[this].live, child);
    children_.erase(it);
    if (tracksArrivals_) std::erase(context().arrivals[this], child);
    child->parent_ = nullptr;
    child->release();
}

// If the parent held the last reference, this node is destroyed when the call returns, so a caller
// must not touch it afterwards.
void Node::removeFromParent() {
    if (parent_) parent_->removeChild(this, true);
}

// The node goes back on its parent's live list first, since an action may bring a parked node into
// view. The reference taken here is given back by stopAllActions for actions still in the list.
Action* Node::runAction(Action* action) {
    ENG_FAIL_IF_V(!action, "running a null action", nullptr);
    if (parent_ && parent_->keepsLive_) parent_->lookAgainAt(this);
    action->retain();
    actions_.push_back(action);
    action->startWithTarget(this);
    ActionManager::addTarget(this);
    return action;
}

// The list is emptied before anything is released, so a release that leads back to this node finds
// no actions left.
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

// Scales, then rotates, then moves so that the anchor lands on the position. A 100 by 40 node at
// (200, 100), centre anchor, turned 90 degrees: a = 0, b = -1, c = 1, d = 0, so the offset is (200
// - 20, 100 + 50) = (180, 150), and the centre (50, 20) maps back to (200, 100).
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

// Walks up to the root on every call, each parent's transform applied after those below it.
// Nothing is cached, so the cost grows with depth.
Affine Node::nodeToWorldTransform() const {
    Affine t = nodeToParentTransform();
    for (const Node* p = parent_; p; p = p->parent_) t = p->nodeToParentTransform().compose(t);
    return t;
}

Vec2 Node::convertToNodeSpace(Vec2 worldPoint) const {
    return nodeToWorldTransform().inverse().apply(worldPoint);
}
Vec2 Node::convertToWorldSpace(Vec2 nodePoint) const { return nodeToWorldTransform().apply(nodePoint); }

// The running flag is set before the children enter, so a child added meanwhile is entered by
// addChild itself; the walk over the copy does not enter it twice.
void Node::onEnter() {
    running_ = true;
    if (hasListeners_) sceneGraphChanged();
    // Copy: a child's onEnter may add children.
    std::vector<Node*> kids = children_;
    for (Node* c : kids) c->onEnter();
}

// The flag is cleared first, so a child added to this node during the exit is not entered.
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
    // Children may draw beyond this node's box, and a node without a size gives no box to judge
    // by, so neither is ruled out here.
    if (!children_.empty() || contentSize_.width <= 0 || contentSize_.height <= 0) return false;
    const float ax = ignoreAnchor_ ? 0 : anchor_.x, ay = ignoreAnchor_ ? 0 : anchor_.y;
    // Takes the farther side from the anchor. A 100 by 40 node with a centre anchor gives 50 and
    // 20, so a radius of 70 at scale 1 where the corners are about 54 away: the test errs towards
    // visiting.
    const float rx = std::max(ax, 1 - ax) * contentSize_.width,
                ry = std::max(ay, 1 - ay) * contentSize_.height;
    const float r = (rx + ry) * std::max(std::fabs(scaleX_), std::fabs(scaleY_)) * stretch;
    const Vec2  c = parent.apply(position_);
    const float y = rc.viewHeight - c.y;
    return c.x + r < 0 || c.x - r > rc.viewWidth || y + r < 0 || y - r > rc.viewHeight;
}

namespace {
constexpr size_t kManyChildren = 64;  // from here on a node keeps its live children
}

void Node::visit(RenderContext& rc, const Affine& parentTransform) {
    if (!visible_) return;
    const Affine t = parentTransform.compose(nodeToParentTransform());
    const float  stretch = std::max(std::fabs(t.a) + std::fabs(t.b), std::fabs(t.c) + std::fabs(t.d));
    // The flag is tested first, so a node that has begun keeping a live list goes on with it even
    // when its children drop below the threshold.
    if (keepsLive_ || children_.size() >= kManyChildren) {
        visitLive(rc, t, stretch);
        return;
    }
    auto visitChild = [&](Node* child) {
        if (child->visible_ && child->surelyOutside(rc, t, stretch))
            ++rc.culled;
        else
            child->visit(rc, t);
    };
    size_t i = 0;
    // Children with negative z are drawn before the node and so lie behind it; the rest are drawn
    // over it.
    for (; i < children_.size() && children_[i]->z_ < 0; ++i) visitChild(children_[i]);
    draw(rc, t);
    for (; i < children_.size(); ++i) visitChild(children_[i]);
}

// A child without actions that is hidden or out of view stays so until it changes (noteChange,
// runAction, a child of its own) or this node's place on the view changes: it leaves the live list
// and costs nothing until then.
void Node::visitLive(RenderContext& rc, const Affine& t, float stretch) {
    keepsLive_ = true;
    LiveChildren& c = context().liveChildren[this];  // map nodes stay put while children draw
    const float   place[6] = {t.a, t.b, t.c, t.d, t.tx, t.ty};
    // Being out of view was judged for one transform and view size. When either differs, the list
    // starts again from all children, so a parent that moves each frame pays for the full walk
    // each frame.
    if (!std::equal(place, place + 6, c.t) || c.viewW != rc.viewWidth || c.viewH != rc.viewHeight) {
        std::copy(place, place + 6, c.t);
        c.viewW = rc.viewWidth;
        c.viewH = rc.viewHeight;
        c.live = children_;
    }
    bool   drewSelf = false;
    size_t kept = 0;
    for (size_t k = 0; k < c.live.size(); ++k) {
        Node* child = c.live[k];
        if (!drewSelf && child->z_ >= 0) {
            draw(rc, t);
            drewSelf = true;
        }
        bool look = true;
        if (!child->visible_) {
            // noteChange skips nodes with actions, so such a child must stay listed: its action
            // could move or show it without the parent being told.
            look = !child->actions_.empty();
        } else if (child->surelyOutside(rc, t, stretch)) {
            ++rc.culled;
            look = !child->actions_.empty();
        } else {
            const long drawn = rc.drawn, culled = rc.culled;
            child->visit(rc, t);
            // A leaf the box above kept (it is loose) that turned out wholly outside the view rests
            // like one surely outside: boats parked just beyond the edges of a stretched view.
            if (child->children_.empty() && rc.drawn == drawn && rc.culled > culled)
                look = !child->actions_.empty();
        }
        // Compacts in place and keeps the order, which the binary search in lookAgainAt needs. If
        // B of A, B, C is to rest, C moves into its slot and the list is cut to two.
        if (look) c.live[kept++] = child;
    }
    c.live.resize(kept);
    // With no live child of z 0 or above, the loop never reached the node's own turn to draw.
    if (!drewSelf) draw(rc, t);
}

// Arrival numbers differ between siblings, so the search lands on the child itself if it is
// listed, and a second request adds no duplicate. A child (z 0, arrival 5) goes between arrivals 3
// and 9 of the same z.
void Node::lookAgainAt(Node* child) {
    auto found = context().liveChildren.find(this);
    if (found == context().liveChildren.end()) return;
    std::vector<Node*>& live = found->second.live;
    auto                before = [](const Node* a, const Node* b) {
        return a->z_ != b->z_ ? a->z_ < b->z_ : a->arrival_ < b->arrival_;
    };
    auto at = std::lower_bound(live.begin(), live.end(), child, before);
    if (at == live.end() || *at != child) live.insert(at, child);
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
        // Not yet in the autorelease pool, so a layer whose init failed is deleted directly.
        delete l;
        return nullptr;
    }
    l->autorelease();
    return l;
}

// The window size is read once here; an override that skips this leaves the layer without a size.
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
    c.a = static_cast<uint8_t>(static_cast<float>(c.a) * rc.alpha);
    // Node space has y going up, while the fill takes its top edge measured downwards: in a view
    // 640 high, a layer 640 high at y 0 starts at 0.
    rc.platform->fillRect(p.x, rc.viewHeight - p.y - contentSize_.height, contentSize_.width,
                          contentSize_.height, c);
}

}  // namespace eng
