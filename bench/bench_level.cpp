// What a level costs per frame with many parked boats: the crash check, drawing and the whole frame
// step of level 5, with the boat lists as 10 or 60 minutes of untapped arrivals leave them.
//
// A long game leaves every boat it ever spawned in the lists, parked at its lane's end point just
// outside the picture; arrivals alone make about one boat per lane every 6 s (a played game, with a
// boat per tap as well, makes four times as many: bench_played.cpp plays one). The benchmarks build a level 5
// in this process on the off-screen surface and add such parked boats to it, then time the fast crash check
// against the full scan of every pair, drawing with thousands of parked boats against drawing with
// the eight under way, and one frame step with and without drawing.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/level_scenes.h"
#include "bench/bench_support.h"
#include "engine/actions.h"
#include "engine/director.h"
#include "engine/internal/autorelease_pool.h"
#include "engine/internal/director_control.h"
#include "engine/internal/platform.h"
#include "engine/internal/render_context.h"
#include "engine/sdl/sdl_platform.h"
#include "engine/store.h"
#include "engine/texture.h"
#include "levels/level_layer.h"

namespace {

constexpr float kFrame = 1.0f / 60;

using bench::engineOnce;

// Where each lane of a level ends: read off the moves of the boats its set-up put under way.
std::vector<std::pair<eng::Vec2, bool>> laneEnds(LevelLayer* level) {
    std::vector<std::pair<eng::Vec2, bool>> ends;  // end point, horizontal
    for (eng::Sprite* boat : level->targets)
        for (eng::Action* a : boat->getActions())
            if (auto* s = dynamic_cast<eng::Sequence*>(a))
                if (auto* m = dynamic_cast<eng::MoveTo*>(s->current()))
                    ends.push_back({m->getTo(), level->targetsHorizontal.contains(boat)});
    return ends;
}

// A fresh level 5 on stage, with `perLane` boats parked at the end of each of its lanes, appended to
// the direction lists the way arrivals would have been, lanes taking turns; then `frames` frames of
// play (without pictures), so that the boats under way are out in the picture.
LevelLayer* level5WithParkedBoats(int perLane, int frames = 0) {
    auto*       director = eng::Director::getInstance();
    eng::Scene* scene = levelScene(5);
    director->replaceScene(scene);
    auto*      level = static_cast<LevelLayer*>(scene->getChildren().at(0));
    const auto ends = laneEnds(level);
    for (int k = 0; k < perLane; ++k)
        for (size_t lane = 0; lane < ends.size(); ++lane) {
            char file[32];
            snprintf(file, sizeof file, "iPad/boat%d.png", static_cast<int>((k * 7 + lane) % 16) + 1);
            eng::Sprite* boat = eng::Sprite::create(file);
            boat->setPosition(ends[lane].first);
            boat->setRotation(ends[lane].second ? 90 : 180);
            boat->setTag(static_cast<int>(lane) + 1);
            level->background->addChild(boat, 0);
            level->targets.pushBack(boat);
            (ends[lane].second ? level->targetsHorizontal : level->targetsVertical).pushBack(boat);
        }
    eng::AutoreleasePool::drain();
    for (int i = 0; i < frames; ++i) eng::director::mainLoop(kFrame, false);
    return level;
}

constexpr int kInThePicture = 90;  // 1.5 s: all eight boats are out in the picture, none has met

int perLaneAfter(int minutes) { return minutes * 60 / 6; }

// The crash check's per-frame cost: one collision call on a level left as `minutes` of play leave it.
void collisionCost(benchmark::State& state, bool naive) {
    if (!engineOnce()) {
        state.SkipWithError("no off-screen surface");
        return;
    }
    const int minutes = static_cast<int>(state.range(0));
    LevelLayer::setNaiveCollision(naive);
    LevelLayer* level = level5WithParkedBoats(perLaneAfter(minutes));
    level->collision(kFrame);  // the first check after the boats were added
    if (level->crashed) state.SkipWithError("parked boats touch each other");
    for (auto _ : state) level->collision(kFrame);
    if (level->crashed) state.SkipWithError("a crash happened while timing");
    state.counters["horizontal"] = static_cast<double>(level->targetsHorizontal.size());
    state.counters["vertical"] = static_cast<double>(level->targetsVertical.size());
    LevelLayer::setNaiveCollision(false);
    eng::director::end();
}

void BM_CollisionFast(benchmark::State& state) { collisionCost(state, false); }
void BM_CollisionNaive(benchmark::State& state) { collisionCost(state, true); }
BENCHMARK(BM_CollisionFast)->ArgName("minutes")->Arg(10)->Arg(60)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CollisionNaive)->ArgName("minutes")->Arg(10)->Arg(60)->Unit(benchmark::kMicrosecond);

// Mean seconds per call of fn over enough calls to fill `budget` seconds (at least `least` calls).
template <class Fn>
double secondsPerCall(Fn&& fn, double budget, int least) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    int        calls = 0;
    double     spent = 0;
    while (calls < least || spent < budget) {
        fn();
        ++calls;
        spent = std::chrono::duration<double>(Clock::now() - start).count();
    }
    return spent / calls;
}

// Both checks on the same kind of level, side by side, with their ratio as a counter.
void BM_CollisionNaiveOverFast(benchmark::State& state) {
    if (!engineOnce()) {
        state.SkipWithError("no off-screen surface");
        return;
    }
    const int minutes = static_cast<int>(state.range(0));
    double    fast = 0, naive = 0;
    for (auto _ : state) {
        for (bool full : {false, true}) {
            LevelLayer::setNaiveCollision(full);
            LevelLayer* level = level5WithParkedBoats(perLaneAfter(minutes));
            level->collision(kFrame);
            (full ? naive : fast) = secondsPerCall([&] { level->collision(kFrame); }, 0.3, 5);
            if (level->crashed) state.SkipWithError("a crash happened while timing");
            eng::director::end();
        }
    }
    LevelLayer::setNaiveCollision(false);
    state.counters["fast_us"] = fast * 1e6;
    state.counters["naive_us"] = naive * 1e6;
    state.counters["naive_over_fast"] = naive / fast;
}
BENCHMARK(BM_CollisionNaiveOverFast)
    ->ArgName("minutes")
    ->Arg(10)
    ->Arg(60)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// One picture of the running scene into the off-screen surface; returns what was drawn and culled.
eng::RenderContext drawOnce(eng::Platform* platform) {
    eng::RenderContext rc;
    rc.platform = platform;
    rc.viewWidth = static_cast<float>(platform->width());
    rc.viewHeight = static_cast<float>(platform->height());
    platform->beginFrame({0, 0, 0, 255});
    eng::director::drawScene(rc);
    platform->endFrame(false);
    return rc;
}

// Level 5 with its eight boats under way and `parked` boats waiting off-screen (spread over the lanes).
void BM_Draw(benchmark::State& state) {
    eng::Platform* platform = engineOnce();
    if (!platform) {
        state.SkipWithError("no off-screen surface");
        return;
    }
    const int parked = static_cast<int>(state.range(0));
    level5WithParkedBoats(parked / 8, kInThePicture);
    const eng::RenderContext seen = drawOnce(platform);
    for (auto _ : state) drawOnce(platform);
    state.counters["quads_drawn"] = static_cast<double>(seen.drawn);
    state.counters["quads_culled"] = static_cast<double>(seen.culled);
    eng::director::end();
}
BENCHMARK(BM_Draw)->ArgName("parked")->Arg(0)->Arg(5000)->Unit(benchmark::kMicrosecond);

void BM_DrawParkedOverFresh(benchmark::State& state) {
    eng::Platform* platform = engineOnce();
    if (!platform) {
        state.SkipWithError("no off-screen surface");
        return;
    }
    double fresh = 0, crowded = 0;
    for (auto _ : state) {
        for (int parked : {0, 5000}) {
            level5WithParkedBoats(parked / 8, kInThePicture);
            drawOnce(platform);
            (parked ? crowded : fresh) = secondsPerCall([&] { drawOnce(platform); }, 0.5, 20);
            eng::director::end();
        }
    }
    state.counters["eight_boats_us"] = fresh * 1e6;
    state.counters["with_5000_parked_us"] = crowded * 1e6;
    state.counters["parked_over_fresh"] = crowded / fresh;
}
BENCHMARK(BM_DrawParkedOverFresh)->Iterations(1)->Unit(benchmark::kMillisecond);

// One whole frame of level 5 (actions, timers, the crash check, and a picture when asked for), on a
// fresh level or one as 60 minutes leave it. The level is rebuilt every two seconds of play, before
// its boats first meet, so every timed frame is a frame of live play.
void BM_FrameStep(benchmark::State& state) {
    if (!engineOnce()) {
        state.SkipWithError("no off-screen surface");
        return;
    }
    const int  minutes = static_cast<int>(state.range(0));
    const bool draw = state.range(1) != 0;
    int        frame = 0;
    // One untimed frame after each build: its crash check meets every parked boat at once, which a
    // real game, where boats join one at a time, never does.
    level5WithParkedBoats(perLaneAfter(minutes), 1);
    for (auto _ : state) {
        if (++frame % 120 == 0) {
            state.PauseTiming();
            level5WithParkedBoats(perLaneAfter(minutes), 1);
            state.ResumeTiming();
        }
        eng::director::mainLoop(kFrame, draw);
    }
    eng::director::end();
}
BENCHMARK(BM_FrameStep)
    ->ArgNames({"minutes", "draw"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({60, 0})
    ->Args({60, 1})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
