// The game library as the program sees it: loaded by name (like the phone's loader does), started
// through its load hook, and reached through a few exported entry functions — never through the
// game's headers.
//
// open() only maps the library; start() runs its load hook, which creates the game's Application.
// The Java VM comes between the two: it must install its signal handlers before anyone else.
#pragma once

#include <jni.h>

#include <string>

namespace eng {
class Application;
}

class GameLibrary {
public:
    // Maps "libskerrow.so" from the loader's search path (the program's own folder first). False
    // with a reason when it is missing or lacks the load hook or an entry function.
    bool open(std::string& error);
    // Runs the load hook with the VM (or none) and returns the Application it made, or null.
    eng::Application* start(JavaVM* vm, std::string& error);

    void        startLevel(int level) const { startLevel_(level); }
    void        setNaiveCollision(bool naive) const { setNaiveCollision_(naive ? 1 : 0); }
    std::string moreLink() const { return moreLink_(); }
    // The running level's score, and whether its board shows (-1: no level runs, 0: playing, 1: board).
    int levelStatus(int& score) const { return levelStatus_(&score); }

private:
    using OnLoad = jint (*)(JavaVM*, void*);
    OnLoad onLoad_ = nullptr;
    void (*startLevel_)(int) = nullptr;
    void (*setNaiveCollision_)(int) = nullptr;
    const char* (*moreLink_)() = nullptr;
    int (*levelStatus_)(int*) = nullptr;
};
