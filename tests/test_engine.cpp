// Engine core tests, in process: action and timer timing on the 1/60 s step, pause, touch dispatch
// order and swallowing, menu buttons, the input-blocking fade, and reference counting after a scene
// with every kind of node has gone.
//
// The director is driven frame by frame with mainLoop; pictures are small PNGs made for the test on
// the off-screen SDL surface, so these tests do not depend on the game's art.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/event_dispatcher.h"
#include "engine/internal/action_manager.h"
#include "engine/internal/autorelease_pool.h"
#include "engine/internal/director_control.h"
#include "engine/internal/platform.h"
#include "engine/internal/program_setup.h"
#include "engine/internal/render_context.h"
#include "engine/internal/scheduler.h"
#include "engine/sdl/sdl_platform.h"
#include "tests/build_paths.h"
#include "tests/engine_session.h"
#include "tests/game_run.h"

using namespace eng;
using testing_game::TempDir;

namespace {

constexpr float kStep = 1.0f / 60;
constexpr int   kViewW = 1024, kViewH = 768;

// A scene that says when it is destroyed.
class ProbeScene : public Scene {
public:
    static ProbeScene* create(bool* destroyed) {
        auto* s = new ProbeScene();
        s->destroyed_ = destroyed;
        s->autorelease();
        return s;
    }
    ~ProbeScene() override {
        if (destroyed_) *destroyed_ = true;
    }

private:
    bool* destroyed_ = nullptr;
};

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        session_ = std::make_unique<testing_engine::EngineSession>(
            testing_engine::SessionConfig{pictures_.path(), "", kViewW, kViewH});
        ASSERT_TRUE(session_->ok()) << session_->error();
        makePicture("button.png", 100, 50);
        makePicture("boat.png", 40, 80);
        makePicture("smoke.png", 16, 16);
    }

    void TearDown() override { session_.reset(); }

    static Director* director() { return Director::getInstance(); }

    void makePicture(const std::string& name, int w, int h) {
        std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3, 200);
        std::string          error;
        ASSERT_TRUE(session_->platform().savePng(pictures_.file(name), rgb, w, h, error)) << error;
    }

    // One frame drawn: the nodes drawn and the ones found out of view (RenderContext's counts).
    static std::pair<long, long> drawFrame() {
        RenderContext rc;
        rc.platform = eng::director::platform();
        rc.viewWidth = kViewW;
        rc.viewHeight = kViewH;
        rc.platform->beginFrame({0, 0, 0, 255});
        eng::director::drawScene(rc);
        rc.platform->endFrame(false);
        return {rc.drawn, rc.culled};
    }

    // A new running scene (replacing whatever ran), with the pool drained as after a frame.
    static Scene* freshScene() {
        Scene* scene = Scene::create();
        director()->replaceScene(scene);
        return scene;
    }

    static void step(int frames = 1) {
        for (int i = 0; i < frames; ++i) eng::director::mainLoop(kStep, false);
    }

    // A touch in view pixels at a point given in the game's space (y up).
    static void tap(int id, Vec2 world) {
        auto* input = EventDispatcher::getInstance();
        input->touchBegan(id, {world.x, kViewH - world.y});
        input->touchEnded(id, {world.x, kViewH - world.y});
    }

    TempDir                                        pictures_;
    std::unique_ptr<testing_engine::EngineSession> session_;
};

// ---- actions -------------------------------------------------------------------------------------

struct MoveCase {
    float first, second;  // second 0: a single move
};

void PrintTo(const MoveCase& c, std::ostream* os) { *os << c.first << " s + " << c.second << " s"; }

class ActionTiming : public EngineTest, public ::testing::WithParamInterface<MoveCase> {};

// A move of d seconds lands on its end point in frame round(d·60), not one frame later, and a
// call-back after it in a sequence runs in that same frame.
TEST_P(ActionTiming, MoveEndsAndCallsBackOnItsFrame) {
    const MoveCase c = GetParam();
    const float    total = c.first + c.second;
    const int      endFrame = static_cast<int>(std::lround(total * 60));
    Scene*         scene = freshScene();
    Node*          alone = Node::create();
    Node*          chained = Node::create();
    scene->addChild(alone);
    scene->addChild(chained);
    const Vec2 to{300, -120};
    if (c.second == 0) {
        alone->runAction(MoveTo::create(c.first, to));
    } else {
        alone->runAction(Sequence::create(MoveTo::create(c.first, {50, 50}), MoveTo::create(c.second, to)));
    }
    int  calledAt = -1, calls = 0, frame = 0;
    auto moves = c.second == 0
                     ? std::vector<Action*>{MoveTo::create(c.first, to)}
                     : std::vector<Action*>{MoveTo::create(c.first, {50, 50}), MoveTo::create(c.second, to)};
    moves.push_back(CallFunc::create([&] {
        calledAt = frame;
        ++calls;
    }));
    chained->runAction(Sequence::create(moves));

    int arrivedAt = -1;
    for (frame = 1; frame <= endFrame + 5; ++frame) {
        step();
        if (arrivedAt < 0 && alone->getPosition() == to) arrivedAt = frame;
        if (frame == endFrame - 1) {
            EXPECT_NE(alone->getPosition(), to) << "arrived a frame early";
            EXPECT_EQ(alone->getNumberOfRunningActions(), 1u);
        }
    }
    EXPECT_EQ(arrivedAt, endFrame);
    EXPECT_EQ(calledAt, endFrame);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(chained->getPosition(), to);
    EXPECT_EQ(alone->getNumberOfRunningActions(), 0u);
    EXPECT_EQ(chained->getNumberOfRunningActions(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Durations, ActionTiming,
                         ::testing::Values(MoveCase{0.1f, 0}, MoveCase{0.5f, 0}, MoveCase{0.8f, 0},
                                           MoveCase{1, 0}, MoveCase{1.5f, 0}, MoveCase{4, 0}, MoveCase{5, 0},
                                           MoveCase{6, 0}, MoveCase{7, 0}, MoveCase{0.5f, 0.25f},
                                           MoveCase{4, 0.5f}, MoveCase{6, 0.5f}));

TEST_F(EngineTest, RotateByTurnsClockwiseAndEndsOnItsFrame) {
    Scene* scene = freshScene();
    Node*  boat = Node::create();
    scene->addChild(boat);
    boat->setRotation(10);
    boat->runAction(RotateBy::create(0.1f, 270));
    step(5);
    EXPECT_GT(boat->getRotation(), 10);
    EXPECT_LT(boat->getRotation(), 280);
    step(1);
    EXPECT_FLOAT_EQ(boat->getRotation(), 280);
    EXPECT_EQ(boat->getNumberOfRunningActions(), 0u);
}

// Call-backs that fall in the same frame run in the order in which their nodes got a first
// action, whatever the order of the nodes in the tree.
TEST_F(EngineTest, SameFrameCallBacksFollowFirstActionOrder) {
    std::vector<int> firstActionOrder{0, 1, 2};
    do {
        Scene* scene = freshScene();
        Node*  nodes[3];
        for (int i = 2; i >= 0; --i) {  // tree order is the reverse of the names
            nodes[i] = Node::create();
            scene->addChild(nodes[i]);
        }
        std::vector<int> calls;
        // The first node to get an action gets a long one first, then the timed sequence last, so
        // the order cannot come from the order in which the sequences were run.
        nodes[firstActionOrder[0]]->runAction(MoveTo::create(10, {1, 1}));
        for (int k = 1; k < 3; ++k) {
            int who = firstActionOrder[k];
            nodes[who]->runAction(Sequence::create(
                MoveTo::create(0.5f, {5, 5}), CallFunc::create([&calls, who] { calls.push_back(who); })));
        }
        int first = firstActionOrder[0];
        nodes[first]->runAction(Sequence::create(
            MoveTo::create(0.5f, {5, 5}), CallFunc::create([&calls, first] { calls.push_back(first); })));
        step(29);
        EXPECT_TRUE(calls.empty());
        step(1);
        EXPECT_EQ(calls, firstActionOrder);
    } while (std::next_permutation(firstActionOrder.begin(), firstActionOrder.end()));
}

TEST_F(EngineTest, ActionsOfNodesOffStageDoNotRun) {
    Node* loose = Node::create();
    loose->retain();
    loose->runAction(MoveTo::create(0.1f, {10, 10}));
    freshScene();
    step(10);
    EXPECT_EQ(loose->getPosition(), Vec2(0, 0));
    loose->stopAllActions();
    loose->release();
}

// ---- timers ----------------------------------------------------------------------------------------

TEST_F(EngineTest, OneShotIsNeitherDoubledNorRestartedWhilePending) {
    Scene* scene = freshScene();
    Node*  node = Node::create();
    scene->addChild(node);
    std::vector<std::pair<int, char>> runs;
    int                               frame = 0;
    auto                              first = [&](float) { runs.push_back({frame, 'a'}); };
    auto                              second = [&](float) { runs.push_back({frame, 'b'}); };

    node->scheduleOnce(first, 1.0f, "once");
    node->scheduleOnce(first, 1.0f, "once");  // same frame: still one
    for (frame = 1; frame <= 150; ++frame) {
        if (frame == 30) {
            EXPECT_TRUE(Scheduler::isScheduled(node, "once"));
            node->scheduleOnce(second, 1.0f, "once");  // pending: ignored, not restarted
        }
        step();
    }
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0], std::make_pair(60, 'a'));
    EXPECT_FALSE(Scheduler::isScheduled(node, "once"));
}

TEST_F(EngineTest, OneShotCanBeScheduledAgainAfterItRan) {
    Scene* scene = freshScene();
    Node*  node = Node::create();
    scene->addChild(node);
    std::vector<int>           runs;
    int                        frame = 0;
    std::function<void(float)> again;
    // From outside after it ran (frame 70 → 70 + 90), and from inside its own call (→ +90 again).
    again = [&](float) {
        runs.push_back(frame);
        if (runs.size() == 2) node->scheduleOnce(again, 1.5f, "later");
    };
    node->scheduleOnce(again, 1.5f, "later");
    for (frame = 1; frame <= 400; ++frame) {
        if (frame == 100) node->scheduleOnce(again, 1.5f, "later");
        step();
    }
    EXPECT_EQ(runs, (std::vector<int>{90, 189, 279}));
}

TEST_F(EngineTest, OneShotKeysAreIndependentAndEveryFrameTimersRunEachFrame) {
    Scene* scene = freshScene();
    Node*  a = Node::create();
    Node*  b = Node::create();
    scene->addChild(a);
    scene->addChild(b);
    int                      frame = 0, ticks = 0;
    std::vector<std::string> runs;
    a->scheduleOnce([&](float) { runs.push_back("a1@" + std::to_string(frame)); }, 0.5f, "one");
    a->scheduleOnce([&](float) { runs.push_back("a2@" + std::to_string(frame)); }, 0.25f, "two");
    b->scheduleOnce([&](float) { runs.push_back("b1@" + std::to_string(frame)); }, 0.5f, "one");
    a->schedule(
        [&](float dt) {
            ++ticks;
            EXPECT_FLOAT_EQ(dt, kStep);
        },
        "tick");
    for (frame = 1; frame <= 40; ++frame) step();
    EXPECT_EQ(runs, (std::vector<std::string>{"a2@15", "a1@30", "b1@30"}));
    EXPECT_EQ(ticks, 40);
}

// ---- pause -----------------------------------------------------------------------------------------

TEST_F(EngineTest, PauseStopsActionsAndTimersButNotTouches) {
    Scene* scene = freshScene();
    Layer* layer = Layer::create();
    scene->addChild(layer);
    layer->runAction(MoveTo::create(1, {60, 0}));
    int ticks = 0, onceRuns = 0, touches = 0;
    layer->schedule([&](float) { ++ticks; }, "tick");
    layer->scheduleOnce([&](float) { ++onceRuns; }, 0.5f, "once");
    auto* listener = EventListenerTouchOneByOne::create();
    listener->onTouchBegan = [&](Touch*, Event*) {
        ++touches;
        return true;
    };
    EventDispatcher::getInstance()->addEventListenerWithSceneGraphPriority(listener, layer);

    step(10);
    const Vec2 at = layer->getPosition();
    EXPECT_NEAR(at.x, 10, 1e-3);
    director()->pause();
    step(60);
    EXPECT_EQ(layer->getPosition(), at);
    EXPECT_EQ(ticks, 10);
    EXPECT_EQ(onceRuns, 0);
    tap(1, {100, 100});
    EXPECT_EQ(touches, 1);

    director()->resume();
    step(19);
    EXPECT_EQ(onceRuns, 0);
    step(1);  // 30 running frames: the 0.5 s one-shot is due now, not counting the paused ones
    EXPECT_EQ(onceRuns, 1);
    EXPECT_NEAR(layer->getPositionX(), 30, 1e-3);
    EXPECT_EQ(ticks, 30);
}

// ---- touch dispatch -----------------------------------------------------------------------------

struct DispatchCase {
    const char*              name;
    std::vector<std::string> swallowing;  // listeners that swallow
    std::vector<std::string> declining;   // listeners that do not claim the touch
    std::vector<std::string> hidden;      // nodes made invisible
    std::vector<std::string> began;       // who sees the touch begin, in order
    std::vector<std::string> ended;       // who sees it end
};

void PrintTo(const DispatchCase& c, std::ostream* os) { *os << c.name; }

class TouchDispatch : public EngineTest, public ::testing::WithParamInterface<DispatchCase> {};

// The tree, in draw order: back (z −1 under a), a, front (z 1 under a), c (z 0, added after a),
// b (z 2). Front-most first is therefore b, c, front, a, back.
TEST_P(TouchDispatch, FrontMostFirstAndSwallowingStopsTheRest) {
    const DispatchCase&          c = GetParam();
    Scene*                       scene = freshScene();
    std::map<std::string, Node*> nodes;
    for (const char* n : {"a", "b", "c", "back", "front"}) nodes[n] = Layer::create();
    scene->addChild(nodes["a"], 0);
    scene->addChild(nodes["b"], 2);
    scene->addChild(nodes["c"], 0);
    nodes["a"]->addChild(nodes["back"], -1);
    nodes["a"]->addChild(nodes["front"], 1);

    std::vector<std::string> began, ended;
    auto                     has = [](const std::vector<std::string>& list, const std::string& n) {
        return std::find(list.begin(), list.end(), n) != list.end();
    };
    // Registered in an order unlike the drawing order, so the order cannot come from registration.
    for (const char* n : {"back", "b", "a", "c", "front"}) {
        std::string name = n;
        auto*       l = EventListenerTouchOneByOne::create();
        l->setSwallowTouches(has(c.swallowing, name));
        const bool claims = !has(c.declining, name);
        l->onTouchBegan = [&began, name, claims](Touch*, Event*) {
            began.push_back(name);
            return claims;
        };
        l->onTouchEnded = [&ended, name](Touch*, Event*) { ended.push_back(name); };
        EventDispatcher::getInstance()->addEventListenerWithSceneGraphPriority(l, nodes[name]);
    }
    for (const std::string& n : c.hidden) nodes[n]->setVisible(false);

    tap(7, {500, 400});
    EXPECT_EQ(began, c.began);
    // Only the listeners that claimed the touch hear its end; in no particular order.
    std::vector<std::string> expectedEnded = c.ended;
    std::sort(ended.begin(), ended.end());
    std::sort(expectedEnded.begin(), expectedEnded.end());
    EXPECT_EQ(ended, expectedEnded);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TouchDispatch,
    ::testing::Values(
        DispatchCase{
            "NoneSwallow", {}, {}, {}, {"b", "c", "front", "a", "back"}, {"back", "b", "a", "c", "front"}},
        DispatchCase{"MiddleSwallows", {"c"}, {}, {}, {"b", "c"}, {"b", "c"}},
        DispatchCase{"FrontSwallows", {"b"}, {}, {}, {"b"}, {"b"}},
        DispatchCase{"SwallowerThatDeclinesPassesOn",
                     {"c"},
                     {"c"},
                     {},
                     {"b", "c", "front", "a", "back"},
                     {"back", "b", "a", "front"}},
        DispatchCase{"DeclinersGetNoEnd",
                     {},
                     {"b", "front"},
                     {},
                     {"b", "c", "front", "a", "back"},
                     {"back", "a", "c"}},
        DispatchCase{
            "ChildInFrontOfParentSwallows", {"front"}, {}, {}, {"b", "c", "front"}, {"b", "c", "front"}},
        DispatchCase{"HiddenSubtreeGetsNothing", {}, {}, {"a"}, {"b", "c"}, {"b", "c"}},
        DispatchCase{"HiddenSwallowerDoesNotStopOthers",
                     {"b"},
                     {},
                     {"b"},
                     {"c", "front", "a", "back"},
                     {"back", "a", "c", "front"}}),
    [](const ::testing::TestParamInfo<DispatchCase>& tested) { return tested.param.name; });

// The dispatcher keeps the order it worked out until the scene graph changes: a change made after a
// first tap must show in the next one, and a change that cannot reorder listeners (a boat added)
// must leave it as it was.
struct ReorderCase {
    const char*                                                                                        name;
    std::function<void(Scene*, std::map<std::string, Node*>&, std::map<std::string, EventListener*>&)> change;
    std::vector<std::string> began;  // who sees the second tap begin, in order
};

void PrintTo(const ReorderCase& c, std::ostream* os) { *os << c.name; }

class KeptDispatchOrder : public EngineTest, public ::testing::WithParamInterface<ReorderCase> {};

TEST_P(KeptDispatchOrder, FollowsEveryChangeMadeAfterTheFirstTap) {
    const ReorderCase&                    c = GetParam();
    Scene*                                scene = freshScene();
    std::map<std::string, Node*>          nodes;
    std::map<std::string, EventListener*> listeners;
    std::vector<std::string>              began;
    auto                                  listen = [&](const std::string& name) {
        auto* l = EventListenerTouchOneByOne::create();
        l->onTouchBegan = [&began, name](Touch*, Event*) {
            began.push_back(name);
            return false;
        };
        EventDispatcher::getInstance()->addEventListenerWithSceneGraphPriority(l, nodes[name]);
        listeners[name] = l;
    };
    for (const char* n : {"a", "b", "c", "back", "front", "new"}) nodes[n] = Layer::create();
    scene->addChild(nodes["a"], 0);
    scene->addChild(nodes["b"], 2);
    scene->addChild(nodes["c"], 0);
    nodes["a"]->addChild(nodes["back"], -1);
    nodes["a"]->addChild(nodes["front"], 1);
    for (const char* n : {"back", "b", "a", "c", "front", "new"}) listen(n);  // "new" is off stage
    tap(1, {500, 400});
    ASSERT_EQ(began, (std::vector<std::string>{"b", "c", "front", "a", "back"}));

    began.clear();
    c.change(scene, nodes, listeners);
    tap(2, {500, 400});
    EXPECT_EQ(began, c.began);
}

using Nodes = std::map<std::string, Node*>;
using Listeners = std::map<std::string, EventListener*>;

INSTANTIATE_TEST_SUITE_P(
    Changes, KeptDispatchOrder,
    ::testing::Values(
        ReorderCase{"Nothing", [](Scene*, Nodes&, Listeners&) {}, {"b", "c", "front", "a", "back"}},
        ReorderCase{"BoatsAdded",
                    [](Scene*, Nodes& n, Listeners&) {
                        for (int i = 0; i < 3; ++i) n["a"]->addChild(Sprite::create("boat.png"), 5);
                        n["c"]->addChild(Sprite::create("boat.png"), -1);
                    },
                    {"b", "c", "front", "a", "back"}},
        ReorderCase{
            "ParentHidden", [](Scene*, Nodes& n, Listeners&) { n["a"]->setVisible(false); }, {"b", "c"}},
        ReorderCase{"LeafHidden",
                    [](Scene*, Nodes& n, Listeners&) { n["c"]->setVisible(false); },
                    {"b", "front", "a", "back"}},
        ReorderCase{"HiddenThenShown",
                    [](Scene*, Nodes& n, Listeners&) {
                        n["a"]->setVisible(false);
                        n["a"]->setVisible(true);
                    },
                    {"b", "c", "front", "a", "back"}},
        ReorderCase{"ReAddedInFront",
                    [](Scene* s, Nodes& n, Listeners&) {
                        n["c"]->retain();
                        s->removeChild(n["c"], false);
                        s->addChild(n["c"], 3);
                        n["c"]->release();
                    },
                    {"c", "b", "front", "a", "back"}},
        ReorderCase{"ChildRemoved",
                    [](Scene*, Nodes& n, Listeners&) { n["a"]->removeChild(n["front"]); },
                    {"b", "c", "a", "back"}},
        ReorderCase{"NewNodeJoins",
                    [](Scene*, Nodes& n, Listeners&) { n["front"]->addChild(n["new"], 0); },
                    {"b", "c", "new", "front", "a", "back"}},
        ReorderCase{"ListenerSwitchedOff",
                    [](Scene*, Nodes&, Listeners& l) { l["b"]->setEnabled(false); },
                    {"c", "front", "a", "back"}},
        ReorderCase{"ListenersRemoved",
                    [](Scene*, Nodes& n, Listeners&) {
                        EventDispatcher::getInstance()->removeEventListenersForTarget(n["c"]);
                    },
                    {"b", "front", "a", "back"}},
        ReorderCase{
            "SceneReplaced",
            [](Scene*, Nodes&, Listeners&) { Director::getInstance()->replaceScene(Scene::create()); },
            {}}),
    [](const ::testing::TestParamInfo<ReorderCase>& tested) { return tested.param.name; });

// A node with many children skips the ones it found out of view until they change: every kind of
// change made after a first drawing must show in the next one.
struct OffViewCase {
    const char*                       name;
    std::function<void(Sprite* boat)> change;
    int                               frames;  // stepped before the second drawing
    long                              drawn;   // boats drawn then (the first drawing draws 10)
};

void PrintTo(const OffViewCase& c, std::ostream* os) { *os << c.name; }

class ManyChildren : public EngineTest, public ::testing::WithParamInterface<OffViewCase> {};

TEST_P(ManyChildren, ChangesAfterADrawingShowInTheNext) {
    const OffViewCase& c = GetParam();
    Scene*             scene = freshScene();
    Node*              harbour = Node::create();
    scene->addChild(harbour);
    std::vector<Sprite*> boats;
    for (int i = 0; i < 200; ++i) {
        Sprite* boat = Sprite::create("boat.png");
        // Ten in view, the rest parked beyond the left edge.
        boat->setPosition(i < 10 ? Vec2{100.0f + 50.0f * static_cast<float>(i), 300}
                                 : Vec2{-300, static_cast<float>(i)});
        harbour->addChild(boat);
        boats.push_back(boat);
    }
    auto drawnNow = [] { return drawFrame().first; };
    ASSERT_EQ(drawnNow(), 10);
    ASSERT_EQ(drawnNow(), 10);  // the second drawing skips the parked ones
    c.change(boats[150]);
    step(c.frames);
    EXPECT_EQ(drawnNow(), c.drawn);
}

// Boats parked just beyond the edge, where only the exact test of their corners finds them out of
// view, rest as the far ones do: the second drawing does not look at them, and one moved back into
// view shows again.
TEST_F(EngineTest, BoatsJustBeyondTheEdgeRestToo) {
    Scene* scene = freshScene();
    Node*  harbour = Node::create();
    scene->addChild(harbour);
    std::vector<Sprite*> boats;
    for (int i = 0; i < 100; ++i) {
        Sprite*    boat = Sprite::create("boat.png");
        const Size s = boat->getContentSize();
        boat->setPosition(-s.width / 2 - 1, 100.0f + static_cast<float>(i));  // a pixel beyond the left edge
        harbour->addChild(boat);
        boats.push_back(boat);
    }
    EXPECT_EQ(drawFrame(), (std::pair{0L, 100L}));
    EXPECT_EQ(drawFrame(), (std::pair{0L, 0L})) << "the parked boats were looked at again";
    boats[42]->setPosition(200, 200);
    EXPECT_EQ(drawFrame().first, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ManyChildren,
    ::testing::Values(
        OffViewCase{"Nothing", [](Sprite*) {}, 0, 10},
        OffViewCase{"MovedIntoView", [](Sprite* b) { b->setPosition(500, 500); }, 0, 11},
        OffViewCase{"MovedIntoViewByAnAction",
                    [](Sprite* b) {
                        b->runAction(MoveTo::create(0.5f, {500, 500}));
                    },
                    40, 11},
        OffViewCase{"ScaledIntoView", [](Sprite* b) { b->setScale(20); }, 0, 11},
        OffViewCase{"AnchoredIntoView",
                    [](Sprite* b) {
                        b->setAnchorPoint({-10, 0.5f});
                    },
                    0, 11},
        OffViewCase{"GainedAChildInView",
                    [](Sprite* b) {
                        Sprite* flag = Sprite::create("smoke.png");
                        flag->setPosition(600, 100);
                        b->addChild(flag);
                    },
                    0, 11},
        OffViewCase{"HiddenThenMovedAndShown",
                    [](Sprite* b) {
                        b->setVisible(false);
                        b->setPosition(500, 500);
                        b->setVisible(true);
                    },
                    0, 11},
        OffViewCase{"InViewOneHidden", [](Sprite* b) { b->getParent()->getChildren()[3]->setVisible(false); },
                    0, 9},
        OffViewCase{"NewBoatInView",
                    [](Sprite* b) {
                        Sprite* boat = Sprite::create("boat.png");
                        boat->setPosition(700, 600);
                        b->getParent()->addChild(boat);
                    },
                    0, 11},
        OffViewCase{"InViewOneRemoved",
                    [](Sprite* b) { b->getParent()->removeChild(b->getParent()->getChildren()[0]); }, 0, 9},
        OffViewCase{"HarbourMoved", [](Sprite* b) { b->getParent()->setPosition(800, 0); }, 0, 193}),
    [](const ::testing::TestParamInfo<OffViewCase>& tested) { return tested.param.name; });

// ---- menu buttons -------------------------------------------------------------------------------

struct MenuCase {
    const char*                                                        name;
    std::function<void(Node* holder, Menu* menu, MenuItemImage* item)> prepare;
    Vec2 press, release;  // game space; the button covers (250..350, 175..225)
    bool fires;
    bool behindSeesTouch;
    bool slides = true;  // the touch moves to the release point before it ends
};

void PrintTo(const MenuCase& c, std::ostream* os) { *os << c.name; }

class MenuButtons : public EngineTest, public ::testing::WithParamInterface<MenuCase> {};

TEST_P(MenuButtons, FireOnReleaseInsideAndHiddenOrDisabledOnesTakeNoTouch) {
    const MenuCase& c = GetParam();
    Scene*          scene = freshScene();
    Layer*          behind = Layer::create();
    scene->addChild(behind, 0);
    int   behindTouches = 0;
    auto* l = EventListenerTouchOneByOne::create();
    l->setSwallowTouches(true);
    l->onTouchBegan = [&](Touch*, Event*) {
        ++behindTouches;
        return true;
    };
    EventDispatcher::getInstance()->addEventListenerWithSceneGraphPriority(l, behind);

    Layer* holder = Layer::create();
    scene->addChild(holder, 1);
    int            fired = 0;
    Ref*           sender = nullptr;
    MenuItemImage* item = MenuItemImage::create("button.png", "button.png", [&](Ref* s) {
        ++fired;
        sender = s;
    });
    ASSERT_NE(item, nullptr);
    ASSERT_EQ(item->getContentSize(), Size(100, 50));
    item->setPosition(300, 200);
    Menu* menu = Menu::create(item);
    menu->setPosition(0, 0);
    holder->addChild(menu, 1);
    if (c.prepare) c.prepare(holder, menu, item);

    auto* input = EventDispatcher::getInstance();
    input->touchBegan(3, {c.press.x, kViewH - c.press.y});
    EXPECT_EQ(fired, 0) << "a button fires on release, not on press";
    if (c.slides) input->touchMoved(3, {c.release.x, kViewH - c.release.y});
    input->touchEnded(3, {c.release.x, kViewH - c.release.y});
    EXPECT_EQ(fired, c.fires ? 1 : 0);
    if (c.fires) {
        EXPECT_EQ(sender, item);
    }
    EXPECT_EQ(behindTouches, c.behindSeesTouch ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MenuButtons,
    ::testing::Values(
        MenuCase{"TapInside", nullptr, {300, 200}, {300, 200}, true, false},
        MenuCase{"TapNearCorner", nullptr, {251, 176}, {349, 224}, true, false},
        MenuCase{"ReleasedOutside", nullptr, {300, 200}, {500, 500}, false, false},
        MenuCase{"ReleasedOutsideWithoutSliding", nullptr, {300, 200}, {500, 500}, false, false, false},
        MenuCase{"PressedOutside", nullptr, {500, 500}, {300, 200}, false, true},
        MenuCase{"JustBesideTheButton", nullptr, {352, 200}, {352, 200}, false, true},
        MenuCase{"ItemHidden",
                 [](Node*, Menu*, MenuItemImage* i) { i->setVisible(false); },
                 {300, 200},
                 {300, 200},
                 false,
                 true},
        MenuCase{"ItemDisabled",
                 [](Node*, Menu*, MenuItemImage* i) { i->setEnabled(false); },
                 {300, 200},
                 {300, 200},
                 false,
                 true},
        MenuCase{"MenuHidden",
                 [](Node*, Menu* m, MenuItemImage*) { m->setVisible(false); },
                 {300, 200},
                 {300, 200},
                 false,
                 true},
        MenuCase{"MenuDisabled",
                 [](Node*, Menu* m, MenuItemImage*) { m->setEnabled(false); },
                 {300, 200},
                 {300, 200},
                 false,
                 true},
        MenuCase{"HolderHidden",
                 [](Node* h, Menu*, MenuItemImage*) { h->setVisible(false); },
                 {300, 200},
                 {300, 200},
                 false,
                 true},
        MenuCase{"MenuMoved",
                 [](Node*, Menu* m, MenuItemImage*) { m->setPosition(100, 0); },
                 {400, 200},
                 {400, 200},
                 true,
                 false},
        MenuCase{"MenuMovedAwayFromTap",
                 [](Node*, Menu* m, MenuItemImage*) { m->setPosition(100, 0); },
                 {300, 200},
                 {300, 200},
                 false,
                 true}),
    [](const ::testing::TestParamInfo<MenuCase>& tested) { return tested.param.name; });

// ---- the fade ----------------------------------------------------------------------------------------

TEST_F(EngineTest, FadeBlocksInputWhileItRunsAndTheOldSceneLeavesAtItsEnd) {
    bool        oldGone = false;
    ProbeScene* oldScene = ProbeScene::create(&oldGone);
    director()->replaceScene(oldScene);
    Layer* oldLayer = Layer::create();
    oldScene->addChild(oldLayer);
    Scene* newScene = Scene::create();
    Layer* newLayer = Layer::create();
    newScene->addChild(newLayer);
    int oldTouches = 0, newTouches = 0, keys = 0;
    for (auto [layer, count] : {std::pair{oldLayer, &oldTouches}, std::pair{newLayer, &newTouches}}) {
        auto* l = EventListenerTouchOneByOne::create();
        l->onTouchBegan = [count](Touch*, Event*) {
            ++*count;
            return true;
        };
        EventDispatcher::getInstance()->addEventListenerWithSceneGraphPriority(l, layer);
    }
    auto* k = EventListenerKeyboard::create();
    k->onKeyReleased = [&](KeyCode, Event*) { ++keys; };
    EventDispatcher::getInstance()->addEventListenerWithSceneGraphPriority(k, newLayer);
    newScene->retain();  // not on stage yet: keep it through the frame's pool drain
    step();

    director()->replaceScene(TransitionFade::create(0.8f, newScene));
    newScene->release();
    for (int frame = 1; frame < 48; ++frame) {
        step();
        ASSERT_TRUE(director()->isInTransition()) << "fade ended early, at frame " << frame;
        ASSERT_FALSE(oldGone) << "old scene left at frame " << frame;
        EXPECT_TRUE(oldLayer->isRunning());
        tap(frame, {200, 200});
        EventDispatcher::getInstance()->keyReleased(6);
    }
    EXPECT_EQ(oldTouches + newTouches, 0);
    EXPECT_EQ(keys, 0);
    EXPECT_EQ(director()->getRunningScene(), newScene);

    step();  // frame 48: 0.8 s
    EXPECT_FALSE(director()->isInTransition());
    EXPECT_TRUE(oldGone);
    tap(100, {200, 200});
    EventDispatcher::getInstance()->keyReleased(6);
    EXPECT_EQ(newTouches, 1);
    EXPECT_EQ(oldTouches, 0);
    EXPECT_EQ(keys, 1);
    EXPECT_TRUE(newLayer->isRunning());
}

// ---- reference counting -----------------------------------------------------------------------------

struct Counts {
    long   refs, textures;
    size_t actionTargets, timers, listeners;
    bool   operator==(const Counts&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Counts& c) {
    return os << "{refs outside the cache " << c.refs << ", textures outside the cache " << c.textures
              << ", action targets " << c.actionTargets << ", timers " << c.timers << ", listeners "
              << c.listeners << "}";
}

Counts counts() {
    // Cached textures are Refs too, and the cache keeps them for the run: count them aside.
    const long cached = static_cast<long>(TextureCache::size());
    return {Ref::liveCount() - cached, Texture::liveCount() - cached, ActionManager::targetCount(),
            Scheduler::timerCount(), EventDispatcher::getInstance()->listenerCount()};
}

// A scene like a level: a background with boats on the move, labels, buttons, fire, timers and
// listeners, some of them cross-referencing each other through call-backs.
Scene* busyScene(std::vector<std::string>& log) {
    Scene* scene = Scene::create();
    Layer* layer = Layer::create();
    scene->addChild(layer);
    auto* touch = EventListenerTouchOneByOne::create();
    touch->setSwallowTouches(true);
    touch->onTouchBegan = [](Touch*, Event*) { return true; };
    EventDispatcher::getInstance()->addEventListenerWithSceneGraphPriority(touch, layer);
    auto* keys = EventListenerKeyboard::create();
    keys->onKeyReleased = [](KeyCode, Event*) {};
    EventDispatcher::getInstance()->addEventListenerWithSceneGraphPriority(keys, layer);

    Sprite* background = Sprite::create("button.png");
    layer->addChild(background);
    for (int i = 0; i < 6; ++i) {
        Sprite* boat = Sprite::create("boat.png");
        boat->setTag(i + 1);
        background->addChild(boat, 0);
        boat->runAction(RotateBy::create(0.1f, 90));
        boat->runAction(Sequence::create(
            MoveTo::create(2.0f + static_cast<float>(i), {1200, 300}),
            CallFuncN::create([&log](Node* n) { log.push_back("arrived " + std::to_string(n->getTag())); })));
    }
    Label* label = Label::createWithTTF("0", std::string(testing_paths::assets()) + "/fonts/arial.ttf", 35);
    background->addChild(label, 1);
    MenuItemImage* item = MenuItemImage::create("button.png", "button.png", [](Ref*) {});
    Menu*          menu = Menu::create(item);
    background->addChild(menu, 1);
    ParticleSystem* fire = ParticleSystem::createFire();
    fire->setTexture(TextureCache::addImage("smoke.png"));
    background->addChild(fire, 2);
    layer->schedule([label](float) { label->setString("1"); }, "tick");
    layer->scheduleOnce([&log](float) { log.push_back("once"); }, 0.2f, "once");
    layer->scheduleOnce([label](float) { label->setString("late"); }, 10.0f, "never");  // pending at the end
    return scene;
}

TEST_F(EngineTest, ReplacedSceneLeavesNothingBehind) {
    const Counts             baseline = counts();
    std::vector<std::string> log;
    Scene*                   scene = busyScene(log);
    director()->replaceScene(scene);
    step(150);  // boats arrive, the one-shot has run, particles are flying
    EXPECT_NE(std::find(log.begin(), log.end(), "once"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "arrived 1"), log.end());
    EXPECT_GT(counts().refs, baseline.refs);

    director()->replaceScene(TransitionFade::create(0.8f, Scene::create()));
    step(48);
    EXPECT_FALSE(director()->isInTransition());
    Counts afterFade = counts();
    Counts expected = baseline;
    expected.refs += 1;  // the empty scene now running
    EXPECT_EQ(afterFade, expected);

    eng::director::end();
    AutoreleasePool::drain();
    EXPECT_EQ(counts(), baseline);
    TextureCache::clear();
    EXPECT_EQ(Texture::liveCount(), baseline.textures)
        << "a texture is still held by something outside the cache";
}

// A boat taken off the stage but still held elsewhere (as the level's lists hold boats) has no
// actions or timers left; its listener goes with the node itself.
TEST_F(EngineTest, RemovedChildStopsItsActionsTimersAndListeners) {
    const Counts baseline = counts();
    Scene*       scene = freshScene();
    const Counts withScene = counts();
    Sprite*      boat = Sprite::create("boat.png");
    scene->addChild(boat);
    boat->runAction(Sequence::create(MoveTo::create(1, {10, 10}),
                                     CallFunc::create([] { FAIL() << "ran after removal"; })));
    boat->scheduleOnce([](float) { FAIL() << "timer ran after removal"; }, 0.5f, "once");
    boat->schedule([](float) {}, "tick");
    auto* l = EventListenerTouchOneByOne::create();
    int   touches = 0;
    l->onTouchBegan = [&touches](Touch*, Event*) { return ++touches > 0; };
    EventDispatcher::getInstance()->addEventListenerWithSceneGraphPriority(l, boat);
    step(10);
    boat->retain();
    boat->removeFromParent();
    step(120);
    tap(1, {10, 10});
    EXPECT_EQ(touches, 0) << "a node off the stage takes no touches";
    Counts held = counts();
    EXPECT_EQ(held.actionTargets, withScene.actionTargets);
    EXPECT_EQ(held.timers, withScene.timers);
    EXPECT_EQ(held.refs, withScene.refs + 2);  // the boat and its listener
    boat->release();
    EXPECT_EQ(counts(), withScene);
    eng::director::end();
    EXPECT_EQ(counts(), baseline);
}

}  // namespace

// ---- the engine's lifetime ---------------------------------------------------------------------

// Shutting the engine down with a scene of every kind of node on stage frees every object and every
// texture before the platform closes, and the engine starts again on a new platform.
TEST_F(EngineTest, ShutdownFreesEverythingBeforeThePlatformClosesAndTheEngineStartsAgain) {
    const long refsBefore = Ref::liveCount();
    Scene*     scene = freshScene();
    auto*      boat = Sprite::create("boat.png");
    scene->addChild(boat);
    scene->addChild(
        Label::createWithTTF("300", std::string(testing_paths::assets()) + "/fonts/arial.ttf", 35));
    scene->addChild(Menu::create(MenuItemImage::create("button.png", "button.png", [](Ref*) {})));
    boat->runAction(MoveTo::create(1, {10, 10}));
    step(2);  // drawn nowhere, but the label has measured itself through the platform
    ASSERT_GT(Texture::liveCount(), 0);

    eng::director::shutdown();
    EXPECT_EQ(eng::director::platform(), nullptr);
    EXPECT_EQ(Texture::liveCount(), 0);
    EXPECT_EQ(Ref::liveCount(), refsBefore);
    EXPECT_EQ(Scheduler::timerCount(), 0u);
    EXPECT_EQ(ActionManager::targetCount(), 0u);

    session_.reset();  // one session at a time: ending one shuts down the engine
    session_ = std::make_unique<testing_engine::EngineSession>(
        testing_engine::SessionConfig{pictures_.path(), "", kViewW, kViewH});
    ASSERT_TRUE(session_->ok()) << session_->error();
    Scene* again = freshScene();
    again->addChild(Sprite::create("boat.png"));
    step(1);
    EXPECT_EQ(Texture::liveCount(), 1);
}

bool cached(const std::string& file) {
    const std::vector<std::string> files = TextureCache::files();
    return std::find(files.begin(), files.end(), file) != files.end();
}

// A picture no node holds is let go when a scene is entered, unless the scene entered last or one
// of the two before it drew it: never drawn (a title made and replaced at once), at the next scene;
// drawn, three scenes later. One a node still holds stays however many scenes go by.
TEST_F(EngineTest, PicturesNoNodeHoldsAreLetGoUnlessARecentSceneDrewThem) {
    makePicture("never-drawn.png", 32, 24);
    makePicture("drawn.png", 32, 24);
    makePicture("held.png", 32, 24);
    auto* held = Sprite::create("held.png");
    held->retain();
    freshScene()->addChild(Sprite::create("never-drawn.png"));
    step();
    ASSERT_TRUE(cached("never-drawn.png"));
    freshScene()->addChild(Sprite::create("drawn.png"));
    step();
    EXPECT_FALSE(cached("never-drawn.png")) << "drawn by no scene and held by no node";
    drawFrame();
    const long textures = Texture::liveCount();
    const struct {
        int  scenesAfter;
        bool kept;
    } cases[] = {{1, true}, {2, true}, {3, false}};
    for (const auto& c : cases) {
        freshScene();
        step();
        EXPECT_EQ(cached("drawn.png"), c.kept) << c.scenesAfter << " scenes after the one that drew it";
        EXPECT_TRUE(cached("held.png")) << "held by a node, " << c.scenesAfter << " scenes on";
    }
    EXPECT_EQ(Texture::liveCount(), textures - 1) << "the texture let go is freed";
    Sprite* again = Sprite::create("drawn.png");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->getContentSize().width, 32) << "loaded again when asked for";
    held->release();
}

// An object whose teardown hands a new one to the autorelease pool, `depth` times over.
class HandsOnAtTheEnd : public Ref {
public:
    explicit HandsOnAtTheEnd(int depth) : depth_(depth) {}
    ~HandsOnAtTheEnd() override {
        if (depth_ > 0) (new HandsOnAtTheEnd(depth_ - 1))->autorelease();
    }

private:
    int depth_;
};

// A drain lets go of everything, also what releasing handed to the pool meanwhile: nothing waits
// for a later frame (a scene's teardown autoreleases what its nodes held).
TEST(AutoreleasePool, ADrainAlsoLetsGoOfWhatReleasingHandsIt) {
    const long before = Ref::liveCount();
    (new HandsOnAtTheEnd(3))->autorelease();
    EXPECT_EQ(Ref::liveCount(), before + 1);
    AutoreleasePool::drain();
    EXPECT_EQ(Ref::liveCount(), before) << "objects autoreleased during the drain were left for later";
}

// An object whose teardown lets go of itself once more: the count is already at zero.
class SelfReleasing : public Ref {
public:
    SelfReleasing() = default;
    ~SelfReleasing() override { release(); }
};

#ifdef SKERROW_CHECKS
// A checking build (Debug, sanitizers) stops where an invariant breaks or the engine is misused,
// naming what broke.
TEST(EngineChecks, BrokenInvariantsStopWithTheirReason) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH((new SelfReleasing())->release(), "released more often than retained");
    EXPECT_DEATH(
        {
            Node* parent = Node::create();
            Node* other = Node::create();
            Node* child = Node::create();
            parent->addChild(child);
            other->addChild(child);
        },
        "already has a parent");
    EXPECT_DEATH(
        {
            RefVector<Node> list;
            (void)list.at(0);
        },
        "index out of range");
}
#else
// A release build writes one line with what was wrong and where, and goes on without the damage.
TEST(EngineChecks, MisuseInReleaseLogsOneLineAndReturns) {
    std::vector<std::string> lines;
    setLogToStderr(false);
    setLogSink([&lines](const std::string& line) { lines.push_back(line); });

    (new SelfReleasing())->release();  // freed once, not twice
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("released more often than retained"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("engine/base.cpp:"), std::string::npos) << "where: " << lines[0];

    Node* parent = Node::create();
    Node* other = Node::create();
    Node* child = Node::create();
    parent->addChild(child);
    other->addChild(child);
    EXPECT_EQ(child->getParent(), parent);
    EXPECT_TRUE(other->getChildren().empty());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[1].find("already has a parent"), std::string::npos) << lines[1];
    EXPECT_NE(lines[1].find("engine/node.cpp:"), std::string::npos) << "where: " << lines[1];

    RefVector<Node> list;
    EXPECT_EQ(list.at(0), nullptr);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[2].find("index out of range"), std::string::npos) << lines[2];

    setLogSink(nullptr);
    setLogToStderr(true);
    director::end();  // the nodes above go with the autorelease pool
}
#endif
