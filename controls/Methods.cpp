// The in-game control handlers.
#include "controls/Methods.h"

#include "app/GameApp.h"
#include "app/scene_kit.h"
#include "app/settings.h"
#include "bridge/InterfaceJNI.h"
#include "scenes/levelHome.h"
#include "scenes/skerrow.h"

using namespace eng;

namespace {
void click() {
    if (soundEnabled()) playEffectOnce("iPad/button.mp3");
}

// New pictures for a button, in place: same node, same menu, same handler.
void reimage(MenuItemImage* button, const char* image, void (*handler)(Ref*)) {
    // The lambda copies the function pointer, so it stays valid after reimage returns.
    button->initWithNormalImage(image, image, image, [handler](Ref* s) { handler(s); });
}
}  // namespace

Methods* Methods::get_instance() { return nullptr; }

// The branch depends on the setting as it was before the tap. Only the branch that finds sound on
// calls click(), which would be silent in the other.
void Methods::SoundOnOff(Ref*) {
    GameApp* app = gameApp();
    if (soundEnabled()) {
        click();
        reimage(app->soundButton, "iPad/soundofficon-ipad.png", &Methods::SoundOnOff);
        UserDefault::getInstance()->setBoolForKey("sound", true);
        SimpleAudioEngine::getInstance()->stopAllEffects();
    } else {
        reimage(app->soundButton, "iPad/soundonicon-ipad.png", &Methods::SoundOnOff);
        UserDefault::getInstance()->setBoolForKey("sound", false);
        SimpleAudioEngine::getInstance()->resumeAllEffects();
    }
}

// With playing at 1 a tap pauses and leaves 0, so the next tap resumes; any value other than 1
// also resumes.
void Methods::playPause(Ref*) {
    click();
    if (gameApp()->playing == 1)
        pauseLevel();
    else
        resumeLevel();
}

// Disables the other three buttons but not the pause button, whose tap leads to resumeLevel.
// Whatever is switched off here must be switched on again there.
void Methods::pauseLevel() {
    GameApp* app = gameApp();
    reimage(app->pauseButton, "iPad/playicon-ipad.png", &Methods::playPause);
    app->homeButton->setEnabled(false);
    app->menuButton->setEnabled(false);
    app->soundButton->setEnabled(false);
    Director::getInstance()->pause();
    app->playing = 0;
}

// Undoes pauseLevel step by step; setting playing back to 1 makes the next tap pause again.
void Methods::resumeLevel() {
    GameApp* app = gameApp();
    reimage(app->pauseButton, "iPad/pauseicon-ipad.png", &Methods::playPause);
    app->homeButton->setEnabled(true);
    app->menuButton->setEnabled(true);
    app->soundButton->setEnabled(true);
    Director::getInstance()->resume();
    app->playing = 1;
}

void Methods::home(Ref*) {
    click();
    // Stopped before the fade, so effects started in the level do not carry on into the next
    // scene.
    SimpleAudioEngine::getInstance()->stopAllEffects();
    fadeTo(skerrow::scene());
}

void Methods::rightLabelMenuMethod(Ref*) {
    click();
    SimpleAudioEngine::getInstance()->stopAllEffects();
    fadeTo(levelHome::scene());
}

void Methods::more(Ref*) {
    debugLog("more clicked...");
    click();
    SimpleAudioEngine::getInstance()->stopAllEffects();
    // The link is used only when there is no Java VM; otherwise the Java side chooses the page.
    // The text needs to live only for this call.
    InterfaceJNI::openURL(moreLink().c_str());
}
