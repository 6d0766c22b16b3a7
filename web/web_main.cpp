// The browser's program: what host/main.cpp is on the desktop, for a page.
//
// The page (web/page.js, web/loader.js, web/pre.js) has written the title's pack into /assets and
// read the data folder before main runs. main opens the canvas through the web backend, calls the
// game's load hook with the JavaScript "VM" (there is no loader: the game is linked in) and gives
// the engine's frame runner one display frame per browser animation frame: the steps that are due,
// in fixed 1/60 s steps, then one draw. While the backend waits for a pack the game asked for
// early, the runner holds (it draws, but runs no step and the game gets no input), so the game
// never runs unseen and plays exactly as it would with every file there.
// The page reports the window (hidden, shown, focused) and Android's back gesture, and hears what
// the game shows (the scene, the level's state) to decide full screen, the wake lock and the back
// gesture. Every store write asks the page to copy the data folder to IndexedDB. The trace goes to
// a device the page reads.
//
// Costs: a browser frame is the due steps (at most a quarter second's worth after a stall) and one
// draw, plus a look at the running scene; a store write asks the page for one copy of the data
// folder, made after the frame.
#include <emscripten.h>

#include <cstdio>
#include <memory>
#include <string>

#include "engine/application.h"
#include "engine/director.h"
#include "engine/event_dispatcher.h"
#include "engine/internal/director_control.h"
#include "engine/internal/dump.h"
#include "engine/internal/frame_runner.h"
#include "engine/internal/platform.h"
#include "engine/internal/process_end.h"
#include "engine/internal/program_setup.h"
#include "engine/internal/trace.h"
#include "engine/store.h"
#include "engine/texture.h"
#include "host/drivers/spawn_trace.h"
#include "host/loader/game_library.h"
#include "web/web_jni.h"
#include "web/web_platform.h"
#include "web/web_world.h"

EM_JS(void, js_store_written, (), { Module.storeWritten(); });
EM_JS(void, js_game_started, (), { Module.gameStarted(); });
EM_JS(void, js_first_frame, (), { Module.firstFrame(); });
EM_JS(void, js_game_state, (const char* scene, int level, int paused),
      { Module.gameState(scene, level, paused); });
EM_JS(void, js_game_exited, (), { Module.gameExited(); });
EM_JS(void, js_cannot_start, (const char* what), { Module.cannotStart(UTF8ToString(what)); });
// The title's n-th picture under the resource root (the page's listing of its pack), into `into`;
// 0 past the last.
EM_JS(int, js_title_picture, (int n, char* into, int size), {
    const list = Module.titlePictures || [];
    if (n >= list.length) return 0;
    stringToUTF8(list[n], into, size);
    return 1;
});

namespace {

struct WebProgram {
    GameLibrary                       game;
    web::WebPlatform*                 platform = nullptr;  // owned by the director
    std::unique_ptr<eng::FrameRunner> runner;
    SpawnTrace                        spawns{skerrow_level_view};  // spawn lines, as the desktop writes them
    bool                              hidden = false;
    bool                              focused = true;
    bool                              held = false;       // waiting for a pack
    bool                              touchDown = false;  // a touch reached the game and has not ended
    long                              frames = 0;
    int                               titlePictures = 0;  // loaded before the title scene
    // What the page last heard of the game.
    std::string shownScene;
    int         shownLevel = -2;
    int         shownPaused = -1;
};

WebProgram* g_program = nullptr;  // lives as long as the page

// Tells the page what it decides from, when that changed: the running scene, the level's state
// (-1 no level, 0 in play, 1 its board shows), the pause.
void tellPage() {
    WebProgram&       p = *g_program;
    auto*             director = eng::Director::getInstance();
    eng::Scene*       scene = director->getRunningScene();
    const std::string name = scene ? scene->getName() : "";
    int               score = 0;
    const int         level = p.game.levelStatus(score);
    const int         paused = director->isPaused() ? 1 : 0;
    if (p.shownScene == name && p.shownLevel == level && p.shownPaused == paused) return;
    p.shownScene = name;
    p.shownLevel = level;
    p.shownPaused = paused;
    js_game_state(name.c_str(), level, paused);
}

void animationFrame() {
    WebProgram& p = *g_program;
    const bool  wait = p.platform->waiting();
    if (wait != p.held) {
        p.held = wait;
        p.runner->setSpeed(wait ? 0 : 1);
    }
    p.runner->frame();
    if (++p.frames == 1) js_first_frame();
    tellPage();
}

// While the game is held for a pack, what the player does meanwhile does not reach it, but for the
// end of a touch the game already saw begin.
bool holdInput(const eng::InputEvent& e) {
    using T = eng::InputEvent;
    WebProgram& p = *g_program;
    const bool  touchGoesOn = p.touchDown && (e.type == T::TouchMoved || e.type == T::TouchEnded);
    const bool  drop = p.held && !touchGoesOn;
    if (!drop && e.type == T::TouchBegan) p.touchDown = true;
    if (!drop && e.type == T::TouchEnded) p.touchDown = false;
    return drop;
}

// The game asked to end (its back key on the title): the frames stop and the page says so.
void exited(int) {
    emscripten_cancel_main_loop();
    js_game_exited();
}

[[noreturn]] void cannotStart(const std::string& what) {
    fprintf(stderr, "skerrow: %s\n", what.c_str());
    js_cannot_start(what.c_str());
    emscripten_force_exit(1);
    __builtin_unreachable();
}

}  // namespace

// The window as the page sees it: visible or hidden (the tab, a minimised browser) and focused or
// not (another window, the turn-your-phone view). Hidden is what minimising a desktop window is: a
// focus loss (a level in play pauses as its pause button pauses it, without the click), then the
// trip to the background; shown comes back from the background, the level still paused. A focus
// loss alone pauses a level in play, as on the desktop.
extern "C" EMSCRIPTEN_KEEPALIVE void skerrow_web_window(int visible, int focused) {
    if (!g_program || !g_program->runner) return;
    WebProgram&       p = *g_program;
    eng::Application* app = eng::Application::getInstance();
    if (!visible && !p.hidden) {
        if (p.focused) p.runner->focus(false);
        p.focused = false;
        app->applicationDidEnterBackground();
        p.hidden = true;
    } else if (visible && p.hidden) {
        app->applicationWillEnterForeground();
        p.hidden = false;
    }
    const bool wantFocus = visible && focused;
    if (!p.hidden && wantFocus != p.focused) {
        p.runner->focus(wantFocus);
        p.focused = wantFocus;
    }
    tellPage();
}

// Android's back gesture: the game's back key, as the phone's back button gives it.
extern "C" EMSCRIPTEN_KEEPALIVE void skerrow_web_back() {
    if (g_program && g_program->runner && !g_program->held)
        g_program->runner->key(static_cast<int>(eng::KeyCode::KEY_BACK));
}

// The page wrote a pack's files: what waited for them can go on.
extern "C" EMSCRIPTEN_KEEPALIVE void skerrow_web_assets_arrived() {
    if (g_program && g_program->platform) g_program->platform->assetsArrived();
}

// The player's first touch, click or key: the sound opens (its context made now, not at the start).
extern "C" EMSCRIPTEN_KEEPALIVE void skerrow_web_open_sound() {
    if (g_program && g_program->platform) g_program->platform->openSound();
}

// Game seconds so far, and the running scene as the desktop's --dump writes it: for tests and for
// looking at a game from the browser's console.
extern "C" EMSCRIPTEN_KEEPALIVE double skerrow_web_time() {
    return g_program && g_program->runner ? g_program->runner->time() : 0;
}

// Textures read back to make copies from (none: the page's copies come from the decoded pictures),
// for the tests.
extern "C" EMSCRIPTEN_KEEPALIVE int skerrow_web_read_backs() {
    return g_program && g_program->platform ? static_cast<int>(g_program->platform->drawnFrames().readBacks)
                                            : -1;
}

// Frames drawn off the canvas only to ask for their sizes' copies (the one shown stayed), for the
// tests.
extern "C" EMSCRIPTEN_KEEPALIVE int skerrow_web_rehearsed() {
    return g_program && g_program->platform ? static_cast<int>(g_program->platform->drawnFrames().rehearsed)
                                            : -1;
}

// The art set the engine draws its pictures from now, for the tests that hold it against the page's.
extern "C" EMSCRIPTEN_KEEPALIVE int skerrow_web_art_set() { return eng::TextureCache::artSet(); }

extern "C" EMSCRIPTEN_KEEPALIVE const char* skerrow_web_dump() {
    static std::string text;
    auto*              director = eng::Director::getInstance();
    eng::Scene*        scene = director->getRunningScene();
    text = eng::dumpScene(scene, scene ? scene->getName() : "", eng::director::totalTime());
    return text.c_str();
}

// The game's start comes in tasks of their own after the canvas and the sound opened (the game's
// library, its store, each of the title's pictures decoded in one task and uploaded in the next,
// then its first scene): the page stays responsive between them (the browser may paint and take
// input), which a phone's browser and its measurements count. The pictures are the title scene's
// own, loaded as it would ask for them (the texture cache keeps them for it), so the scene shows
// whole in its first frame.
void launchGame(void*) {
    eng::Platform&    view = *g_program->platform;
    eng::Application* app = eng::Application::getInstance();
    app->applicationDidFinishLaunching();
    if (int level = webworld::watchedLevel()) g_program->game.startLevel(level);
    g_program->runner = std::make_unique<eng::FrameRunner>(*app, view, false, eng::FrameRunner::Limits{});
    g_program->spawns.frame();
    webworld::attach(g_program->game, *g_program->runner, view);
    g_program->runner->afterStep = [] {
        g_program->spawns.frame();
        webworld::afterStep();
    };
    g_program->runner->interceptInput = holdInput;
    eng::process::setEnd(exited);
    js_game_started();
    emscripten_set_main_loop(animationFrame, 0, false);
}

void loadTitlePicture(void*);

void uploadTitlePicture(void*) {
    g_program->platform->uploadPictures();
    emscripten_async_call(loadTitlePicture, nullptr, 0);
}

void loadTitlePicture(void*) {
    char file[512];
    if (!js_title_picture(g_program->titlePictures++, file, sizeof file)) {
        emscripten_async_call(launchGame, nullptr, 0);
        return;
    }
    eng::TextureCache::addImage(file);
    emscripten_async_call(uploadTitlePicture, nullptr, 0);
}

void openStore(void*) {
    eng::UserDefault::getInstance()->isReadable();  // opens the file (on a first visit, makes it)
    emscripten_async_call(loadTitlePicture, nullptr, 0);
}

void startGame(void*) {
    std::string       error;
    eng::Application* app = g_program->game.start(web::javaVm(g_program->game.moreLink()), error);
    if (!app) cannotStart(error);
    app->initGLContextAttrs();
    emscripten_async_call(openStore, nullptr, 0);
}

int main() {
    std::string error;
    if (!eng::Trace::open("/dev/skerrow-trace", error))
        fprintf(stderr, "skerrow: no trace: %s\n", error.c_str());
    g_program = new WebProgram;
    if (!g_program->game.open(error)) cannotStart(error);

    std::unique_ptr<web::WebPlatform> platform = web::createPlatform();
    eng::PlatformConfig               config;
    config.title = "Skerrow";         // the backend makes it the page's title
    config.soundLater = true;         // opened at the player's first gesture (skerrow_web_open_sound)
    config.copiesFromDecoded = true;  // no read-backs from WebGL in the first frames
    if (!platform->open(config, error)) cannotStart("cannot open the canvas: " + error);
    g_program->platform = platform.get();
    eng::director::setPlatform(std::move(platform));
    eng::FileRoots::setResourceRoot("/assets");
    eng::FileRoots::setWritablePath(webworld::dataFolder());
    eng::StoreFile::setPath(eng::FileUtils::getWritablePath() + "settings.db");
    eng::StoreFile::setAfterWrite([] { js_store_written(); });
    emscripten_async_call(startGame, nullptr, 0);
    return 0;
}
