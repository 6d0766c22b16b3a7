// Start-up, the lifecycle hooks and the native entry.
#include "app/GameApp.h"

#include "engine/entry.h"
#include "levels/level_layer.h"
#include "scenes/skerrow.h"

GameApp::GameApp() = default;
GameApp::~GameApp() = default;

void GameApp::initGLContextAttrs() {
    eng::GLContextAttrs attrs;
    attrs.redBits = 8;
    attrs.greenBits = 8;
    attrs.blueBits = 8;
    attrs.alphaBits = 8;
    attrs.depthBits = 24;
    attrs.stencilBits = 8;
    eng::Application::setGLContextAttrs(attrs);
}

bool GameApp::applicationDidFinishLaunching() {
    eng::Director* director = eng::Director::getInstance();
    if (!director->getOpenGLView()) director->setOpenGLView(eng::GLView::create("Skerrow"));
    director->setDisplayStats(false);
    director->setAnimationInterval(1.0f / 60);
    director->runWithScene(skerrow::scene());
    return true;
}

void GameApp::applicationDidEnterBackground() {
    eng::debugLog("EnterBackground....");
    eng::Director::getInstance()->stopAnimation();
    eng::SimpleAudioEngine::getInstance()->pauseBackgroundMusic();
    eng::SimpleAudioEngine::getInstance()->pauseAllEffects();
}

void GameApp::applicationWillEnterForeground() {
    eng::Director::getInstance()->startAnimation();
    if (soundEnabled()) {
        eng::SimpleAudioEngine::getInstance()->resumeBackgroundMusic();
        eng::SimpleAudioEngine::getInstance()->resumeAllEffects();
    }
}

void GameApp::applicationDidLoseFocus() {
    // The running scene (the one fading in, during a fade): a level leaving the stage is not paused.
    eng::Scene* scene = eng::Director::getInstance()->getRunningScene();
    if (!scene) return;
    for (eng::Node* child : scene->getChildren())
        if (auto* level = dynamic_cast<LevelLayer*>(child)) level->loseFocus();
}

// The native entry: the library's load hook calls it once, before the engine starts.
extern "C" void skerrow_app_init(JNIEnv*) {
    eng::androidLog(eng::ANDROID_LOG_DEBUG, "main", "skerrow_app_init");
    new GameApp();
}

ENG_NATIVE_ENTRY(skerrow_app_init)
