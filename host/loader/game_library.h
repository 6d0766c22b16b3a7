// The game library as the program sees it: loaded by name (like the phone's loader does), started
// through its load hook, and reached through its exported functions (app/exports.h, the one game
// header the program may include) — never through the game's own headers.
//
// open() only maps the library; start() runs its load hook, which creates the game's Application.
// The Java VM comes between the two: it must install its signal handlers before anyone else.
#pragma once

#include <jni.h>

#include <string>
#include <vector>

#include "app/exports.h"

namespace eng {
class Application;
}

class GameLibrary {
public:
    // Maps "libskerrow.so" from the loader's search path (the program's own folder first). False
    // with a reason when it is missing or lacks the load hook or an exported function.
    bool open(std::string& error);
    // Runs the load hook with the VM (or none) and returns the Application it made, or null.
    eng::Application* start(JavaVM* vm, std::string& error);

    void        startLevel(int level) const { startLevel_(level); }
    void        setNaiveCollision(bool naive) const { setNaiveCollision_(naive ? 1 : 0); }
    std::string moreLink() const { return moreLink_(); }
    // The running level's score, and whether its board shows (-1: no level runs, 0: playing, 1: board).
    int levelStatus(int& score) const { return levelStatus_(&score); }
    // The running level as the program's observers read it (app/exports.h).
    SkerrowLevelView levelView() const {
        SkerrowLevelView view;
        levelView_(&view);
        return view;
    }
    using LevelViewQuery = decltype(&skerrow_level_view);
    LevelViewQuery levelViewQuery() const { return levelView_; }
    // Every file the game names under the resource root.
    std::vector<std::string> assets() const;

private:
    using OnLoad = jint (*)(JavaVM*, void*);
    OnLoad                                 onLoad_ = nullptr;
    decltype(&skerrow_start_level)         startLevel_ = nullptr;
    decltype(&skerrow_set_naive_collision) setNaiveCollision_ = nullptr;
    decltype(&skerrow_more_link)           moreLink_ = nullptr;
    decltype(&skerrow_level_status)        levelStatus_ = nullptr;
    decltype(&skerrow_level_view)          levelView_ = nullptr;
    decltype(&skerrow_assets)              assets_ = nullptr;
};
