// The shared level machinery.
#include "levels/level_layer.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "app/scene_kit.h"
#include "app/settings.h"
#include "bridge/InterfaceJNI.h"
#include "controls/Methods.h"

using namespace eng;

namespace {
// One switch for all levels: each check reads it afresh, true picking the scan of every pair and
// false the crash index.
bool g_naiveCollision = false;

constexpr const char* kFont = "fonts/arial.ttf";

// Decides for a lane whether its offset is measured on the height or the width, and which of the
// two crash lists its boats join.
bool isHorizontal(LaneKind k) { return k == LaneKind::West || k == LaneKind::East; }

// The angle is a turn relative to how the picture loads, since spawnLane feeds it to a RotateBy.
// The south lane's 360 is one full turn, so that boat ends up facing as it was drawn.
float turnAngle(LaneKind k) {
    switch (k) {
        case LaneKind::West:
            return 90;
        case LaneKind::East:
            return 270;
        case LaneKind::North:
            return 180;
        case LaneKind::South:
            return 360;
    }
    return 0;
}

// Relies on the button already sitting directly in its menu. The result is null if the parent is
// anything else.
Menu* holderOf(MenuItemImage* button) { return dynamic_cast<Menu*>(button->getParent()); }

std::string decimal(int32_t v) {
    // The longest value, -2147483648, takes 11 characters and the terminator, so 16 leaves room.
    char text[16];
    snprintf(text, sizeof text, "%d", v);
    return text;
}
}  // namespace

// Can be changed during play: collision resets the index after each full scan, so switching back
// never works from old data.
void LevelLayer::setNaiveCollision(bool naive) { g_naiveCollision = naive; }

LevelLayer::~LevelLayer() = default;

// Builds the whole level and starts it. The order matters: the spec, the cleared crash flag, the
// visible origin and the background's size must all be in place before the first spawnLane, which
// reads them.
bool LevelLayer::setUp(const LevelSpec& config) {
    if (!initWithColor({0, 0, 0, 0})) return false;
    // A lane's position in the spec is also its index into lanes_, so a longer list would run past
    // the end of that storage.
    ENG_FAIL_IF_V(config.lanes.size() > kMostLanes, "a level with more lanes than the machinery holds",
                  false);
    // Only the address is kept, so the spec must outlive the layer. The levels pass a constant
    // with static lifetime.
    spec_ = &config;
    setName(config.name);

    score = 0;
    app = gameApp();
    // A high score no one could reach (or one below zero) is not kept as the record to beat.
    app->*config.highScore = UserDefault::getInstance()->getIntegerForKey(config.highScoreKey, 0, 0, INT_MAX);
    // Must be false before the first boats are spawned, because spawnLane stops a new boat at once
    // while this is set.
    crashed = false;

    auto* listener = EventListenerTouchOneByOne::create();
    listener->setSwallowTouches(true);
    listener->onTouchBegan = [this](Touch* t, Event* e) { return onTouchBegan(t, e); };
    EventDispatcher::getInstance()->addEventListenerWithSceneGraphPriority(listener, this);
    auto* keys = EventListenerKeyboard::create();
    keys->onKeyReleased = [this](KeyCode code, Event* e) { onKeyReleased(code, e); };
    EventDispatcher::getInstance()->addEventListenerWithSceneGraphPriority(keys, this);

    Director* director = Director::getInstance();
    visibleSize = director->getVisibleSize();
    SimpleAudioEngine::getInstance()->stopBackgroundMusic();
    origin = director->getVisibleOrigin();

    background = Sprite::create(config.background);
    background->setPosition(visibleSize.width * 0.5f + origin.x, visibleSize.height * 0.5f + origin.y);
    addChild(background, 0);
    // Lanes, boats, labels and the game-over board are all children of the background, so these
    // two sizes, not the visible size, are the measure for placing them.
    bgWidth = background->getContentSize().width;
    bgHeight = background->getContentSize().height;

    scoreBackground = Sprite::create("iPad/lblscore-ipad.png");
    const Size panel = scoreBackground->getContentSize();
    scoreBackground->setPosition(panel.width * 0.5f + origin.x, panel.height * 0.5f + origin.y);
    background->addChild(scoreBackground, 1);

    scoreLabel =
        Label::createWithTTF(decimal(score), kFont, 35, Size(), TextHAlignment::LEFT, TextVAlignment::TOP);
    scoreLabel->setPosition(panel.width * 0.5f - 120, panel.height * 0.5f - 15);
    scoreLabel->setColor({255, 255, 255, 255});
    background->addChild(scoreLabel, 1);

    highScoreLabel = Label::createWithTTF(decimal(app->*config.highScore), kFont, 35, Size(),
                                          TextHAlignment::LEFT, TextVAlignment::TOP);
    highScoreLabel->setPosition(panel.width * 0.5f + 110, panel.height * 0.5f - 15);
    highScoreLabel->setColor({255, 255, 255, 255});
    background->addChild(highScoreLabel, 1);

    labelBackground = Sprite::create("iPad/lblbackground-ipad.png");
    const Size strip = labelBackground->getContentSize();
    labelBackground->setPosition(background->getContentSize().width - strip.width * 0.5f,
                                 strip.height * 0.5f + origin.y);
    background->addChild(labelBackground, 1);

    // The four buttons of the strip; their y leaves out the origin, as the strip art expects.
    struct Button {
        const char* image;
        // A plain function without a level argument: these four buttons act through the shared
        // context, which is why the loop below stores the buttons there.
        void (*handler)(Ref*);
        float                 x;
        RefPtr<MenuItemImage> GameApp::*button;
        RefPtr<Menu> GameApp::*holder;
    };
    const float y = strip.height * 0.5f - 3;
    // The stored flag is true when the sound is off, as the choice of icon below shows.
    const bool  soundOff = UserDefault::getInstance()->getBoolForKey("sound");
    Methods::get_instance();
    // Positions count back from the right edge. With a strip 400 wide the centres lie 318, 215,
    // 120 and 70 left of that edge, giving home, menu, pause and sound from left to right.
    const Button buttons[] = {
        {"iPad/homeicon-ipad.png", &Methods::home, bgWidth - strip.width * 0.25f * 3 - 18,
         &GameApp::homeButton, &GameApp::homeHolder},
        {"iPad/menuicon-ipad.png", &Methods::rightLabelMenuMethod,
         bgWidth - (strip.width * 0.25f + strip.width * 0.25f) - 15, &GameApp::menuButton,
         &GameApp::menuHolder},
        {"iPad/pauseicon-ipad.png", &Methods::playPause, bgWidth - strip.width * 0.25f - 20,
         &GameApp::pauseButton, &GameApp::pauseHolder},
        {soundOff ? "iPad/soundofficon-ipad.png" : "iPad/soundonicon-ipad.png", &Methods::SoundOnOff,
         bgWidth - strip.width * 0.25f + 30, &GameApp::soundButton, &GameApp::soundHolder},
    };
    for (const Button& b : buttons) {
        // Copied out so that the callback holds the function itself and not a reference into the
        // local table, which is gone once setUp returns.
        auto  handler = b.handler;
        auto* item = imageButton(b.image, [handler](Ref* sender) { handler(sender); });
        item->setPosition(b.x, y);
        app->*b.button = item;
        app->*b.holder = addInOwnMenu(background.get(), item, 1);
    }
    // Remembered so that onExit can tell whether the shared context still holds this level's
    // buttons or already those of the next one.
    ownHomeButton_ = app->homeButton;
    // The order is fixed: the key handling and loseFocus take index 2 as the pause menu and index
    // 3 as the sound menu.
    ownHolders_ = {app->homeHolder, app->menuHolder, app->pauseHolder, app->soundHolder};

    // One boat per lane to begin with. Each boat then brings on its successor, so nothing else has
    // to keep the lanes supplied.
    for (int tag : config.startOrder) spawnLane(tag);
    schedule([this](float dt) { collision(dt); }, "collision");

    // Any change to the background's transform carries over to its children, and onTouchBegan
    // converts taps into the background's space, so both keep matching.
    fitToView(background.get(), visibleSize);
    return true;
}

void LevelLayer::onExit() {
    // The shared context points at this level's buttons only while the level is on stage. A
    // restart builds the next level before this one leaves, so clear only what is still ours.
    if (app && app->homeButton == ownHomeButton_) {
        app->homeButton = {};
        app->homeHolder = {};
        app->menuButton = {};
        app->menuHolder = {};
        app->pauseButton = {};
        app->pauseHolder = {};
        app->soundButton = {};
        app->soundHolder = {};
    }
    // Tested apart from the buttons because the board label exists only after GameOver, and the
    // context may by now point at another level's label.
    if (app && ownBoardLabel_ && app->boardHighScoreLabel == ownBoardLabel_) app->boardHighScoreLabel = {};
    LayerColor::onExit();
}

// ---- lanes ---------------------------------------------------------------------------------------

namespace {
// Gives the coordinate that stays constant along a lane: y for horizontal lanes, x for vertical
// ones. Without steps it counts from the middle: height 768, origin 0 and shift 45 give 384 + 45 =
// 429. With steps it counts from the edge and leaves the origin out: width 1024, step 2 and shift
// -35 give about 170.6 - 35 = 135.6.
float laneOffset(const LaneSpec& lane, float W, float H, float ox, float oy) {
    const bool  across = isHorizontal(lane.kind);
    const float size = across ? H : W;
    if (lane.offset.step != 0)
        return static_cast<float>((static_cast<double>(size) * 0.0833) * lane.offset.step +
                                  static_cast<double>(lane.offset.shift));
    return size * 0.5f + (across ? oy : ox) + lane.offset.shift;
}
}  // namespace

// A lane's kind names the side its boats come from, not the way they head: a west boat starts at
// the left and sails right. For west and south the start also depends on the picture's size, so a
// west boat 100 wide starts at x = -100.
Vec2 LevelLayer::startPoint(const LaneSpec& lane, Sprite* boat) const {
    const float W = bgWidth, H = bgHeight, L = laneOffset(lane, W, H, origin.x, origin.y);
    const Size  s = boat->getContentSize();
    switch (lane.kind) {
        case LaneKind::West:
            return {s.width - 200, L};
        case LaneKind::East:
            return {W + 200, L};
        case LaneKind::North:
            return {L, H + origin.y + 200};
        case LaneKind::South:
            return {L, s.height * 0.5f - 200};
    }
    return {};
}

// The end lies 100 beyond the side opposite the start. It uses the same lane offset as startPoint,
// so with the same origin the boat sails straight along its lane. The origin is a parameter
// because a tap passes the one it has just read.
Vec2 LevelLayer::endPoint(const LaneSpec& lane, float ox, float oy) const {
    const float W = bgWidth, H = bgHeight, L = laneOffset(lane, W, H, ox, oy);
    switch (lane.kind) {
        case LaneKind::West:
            return {W + 100, L};
        case LaneKind::East:
            return {-100, L};
        case LaneKind::North:
            return {L, -100};
        case LaneKind::South:
            return {L, H + 100};
    }
    return {};
}

// Puts one new boat on the lane and sets it sailing, with its own successor queued behind the
// crossing. A tag the level does not have is ignored.
void LevelLayer::spawnLane(int tag) {
    const int at = laneIndex(tag);
    if (at < 0) return;
    const LaneSpec& lane = spec_->lanes[static_cast<size_t>(at)];
    LaneState&      state = lanes_[static_cast<size_t>(at)];
    // The remainder runs from 0 to pictures - 1, and adding 1 matches the file numbering. A lane
    // with 13 pictures draws boat1 to boat13.
    const long      picture = lrand48() % lane.pictures + 1;
    snprintf(state.image, kImageNameSize, "iPad/boat%i.png", static_cast<int>(picture));
    snprintf(state.crashImage, kImageNameSize, "iPad/boat%i.png", static_cast<int>(picture));

    Sprite* boat = Sprite::create(state.image);
    // The newest boat of any lane, kept for levels whose crash also stops the last one spawned.
    lastTarget_ = boat;
    spawned_.pushBack(boat);
    targets.pushBack(boat);
    (isHorizontal(lane.kind) ? targetsHorizontal : targetsVertical).pushBack(boat);
    boat->setPosition(startPoint(lane, boat));
    background->addChild(boat, 0);
    // Runs alongside the crossing, so the boat turns during its first tenth of a second under way.
    boat->runAction(RotateBy::create(0.1f, turnAngle(lane.kind)));

    // Drawn anew for each boat in whole seconds. Modulus 3 and base 4 give remainders 0, 1 or 2
    // and so crossings of 4, 5 or 6 seconds.
    const float crossing =
        static_cast<float>(lrand48() % spec_->timeModulus) + static_cast<float>(spec_->timeBase);
    state.move = MoveTo::create(crossing, endPoint(lane, origin.x, origin.y));
    // The respawn is part of the boat's own actions, so stopping those also cancels the successor.
    // A tap relies on this and queues its own respawn, and a crashed boat's lane is not refilled
    // by it. The callback keeps the tag and looks the lane up again.
    boat->runAction(Sequence::create(state.move.get(), CallFunc::create([this, tag] { respawn(tag); })));
    // The tag is the only link from a boat back to its lane; taps and crashes both look the lane
    // up through it.
    boat->setTag(lane.tag);
    // Boats still sailing when others crash can finish and call for successors. Such a newcomer is
    // left motionless at its start, and as its respawn is stopped too, the lane ends there.
    if (crashed)
        boat->stopAllActions();
    else
        underWay_.push_back(boat);
}

// Reached from the end of an undisturbed crossing and from the end of a tapped boat's quick exit.
void LevelLayer::respawn(int tag) { spawnLane(tag); }

// Tags need not follow list order. In level3 tag 5 is the third lane, so this returns 2. The
// result is valid for both the spec's lanes and lanes_; an unknown tag gives -1.
int LevelLayer::laneIndex(int tag) const {
    for (size_t i = 0; i < spec_->lanes.size(); ++i)
        if (spec_->lanes[i].tag == tag) return static_cast<int>(i);
    return -1;
}

// Also gives -1 when the lane runs the other way, so in level3 tag 6 gives 3 as a horizontal lane
// and -1 as a vertical one.
int LevelLayer::laneIndex(int tag, bool horizontal) const {
    const int at = laneIndex(tag);
    return at >= 0 && isHorizontal(spec_->lanes[static_cast<size_t>(at)].kind) == horizontal ? at : -1;
}

// ---- taps ----------------------------------------------------------------------------------------

bool LevelLayer::onTouchBegan(Touch* touch, Event*) {
    // Points are given when the boat has finished its exit, not at the moment of the tap.
    scoreCallback = CallFuncN::create([this](Node* boat) { scoreIncrement(boat); });
    const Vec2 o = Director::getInstance()->getVisibleOrigin();
    // Brought into the background's coordinates, the space in which boat positions are held.
    const Vec2 p =
        background->convertToNodeSpace(Director::getInstance()->convertToGL(touch->getLocationInView()));

    // Collected first and handled afterwards, because handling a hit erases the boat from the very
    // list being walked here.
    std::vector<Sprite*> hits;
    for (Sprite* boat : targets) {
        const Vec2 b = boat->getPosition();
        const Size s = boat->getContentSize();
        // A boat can be hit in an area three times its picture size around its centre. A 100 by 60
        // boat at (400, 300) answers from x 250 to 550 and y 210 to 390. Neighbouring areas can
        // overlap, so one tap may send off several boats.
        const Rect area(b.x - (s.width * 0.5f) * 3, b.y - (s.height * 0.5f) * 3, s.width * 3, s.height * 3);
        if (area.containsPoint(p)) hits.push_back(boat);
    }
    for (Sprite* boat : hits) {
        RefPtr<Sprite> keep(boat);  // the lists may hold the last reference other than the background's
        // Keeps the boat from being tapped twice. It stays in its horizontal or vertical list, so
        // it can still crash on its way out.
        targets.eraseObject(boat);
        if (soundEnabled()) playEffectOnce(spec_->tapSound);
        if (const int at = laneIndex(boat->getTag()); at >= 0) {
            const LaneSpec& lane = spec_->lanes[static_cast<size_t>(at)];
            LaneState&      state = lanes_[static_cast<size_t>(at)];
            const int       tag = lane.tag;
            // Drops the crossing together with its queued respawn. Without this the lane would get
            // two successors, one from the old sequence and one from the new.
            boat->stopAllActions();
            // Always half a second whatever distance is left, so a boat tapped early leaves faster
            // than one tapped near its end.
            state.exit = MoveTo::create(0.5f, endPoint(lane, o.x, o.y));
            boat->runAction(Sequence::create(state.exit.get(), scoreCallback.get(),
                                             CallFunc::create([this, tag] { respawn(tag); })));
            // Each boat is entered once: one still crossing is already listed, while one that had
            // come to rest was removed by collision and must be added again.
            if (std::find(underWay_.begin(), underWay_.end(), boat) == underWay_.end())
                underWay_.push_back(boat);
            // A boat at rest is left out of the crash check until something moves it again.
            const bool horizontal = isHorizontal(lane.kind);
            crashIndex_.wake(boat, horizontal ? targetsHorizontal : targetsVertical, horizontal);
        }
    }
    // The touch is claimed even when no boat was hit.
    return true;
}

// ---- scoring -------------------------------------------------------------------------------------

void LevelLayer::scoreIncrement(Node*) {
    score += 100;
    // A reference into the shared context, so a new record is at once what GameOver reads for the
    // board.
    int32_t& best = app->*spec_->highScore;
    if (score >= best) {
        best = score;
        // Raised, never set: another copy of the game playing this level may have gone higher.
        UserDefault::getInstance()->raiseIntegerForKey(spec_->highScoreKey, score);
    }
    scoreLabel->setString(decimal(score));
}

// ---- the crash check ---------------------------------------------------------------------------

// The full scan: every boat's box as it is now, every pair of them tested.
void LevelLayer::findTouchingPairsNaive(CrashPairs& pairs) {
    // Boxes are pushed in list order, so the indices in a found pair are also positions in
    // targetsHorizontal and targetsVertical. collision depends on that.
    scanH_.clear();
    scanV_.clear();
    for (Sprite* boat : targetsHorizontal) scanH_.push_back(crashBox(boat));
    for (Sprite* boat : targetsVertical) scanV_.push_back(crashBox(boat));
    scanAllPairs(scanH_, scanV_, pairs);
    endScan();
}

void LevelLayer::findTouchingPairs(CrashPairs& pairs) {
    crashIndex_.findPairs(targetsHorizontal, targetsVertical, pairs);
    endScan();
}

// Notes the boats on which a full walk over both lists would end, so that either way of searching
// leaves the same state for crashBoats.
void LevelLayer::endScan() {
    // The scan walks every horizontal boat and, for each, every vertical one.
    if (targetsHorizontal.empty()) return;
    checkHorizontal = targetsHorizontal.data().back();
    if (!targetsVertical.empty()) checkVertical = targetsVertical.data().back();
}

// Called once for each touching pair; repeating it changes nothing further.
void LevelLayer::hideHeadsUpDisplay() {
    scoreBackground->setVisible(false);
    scoreLabel->setVisible(false);
    highScoreLabel->setVisible(false);
    labelBackground->setVisible(false);
    // This level's own four menus: the ones the shared context holds while this level is the
    // current one. During the fade after a restart the context already holds the next level's,
    // and a late crash here must not hide those.
    for (const RefPtr<Menu>& holder : ownHolders_) holder->setVisible(false);
}

// Handles the boats of one direction. A boat that touches two others appears twice in the input
// and gets a fire for each pair.
void LevelLayer::crashBoats(const std::vector<Sprite*>& boats, bool horizontal) {
    RefVector<Sprite>& list = horizontal ? targetsHorizontal : targetsVertical;
    for (Sprite* boat : boats) {
        (horizontal ? crashedHorizontal : crashedVertical) = boat;
        // Takes the wreck out of later crash checks, so it cannot set off another crash.
        list.eraseObject(boat);
        if (const int at = laneIndex(boat->getTag(), horizontal); at >= 0)
            boat->setTexture(lanes_[static_cast<size_t>(at)].crashImage);
        if (spec_->stopsLastTarget && lastTarget_) lastTarget_->stopAllActions();
        boat->stopAllActions();
        // Stops the last horizontal boat of this check even if it touched nothing. The pointer is
        // set by then: a pair needs a horizontal boat, and with one in the list endScan has stored
        // it.
        checkHorizontal->stopAllActions();

        ParticleSystem* fire = ParticleSystem::createFire();
        fire->setTexture(TextureCache::addImage("iPad/smoke1.png"));
        fire->setPosition(boat->getPosition());
        fire->setLife(2);
        fire->setLifeVar(2);
        // The fire is kept only by the background, so it has to take itself away when it burns
        // out.
        fire->setAutoRemoveOnFinish(true);
        background->addChild(fire, 2);
        // From here on spawnLane leaves new boats motionless and loseFocus no longer pauses the
        // level.
        crashed = true;
    }
}

// Finds the touching pairs, turns them into crashes, then brings the index and the list of moving
// boats up to date. The search comes first because its indices hold only while both lists are
// unchanged.
void LevelLayer::collision(float) {
    pairs_.clear();
    if (g_naiveCollision)
        findTouchingPairsNaive(pairs_);
    else
        findTouchingPairs(pairs_);

    if (!pairs_.empty()) {
        std::vector<Sprite*> crashedH, crashedV;
        for (auto [i, j] : pairs_) {
            hideHeadsUpDisplay();
            if (soundEnabled()) playEffectOnce("iPad/carsh.mp3");
            // Indices become pointers before anything is erased. With pairs (0, 1) and (2, 1),
            // removing horizontal boat 0 would shift the others, and index 2 would then name a
            // different boat.
            crashedH.push_back(targetsHorizontal.at(i));
            crashedV.push_back(targetsVertical.at(j));
        }
        // The lists still hold the boats until they are erased below; keep them alive meanwhile.
        std::vector<RefPtr<Sprite>> keep;
        keep.reserve(crashedH.size() + crashedV.size());
        for (Sprite* s : crashedH) keep.emplace_back(s);
        for (Sprite* s : crashedV) keep.emplace_back(s);
        crashBoats(crashedV, false);
        crashBoats(crashedH, true);
        // The board follows a second and a half after the crash, leaving the fires in view until
        // then.
        for (size_t k = 0; k < pairs_.size(); ++k)
            scheduleOnce([this](float dt) { GameOver(dt); }, 1.5f, "GameOver");
    }

    // Done after the crashed boats have left the lists, so the index is updated from the lists the
    // next check will start with.
    if (g_naiveCollision)
        crashIndex_.reset();  // stale once the full scan has run: it starts afresh if used
    else
        crashIndex_.afterCheck(targetsHorizontal, targetsVertical);
    // Actions ran before this check and crashes stopped boats in it: what has no actions now rests.
    std::erase_if(underWay_, [](const Sprite* boat) { return boat->getActions().empty(); });
}

// ---- the game-over board -----------------------------------------------------------------------

MenuItemImage* LevelLayer::addBoardButton(const char* image, Vec2 at, const MenuItemImage::Callback& cb,
                                          bool menuCarriesPosition) {
    auto* item = imageButton(image, cb);
    // The position goes on either the menu or the button, never both, as the two would add up.
    if (menuCarriesPosition) {
        auto* menu = Menu::create(item);
        menu->setPosition(at);
        background->addChild(menu, 3);
    } else {
        item->setPosition(at);
        addInOwnMenu(background, item, 3);
    }
    return item;
}

void LevelLayer::GameOver(float) {
    boardShown_ = true;
    if (soundEnabled()) playEffectOnce("iPad/bg.mp3");
    // Scheduled for every level, though delayAds does something only where interstitials are on.
    // There one advertisement is requested now and a second one a second later.
    scheduleOnce([this](float dt) { delayAds(dt); }, 1.0f, "delayAds");
    if (spec_->interstitials) InterfaceJNI::callInterstitialAd();

    const float W = bgWidth, H = bgHeight;
    auto*       dim = Sprite::create("iPad/blackScreen-ipad.png");
    // The layers matter here: the dimming picture at 1 lies over the boats at 0 and under the
    // fires at 2, while the board and its buttons at 3 come on top.
    dim->setPosition(0.5f * W + origin.x, 0.5f * H + origin.y);
    background->addChild(dim, 1);

    auto* board = Sprite::create("iPad/score-board-ipad.png");
    board->setPosition(0.5f * W, 0.5f * H - 40);
    background->addChild(board, 3);

    auto* title = Sprite::create("iPad/game-over-ipad.png");
    title->setPosition(0.5f * W, H - 175);
    background->addChild(title, 3);

    Methods::get_instance();
    // The menus of restart and menu are kept for the keyboard. They are first set here, so a set
    // boardMenu_ also tells onKeyReleased that the board is up.
    boardRestart_ = holderOf(addBoardButton(
        "iPad/restart-ipad.png", {0.51f * W, 0.34f * H}, [this](Ref* s) { replay(s); }, false));
    boardMenu_ = holderOf(addBoardButton(
        "iPad/menu-ipad.png", {0.51f * W, 0.22f * H}, [](Ref* s) { Methods::rightLabelMenuMethod(s); },
        false));
    addBoardButton(
        "iPad/Home-ipad.png", {0.51f * W, 0.1f * H}, [](Ref* s) { Methods::home(s); }, false);

    // Read now and not at the crash, so boats that finished their exit in between still count.
    auto* scoreText = Label::createWithTTF(decimal(score), kFont, 40);
    scoreText->setPosition(0.5f * W, 0.58f * H);
    scoreText->setColor({255, 255, 255, 255});
    background->addChild(scoreText, 3);

    auto* bestText = Label::createWithTTF(decimal(app->*spec_->highScore), kFont, 40);
    // Shared through the context so that code outside this level can reach the label; the level's
    // own copy lets onExit withdraw it.
    app->boardHighScoreLabel = bestText;
    ownBoardLabel_ = bestText;
    bestText->setPosition(0.5f * W, 0.47f * H);
    bestText->setColor({255, 255, 255, 255});
    background->addChild(bestText, 3);

    auto* shareCard = Sprite::create("iPad/share-bg.png");
    // Half its own height puts the card's lower edge on the bottom of the background. With a card
    // 200 high its centre is at y = 100 and the share button at 98.
    shareCard->setPosition(0.87f * W + origin.x, 0.5f * shareCard->getContentSize().height);
    background->addChild(shareCard, 1);
    const Vec2 card = shareCard->getPosition();
    addBoardButton(
        "iPad/share.png", {card.x, 0.98f * card.y}, [this](Ref* s) { share(s); }, true);
}

void LevelLayer::replay(Ref*) {
    if (soundEnabled()) playEffectOnce(spec_->replaySound);
    SimpleAudioEngine::getInstance()->stopAllEffects();
    // The new scene is built in full while this level is still on stage, so its setUp overwrites
    // the shared buttons before onExit runs here.
    fadeTo(spec_->scene());
}

// ---- keys and focus ------------------------------------------------------------------------------

void LevelLayer::onKeyReleased(KeyCode code, Event*) {
    switch (code) {
        case KeyCode::KEY_P:
        case KeyCode::KEY_SPACE:
            // Uses the level's own menus, not those in the shared context, which during a
            // restart's fade already belong to the next level.
            pressOwnButton(ownHolders_[2]);
            break;
        case KeyCode::KEY_ESCAPE:
            // Back to the level select from the board; in play, the pause button (as P).
            pressOwnButton(boardMenu_ ? boardMenu_.get() : ownHolders_[2].get());
            break;
        case KeyCode::KEY_M:
            pressOwnButton(ownHolders_[3]);
            break;
        case KeyCode::KEY_ENTER:
        case KeyCode::KEY_R:
            pressOwnButton(boardRestart_);
            break;
        default:
            break;
    }
}

// Does nothing after a crash, when the level is not being played, or when another level has taken
// over the shared pause button.
void LevelLayer::loseFocus() {
    // Only the level whose buttons the shared context holds has its pause state there.
    if (crashed || !app || app->playing != 1 || app->pauseHolder != ownHolders_[2]) return;
    Methods::pauseLevel();
}

// ---- sharing and advertisements ------------------------------------------------------------------

void LevelLayer::share(Ref*) {
    debugLog("Save Image");
    // The picture covers the whole running scene at window size, so the board and score are in it
    // as the player sees them.
    const Size     win = Director::getInstance()->getWinSize();
    RenderTexture* target = RenderTexture::create(static_cast<int>(win.width), static_cast<int>(win.height));
    target->begin();
    target->visit(Director::getInstance()->getRunningScene());
    target->end();
    target->saveToFile("screenshot.jpg", RenderTexture::Format::JPEG);

    // The name must match the one saved above, since this path is what the platform's share call
    // receives.
    const std::string path = FileUtils::getWritablePath() + "screenshot.jpg";
    const std::string link = storeLink();
    debugLog("Call PlayScreen: %s", path.c_str());
    InterfaceJNI::shareURL(path.c_str(), link.c_str());
}

void LevelLayer::delayAds(float) {
    // Checked again here because GameOver schedules this call without looking at the setting.
    if (spec_->interstitials) InterfaceJNI::callInterstitialAd();
}
