// The title scene.
#include "scenes/skerrow.h"

#include <cstdlib>

#include "controls/Methods.h"
#include "scenes/levelHome.h"

using namespace eng;

Scene* skerrow::scene() {
    Scene* s = Scene::create();
    s->setName("skerrow");
    if (skerrow* layer = create()) s->addChild(layer);
    return s;
}

skerrow* skerrow::create() {
    auto* layer = new skerrow();
    if (!layer->init()) {
        delete layer;
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

skerrow::~skerrow() = default;

bool skerrow::init() {
    if (!Layer::init()) return false;
    app = gameApp();

    auto* keys = EventListenerKeyboard::create();
    keys->onKeyReleased = [this](KeyCode code, Event* e) { onKeyReleased(code, e); };
    EventDispatcher::getInstance()->addEventListenerWithSceneGraphPriority(keys, this);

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

    auto* playButton =
        MenuItemImage::create("iPad/Play-ipad.png", "iPad/Play-ipad.png", [this](Ref* s) { play(s); });
    playButton->setPosition(0.5f * W + o.x, 0.4f * H + o.y);
    auto* playMenu = Menu::create(playButton);
    playMenu->setPosition(0, 0);
    background->addChild(playMenu, 1);

    auto* moreButton = MenuItemImage::create("iPad/more-ipad.png", "iPad/more-ipad.png",
                                             [this](Ref*) { Methods::more(this); });
    moreButton->setPosition(0.5f * W + o.x, 0.27f * H + o.y);
    auto* moreMenu = Menu::create(moreButton);
    moreMenu->setPosition(0, 0);
    background->addChild(moreMenu, 1);

    background->setScaleX(visible.width / 1024);
    background->setScaleY(visible.height / 768);
    return true;
}

void skerrow::play(Ref*) {
    if (soundEnabled()) playEffectOnce("iPad/button.mp3");
    Director::getInstance()->replaceScene(TransitionFade::create(0.8f, levelHome::scene()));
}

void skerrow::onKeyReleased(KeyCode code, Event*) {
    if (code == KeyCode::KEY_BACK) {
        log("You pressed back button");
        exit(0);
    } else if (code == KeyCode::KEY_MENU) {
        log("You pressed menu button");
    }
}
