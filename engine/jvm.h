// Access to the Java VM the program runs in, if any.
//
// The program that loads the game hands the VM to the library's load hook, which stores it here.
// Without a VM (--no-java, or no JDK) get() returns null and every Java call takes its failure path.
#pragma once

#include <jni.h>

namespace eng {

class JavaVMAccess {
public:
    static JavaVM* get();
    static void    set(JavaVM* vm);
};

}  // namespace eng
