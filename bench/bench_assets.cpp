// The start-up check of the assets (host/desktop/asset_check.h): the structural check the program runs
// before its window opens, against a full decode of every picture, which is what checking by
// loading would cost.
#include <SDL_image.h>
#include <benchmark/benchmark.h>

#include <string>

#include "app/assets.h"
#include "host/desktop/asset_check.h"
#include "tests/build_paths.h"

namespace {

void BM_AssetCheckStructure(benchmark::State& state) {
    for (auto _ : state) {
        std::string problem = checkAssets(testing_paths::assets(), gameAssets());
        if (!problem.empty()) state.SkipWithError(problem.c_str());
        benchmark::DoNotOptimize(problem);
    }
}
BENCHMARK(BM_AssetCheckStructure)->Unit(benchmark::kMillisecond);

void BM_AssetCheckByDecodingThePictures(benchmark::State& state) {
    for (auto _ : state) {
        for (const std::string& name : gameAssets()) {
            if (name.size() < 4 || name.compare(name.size() - 4, 4, ".png") != 0) continue;
            SDL_Surface* s = IMG_Load((std::string(testing_paths::assets()) + "/" + name).c_str());
            if (!s) state.SkipWithError(name.c_str());
            SDL_FreeSurface(s);
        }
    }
}
BENCHMARK(BM_AssetCheckByDecodingThePictures)->Unit(benchmark::kMillisecond);

}  // namespace
