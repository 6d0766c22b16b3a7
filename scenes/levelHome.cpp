// The level-select scene.
#include "scenes/levelHome.h"

#include "app/level_scenes.h"
#include "app/scene_kit.h"
#include "scenes/skerrow.h"

using namespace eng;

// Builds the level-select layer from a table of six buttons and turns a press or a key into a fade
// to another scene. init() places the pictures, then walks the table, giving each button its own
// menu and keeping that menu in a field. onKeyReleased() presses those stored menus, so a digit
// key and a tap share one path through startLevel() to the level's scene. The home button goes
// through home() instead, back to the title scene.
Scene*     levelHome::scene() { return sceneWithLayer<levelHome>("levelHome"); }
levelHome* levelHome::create() { return createLayer<levelHome>(); }

levelHome::~levelHome() = default;

bool levelHome::init() {
    if (!Layer::init()) return false;
    app = gameApp();
    const Size visible = Director::getInstance()->getVisibleSize();
    const Vec2 o = Director::getInstance()->getVisibleOrigin();

    auto* keys = EventListenerKeyboard::create();
    keys->onKeyReleased = [this](KeyCode code, Event* e) { onKeyReleased(code, e); };
    EventDispatcher::getInstance()->addEventListenerWithSceneGraphPriority(keys, this);

    background = Sprite::create("iPad/levelbg-1-ipad.png");
    // Keeps the title music going; after a level, whose set-up stopped the music, nothing plays.
    if (soundEnabled()) SimpleAudioEngine::getInstance()->resumeBackgroundMusic();
    background->setPosition(0.5f * visible.width + o.x, 0.5f * visible.height + o.y);
    addChild(background, 0);
    const float W = background->getContentSize().width, H = background->getContentSize().height;

    auto* dim = Sprite::create("iPad/blackScreen-ipad.png");
    dim->setPosition(0.5f * W + o.x, 0.5f * H + o.y);
    background->addChild(dim, 1);

    // Each button's place depends on its own size and on the home button's height.
    using Place = Vec2 (*)(Size own, float hh, float W);
    struct Button {
        const char* image;
        void (levelHome::*handler)(Ref*);
        Place place;
        int   level;  // 0: the home button
    };
    // The home entry must stay first: its height becomes hh, which the places of the level buttons
    // add to their y. With a home button 100 high and level pictures of 200 by 150, Level1 lands
    // at (175, 373) and Level4 at (275, 215).
    const Button buttons[] = {
        {"iPad/Home-ipad.png", &levelHome::home,
         [](Size, float hh, float w) { return Vec2(0.5f * w, 0.5f * hh); }, 0},
        {"iPad/Level4.png", &levelHome::level4Method,
         [](Size s, float hh, float) { return Vec2(s.width + 75, hh + 115); }, 4},
        {"iPad/Level5.png", &levelHome::level5Method,
         [](Size s, float hh, float) { return Vec2(2 * s.width + 82, hh + 115); }, 5},
        {"iPad/Level1.png", &levelHome::level1Method,
         [](Size s, float hh, float) { return Vec2(0.5f * s.width + 75, hh + 123 + s.height); }, 1},
        {"iPad/Level2.png", &levelHome::level2Method,
         [](Size s, float hh, float) { return Vec2(2 * s.width - 60, hh + 123 + s.height); }, 2},
        {"iPad/Level3.png", &levelHome::level3Method,
         [](Size s, float hh, float) { return Vec2(3 * s.width - 54, hh + 123 + s.height); }, 3},
    };
    float hh = 0;
    for (const Button& b : buttons) {
        // The closure takes a copy of the handler, since b refers to the local table, which is
        // gone by the time a button is pressed.
        auto  handler = b.handler;
        auto* item = imageButton(b.image, [this, handler](Ref* s) { (this->*handler)(s); });
        if (b.handler == &levelHome::home) hh = item->getContentSize().height;
        item->setPosition(b.place(item->getContentSize(), hh, W));
        // Level 4's menu goes to levelMenus_[3]; level 0 picks homeMenu_, which also keeps the
        // index from becoming -1.
        Menu* menu = addInOwnMenu(background, item, 2);
        (b.level ? levelMenus_[b.level - 1] : homeMenu_) = menu;
    }

    auto* headingBox = Sprite::create("iPad/levels-box-ipad.png");
    headingBox->setPosition(0.5f * W, 0.85f * H);
    background->addChild(headingBox, 2);
    auto* heading = Sprite::create("iPad/levels-ipad.png");
    heading->setPosition(0.5f * W, 0.85f * H);
    background->addChild(heading, 2);

    fitToView(background, visible);
    return true;
}

// Shared end of the five level handlers, which pass 1 to 5. The sound setting affects only the
// click; the fade runs either way.
void levelHome::startLevel(int level) {
    if (soundEnabled()) playEffectOnce("iPad/button.mp3");
    fadeTo(levelScene(level));
}

void levelHome::level1Method(Ref*) { startLevel(1); }
void levelHome::level2Method(Ref*) { startLevel(2); }
void levelHome::level3Method(Ref*) { startLevel(3); }
void levelHome::level4Method(Ref*) { startLevel(4); }
void levelHome::level5Method(Ref*) { startLevel(5); }

void levelHome::onKeyReleased(KeyCode code, Event*) {
    const int c = static_cast<int>(code);
    // The subtraction relies on KEY_1 to KEY_5 having consecutive values: KEY_3 gives index 2,
    // where init() put level 3's menu.
    if (c >= static_cast<int>(KeyCode::KEY_1) && c <= static_cast<int>(KeyCode::KEY_5))
        pressOwnButton(levelMenus_[c - static_cast<int>(KeyCode::KEY_1)]);
    else if (code == KeyCode::KEY_ESCAPE)
        pressOwnButton(homeMenu_);
}

void levelHome::home(Ref*) {
    if (soundEnabled()) playEffectOnce("iPad/button.mp3");
    fadeTo(skerrow::scene());
}
