// What a played game costs per frame as it grows: level 5 kept alive by the bot for an hour, with a
// boat spawned per arrival and one per tap (about 20,000 boats kept in the lists at minute 60).
//
// Each round plays the same game twice in this process: once with the bot and the spawn trace (the
// taps the bot makes are noted), once replaying those taps at their frames without bot or trace, so
// both runs are the same game. Frames are timed over one minute of play starting at minutes 1, 10
// and 59 (processor time of the playing thread); the figures are the medians over the rounds, side
// by side with their ratios. The memory
// per kept boat is the growth of the heap between minute 1 and minute 60 over the growth of the
// lists. A drawn frame of that game is timed at 1024x768 and 1920x1080 next to a plain copy of the
// frame's bytes (W x H x 4) at the same size, both in processor time: as a window draws it, each
// frame of play over the one before (only what changed is drawn again), and drawn whole (a picture
// read back, the first frame after the window changed).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/exports.h"
#include "app/level_scenes.h"
#include "bench/bench_support.h"
#include "engine/application.h"
#include "engine/director.h"
#include "engine/internal/autorelease_pool.h"
#include "engine/internal/director_control.h"
#include "engine/internal/frame_runner.h"
#include "engine/internal/platform.h"
#include "engine/internal/trace.h"
#include "engine/store.h"
#include "host/drivers/autoplay.h"
#include "host/drivers/spawn_trace.h"
#include "levels/level_layer.h"

namespace {

constexpr long kMinute = 3600;  // frames
constexpr int  kWindowStarts[] = {1, 10, 59};

// This thread's processor time, user and system.
double threadSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

struct Tap {
    long      frame;
    eng::Vec2 view;
};

// One game of level 5 from its start, stepped by the engine's frame runner as the program steps it.
class PlayedGame {
public:
    // With the bot (and the trace when asked) its taps are noted; without, `replay` is tapped.
    PlayedGame(bool bot, bool trace, const std::vector<Tap>* replay)
        : replay_(replay), runner_(*eng::Application::getInstance(), *bench::engineOnce(), true, {}) {
        unsigned short unseeded[3] = {0, 0, 0};
        seed48(unseeded);  // the game's random numbers start where a fresh process starts them
        eng::UserDefault::getInstance()->setIntegerForKey("highscoreL5", 0);
        if (trace) {
            std::string error;
            eng::Trace::open(bench::scratchDir() + "/trace.jsonl", error);
        }
        eng::Director::getInstance()->replaceScene(levelScene(5));
        eng::AutoreleasePool::drain();
        spawns_.frame();
        if (replay_)
            runner_.beforeInput = [this] {
                for (; next_ < replay_->size() && (*replay_)[next_].frame == runner_.steps(); ++next_)
                    runner_.tap((*replay_)[next_].view);
            };
        if (bot)
            runner_.beforeStep = [this] {
                const int before = bot_.taps();
                bot_.frame(runner_);
                if (bot_.taps() != before) taps.push_back({runner_.steps(), bot_.lastTap()});
            };
        if (trace) runner_.afterStep = [this] { spawns_.frame(); };
    }
    ~PlayedGame() {
        eng::Trace::close();
        eng::director::end();
    }
    PlayedGame(const PlayedGame&) = delete;
    PlayedGame& operator=(const PlayedGame&) = delete;

    void playTo(long frame) {
        while (runner_.steps() < frame) runner_.frame();
    }
    // Seconds per frame over the next n frames: this thread's processor time (user and system),
    // which other programs on a busy machine do not inflate as they do the wall clock.
    double timeFrames(long n) {
        const double start = threadSeconds();
        for (long i = 0; i < n; ++i) runner_.frame();
        return (threadSeconds() - start) / static_cast<double>(n);
    }
    // Seconds per drawn frame over the next n frames of play, each drawn and shown after its step
    // (the steps themselves not timed).
    double timeDrawnFrames(long n, eng::Platform& platform, double* walked = nullptr) {
        double spent = 0, walk = 0;
        for (long i = 0; i < n; ++i) {
            runner_.frame();
            const double start = threadSeconds();
            eng::director::beginAndDrawFrame();
            const double listed = threadSeconds();
            platform.endFrame(true);
            spent += threadSeconds() - start;
            walk += listed - start;
        }
        if (walked) *walked = walk / static_cast<double>(n);
        return spent / static_cast<double>(n);
    }
    LevelLayer* level() const {
        eng::Scene* scene = eng::Director::getInstance()->getRunningScene();
        return scene && !scene->getChildren().empty() ? dynamic_cast<LevelLayer*>(scene->getChildren()[0])
                                                      : nullptr;
    }
    size_t boats() const {
        LevelLayer* l = level();
        return l ? l->targetsHorizontal.size() + l->targetsVertical.size() : 0;
    }

    std::vector<Tap> taps;

private:
    const std::vector<Tap>* replay_ = nullptr;
    size_t                  next_ = 0;
    eng::FrameRunner        runner_;
    Autoplay                bot_{skerrow_level_view};
    SpawnTrace              spawns_{skerrow_level_view};
};

size_t heapInUse() { return mallinfo2().uordblks; }

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

struct Round {
    double withBot[3] = {}, without[3] = {};  // seconds per frame per window
    size_t boats[3] = {};
    double bytesPerBoat = 0;
};

Round playRound() {
    Round            r;
    std::vector<Tap> taps;
    {
        PlayedGame game(true, true, nullptr);
        for (int w = 0; w < 3; ++w) {
            game.playTo(kWindowStarts[w] * kMinute);
            r.withBot[w] = game.timeFrames(kMinute);
        }
        taps = std::move(game.taps);
    }
    PlayedGame game(false, false, &taps);
    size_t     heap1 = 0, boats1 = 0;
    for (int w = 0; w < 3; ++w) {
        game.playTo(kWindowStarts[w] * kMinute);
        if (w == 0) {
            heap1 = heapInUse();
            boats1 = game.boats();
        }
        r.without[w] = game.timeFrames(kMinute);
        r.boats[w] = game.boats();
    }
    const size_t heap60 = heapInUse(), boats60 = game.boats();
    if (boats60 > boats1)
        r.bytesPerBoat = (static_cast<double>(heap60) - static_cast<double>(heap1)) /
                         static_cast<double>(boats60 - boats1);
    return r;
}

void BM_PlayedGameFrame(benchmark::State& state) {
    if (!bench::resizeEngine(1024, 768)) {
        state.SkipWithError("no off-screen surface");
        return;
    }
    const int          rounds = static_cast<int>(state.range(0));
    std::vector<Round> all;
    for (auto _ : state)
        for (int i = 0; i < rounds; ++i) all.push_back(playRound());
    const char* names[3] = {"min1", "min10", "min60"};
    double      bot[3], plain[3];
    for (int w = 0; w < 3; ++w) {
        std::vector<double> a, b;
        for (const Round& r : all) {
            a.push_back(r.withBot[w]);
            b.push_back(r.without[w]);
        }
        bot[w] = median(a);
        plain[w] = median(b);
        state.counters[std::string("plain_us_") + names[w]] = plain[w] * 1e6;
        state.counters[std::string("bot_trace_us_") + names[w]] = bot[w] * 1e6;
        state.counters[std::string("boats_") + names[w]] = static_cast<double>(all.back().boats[w]);
    }
    state.counters["plain_min60_over_min1"] = plain[2] / plain[0];
    state.counters["bot_trace_min60_over_min1"] = bot[2] / bot[0];
    state.counters["plain_min10_over_min1"] = plain[1] / plain[0];
    state.counters["bot_trace_min10_over_min1"] = bot[1] / bot[0];
    std::vector<double> bytes;
    for (const Round& r : all) bytes.push_back(r.bytesPerBoat);
    state.counters["heap_bytes_per_kept_boat"] = median(bytes);
}
BENCHMARK(BM_PlayedGameFrame)->ArgName("rounds")->Arg(5)->Iterations(1)->Unit(benchmark::kMillisecond);

// Mean processor seconds per call over at least `least` calls and `budget` seconds.
template <class Fn>
double secondsPerCall(Fn&& fn, double budget, int least) {
    const double start = threadSeconds();
    int          calls = 0;
    double       spent = 0;
    while (calls < least || spent < budget) {
        fn();
        ++calls;
        spent = threadSeconds() - start;
    }
    return spent / calls;
}

// One picture of the played game as the program draws it, against a copy of the frame's bytes.
void BM_PlayedGameDrawnFrame(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    const int minute = static_cast<int>(state.range(2));
    if (!bench::resizeEngine(width, height)) {
        state.SkipWithError("no off-screen surface");
        return;
    }
    eng::Platform*       platform = bench::engineOnce();
    std::vector<char>    from(static_cast<size_t>(width) * height * 4, 1), to(from.size(), 2);
    std::vector<uint8_t> rgb;
    int                  w = 0, h = 0;
    double               inPlay = 0, walked = 0, whole = 0, copied = 0;
    for (auto _ : state) {
        PlayedGame game(true, false, nullptr);
        game.playTo(minute * kMinute);
        inPlay = game.timeDrawnFrames(300, *platform, &walked);
        // Whole: a frame read back is drawn whole; the reading alone is taken off.
        const double drawnAndRead = secondsPerCall(
            [&] {
                eng::director::beginAndDrawFrame();
                platform->readPixels(rgb, w, h);
                platform->endFrame(false);
            },
            0.5, 50);
        const double read = secondsPerCall([&] { platform->readPixels(rgb, w, h); }, 0.3, 50);
        whole = drawnAndRead - read;
        copied = secondsPerCall([&] { memcpy(to.data(), from.data(), from.size()); }, 0.5, 50);
        benchmark::DoNotOptimize(to.data());
        state.counters["boats"] = static_cast<double>(game.boats());
    }
    state.counters["drawn_us"] = inPlay * 1e6;
    state.counters["scene_walk_us"] = walked * 1e6;  // the nodes' share: culling and listing the quads
    state.counters["drawn_whole_us"] = whole * 1e6;
    state.counters["copy_us"] = copied * 1e6;
    state.counters["drawn_over_copy"] = inPlay / copied;
    state.counters["whole_over_copy"] = whole / copied;
}
BENCHMARK(BM_PlayedGameDrawnFrame)
    ->ArgNames({"w", "h", "minute"})
    ->Args({1024, 768, 1})
    ->Args({1024, 768, 60})
    ->Args({1920, 1080, 1})
    ->Args({1920, 1080, 60})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
