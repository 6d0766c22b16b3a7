// The game library's load hook and the native entry a game defines.
//
// Whoever loads the game library (the phone's loader; here the `skerrow` program) calls its
// JNI_OnLoad with the Java VM, or with none. The engine keeps the VM for the Java bridge and calls
// the game's native entry once, on that thread, before the engine starts: that is where the game
// creates its Application. A game names its entry once, at file scope in one of its sources:
//
//   extern "C" void mygame_init(JNIEnv*) { new MyApp(); }
//   ENG_NATIVE_ENTRY(mygame_init)
//
// which defines the library's JNI_OnLoad. The engine itself names no game.
#pragma once

#include <jni.h>

namespace eng {

using NativeEntry = void (*)(JNIEnv* env);

// Keeps the VM (null: no Java), then calls the entry with this thread's environment (null without a
// VM or when the thread is not a Java thread). Returns the JNI version the library needs.
jint onLibraryLoad(JavaVM* vm, NativeEntry entry);

}  // namespace eng

#define ENG_NATIVE_ENTRY(entry) \
    extern "C" JNIEXPORT jint JNI_OnLoad(JavaVM* vm, void*) { return ::eng::onLibraryLoad(vm, entry); }
