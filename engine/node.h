// The node tree: nodes, scenes, layers and colour layers (sprites, labels, menus and particles
// have headers of their own).
//
// A node owns its children (retains them) and is placed in its parent's space: its position is its
// anchor point, by default the centre of its content (layers and scenes use their bottom-left
// corner). Rotation is in degrees, clockwise. Children draw in z order, equal z in the order they
// were added. A node is "running" while it is part of the running scene; only running nodes step
// their actions and timers and receive input.
//
// Costs: visiting the tree sorts nothing per frame (children are kept sorted on insert); a sprite
// wholly outside the view is culled before it reaches the backend. A node with many children keeps
// the ones that need a look (in view, moving, or changed since) and skips the others while its own
// place on the view stays: thousands of boats parked off the view cost nothing per drawn frame.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/base.h"

namespace eng {

class Action;
class JsonWriter;
class EventDispatcher;
struct RenderContext;

class Node : public Ref {
public:
    static Node* create();
    ~Node() override;

    // Placement in the parent's space.
    void               setPosition(Vec2 p) { position_ = p, noteChange(); }
    void               setPosition(float x, float y) { position_ = {x, y}, noteChange(); }
    Vec2               getPosition() const { return position_; }
    float              getPositionX() const { return position_.x; }
    float              getPositionY() const { return position_.y; }
    void               setRotation(float degreesClockwise) { rotation_ = degreesClockwise, noteChange(); }
    float              getRotation() const { return rotation_; }
    void               setScale(float s) { scaleX_ = scaleY_ = s, noteChange(); }
    void               setScaleX(float s) { scaleX_ = s, noteChange(); }
    void               setScaleY(float s) { scaleY_ = s, noteChange(); }
    float              getScaleX() const { return scaleX_; }
    float              getScaleY() const { return scaleY_; }
    void               setAnchorPoint(Vec2 a) { anchor_ = a, noteChange(); }
    const Size&        getContentSize() const { return contentSize_; }
    void               setVisible(bool v);
    bool               isVisible() const { return visible_; }
    void               setTag(int tag) { tag_ = tag; }
    int                getTag() const { return tag_; }
    void               setName(const std::string& name) { name_ = name; }
    const std::string& getName() const { return name_; }
    int                getLocalZOrder() const { return z_; }

    // Children.
    void                      addChild(Node* child);
    void                      addChild(Node* child, int z);
    void                      addChild(Node* child, int z, int tag);
    void                      removeChild(Node* child, bool cleanup = true);
    void                      removeFromParent();
    Node*                     getParent() const { return parent_; }
    const std::vector<Node*>& getChildren() const { return children_; }
    // Children are kept in (z, arrivalOrder) order; a child's arrival order is set when it is added.
    long arrivalOrder() const { return arrival_; }
    // Arrival tracking, for observers that must see what joined a node with thousands of children
    // without walking them: once on, every child added is noted, and takeArrivals moves out the
    // children added since tracking began or the last take that are still children, in the order
    // they were added. Costs O(1) per add and O(noted) per remove and per take.
    void trackArrivals(bool on);
    void takeArrivals(std::vector<Node*>& out);

    // Actions (see actions.h). A node keeps running actions only while it is running.
    Action*                     runAction(Action* action);
    void                        stopAllActions();
    size_t                      getNumberOfRunningActions() const;
    const std::vector<Action*>& getActions() const { return actions_; }

    // Timers, keyed by name on this node. schedule: every frame. scheduleOnce: once after a delay;
    // a request for a key that is still pending changes nothing.
    void schedule(const std::function<void(float)>& callback, const std::string& key);
    void scheduleOnce(const std::function<void(float)>& callback, float delay, const std::string& key);
    void unscheduleAllCallbacks();

    // Space conversions.
    Affine nodeToParentTransform() const;
    Affine nodeToWorldTransform() const;
    Vec2   convertToNodeSpace(Vec2 worldPoint) const;
    Vec2   convertToWorldSpace(Vec2 nodePoint) const;

    // Lifecycle, called by the director as nodes join and leave the running scene.
    virtual void onEnter();
    virtual void onExit();
    virtual void cleanup();  // stops actions and timers, recursively
    bool         isRunning() const { return running_; }

    // Drawing.
    virtual void visit(RenderContext& rc, const Affine& parentTransform);
    virtual void draw(RenderContext&, const Affine&) {}

    // Scene dumps: what kind of node this is and its picture or text.
    virtual const char* typeName() const { return "node"; }
    virtual std::string fileName() const { return {}; }
    virtual std::string text() const { return {}; }
    virtual void        dumpExtra(JsonWriter&) const {}

    // Every node's id is unique in the process, in creation order (for dumps and bots).
    long id() const { return id_; }

    // Per-step bookkeeping used by the action manager.
    std::vector<Action*>& actionList() { return actions_; }

protected:
    Node();
    friend class EventDispatcher;
    // Whether adding, removing or hiding this node can change the order of listeners.
    bool mayHoldListeners() const { return hasListeners_ || !children_.empty(); }
    void insertChild(Node* child, int z);
    bool surelyOutside(const RenderContext& rc, const Affine& parent, float stretch) const;
    // A change that can bring this node into view: its parent looks at it again when drawing. A
    // node with actions is looked at every time anyway.
    void noteChange() {
        if (parent_ && parent_->keepsLive_ && actions_.empty()) parent_->lookAgainAt(this);
    }
    void lookAgainAt(Node* child);
    void visitLive(RenderContext& rc, const Affine& t, float stretch);
    bool ignoreAnchor_ = false;  // layers and scenes are placed by their bottom-left corner
    Vec2 position_;
    Vec2 anchor_{0.5f, 0.5f};
    Size contentSize_;

private:
    float                rotation_ = 0;
    float                scaleX_ = 1, scaleY_ = 1;
    bool                 visible_ = true;
    bool                 running_ = false;
    bool                 tracksArrivals_ : 1 = false;
    bool                 hasListeners_ : 1 = false;  // set by the dispatcher
    bool                 keepsLive_ : 1 = false;     // has a list of children to look at (context)
    int                  tag_ = -1;
    int                  z_ = 0;
    long                 arrival_ = 0;
    long                 id_ = 0;
    std::string          name_;
    Node*                parent_ = nullptr;
    std::vector<Node*>   children_;
    std::vector<Action*> actions_;
};

class Scene : public Node {
public:
    static Scene* create();
    const char*   typeName() const override { return "scene"; }

protected:
    Scene();
};

class Layer : public Node {
public:
    static Layer* create();
    virtual bool  init();
    const char*   typeName() const override { return "layer"; }

protected:
    Layer();
};

// A layer filled with one colour (nothing is drawn when it is fully transparent).
class LayerColor : public Layer {
public:
    virtual bool initWithColor(Color4B color);
    void         draw(RenderContext& rc, const Affine& t) override;
    const char*  typeName() const override { return "colorLayer"; }

protected:
    Color4B color_{0, 0, 0, 0};
};

}  // namespace eng
