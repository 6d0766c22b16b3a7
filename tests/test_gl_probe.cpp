// Which OpenGL a display has, asked by a child process, and a window on a software OpenGL that
// loads none of it: real X servers (Xvfb, with and without GLX) started by the test.
//
// Skipped where Xvfb is not installed.
#include <SDL.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/internal/platform.h"
#include "engine/sdl/gl_probe.h"
#include "engine/sdl/renderer_choice.h"
#include "engine/sdl/sdl_platform.h"
#include "tests/test_util.h"

extern char** environ;

// The sanitizer build's leak check: SDL's X11 video reaches D-Bus (the input method), whose library
// keeps its connection's memory to the end of the process; not the program's to free.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace {

// A private Xvfb; stopped when this goes away.
class XServer {
public:
    explicit XServer(bool glx) {
        int fds[2];
        if (pipe(fds) != 0) return;
        std::vector<std::string> args = {"Xvfb", "-displayfd", "3",         "-screen",
                                         "0",    "320x240x24", "-nolisten", "tcp"};
        if (!glx) args.insert(args.end(), {"-extension", "GLX"});
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        char        buf[32] = {};
        std::string number;
        for (ssize_t n;
             pid_ > 0 && number.find('\n') == std::string::npos && (n = read(fds[0], buf, sizeof buf)) > 0;)
            number.append(buf, static_cast<size_t>(n));
        close(fds[0]);
        if (!number.empty()) display_ = ":" + number.substr(0, number.find('\n'));
    }
    ~XServer() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    const std::string& display() const { return display_; }

private:
    pid_t       pid_ = -1;
    std::string display_;
};

bool haveXvfb() {
    // The children's Mesa would keep a shader cache under the real HOME.
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
    return std::system("command -v Xvfb >/dev/null 2>&1") == 0;
}

// Whether this process has mapped a library whose name contains `part`.
bool mapped(const std::string& part) {
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.find(part) != std::string::npos) return true;
    return false;
}

}  // namespace

TEST(GlProbe, TheChildNamesTheDisplaysOpenGlAndThisProcessLoadsNone) {
    if (!haveXvfb()) GTEST_SKIP() << "Xvfb is not installed (apt-get install xvfb)";
    XServer withGlx(true), withoutGlx(false);
    ASSERT_FALSE(withGlx.display().empty());
    ASSERT_FALSE(withoutGlx.display().empty());
    std::string name;
    EXPECT_EQ(eng::sdl::askOpenGl(withGlx.display().c_str(), name), eng::sdl::GlAnswer::Named);
    // This machine's X server has no GPU behind it: Mesa's software rasteriser answers.
    EXPECT_TRUE(eng::sdl::isSoftwareOpenGl(name)) << name;
    EXPECT_EQ(eng::sdl::askOpenGl(withoutGlx.display().c_str(), name), eng::sdl::GlAnswer::NoGl) << name;
    EXPECT_EQ(eng::sdl::askOpenGl(":65000", name), eng::sdl::GlAnswer::NoGl) << "no such display";
    EXPECT_FALSE(mapped("libGL")) << "the child's OpenGL stayed in the child";
}

// The renderer chosen on a display whose OpenGL runs on the processor is the software one, and the
// process never loads that OpenGL (Mesa's compiler alone is ~45 MiB resident, for good).
TEST(GlProbe, AWindowOnASoftwareOpenGlDrawsWithoutLoadingIt) {
    if (!haveXvfb()) GTEST_SKIP() << "Xvfb is not installed (apt-get install xvfb)";
    XServer x(true);
    ASSERT_FALSE(x.display().empty());
    setenv("DISPLAY", x.display().c_str(), 1);
    unsetenv("SDL_RENDER_DRIVER");
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "x11", SDL_HINT_OVERRIDE);
    SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
    std::unique_ptr<eng::Platform> platform(eng::sdl::createPlatform());
    eng::PlatformConfig            config;
    config.width = 64;
    config.height = 48;
    config.renderer = eng::Renderer::Auto;
    std::string error;
    ASSERT_TRUE(platform->open(config, error)) << error;
    EXPECT_EQ(platform->drawing().rfind("software renderer on the window's framebuffer (OpenGL here is ", 0),
              0u)
        << platform->drawing();
    platform->beginFrame({0, 0, 255, 255});
    platform->fillRect(0, 0, 10, 10, {255, 0, 0, 255});
    platform->endFrame(true);
    EXPECT_FALSE(mapped("libGL")) << platform->drawing();
    EXPECT_FALSE(mapped("libLLVM")) << platform->drawing();
    platform->close();
}
