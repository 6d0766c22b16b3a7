// What the settings store costs the frame that uses it: a high score's write as scoring makes it
// (a raise, which keeps the larger value in the statement, beside a plain set), each a committed
// transaction on the engine's settings.db; the same raise in a folder thrown away at the run's end
// (a headless run's own), whose writes are gathered and written between frames; and the read a tap
// makes (the sound setting), which comes from memory.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/bench_support.h"
#include "engine/internal/program_setup.h"
#include "engine/store.h"

namespace {

eng::UserDefault* storeOnce(benchmark::State& state) {
    if (bench::engineOnce()) return eng::UserDefault::getInstance();
    state.SkipWithError("the engine did not start");
    return nullptr;
}

// Arg 1: a raise; arg 0: a set.
void BM_StoreHighScore(benchmark::State& state) {
    eng::UserDefault* store = storeOnce(state);
    if (!store) return;
    const char* key = state.range(0) ? "benchRaised" : "benchSet";
    int         score = 0;
    for (auto _ : state) {
        score += 100;
        if (state.range(0))
            store->raiseIntegerForKey(key, score);
        else
            store->setIntegerForKey(key, score);
    }
}
BENCHMARK(BM_StoreHighScore)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// A raise and the director's retry between frames, in a throwaway folder.
void BM_StoreHighScoreThrowaway(benchmark::State& state) {
    eng::UserDefault* store = storeOnce(state);
    if (!store) return;
    const std::string path = eng::StoreFile::path();
    eng::StoreFile::setThrowawayFolder(bench::scratchDir());
    eng::StoreFile::setPath(path);
    int score = 0;
    for (auto _ : state) {
        score += 100;
        store->raiseIntegerForKey("benchGathered", score);
        eng::StoreFile::retryPending();
    }
    eng::StoreFile::setThrowawayFolder("");
    eng::StoreFile::setPath(path);
}
BENCHMARK(BM_StoreHighScoreThrowaway)->Unit(benchmark::kMicrosecond);

void BM_StoreReadSound(benchmark::State& state) {
    eng::UserDefault* store = storeOnce(state);
    if (!store) return;
    store->setBoolForKey("sound", false);
    for (auto _ : state) benchmark::DoNotOptimize(store->getBoolForKey("sound"));
}
BENCHMARK(BM_StoreReadSound)->Unit(benchmark::kMicrosecond);

}  // namespace
