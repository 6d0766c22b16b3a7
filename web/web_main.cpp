// The browser's program: what host/main.cpp is on the desktop, for a page.
//
// The page (web/shell.html, web/pre.js) has mounted the data folder on IndexedDB and filled it
// before main runs. main opens the canvas through the web backend, calls the game's load hook with
// the JavaScript "VM" (there is no loader: the game is linked in) and gives the engine's frame
// runner one display frame per browser animation frame: the steps that are due, in fixed 1/60 s
// steps, then one draw. The page reports the tab being hidden or shown, and every store write, so
// that it can copy the data folder to IndexedDB. The trace goes to a device the page reads.
//
// Costs: a browser frame is the due steps (at most a quarter second's worth after a stall) and one
// draw; a store write asks the page for one copy of the data folder, made after the frame.
#include <emscripten.h>

#include <cstdio>
#include <memory>
#include <string>

#include "engine/application.h"
#include "engine/director.h"
#include "engine/internal/director_control.h"
#include "engine/internal/dump.h"
#include "engine/internal/frame_runner.h"
#include "engine/internal/platform.h"
#include "engine/internal/trace.h"
#include "engine/store.h"
#include "engine/texture.h"
#include "host/drivers/spawn_trace.h"
#include "host/loader/game_library.h"
#include "web/web_jni.h"
#include "web/web_platform.h"

EM_JS(void, js_store_written, (), { Module.storeWritten(); });
EM_JS(void, js_game_started, (), { Module.gameStarted(); });

namespace {

struct WebProgram {
    GameLibrary                       game;
    std::unique_ptr<eng::FrameRunner> runner;
    SpawnTrace                        spawns{skerrow_level_view};  // spawn lines, as the desktop writes them
    bool                              hidden = false;
};

WebProgram* g_program = nullptr;  // lives as long as the page

void animationFrame() { g_program->runner->frame(); }

[[noreturn]] void cannotStart(const std::string& what) {
    fprintf(stderr, "skerrow: %s\n", what.c_str());
    emscripten_force_exit(1);
    __builtin_unreachable();
}

}  // namespace

// The tab was hidden (1) or shown (0): what a desktop window being minimised and restored does.
// Hidden is a focus loss (a level in play pauses as its pause button pauses it, without the click),
// then the trip to the background; shown comes back from the background and regains the focus,
// the level still paused.
extern "C" EMSCRIPTEN_KEEPALIVE void skerrow_web_visibility(int hidden) {
    if (!g_program || !g_program->runner || g_program->hidden == (hidden != 0)) return;
    g_program->hidden = hidden != 0;
    eng::Application* app = eng::Application::getInstance();
    if (hidden) {
        g_program->runner->focus(false);
        app->applicationDidEnterBackground();
    } else {
        app->applicationWillEnterForeground();
        g_program->runner->focus(true);
    }
}

// Game seconds so far, and the running scene as the desktop's --dump writes it: for tests and for
// looking at a game from the browser's console.
extern "C" EMSCRIPTEN_KEEPALIVE double skerrow_web_time() {
    return g_program && g_program->runner ? g_program->runner->time() : 0;
}

extern "C" EMSCRIPTEN_KEEPALIVE const char* skerrow_web_dump() {
    static std::string text;
    auto*              director = eng::Director::getInstance();
    eng::Scene*        scene = director->getRunningScene();
    text = eng::dumpScene(scene, scene ? scene->getName() : "", eng::director::totalTime());
    return text.c_str();
}

int main() {
    std::string error;
    if (!eng::Trace::open("/dev/skerrow-trace", error))
        fprintf(stderr, "skerrow: no trace: %s\n", error.c_str());
    g_program = new WebProgram;
    if (!g_program->game.open(error)) cannotStart(error);

    std::unique_ptr<eng::Platform> platform = web::createPlatform();
    if (!platform->open(eng::PlatformConfig{}, error)) cannotStart("cannot open the canvas: " + error);
    eng::Platform& view = *platform;
    eng::director::setPlatform(std::move(platform));
    eng::FileUtils::setResourceRoot("/assets");
    eng::FileUtils::setWritablePath("/data");
    eng::UserDefault::setPath(eng::FileUtils::getWritablePath() + "settings.db");
    eng::UserDefault::setAfterWrite([] { js_store_written(); });

    eng::Application* app = g_program->game.start(web::javaVm(g_program->game.moreLink()), error);
    if (!app) cannotStart(error);
    app->initGLContextAttrs();
    app->applicationDidFinishLaunching();
    g_program->runner = std::make_unique<eng::FrameRunner>(*app, view, false, eng::FrameRunner::Limits{});
    g_program->spawns.frame();
    g_program->runner->afterStep = [] { g_program->spawns.frame(); };
    js_game_started();
    emscripten_set_main_loop(animationFrame, 0, false);
    return 0;
}
