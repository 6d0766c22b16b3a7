// The game's scene helpers.
#include "app/scene_kit.h"

// Gathers engine calls the scenes share; addInOwnMenu puts each button alone in a menu, so
// pressOwnButton can take the front child as the button.
void fadeTo(eng::Scene* scene) {
    eng::Director::getInstance()->replaceScene(eng::TransitionFade::create(0.8f, scene));
}

eng::MenuItemImage* imageButton(const char* image, const eng::MenuItemImage::Callback& callback) {
    return eng::MenuItemImage::create(image, image, callback);
}

eng::Menu* addInOwnMenu(eng::Node* parent, eng::MenuItemImage* button, int z) {
    eng::Menu* menu = eng::Menu::create(button);
    menu->setPosition(0, 0);
    parent->addChild(menu, z);
    return menu;
}

void pressOwnButton(eng::Menu* holder) {
    // A null or empty holder makes the key do nothing.
    if (holder && !holder->getChildren().empty())
        holder->press(dynamic_cast<eng::MenuItemImage*>(holder->getChildren().front()));
}

void fitToView(eng::Sprite* background, eng::Size visible) {
    // A 1280 x 720 view gives 1.25 across and 0.9375 down.
    background->setScaleX(visible.width / 1024);
    background->setScaleY(visible.height / 768);
}
