// Image buttons and the menus that hold them. A menu claims a touch that begins on a visible,
// enabled button of it; the button fires when the touch ends still on it.
#pragma once

#include <functional>
#include <string>

#include "engine/node.h"

namespace eng {

class Texture;
class EventListenerTouchOneByOne;

// A button of three pictures (normal, pressed, disabled); pressing calls the callback with it.
class MenuItemImage : public Node {
public:
    using Callback = std::function<void(Ref* sender)>;
    static MenuItemImage* create(const std::string& normal, const std::string& selected, const Callback& cb);
    static MenuItemImage* create(const std::string& normal, const std::string& selected,
                                 const std::string& disabled, const Callback& cb);
    ~MenuItemImage() override;
    // Re-initialises the button in place: new pictures and callback, same node and place.
    bool        initWithNormalImage(const std::string& normal, const std::string& selected,
                                    const std::string& disabled, const Callback& cb);
    void        setEnabled(bool enabled) { enabled_ = enabled; }
    bool        isEnabled() const { return enabled_; }
    void        selected() { selected_ = true; }
    void        unselected() { selected_ = false; }
    void        activate();
    Rect        rect() const;  // in the parent's space
    void        draw(RenderContext& rc, const Affine& t) override;
    const char* typeName() const override { return "item"; }
    std::string fileName() const override;
    void        dumpExtra(JsonWriter& w) const override;

protected:
    MenuItemImage() = default;
    Texture* current() const;
    Texture* normal_ = nullptr;
    Texture* selectedImage_ = nullptr;
    Texture* disabled_ = nullptr;
    Callback callback_;
    bool     enabled_ = true;
    bool     selected_ = false;
};

// Holds buttons and claims a touch that begins on a visible, enabled one; the button fires when
// the touch ends still on it. press() fires a button without a touch (a key standing for it) under
// the same rules: a visible, enabled button of a visible, enabled menu on the stage, never in a fade.
class Menu : public Layer {
public:
    static Menu* create(MenuItemImage* item);
    ~Menu() override;
    bool        init() override;
    void        onExit() override;
    void        setEnabled(bool e) { enabled_ = e; }
    bool        isEnabled() const { return enabled_; }
    bool        press(MenuItemImage* item);  // as a tap on it would; true when it fired
    const char* typeName() const override { return "menu"; }

protected:
    Menu() = default;
    MenuItemImage*              itemAt(Vec2 worldPoint) const;
    bool                        effectivelyVisible() const;
    EventListenerTouchOneByOne* listener_ = nullptr;
    MenuItemImage*              active_ = nullptr;
    bool                        enabled_ = true;
};

}  // namespace eng
