// The benchmarks' shared engine.
#include "bench/bench_support.h"

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "engine/director.h"
#include "engine/internal/director_control.h"
#include "engine/internal/platform.h"
#include "tests/build_paths.h"
#include "tests/engine_session.h"

namespace bench {

namespace fs = std::filesystem;

const std::string& scratchDir() {
    static std::string dir = [] {
        // mkdtemp replaces the six X characters in this buffer, so on success pattern itself holds
        // the created folder's path.
        std::string pattern = (fs::temp_directory_path() / "skerrow-bench-XXXXXX").string();
        return mkdtemp(pattern.data()) ? pattern : std::string("/tmp");
    }();
    return dir;
}

namespace {
// Null until the first openAt; after a failed open it still holds the failed session, so callers
// check ok() as well.
std::unique_ptr<testing_engine::EngineSession>& session() {
    static std::unique_ptr<testing_engine::EngineSession> s;
    return s;
}

eng::Platform* openAt(int width, int height) {
    testing_engine::SessionConfig config{testing_paths::assets(), scratchDir()};
    config.width = width;
    config.height = height;
    // Destroys the old session before the new one is built; assignment alone would construct the
    // second while the first still lived.
    session().reset();
    session() = std::make_unique<testing_engine::EngineSession>(config);
    if (!session()->ok()) {
        fprintf(stderr, "bench: cannot open the %dx%d off-screen surface: %s\n", width, height,
                session()->error().c_str());
        return nullptr;
    }
    testing_engine::ensureGameApp();
    return &session()->platform();
}
}  // namespace

eng::Platform* engineOnce() {
    // The static's initialiser runs once, so later calls do not repeat a failed open.
    static bool first = [] {
        std::atexit([] {
            eng::director::shutdown();
            std::error_code ec;
            fs::remove_all(scratchDir(), ec);
        });
        return openAt(1024, 768) != nullptr;
    }();
    (void)first;
    // Read afresh each time, because resizeEngine may have replaced the session since.
    return session() && session()->ok() ? &session()->platform() : nullptr;
}

bool resizeEngine(int width, int height) {
    // The first call opens at 1024x768, so asking for 800x600 then opens twice, while 1024x768
    // returns at once.
    eng::Platform* p = engineOnce();
    if (p && p->width() == width && p->height() == height) return true;
    return openAt(width, height) != nullptr;
}

}  // namespace bench
