// The library's load hook: what the phone's loader calls first when it loads the game library.
//
// It keeps the Java VM for the bridge and calls the game's native entry, which creates the
// application object. The game defines the entry; the engine only knows its name.
#include <jni.h>

#include "engine/jvm.h"

extern "C" void skerrow_app_init(JNIEnv* env);

extern "C" JNIEXPORT jint JNI_OnLoad(JavaVM* vm, void*) {
    eng::JavaVMAccess::set(vm);
    JNIEnv* env = nullptr;
    if (vm) vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6);
    skerrow_app_init(env);
    return JNI_VERSION_1_6;
}
