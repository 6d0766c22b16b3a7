// The title scene: the harbour, the title box and logo, Play and More, and the title music.
// The back key quits the game from here; the menu key only logs. A desktop keyboard adds Escape as
// the back key and Enter or Space as the Play button.
#pragma once

#include "app/GameApp.h"
#include "engine/engine.h"

class skerrow : public eng::Layer {
public:
    static eng::Scene* scene();
    skerrow() = default;  // construct, then init(): createLayer<skerrow>()
    static skerrow* create();
    ~skerrow() override;
    bool init() override;
    void play(eng::Ref* sender);
    void onKeyReleased(eng::KeyCode code, eng::Event* event);

    eng::Sprite* background = nullptr;
    GameApp*     app = nullptr;

private:
    eng::Menu* playMenu_ = nullptr;  // for the keys that stand for Play
};
