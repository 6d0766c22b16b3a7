// The game library where there is no loader (WebAssembly): the game is linked into the program,
// so open() has nothing to map and the entry functions are called directly. Same class, same
// behaviour as host/loader/game_library.cpp from the program's side.
#include <jni.h>

#include "engine/application.h"
#include "engine/director.h"
#include "host/loader/game_library.h"

extern "C" jint JNI_OnLoad(JavaVM* vm, void* reserved);

bool GameLibrary::open(std::string&) {
    onLoad_ = JNI_OnLoad;
    startLevel_ = skerrow_start_level;
    setNaiveCollision_ = skerrow_set_naive_collision;
    moreLink_ = skerrow_more_link;
    levelStatus_ = skerrow_level_status;
    levelView_ = skerrow_level_view;
    assets_ = skerrow_assets;
    return true;
}

std::vector<std::string> GameLibrary::assets() const {
    size_t             count = 0;
    const char* const* names = assets_(&count);
    return {names, names + count};
}

eng::Application* GameLibrary::start(JavaVM* vm, std::string& error) {
    onLoad_(vm, nullptr);
    eng::Application* app = eng::Application::getInstance();
    if (!app) error = "the game made no application object";
    return app;
}
