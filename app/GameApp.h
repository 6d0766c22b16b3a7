// The game's application object and the shared game context.
//
// One GameApp exists from the moment the library is loaded to the end of the process. Its public
// fields are the context through which the scenes and the in-game controls meet: the high score
// of each level (a cache of the store), the pause state, and handles to the running level's four
// buttons, their menus and the game-over board's high-score label. The handles are empty whenever
// no level runs (a level lets go of them as it leaves the stage).
#pragma once

#include <cstdint>

#include "engine/engine.h"

class GameApp : public eng::Application {
public:
    GameApp();
    ~GameApp() override;
    bool applicationDidFinishLaunching() override;
    void applicationDidEnterBackground() override;
    void applicationWillEnterForeground() override;
    // A desktop window losing the focus pauses a level in play, as its pause button would.
    void applicationDidLoseFocus() override;
    void initGLContextAttrs() override;

    // Shared game context.
    int32_t                         highScoreL1 = 0;
    int32_t                         highScoreL2 = 0;
    int32_t                         highScoreL3 = 0;
    int32_t                         highScoreL4 = 0;
    int32_t                         highScoreL5 = 0;
    uint8_t                         playing = 1;  // 1 while play runs, 0 while the player has paused it
    eng::RefPtr<eng::MenuItemImage> homeButton;
    eng::RefPtr<eng::Menu>          homeHolder;
    eng::RefPtr<eng::MenuItemImage> menuButton;
    eng::RefPtr<eng::Menu>          menuHolder;
    eng::RefPtr<eng::MenuItemImage> pauseButton;
    eng::RefPtr<eng::Menu>          pauseHolder;
    eng::RefPtr<eng::MenuItemImage> soundButton;
    eng::RefPtr<eng::Menu>          soundHolder;
    eng::RefPtr<eng::Label>         boardHighScoreLabel;
};

// The context, through the engine's application singleton.
inline GameApp* gameApp() { return static_cast<GameApp*>(eng::Application::getInstance()); }

// "sound" true means the player switched sound off; absent reads as sound on.
inline bool soundEnabled() { return !eng::UserDefault::getInstance()->getBoolForKey("sound"); }

// Every effect in the game plays once, unlooped, at pitch 1, centred, at full gain.
inline void playEffectOnce(const char* file) {
    eng::SimpleAudioEngine::getInstance()->playEffect(file, false, 1.0f, 0.0f, 1.0f);
}
