// The title scene.
#include "scenes/skerrow.h"

#include "app/scene_kit.h"
#include "controls/Methods.h"
#include "scenes/levelHome.h"

using namespace eng;

// Sets up the title layer and its music, then waits for a button or a key: play() fades to the
// level select, and the back key ends the process. init() wires the keys, restarts the music and
// hangs the box, the logo and the two buttons on the background. The level select's home button
// builds this scene anew, so init() runs again on that return.
Scene*   skerrow::scene() { return sceneWithLayer<skerrow>("skerrow"); }
skerrow* skerrow::create() { return createLayer<skerrow>(); }

skerrow::~skerrow() = default;

bool skerrow::init() {
    if (!Layer::init()) return false;
    app = gameApp();

    auto* keys = EventListenerKeyboard::create();
    keys->onKeyReleased = [this](KeyCode code, Event* e) { onKeyReleased(code, e); };
    EventDispatcher::getInstance()->addEventListenerWithSceneGraphPriority(keys, this);

    // The stops come before the start, so effects and music left from an earlier scene don't run
    // into the title music, which loops. With the sound off the whole block is skipped.
    if (soundEnabled()) {
        SimpleAudioEngine::getInstance()->stopAllEffects();
        SimpleAudioEngine::getInstance()->stopBackgroundMusic();
        SimpleAudioEngine::getInstance()->playBackgroundMusic("iPad/screen.mp3", true);
    }

    const Size visible = Director::getInstance()->getVisibleSize();
    const Vec2 o = Director::getInstance()->getVisibleOrigin();
    background = Sprite::create("iPad/bg-ipad.png");
    background->setPosition(0.5f * visible.width + o.x, 0.5f * visible.height + o.y);
    addChild(background, 0);
    const float W = background->getContentSize().width, H = background->getContentSize().height;

    auto* box = Sprite::create("iPad/skerrow-box-ipad.png");
    box->setPosition(0.5f * W + o.x, 0.66f * H + o.y);
    background->addChild(box, 1);
    auto* logo = Sprite::create("iPad/skerrow-ipad.png");
    logo->setPosition(0.5f * W + o.x, 0.66f * H + o.y);
    background->addChild(logo, 1);

    auto* playButton = imageButton("iPad/Play-ipad.png", [this](Ref* s) { play(s); });
    playButton->setPosition(0.5f * W + o.x, 0.4f * H + o.y);
    // The menu is kept because Enter and Space press it in onKeyReleased(); the More menu below
    // has no key and isn't kept.
    playMenu_ = addInOwnMenu(background, playButton, 1);

    auto* moreButton = imageButton("iPad/more-ipad.png", [this](Ref*) { Methods::more(this); });
    moreButton->setPosition(0.5f * W + o.x, 0.27f * H + o.y);
    addInOwnMenu(background, moreButton, 1);

    fitToView(background, visible);
    return true;
}

void skerrow::play(Ref*) {
    if (soundEnabled()) playEffectOnce("iPad/button.mp3");
    fadeTo(levelHome::scene());
}

void skerrow::onKeyReleased(KeyCode code, Event*) {
    switch (code) {
        case KeyCode::KEY_BACK:
        case KeyCode::KEY_ESCAPE:  // a desktop's back key: the phone's back, here where it has a meaning
            debugLog("You pressed back button");
            Application::endProcess(0);
            break;
        case KeyCode::KEY_MENU:
            debugLog("You pressed menu button");
            break;
        case KeyCode::KEY_ENTER:
        case KeyCode::KEY_SPACE:
            // Goes through the button rather than calling play(), so the key follows the same path
            // as a tap.
            pressOwnButton(playMenu_);
            break;
        default:
            break;
    }
}
