// Image buttons and menus.
#include "engine/menu.h"

#include "engine/director.h"
#include "engine/event_dispatcher.h"
#include "engine/internal/dump.h"
#include "engine/internal/quad.h"
#include "engine/internal/render_context.h"
#include "engine/texture.h"

namespace eng {

// Draws image buttons and turns touches into their callbacks. A button holds up to three textures
// and picks one from its enabled and selected flags; the menu owns the touch listener, finds the
// button under the finger and remembers it in active_ from the start of the touch to its end.
// Touches and press both finish in the button's activate, which runs the callback.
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
    // Each filled slot holds its own reference, so a texture used in two slots is released twice
    // here.
    for (Texture* t : {normal_, selectedImage_, disabled_})
        if (t) t->release();
}

bool MenuItemImage::initWithNormalImage(const std::string& normal, const std::string& selected,
                                        const std::string& disabled, const Callback& cb) {
    // The new texture is retained before the old one is released, so loading the same file again
    // cannot drop its last reference in between. An empty name clears the slot.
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
    noteChange();
    return normal_ != nullptr;
}

// Disabled wins over selected, and a state without its own picture falls back to the normal one.
// The result is null when that is missing too.
Texture* MenuItemImage::current() const {
    if (!enabled_ && disabled_) return disabled_;
    if (selected_ && selectedImage_) return selectedImage_;
    return normal_;
}

void MenuItemImage::activate() {
    if (enabled_ && callback_) {
        // The callback may replace the scene and so release this item: keep it for the call.
        retain();
        // The copy keeps the running function alive if the call gives this item a new callback_.
        Callback cb = callback_;
        cb(this);
        release();
    }
}

// The rectangle is in the parent's space, from position, size and anchor alone: at (100, 50) with
// size 40 by 20 and anchor (0.5, 0.5) it starts at (80, 40).
Rect MenuItemImage::rect() const {
    return Rect(position_.x - contentSize_.width * anchor_.x, position_.y - contentSize_.height * anchor_.y,
                contentSize_.width, contentSize_.height);
}

void MenuItemImage::draw(RenderContext& rc, const Affine& t) {
    Color4B tint{255, 255, 255, 255};
    if (selected_ && selectedImage_ == normal_) tint = {200, 200, 200, 255};  // show the press
    // Tested after the press tint, so a disabled button without a picture of its own looks
    // disabled even while selected.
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
        // One touch at a time, as on the phone: a second finger on a held button is not its touch.
        if (active_ || !enabled_ || !effectivelyVisible()) return false;
        // itemAt passes over hidden and disabled buttons, so a touch that starts on one is refused
        // below.
        active_ = itemAt(t->getLocation());
        if (!active_) return false;
        active_->selected();
        return true;
    };
    // The selection follows the finger: sliding off a button clears it, and sliding onto another
    // selects that one, so the release counts for the button reached last.
    listener->onTouchMoved = [this](Touch* t, Event*) {
        MenuItemImage* now = itemAt(t->getLocation());
        if (now == active_) return;
        if (active_) active_->unselected();
        active_ = now;
        if (active_) active_->selected();
    };
    listener->onTouchEnded = [this](Touch* t, Event*) {
        MenuItemImage* item = active_;
        // Cleared before the callback runs, so a touch that begins during or after it finds the
        // menu free.
        active_ = nullptr;
        if (!item) return;
        item->unselected();
        // activate comes last because its callback may replace the scene and release this menu;
        // nothing here may use the menu after it.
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
    // With no held button, a touch that ends after the menu has left the stage activates nothing.
    active_ = nullptr;
    Layer::onExit();
}

// Presses a button without a touch, under the conditions a touch would meet, and refuses during a
// scene transition. Only a direct child is accepted. True means the button was activated, even if
// it has no callback.
bool Menu::press(MenuItemImage* item) {
    if (!item || item->getParent() != this || !enabled_ || !isRunning() || !effectivelyVisible())
        return false;
    if (!item->isVisible() || !item->isEnabled() || Director::getInstance()->isInTransition()) return false;
    item->activate();
    return true;
}

bool Menu::effectivelyVisible() const {
    for (const Node* n = this; n; n = n->getParent())
        if (!n->isVisible()) return false;
    return true;
}

// The point is converted to the menu's space, the one rect() uses. The search runs from the last
// child back, so where two buttons overlap the later one in the list gets the touch.
MenuItemImage* Menu::itemAt(Vec2 world) const {
    Vec2 local = convertToNodeSpace(world);
    for (auto it = getChildren().rbegin(); it != getChildren().rend(); ++it) {
        auto* item = dynamic_cast<MenuItemImage*>(*it);
        if (item && item->isVisible() && item->isEnabled() && item->rect().containsPoint(local)) return item;
    }
    return nullptr;
}

}  // namespace eng
