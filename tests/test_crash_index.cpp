// The crash check's two pair finders, in process: the full scan against a literal test of every
// pair, and the index of moving and resting boats against the full scan frame by frame, on real
// sprites moved by real actions, with boats joining, parking on shared spots, woken by taps,
// stopped between checks and crashing out of the lists.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/internal/autorelease_pool.h"
#include "engine/internal/director_control.h"
#include "engine/internal/platform.h"
#include "levels/crash_index.h"
#include "tests/engine_session.h"
#include "tests/game_run.h"
#include "tests/test_util.h"

using namespace eng;

namespace {

using testing_util::Prng;

CrashPairs everyPair(const std::vector<Rect>& h, const std::vector<Rect>& v) {
    CrashPairs out;
    for (size_t i = 0; i < h.size(); ++i)
        for (size_t j = 0; j < v.size(); ++j)
            if (h[i].intersectsRect(v[j])) out.push_back({i, j});
    return out;
}

struct ScanCase {
    const char* name;
    size_t      horizontal, vertical;
    size_t      spots;  // boxes are drawn from this many positions (few: many equal boxes)
    bool        odd;    // some boxes are NaN, huge or of zero size
};

void PrintTo(const ScanCase& c, std::ostream* os) { *os << c.name; }

class FullScan : public ::testing::TestWithParam<ScanCase> {};

// Boxes on a coarse lattice, so that many share an edge or a corner (which counts as touching).
TEST_P(FullScan, FindsWhatTestingEveryPairFinds) {
    const ScanCase& c = GetParam();
    Prng            rng(c.horizontal * 31 + c.vertical * 7 + c.spots);
    auto            box = [&] {
        const float x = static_cast<float>(rng.below(c.spots)) * 10,
                    y = static_cast<float>(rng.below(c.spots)) * 10;
        const float w = static_cast<float>(1 + rng.below(4)) * 10,
                    h = static_cast<float>(1 + rng.below(4)) * 10;
        if (c.odd && rng.below(10) == 0) {
            const float odd[] = {std::numeric_limits<float>::quiet_NaN(), 1e30f, 0.0f, -0.0f};
            return Rect(odd[rng.below(4)], y, rng.below(2) ? 0.0f : w, h);
        }
        return Rect(x, y, w, h);
    };
    for (int round = 0; round < 8; ++round) {
        std::vector<Rect> h(c.horizontal), v(c.vertical);
        for (Rect& r : h) r = box();
        for (Rect& r : v) r = box();
        CrashPairs found;
        scanAllPairs(h, v, found);
        ASSERT_EQ(found, everyPair(h, v)) << "round " << round;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, FullScan,
                         ::testing::Values(ScanCase{"Empty", 0, 0, 4, false},
                                           ScanCase{"OneSideEmpty", 30, 0, 4, false},
                                           ScanCase{"FewSpotsManyBoxes", 200, 450, 3, false},
                                           ScanCase{"Spread", 200, 300, 60, false},
                                           ScanCase{"OddValues", 150, 150, 8, true}),
                         [](const auto& tested) { return tested.param.name; });

// ---- the index, frame by frame -----------------------------------------------------------------

class IndexAgainstScan : public ::testing::TestWithParam<uint64_t> {
protected:
    void SetUp() override {
        session_ = std::make_unique<testing_engine::EngineSession>(
            testing_engine::SessionConfig{pictures_.path(), "", 1024, 768});
        ASSERT_TRUE(session_->ok()) << session_->error();
        for (auto [name, w, h] : {std::tuple{"a.png", 40, 80}, {"b.png", 60, 30}, {"c.png", 50, 86}}) {
            std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3, 90);
            std::string          error;
            ASSERT_TRUE(session_->platform().savePng(pictures_.file(name), rgb, w, h, error)) << error;
        }
        scene_ = Scene::create();
        Director::getInstance()->replaceScene(scene_);
    }
    void TearDown() override {
        horizontal_.clear();
        vertical_.clear();
        session_.reset();
    }

    testing_game::TempDir                          pictures_;
    std::unique_ptr<testing_engine::EngineSession> session_;
    Scene*                                         scene_ = nullptr;
    RefVector<Sprite>                              horizontal_, vertical_;
};

// Where boats go: mostly to their direction's parking spots beyond the edges (shared by many),
// sometimes anywhere in and around the picture, now and then far outside the index's cells.
Vec2 destination(Prng& rng, bool horizontal) {
    const Vec2 h[] = {{1124, 420}, {1124, 300}, {-100, 335}};
    const Vec2 v[] = {{170, -100}, {250, 868}, {557, -100}, {467, 868}};
    switch (rng.below(12)) {
        case 0:
        case 1:
            return {rng.uniformFloat(-200, 1224), rng.uniformFloat(-200, 968)};
        case 2:
            return {rng.uniformFloat(-5000, 6000), rng.uniformFloat(-5000, 6000)};
        default:
            return horizontal ? h[rng.below(3)] : v[rng.below(4)];
    }
}

TEST_P(IndexAgainstScan, FindsTheFullScansPairsEveryFrame) {
    Prng        rng(GetParam());
    CrashIndex  index;
    const char* pictures[] = {"a.png", "b.png", "c.png"};
    size_t      crashes = 0, wakes = 0, checks = 0, mostListed = 0;
    auto        send = [&](Sprite* boat, bool h) {
        boat->stopAllActions();
        boat->runAction(MoveTo::create(rng.uniformFloat(0.05f, 2.5f), destination(rng, h)));
    };
    for (int frame = 0; frame < 3600; ++frame) {
        // Between checks: boats join, taps wake resting ones (or crashed ones, to no effect), and
        // now and then a boat under way is stopped where it is.
        if (rng.below(3) == 0) {
            Sprite*    boat = Sprite::create(pictures[rng.below(3)]);
            const bool h = rng.below(2) == 0;
            boat->setPosition(destination(rng, h));
            scene_->addChild(boat);
            (h ? horizontal_ : vertical_).pushBack(boat);
            if (rng.below(8) != 0) send(boat, h);
        }
        if (rng.below(4) == 0) {
            const bool         h = rng.below(2) == 0;
            RefVector<Sprite>& list = h ? horizontal_ : vertical_;
            if (!list.empty()) {
                Sprite* boat = list.at(rng.below(list.size()));
                if (boat->getNumberOfRunningActions() == 0) ++wakes;
                send(boat, h);
                index.wake(boat, list, h);
            }
        }
        if (rng.below(20) == 0 && !scene_->getChildren().empty()) {
            auto* any = static_cast<Sprite*>(scene_->getChildren()[rng.below(scene_->getChildren().size())]);
            if (rng.below(2) == 0)
                any->stopAllActions();
            else
                index.wake(any, horizontal_.contains(any) ? vertical_ : horizontal_,
                           !horizontal_.contains(any));
        }
        director::mainLoop(1.0f / 60, false);

        std::vector<Rect> h, v;
        for (Sprite* s : horizontal_) h.push_back(crashBox(s));
        for (Sprite* s : vertical_) v.push_back(crashBox(s));
        CrashPairs expected, found;
        scanAllPairs(h, v, expected);
        index.findPairs(horizontal_, vertical_, found);
        ++checks;
        ASSERT_EQ(found, expected) << "frame " << frame;
        mostListed = std::max(mostListed, horizontal_.size() + vertical_.size());

        // Touching boats crash out of the lists and stop, as the level does it.
        std::vector<Sprite*> out;
        for (auto [i, j] : found) {
            out.push_back(horizontal_.at(i));
            out.push_back(vertical_.at(j));
        }
        for (Sprite* s : out) {
            s->stopAllActions();
            horizontal_.eraseObject(s);
            vertical_.eraseObject(s);
        }
        crashes += !found.empty();
        index.afterCheck(horizontal_, vertical_);
        AutoreleasePool::drain();
    }
    // The comparison means something only if every path was taken.
    EXPECT_GT(crashes, 10u);
    EXPECT_GT(wakes, 50u);
    EXPECT_GT(mostListed, 150u);
    EXPECT_LT(index.movingCount(), mostListed / 4) << "boats at rest were not left out";
    RecordProperty("crashing_frames", static_cast<int>(crashes));
    RecordProperty("wakes", static_cast<int>(wakes));
    RecordProperty("checks", static_cast<int>(checks));
}

INSTANTIATE_TEST_SUITE_P(Seeds, IndexAgainstScan, ::testing::Values(1u, 2u, 3u, 4u));

}  // namespace
