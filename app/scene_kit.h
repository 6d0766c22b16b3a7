// The game's own idioms, each written once: the scene change, the image button in a menu of its
// own, the stretch of a background drawn for 1024 x 768, and the two-step factory of every scene's
// layer (construct with the start values, then set up; a layer whose set-up fails is destroyed and
// yields null).
#pragma once

#include "engine/engine.h"

// Every scene change of the game: the new scene fades in over 0.8 s.
void fadeTo(eng::Scene* scene);

// An image button whose normal and pressed pictures are the same file.
eng::MenuItemImage* imageButton(const char* image, const eng::MenuItemImage::Callback& callback);
// Puts the button alone in a new menu at (0, 0) of parent, at z; returns the menu.
eng::Menu* addInOwnMenu(eng::Node* parent, eng::MenuItemImage* button, int z);
// A desktop key standing for a button: presses the one button of its own menu exactly as a tap
// would, and only when a tap would (visible, enabled, on the stage, not during a fade).
void pressOwnButton(eng::Menu* holder);

// The pictures are drawn for a 1024 x 768 screen: stretches the background so it fills the visible
// area, unevenly where the screen's aspect is not 4:3. Call it last in a set-up.
void fitToView(eng::Sprite* background, eng::Size visible);

template <class LayerClass>
LayerClass* createLayer() {
    auto* layer = new LayerClass();
    if (!layer->init()) {
        delete layer;
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

// A new scene of that name holding one new layer (an empty scene when the set-up failed).
template <class LayerClass>
eng::Scene* sceneWithLayer(const char* name) {
    eng::Scene* scene = eng::Scene::create();
    scene->setName(name);
    if (LayerClass* layer = LayerClass::create()) scene->addChild(layer);
    return scene;
}
