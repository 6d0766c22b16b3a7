// The `skerrow` program: reads the command line, opens a window (or an off-screen surface), starts
// a Java VM for the bridge, loads the game library the way the phone's loader would, and runs the
// frame loop with the script, the bot and the trace.
#include <dlfcn.h>
#include <jni.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/level_scenes.h"
#include "app/settings.h"
#include "engine/director.h"
#include "engine/dump.h"
#include "engine/log.h"
#include "engine/store.h"
#include "engine/texture.h"
#include "engine/trace.h"
#include "host/asset_check.h"
#include "host/autoplay.h"
#include "host/install_layout.h"
#include "host/jvm.h"
#include "host/scratch_data.h"
#include "host/script.h"
#include "host/spawn_trace.h"
#include "levels/level_layer.h"

#ifndef SKERROW_VERSION
#define SKERROW_VERSION "dev"
#endif

namespace {

const char* kUsage =
    "usage: skerrow [options]\n"
    "  --headless          no window and no sound device; fixed 1/60 s steps, as fast as possible\n"
    "  --seconds S         stop after S seconds of game time (headless default: 60)\n"
    "  --frames N          stop after N frames\n"
    "  --level N           start in level N (1-5) instead of the title\n"
    "  --autoplay          a bot taps the boats that are about to meet\n"
    "  --script FILE       timed commands: 'at <s> tap <x> <y>', 'at <s> key back|menu',\n"
    "                      'at <s> background|foreground|quit', 'at <s> screenshot F.png|dump F.json'\n"
    "  --trace FILE        write what the game does as JSON lines\n"
    "  --screenshot FILE   save a PNG of the last frame when the run ends\n"
    "  --dump FILE         save the scene graph as JSON when the run ends\n"
    "  --size WxH          window or surface size (default 1024x768)\n"
    "  --data-dir DIR      where settings and screenshots live (default $XDG_DATA_HOME/skerrow;\n"
    "                      headless runs and the bot: a fresh temporary folder, removed at exit)\n"
    "  --no-java           run without a Java VM (every Java call takes its failure path)\n"
    "  --naive-collision   test every boat pair each frame (for comparing against the fast check)\n"
    "  --help, --version\n";

struct Options {
    bool        headless = false, autoplay = false, noJava = false, naiveCollision = false;
    double      seconds = -1;
    long        frames = -1;
    int         level = 0;
    int         width = 1024, height = 768;
    std::string script, trace, screenshot, dump, dataDir;
};

[[noreturn]] void usageError(const std::string& what) {
    fprintf(stderr, "skerrow: %s\n%s", what.c_str(), kUsage);
    exit(2);
}

bool parseNumber(const char* s, double& out) {
    char* end = nullptr;
    errno = 0;
    out = strtod(s, &end);
    return *s && end && *end == '\0' && errno == 0 && std::isfinite(out);
}

Options parseOptions(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto        value = [&]() -> const char* {
            if (i + 1 >= argc) usageError(a + " needs a value");
            return argv[++i];
        };
        double n = 0;
        if (a == "--help" || a == "-h") {
            printf("%s", kUsage);
            exit(0);
        } else if (a == "--version") {
            printf("skerrow %s\n", SKERROW_VERSION);
            exit(0);
        } else if (a == "--headless") {
            o.headless = true;
        } else if (a == "--autoplay") {
            o.autoplay = true;
        } else if (a == "--no-java") {
            o.noJava = true;
        } else if (a == "--naive-collision") {
            o.naiveCollision = true;
        } else if (a == "--seconds") {
            const char* v = value();
            if (!parseNumber(v, n) || n <= 0)
                usageError(std::string("--seconds wants a positive number, got '") + v + "'");
            o.seconds = n;
        } else if (a == "--frames") {
            const char* v = value();
            if (!parseNumber(v, n) || n < 1 || n != std::floor(n) || n > 1e12)
                usageError(std::string("--frames wants a whole number of at least 1, got '") + v + "'");
            o.frames = static_cast<long>(n);
        } else if (a == "--level") {
            const char* v = value();
            if (!parseNumber(v, n) || n < 1 || n > 5 || n != std::floor(n))
                usageError(std::string("--level wants 1 to 5, got '") + v + "'");
            o.level = static_cast<int>(n);
        } else if (a == "--size") {
            const char* v = value();
            int         w = 0, h = 0;
            char        extra = 0;
            if (sscanf(v, "%dx%d%c", &w, &h, &extra) != 2 || w < 64 || h < 64 || w > 8192 || h > 8192)
                usageError(std::string("--size wants WxH between 64x64 and 8192x8192, got '") + v + "'");
            o.width = w;
            o.height = h;
        } else if (a == "--script") {
            o.script = value();
        } else if (a == "--trace") {
            o.trace = value();
        } else if (a == "--screenshot") {
            o.screenshot = value();
        } else if (a == "--dump") {
            o.dump = value();
        } else if (a == "--data-dir") {
            o.dataDir = value();
        } else {
            usageError("unknown option '" + a + "'");
        }
    }
    return o;
}

std::string directoryOf(const std::string& path) {
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// An output file is checked before anything runs, so a typo costs nothing.
void checkWritableFile(const char* option, const std::string& path) {
    if (path.empty()) return;
    std::string dir = directoryOf(path);
    if (access(dir.c_str(), W_OK) != 0)
        usageError(std::string(option) + " " + path + ": cannot write in " + dir + " (" + strerror(errno) +
                   ")");
}

bool makeDirectories(const std::string& dir) {
    std::string partial;
    for (size_t i = 0; i <= dir.size(); ++i) {
        if (i == dir.size() || dir[i] == '/') {
            if (!partial.empty() && mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST) return false;
        }
        if (i < dir.size()) partial += dir[i];
    }
    return true;
}

// The data folder must be a folder we can create files in; trying is the only test that also
// holds for root, whom permission bits do not stop.
bool usableDirectory(const std::string& dir, std::string& error) {
    struct stat st {};
    if (!makeDirectories(dir) || stat(dir.c_str(), &st) != 0) {
        error = std::string("cannot create it (") + strerror(errno) + ")";
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        error = "not a folder";
        return false;
    }
    std::string probe = dir + "/.skerrow-write-test-" + std::to_string(getpid());
    FILE*       f = fopen(probe.c_str(), "w");
    if (!f) {
        error = std::string("cannot write there (") + strerror(errno) + ")";
        return false;
    }
    fclose(f);
    unlink(probe.c_str());
    return true;
}

std::string defaultDataDir() {
    if (const char* x = getenv("XDG_DATA_HOME"); x && *x) return std::string(x) + "/skerrow";
    if (const char* h = getenv("HOME"); h && *h) return std::string(h) + "/.local/share/skerrow";
    return "./skerrow-data";
}

bool writeText(const std::string& path, const std::string& text) {
    std::string tmp = path + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary);
        if (!out) return false;
        out << text << '\n';
        if (!out) return false;
    }
    return rename(tmp.c_str(), path.c_str()) == 0;
}

void saveScreenshot(eng::Platform* platform, const std::string& path) {
    eng::Director::getInstance()->beginAndDrawFrame();
    std::vector<uint8_t> rgb;
    int                  w = 0, h = 0;
    bool                 ok = platform->readPixels(rgb, w, h);
    platform->endFrame(false);
    std::string error = "cannot read the frame";
    if (!ok || !platform->savePng(path, rgb, w, h, error))
        fprintf(stderr, "skerrow: screenshot %s\n", error.c_str());
}

void saveDump(const std::string& path) {
    auto*       director = eng::Director::getInstance();
    eng::Scene* scene = director->getRunningScene();
    std::string text = eng::dumpScene(scene, scene ? scene->getName() : "", director->totalTime());
    if (!writeText(path, text))
        fprintf(stderr, "skerrow: cannot write dump %s: %s\n", path.c_str(), strerror(errno));
}

// Loads the game library by name, like the phone's loader, and calls its load hook.
bool loadGameLibrary(JavaVM* vm, std::string& error) {
    void* lib = dlopen("libskerrow.so", RTLD_NOW | RTLD_GLOBAL);
    if (!lib) {
        error = dlerror();
        return false;
    }
    using OnLoad = jint (*)(JavaVM*, void*);
    auto onLoad = reinterpret_cast<OnLoad>(dlsym(lib, "JNI_OnLoad"));
    if (!onLoad) {
        error = "libskerrow.so has no load hook";
        return false;
    }
    onLoad(vm, nullptr);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Options o = parseOptions(argc, argv);

    std::vector<ScriptCommand> script;
    std::string                error;
    if (!o.script.empty() && !parseScript(o.script, script, error)) usageError(error);
    checkWritableFile("--trace", o.trace);
    checkWritableFile("--screenshot", o.screenshot);
    checkWritableFile("--dump", o.dump);
    for (const auto& c : script)
        if (c.kind == ScriptCommand::Screenshot || c.kind == ScriptCommand::Dump)
            checkWritableFile((o.script + ":" + std::to_string(c.line) + ":").c_str(), c.file);

    // A demo or a test must never read or overwrite the player's settings and high scores.
    std::string dataDir = o.dataDir;
    if (dataDir.empty() && (o.headless || o.autoplay)) {
        dataDir = makeScratchDataDir(error);
        if (dataDir.empty()) {
            fprintf(stderr, "skerrow: %s\n", error.c_str());
            return 1;
        }
    }
    if (dataDir.empty()) dataDir = defaultDataDir();
    if (!usableDirectory(dataDir, error)) usageError("--data-dir " + dataDir + ": " + error);
    if (o.headless && o.seconds < 0 && o.frames < 0) {
        bool quits = false;
        for (const auto& c : script) quits |= c.kind == ScriptCommand::Quit;
        if (!quits) o.seconds = 60;
    }

    if (!o.trace.empty() && !eng::Trace::open(o.trace, error)) {
        fprintf(stderr, "skerrow: --trace %s\n", error.c_str());
        return 2;
    }

    // Every asset is checked before a window opens: a broken install says what is wrong and stops.
    const std::string exeDir = executableDir();
    const ShippedFile assets = findAssetRoot(exeDir);
    if (assets.path.empty()) {
        fprintf(stderr, "skerrow: no game assets found (looked in %s)\n", describeSearched(assets).c_str());
        return 3;
    }
    if (std::string problem = checkAssets(assets.path); !problem.empty()) {
        fprintf(stderr, "skerrow: asset %s\n", problem.c_str());
        return 3;
    }

    // The VM comes first: it wants to install its signal handlers before anyone else.
    JavaVM* vm = nullptr;
    if (!o.noJava) {
        JavaVmOptions jvmOptions;
        const ShippedFile jar = findJar(exeDir);
        jvmOptions.jarPath = jar.path.empty() ? jar.searched.front() : jar.path;
        jvmOptions.dataDir = dataDir;
        jvmOptions.extraOptions.push_back("-Dskerrow.moreUrl=" + moreLink());
        vm = startJavaVm(jvmOptions, error);
        if (!vm) fprintf(stderr, "skerrow: no Java VM: %s; running without Java\n", error.c_str());
    }

    if (o.headless) {
        // Headless means no window and no sound card, whatever the environment names for a desktop.
        const char* video = getenv("SDL_VIDEODRIVER");
        if (!video || (std::string(video) != "dummy" && std::string(video) != "offscreen"))
            setenv("SDL_VIDEODRIVER", "dummy", 1);
        const char* audio = getenv("SDL_AUDIODRIVER");
        if (!audio || (std::string(audio) != "dummy" && std::string(audio) != "disk"))
            setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
    std::unique_ptr<eng::Platform> platform(eng::createSdlPlatform());
    eng::PlatformConfig            config;
    config.headless = o.headless;
    config.width = o.width;
    config.height = o.height;
    config.iconPath = assets.path + "/icons/skerrow-128.png";
    if (!platform->open(config, error)) {
        fprintf(stderr, "skerrow: cannot open the %s: %s%s\n", o.headless ? "off-screen surface" : "window",
                error.c_str(), o.headless ? "" : " (try --headless)");
        return 1;
    }

    eng::FileUtils::setResourceRoot(assets.path);
    eng::FileUtils::setWritablePath(dataDir);
    eng::UserDefault::setPath(eng::FileUtils::getWritablePath() + "settings.db");
    auto* director = eng::Director::getInstance();
    director->setPlatform(platform.get());

    if (!loadGameLibrary(vm, error)) {
        fprintf(stderr, "skerrow: cannot load the game: %s\n", error.c_str());
        return 1;
    }
    eng::Application* app = eng::Application::getInstance();
    if (!app) {
        fprintf(stderr, "skerrow: the game made no application object\n");
        return 1;
    }
    app->initGLContextAttrs();
    app->applicationDidFinishLaunching();
    LevelLayer::setNaiveCollision(o.naiveCollision);
    if (o.level) director->replaceScene(levelScene(o.level));
    SpawnTrace spawns;
    spawns.frame();

    std::unique_ptr<Autoplay> bot;
    if (o.autoplay) bot = std::make_unique<Autoplay>();

    const double                 dt = o.headless ? 1.0 / 60 : director->getAnimationInterval();
    size_t                       next = 0;
    long                         frame = 0;
    int                          touchId = 0;
    bool                         quit = false, hidden = false;
    double                       nextFrameAt = platform->seconds();
    std::vector<eng::InputEvent> events;
    auto*                        input = eng::EventDispatcher::getInstance();
    while (!quit) {
        double now = frame * dt;
        if (o.frames >= 0 && frame >= o.frames) break;
        if (o.seconds >= 0 && now + 1e-9 >= o.seconds) break;
        eng::Trace::setTime(now);

        for (; next < script.size() && script[next].at <= now + 1e-6; ++next) {
            const ScriptCommand& c = script[next];
            switch (c.kind) {
                case ScriptCommand::Tap:
                    ++touchId;
                    input->touchBegan(touchId, {c.x, c.y});
                    input->touchEnded(touchId, {c.x, c.y});
                    break;
                case ScriptCommand::Key:
                    input->keyPressed(c.key);
                    input->keyReleased(c.key);
                    break;
                case ScriptCommand::Background:
                    app->applicationDidEnterBackground();
                    break;
                case ScriptCommand::Foreground:
                    app->applicationWillEnterForeground();
                    break;
                case ScriptCommand::Screenshot:
                    saveScreenshot(platform.get(), c.file);
                    break;
                case ScriptCommand::Dump:
                    saveDump(c.file);
                    break;
                case ScriptCommand::Quit:
                    quit = true;
                    break;
            }
        }
        if (quit) break;

        events.clear();
        platform->pollEvents(events);
        for (const auto& e : events) {
            switch (e.type) {
                case eng::InputEvent::TouchBegan:
                    input->touchBegan(0, {e.x, e.y});
                    break;
                case eng::InputEvent::TouchMoved:
                    input->touchMoved(0, {e.x, e.y});
                    break;
                case eng::InputEvent::TouchEnded:
                    input->touchEnded(0, {e.x, e.y});
                    break;
                case eng::InputEvent::KeyPressed:
                    input->keyPressed(e.key);
                    break;
                case eng::InputEvent::KeyReleased:
                    input->keyReleased(e.key);
                    break;
                case eng::InputEvent::Hidden:
                    // A new X11 window reports shown, hidden, shown before its first frame: that
                    // is no trip to the background.
                    if (frame == 0) break;
                    if (!hidden) app->applicationDidEnterBackground();
                    hidden = true;
                    break;
                case eng::InputEvent::Shown:
                    if (frame == 0) break;
                    if (hidden) app->applicationWillEnterForeground();
                    hidden = false;
                    break;
                case eng::InputEvent::Quit:
                    quit = true;
                    break;
            }
        }
        if (quit) break;

        if (bot && director->isAnimating()) bot->frame(*input, touchId);
        director->mainLoop(static_cast<float>(dt), !o.headless);
        ++frame;
        spawns.frame();

        if (!o.headless) {
            nextFrameAt += dt;
            double wait = nextFrameAt - platform->seconds();
            if (wait > 0)
                platform->sleep(wait);
            else if (wait < -0.25)
                nextFrameAt = platform->seconds();  // fell far behind: do not race to catch up
        }
    }

    eng::Trace::setTime(frame * dt);
    if (!o.screenshot.empty()) saveScreenshot(platform.get(), o.screenshot);
    if (!o.dump.empty()) saveDump(o.dump);
    if (bot) bot->report(frame * dt);
    eng::Trace::close();
    // The process ends here as it does on the phone: the application object lives to the end.
    platform->close();
    if (vm) stopJavaVm(vm);  // lets a share still under way finish its copy
    removeScratchDataDir();
    fflush(nullptr);
    _exit(0);
}
