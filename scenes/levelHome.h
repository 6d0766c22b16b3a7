// The level-select scene: five level buttons (1 to 3 above, 4 and 5 below) and a home button.
// The phone's keys do nothing here; a desktop keyboard adds the digits 1 to 5 for the level buttons
// and Escape for the home button.
#pragma once

#include "app/GameApp.h"
#include "engine/engine.h"

class levelHome : public eng::Layer {
public:
    static eng::Scene* scene();
    levelHome() = default;  // construct, then init(): createLayer<levelHome>()
    static levelHome* create();
    ~levelHome() override;
    bool init() override;
    void level1Method(eng::Ref* sender);
    void level2Method(eng::Ref* sender);
    void level3Method(eng::Ref* sender);
    void level4Method(eng::Ref* sender);
    void level5Method(eng::Ref* sender);
    void home(eng::Ref* sender);
    void onKeyReleased(eng::KeyCode code, eng::Event* event);

    eng::Sprite* background = nullptr;
    GameApp*     app = nullptr;

protected:
    void startLevel(int level);

private:
    eng::Menu* homeMenu_ = nullptr;  // the buttons' own menus, for the keys that stand for them
    eng::Menu* levelMenus_[5] = {};
};
