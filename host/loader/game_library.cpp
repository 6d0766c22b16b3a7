// Loading the game library and finding its entry functions.
#include "host/loader/game_library.h"

#include <dlfcn.h>

#include "engine/application.h"
#include "engine/director.h"
#include "host/cli/outputs.h"

namespace {
template <class Fn>
bool find(void* lib, const char* name, Fn& out, std::string& error) {
    out = reinterpret_cast<Fn>(dlsym(lib, name));
    if (!out) error = std::string("libskerrow.so has no ") + name;
    return out != nullptr;
}
}  // namespace

bool GameLibrary::open(std::string& error) {
    void* lib = dlopen("libskerrow.so", RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        // A sanitizer's dlopen looks from its own runtime's search path, not the program's, so
        // also try where the program's own search path points: its folder (the build tree), then
        // ../lib/games/skerrow (an installed tree).
        error = dlerror();
        for (const char* dir : {"/", "/../lib/games/skerrow/"}) {
            lib = dlopen((executableDir() + dir + "libskerrow.so").c_str(), RTLD_NOW | RTLD_LOCAL);
            if (lib) break;
        }
        if (!lib) return false;
    }
    return find(lib, "JNI_OnLoad", onLoad_, error) && find(lib, "skerrow_start_level", startLevel_, error) &&
           find(lib, "skerrow_set_naive_collision", setNaiveCollision_, error) &&
           find(lib, "skerrow_more_link", moreLink_, error) &&
           find(lib, "skerrow_level_status", levelStatus_, error) &&
           find(lib, "skerrow_level_view", levelView_, error) && find(lib, "skerrow_assets", assets_, error);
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
