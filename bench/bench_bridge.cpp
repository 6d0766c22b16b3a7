// Cost of one bridge call through the embedded VM, the way the game makes them: the interstitial
// request (one class, one method, a void call) and the share (two classes, two methods, two strings,
// the context, the call), on the game thread and on a thread the call has to attach.
//
// The share's path lies outside the data folder, so the Java side refuses it at once: what is
// measured is the crossing and the Java side's checks, not the worker that would wait for the file.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "bridge/InterfaceJNI.h"
#include "engine/internal/program_setup.h"
#include "engine/jvm.h"
#include "engine/log.h"
#include "host/loader/jvm.h"
#include "tests/build_paths.h"
#include "tests/quiet_stderr.h"

namespace {

// The process's one VM, started by the first benchmark that needs it, on the benchmark thread.
JavaVM* benchVm(std::string& error) {
    static std::string failure;
    static JavaVM*     vm = [] {
        JavaVmOptions options;
        options.jarPath = testing_paths::jar();
        options.dataDir = std::filesystem::temp_directory_path().string();
        JavaVM* started = startJavaVm(options, failure);
        eng::JavaVMAccess::set(started);
        return started;
    }();
    error = failure;
    return vm;
}

void share() {
    InterfaceJNI::shareURL("/nonexistent/screenshot.jpg",
                           "https://play.google.com/store/apps/details?id=com.velmoor.skerrow");
}

void BM_CallInterstitialAd(benchmark::State& state) {
    std::string error;
    if (!benchVm(error)) return state.SkipWithError(("no Java VM: " + error).c_str());
    testing_game::QuietStderr quiet;
    for (auto _ : state) InterfaceJNI::callInterstitialAd();
}
BENCHMARK(BM_CallInterstitialAd);

void BM_ShareURL(benchmark::State& state) {
    std::string error;
    if (!benchVm(error)) return state.SkipWithError(("no Java VM: " + error).c_str());
    testing_game::QuietStderr quiet;
    for (auto _ : state) share();
}
BENCHMARK(BM_ShareURL);

// The same calls from a native thread Java does not know: each call attaches and detaches it.
void BM_CallInterstitialAdAttaching(benchmark::State& state) {
    std::string error;
    if (!benchVm(error)) return state.SkipWithError(("no Java VM: " + error).c_str());
    testing_game::QuietStderr quiet;
    std::thread               caller([&] {
        for (auto _ : state) InterfaceJNI::callInterstitialAd();
    });
    caller.join();
}
BENCHMARK(BM_CallInterstitialAdAttaching)->UseRealTime();

void BM_ShareURLAttaching(benchmark::State& state) {
    std::string error;
    if (!benchVm(error)) return state.SkipWithError(("no Java VM: " + error).c_str());
    testing_game::QuietStderr quiet;
    std::thread               caller([&] {
        for (auto _ : state) share();
    });
    caller.join();
}
BENCHMARK(BM_ShareURLAttaching)->UseRealTime();

}  // namespace
