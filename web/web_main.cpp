// The browser's host: what host/main.cpp is on the desktop, for a page.
//
// The page (web/shell.html, web/pre.js) has mounted the data folder on IndexedDB and filled it
// before main runs. main opens the canvas through the same SDL backend, calls the game's load hook
// with the JavaScript "VM" (no loader: the game is linked in), and hands one frame per browser
// frame to the engine: the game steps in fixed 1/60 s steps, as many as real time asks for (at
// most four, so a slow frame never snowballs), and the last step of a browser frame draws.
// The page calls back when the tab is hidden or shown. The trace goes to a device the page reads.
//
// Costs: a browser frame is at most four engine steps and one draw; a store write queues one copy
// of the data folder to IndexedDB (done by the page, after the frame).
#include <emscripten.h>

#include <memory>
#include <string>
#include <vector>

#include "app/settings.h"
#include "controls/Methods.h"
#include "engine/director.h"
#include "engine/log.h"
#include "engine/store.h"
#include "engine/texture.h"
#include "engine/trace.h"
#include "web/web_jni.h"

extern "C" jint JNI_OnLoad(JavaVM* vm, void* reserved);

EM_JS(void, js_store_written, (), { Module.storeWritten(); });

namespace {

constexpr double kStep = 1.0 / 60;
constexpr int    kMaxStepsPerFrame = 4;

struct WebHost {
    std::unique_ptr<eng::Platform> platform;
    std::vector<eng::InputEvent>   events;
    double                         last = 0, owed = 0;
    long                           frame = 0;
    bool                           hidden = false;
};

WebHost* g_host = nullptr;

void dispatch(const eng::InputEvent& e) {
    auto* input = eng::EventDispatcher::getInstance();
    switch (e.type) {
        case eng::InputEvent::TouchBegan: input->touchBegan(0, {e.x, e.y}); break;
        case eng::InputEvent::TouchMoved: input->touchMoved(0, {e.x, e.y}); break;
        case eng::InputEvent::TouchEnded: input->touchEnded(0, {e.x, e.y}); break;
        case eng::InputEvent::KeyPressed: input->keyPressed(e.key); break;
        case eng::InputEvent::KeyReleased: input->keyReleased(e.key); break;
        default: break;  // the page reports visibility itself; a tab has no quit
    }
}

void frame() {
    WebHost& h = *g_host;
    const double now = emscripten_get_now() / 1000.0;
    // A long gap (a background tab, a debugger) is not played out afterwards.
    h.owed = std::min(h.owed + (now - h.last), kMaxStepsPerFrame * kStep);
    h.last = now;
    h.events.clear();
    h.platform->pollEvents(h.events);
    eng::Trace::setTime(static_cast<double>(h.frame) * kStep);
    for (const auto& e : h.events) dispatch(e);
    auto* director = eng::Director::getInstance();
    while (h.owed + 1e-9 >= kStep) {
        h.owed -= kStep;
        eng::Trace::setTime(static_cast<double>(h.frame) * kStep);
        director->mainLoop(static_cast<float>(kStep), h.owed < kStep);
        ++h.frame;
    }
}

}  // namespace

// The page's visibility: a hidden tab pauses a level that is playing, as a focus loss does on the
// desktop, then takes the game to the background; coming back leaves the level paused.
extern "C" EMSCRIPTEN_KEEPALIVE void skerrow_web_visibility(int hidden) {
    if (!g_host || g_host->hidden == (hidden != 0)) return;
    g_host->hidden = hidden != 0;
    eng::Application* app = eng::Application::getInstance();
    if (hidden) {
        Methods::pauseUnattended();
        app->applicationDidEnterBackground();
    } else {
        g_host->last = emscripten_get_now() / 1000.0;
        app->applicationWillEnterForeground();
    }
}

int main() {
    std::string error;
    if (!eng::Trace::open("/dev/skerrow-trace", error)) fprintf(stderr, "skerrow: no trace: %s\n", error.c_str());
    g_host = new WebHost;  // lives as long as the page
    g_host->platform.reset(eng::createSdlPlatform());
    eng::PlatformConfig config;
    if (!g_host->platform->open(config, error)) {
        fprintf(stderr, "skerrow: cannot open the canvas: %s\n", error.c_str());
        return 1;
    }
    eng::FileUtils::setResourceRoot("/assets");
    eng::FileUtils::setWritablePath("/data");
    eng::UserDefault::setPath(eng::FileUtils::getWritablePath() + "settings.db");
    eng::UserDefault::setAfterWrite([] { js_store_written(); });
    eng::Director::getInstance()->setPlatform(g_host->platform.get());

    JNI_OnLoad(web::javaVm(moreLink()), nullptr);
    eng::Application* app = eng::Application::getInstance();
    if (!app) {
        fprintf(stderr, "skerrow: the game made no application object\n");
        return 1;
    }
    app->initGLContextAttrs();
    app->applicationDidFinishLaunching();
    g_host->last = emscripten_get_now() / 1000.0;
    EM_ASM({ Module.gameStarted(); });
    emscripten_set_main_loop(frame, 0, false);
    return 0;
}
