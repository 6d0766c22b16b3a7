// Start-up steps of the program.
#include "host/cli/startup.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "engine/director.h"
#include "engine/internal/director_control.h"
#include "engine/internal/platform.h"
#include "engine/internal/program_setup.h"
#include "engine/internal/trace.h"
#include "engine/sdl/sdl_platform.h"
#include "engine/store.h"
#include "engine/texture.h"
#include "host/cli/outputs.h"
#include "host/desktop/asset_check.h"
#include "host/desktop/desktop_share.h"
#include "host/desktop/install_layout.h"
#include "host/desktop/window_memory.h"
#include "host/loader/jvm.h"

// Turns the parsed options into the parts a run needs: a script, a time limit, an open trace, a
// checked asset root, a Java VM and an open platform. The limit depends on the loaded script, and
// useEngine takes over the platform that openPlatform returns. Bad input ends the process through
// usageError, broken assets with kAssetsBroken and a platform that will not open with status 1, so
// callers need not test for those failures. Java is the exception: without it startJava returns
// null and the run goes on.
std::vector<ScriptCommand> loadScript(const Options& o) {
    std::vector<ScriptCommand> script;
    std::string                error;
    if (!o.script.empty() && !parseScript(o.script, script, error)) usageError(error);
    return script;
}

// Gives a headless run 60 seconds when neither a limit nor a Quit anywhere in the script would end
// it. Zero counts as a limit, since only negative values mean none. It changes o in place, so it
// must run before the limits are read.
void defaultLimit(Options& o, const std::vector<ScriptCommand>& script) {
    if (!o.headless || o.seconds >= 0 || o.frames >= 0) return;
    for (const auto& c : script)
        if (c.kind == ScriptCommand::Quit) return;
    o.seconds = 60;
}

// An empty path means no trace and is no error.
void openTrace(const Options& o) {
    std::string error;
    if (o.trace.empty() || eng::Trace::open(o.trace, error)) return;
    usageError("--trace: " + error);
}

std::string checkedAssetRoot(const std::vector<std::string>& assets) {
    const ShippedFile root = findAssetRoot(executableDir());
    std::string       problem = root.path.empty()
                                    ? "no game assets found (looked in " + describeSearched(root) + ")"
                                    : checkAssets(root.path, assets);
    if (problem.empty()) return root.path;
    // Only a problem from checkAssets gets the prefix; the message for a missing root is already
    // whole.
    if (!root.path.empty()) problem = "asset " + problem;
    fprintf(stderr, "skerrow: %s\n", problem.c_str());
    exit(kAssetsBroken);
}

void keepApart(const std::string& dataDir, const std::string& assetRoot) {
    namespace fs = std::filesystem;
    std::error_code ec1, ec2;
    // Resolving links and dot-dot parts first keeps two spellings of one folder from looking
    // apart; the weak form also accepts a path whose last parts do not exist yet.
    const fs::path  data = fs::weakly_canonical(dataDir, ec1), assets = fs::weakly_canonical(assetRoot, ec2);
    if (ec1 || ec2) return;
    // Compares whole path components: /opt/game/data is within /opt/game because outer runs out
    // first, but /opt/game2 is not, as game and game2 differ. Equal paths are within each other.
    auto within = [](const fs::path& inner, const fs::path& outer) {
        auto [end, at] = std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end());
        return end == outer.end();
    };
    if (within(data, assets) || within(assets, data))
        usageError("the data folder " + dataDir + " and the game's own files (" + assetRoot +
                   ") must be apart: choose another --data-dir or XDG_DATA_HOME");
}

// Null means playing without Java. With noJava set, it returns before any desktop host is
// registered; the other paths register one, with a null VM if need be.
JavaVM* startJava(const Options& o, const std::string& dataDir, const GameLibrary& game) {
    if (o.noJava) return nullptr;
    // A machine without a Java runtime is a way to play (Share and More work without it): that is
    // only said when asked for. A runtime that is there but will not start is a fault, said always.
    std::string noJdk;
    if (findLibJvm(noJdk).empty()) {
        if (o.verbose) fprintf(stderr, "skerrow: no Java VM: %s; running without Java\n", noJdk.c_str());
        registerDesktopHost(nullptr, !o.headless, game.levelViewQuery());
        return nullptr;
    }
    JavaVmOptions     options;
    const ShippedFile jar = findJar(executableDir());
    // With no jar found, the first place searched is passed on, which relies on findJar listing at
    // least one.
    options.jarPath = jar.path.empty() ? jar.searched.front() : jar.path;
    options.dataDir = dataDir;
    options.extraOptions.push_back("-Dskerrow.moreUrl=" + game.moreLink());
    options.extraOptions.push_back("-Dskerrow.picturesDir=" + picturesFolder(o.headless, dataDir));
    if (o.verbose) options.extraOptions.push_back("-Dskerrow.verbose=true");
    std::string error;
    JavaVM*     vm = startJavaVm(options, error);
    if (!vm) fprintf(stderr, "skerrow: no Java VM: %s; running without Java\n", error.c_str());
    registerDesktopHost(vm, !o.headless, game.levelViewQuery());
    return vm;
}

namespace {

eng::PlatformConfig platformConfig(const Options& o, const std::string& assetRoot) {
    eng::PlatformConfig config;
    config.headless = o.headless;
    config.width = o.width;
    config.height = o.height;
    config.title = "Skerrow";
    config.iconPath = assetRoot + "/icons/skerrow-128.png";
    // Any other value, not just auto, selects Auto.
    config.renderer = o.renderer == "software"      ? eng::Renderer::Software
                      : o.renderer == "accelerated" ? eng::Renderer::Accelerated
                                                    : eng::Renderer::Auto;
    // The player's window comes back as it was left, whichever data a run plays with.
    if (!o.headless) config.place = readWindowPlace(playerDataDir(o));
    // Without a display SDL would play in a window nobody sees (and a watched game would never
    // end); only a driver named in SDL_VIDEODRIVER (a test's dummy window) is taken at its word.
    const char* driver = getenv("SDL_VIDEODRIVER");
    config.seenOnly = !o.headless && !(driver && *driver);
    return config;
}

}  // namespace

std::unique_ptr<eng::Platform> openPlatform(const Options& o, const std::string& assetRoot) {
    if (o.headless) {
        // Headless means no window and no sound card, whatever the environment names for a desktop.
        const char* video = getenv("SDL_VIDEODRIVER");
        // An inherited x11 becomes dummy, while offscreen is kept. This has to precede opening the
        // platform, because SDL picks its drivers from the environment when it initialises.
        if (!video || (std::string(video) != "dummy" && std::string(video) != "offscreen"))
            setenv("SDL_VIDEODRIVER", "dummy", 1);
        const char* audio = getenv("SDL_AUDIODRIVER");
        if (!audio || (std::string(audio) != "dummy" && std::string(audio) != "disk"))
            setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
    std::unique_ptr<eng::Platform> platform(eng::sdl::createPlatform());
    std::string                    error;
    if (platform->open(platformConfig(o, assetRoot), error)) return platform;
    if (error == eng::kNoDisplay) cannotStart(error + " (try --headless)");
    cannotStart(std::string("cannot open the ") + (o.headless ? "off-screen surface" : "window") + ": " +
                error + (o.headless ? "" : " (try --headless)"));
}

// The director owns the platform from here on; the returned reference is borrowed from it.
eng::Platform& useEngine(std::unique_ptr<eng::Platform> platform, const std::string& dataDir,
                         const std::string& assetRoot) {
    eng::director::setPlatform(std::move(platform));
    eng::FileRoots::setResourceRoot(assetRoot);
    eng::FileRoots::setWritablePath(dataDir);
    // Must follow setWritablePath, whose folder it reads back. The file name is appended without a
    // separator, so that path has to end in a slash.
    eng::StoreFile::setPath(eng::FileUtils::getWritablePath() + "settings.db");
    return *eng::director::platform();
}

// Uses exit rather than _exit, so the handler that removes a scratch data folder still runs.
void cannotStart(const std::string& what) {
    fprintf(stderr, "skerrow: %s\n", what.c_str());
    exit(1);
}
