// What a run's frames cost (see frame_stats.h).
#include "host/cli/frame_stats.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "engine/internal/frame_runner.h"
#include "engine/internal/platform.h"
#include "engine/internal/trace.h"
#include "engine/texture.h"
#include "host/cli/outputs.h"

namespace {
// Measures the frame loop by clock differences: start() stores both readings, finish() subtracts
// them and writes one JSON line, so start() must run first. The environment is read only in
// start(), and an empty path_ turns finish() into a successful no-op.
double clockSeconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}
}  // namespace

void FrameStats::start() {
    const char* path = getenv("SKERROW_FRAME_STATS");
    path_ = path ? path : "";
    wall_ = clockSeconds(CLOCK_MONOTONIC);
    cpu_ = clockSeconds(CLOCK_PROCESS_CPUTIME_ID);
}

bool FrameStats::finish(const eng::FrameRunner& runner, const eng::Platform& platform) {
    if (path_.empty()) return true;
    // The processor clock sums the threads, so cpu can exceed wall.
    const double wall = clockSeconds(CLOCK_MONOTONIC) - wall_,
                 cpu = clockSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpu_;
    const eng::Platform::DrawnFrames drawn = platform.drawnFrames();
    char                             numbers[320];
    snprintf(numbers, sizeof numbers,
             "{\"presented\":%ld,\"whole\":%ld,\"partial\":%ld,\"unchanged\":%ld,\"steps\":%ld,"
             "\"seconds\":%.4f,\"cpu\":%.4f,\"scale\":%.4f,\"artSet\":%d,",
             runner.presented(), drawn.whole, drawn.partial, drawn.unchanged, runner.steps(), wall, cpu,
             static_cast<double>(platform.outputScale()), eng::TextureCache::artSet());
    // The drawing text varies in length, so it is appended outside the fixed buffer, which
    // therefore ends in a comma.
    return saveText(path_, std::string(numbers) + "\"drawing\":" + eng::jsonQuote(platform.drawing()) + "}\n",
                    "SKERROW_FRAME_STATS:");
}
