// Access to the Java VM the program runs in, if any.
//
// The program that loads the game hands the VM to the library's load hook, which stores it here.
// Without a VM (--no-java, or no JDK) get() returns null and every Java call takes its failure path;
// a desktop program can still do what sharing and opening a link are for, without Java: after its
// failure path the bridge hands those two calls to JavaFallback.
#pragma once

#include <jni.h>

namespace eng {

class JavaVMAccess {
public:
    static JavaVM* get();
    static void    set(JavaVM* vm);
};

// The program's own way to share a picture and open a link where no Java VM runs. Each does nothing
// unless the program gave one (engine/internal/java_fallback.h); the game sees no result either way.
class JavaFallback {
public:
    // The picture at path (written by the engine at its next drawn frame) with its link.
    static void shareURL(const char* path, const char* link);
    // A web link for the player's browser.
    static void openURL(const char* link);
};

}  // namespace eng
