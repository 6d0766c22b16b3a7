// The benchmarks' shared engine.
#include "bench/bench_support.h"

#include <jni.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>

#include "engine/director.h"
#include "engine/store.h"
#include "engine/texture.h"

extern "C" void skerrow_app_init(JNIEnv* env);

namespace bench {

namespace fs = std::filesystem;

const std::string& scratchDir() {
    static std::string dir = [] {
        std::string pattern = (fs::temp_directory_path() / "skerrow-bench-XXXXXX").string();
        return mkdtemp(pattern.data()) ? pattern : std::string("/tmp");
    }();
    return dir;
}

namespace {
bool openAt(eng::Platform* p, int width, int height) {
    eng::PlatformConfig config;
    config.headless = true;
    config.width = width;
    config.height = height;
    std::string error;
    if (p->open(config, error)) return true;
    fprintf(stderr, "bench: cannot open the %dx%d off-screen surface: %s\n", width, height, error.c_str());
    return false;
}
}  // namespace

eng::Platform* engineOnce() {
    static eng::Platform* platform = [] {
        eng::Platform* p = eng::createSdlPlatform();
        if (!openAt(p, 1024, 768)) return static_cast<eng::Platform*>(nullptr);
        const std::string& dir = scratchDir();
        eng::FileUtils::setResourceRoot(SKERROW_ASSETS);
        eng::FileUtils::setWritablePath(dir);
        eng::UserDefault::setPath(dir + "/settings.db");
        if (!eng::Application::getInstance()) skerrow_app_init(nullptr);
        eng::Director::getInstance()->setPlatform(p);
        std::atexit([] {
            eng::Director::getInstance()->end();
            eng::UserDefault::close();
            std::error_code ec;
            fs::remove_all(scratchDir(), ec);
        });
        return p;
    }();
    return platform;
}

bool resizeEngine(int width, int height) {
    eng::Platform* p = engineOnce();
    if (!p) return false;
    if (p->width() == width && p->height() == height) return true;
    eng::Director::getInstance()->end();
    eng::TextureCache::clear();  // textures belong to the surface that made them
    return openAt(p, width, height);
}

}  // namespace bench
