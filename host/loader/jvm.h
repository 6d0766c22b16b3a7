// The program's embedded Java VM: found in the installed JDK at run time, started once, given the
// desktop Java side's jar and the game's data folder, with the Java-to-trace native registered.
//
// Costs: startJavaVm loads libjvm and boots HotSpot (about 0.1 s); call it once, on the thread that
// will run the game, before anything installs signal handlers for SIGSEGV, SIGBUS, SIGFPE or SIGILL
// (HotSpot relies on its own). A process can hold one VM, ever: a second call fails.
#pragma once

#include <jni.h>

#include <string>
#include <vector>

struct JavaVmOptions {
    std::string              jarPath;       // the desktop Java side (skerrow.jar), the whole class path
    std::string              dataDir;       // the game's data folder, seen by Java as skerrow.dataDir
    std::vector<std::string> extraOptions;  // more VM options as given to java, e.g. "-Xcheck:jni"
};

// Starts the VM; null with a one-line reason in error when there is no JDK or the VM will not start.
// The calling thread becomes a Java thread (so the bridge needs no attach on it).
JavaVM* startJavaVm(const JavaVmOptions& options, std::string& error);

// Ends the VM from the thread that started it; waits for Java work still under way (a share copy,
// at most about 2 s). The process cannot start another VM afterwards.
void stopJavaVm(JavaVM* vm);

// Java text as UTF-8 (not the modified UTF-8 of GetStringUTFChars); a lone surrogate becomes U+FFFD.
std::string javaStringToUtf8(JNIEnv* env, jstring s);

// Where libjvm is, looked up as startJavaVm does: $JAVA_HOME/lib/server/libjvm.so if JAVA_HOME is
// set, else from the real path of javac or java on PATH (two folders up), else the build machine's.
// Empty with a reason in error when none of these exists.
std::string findLibJvm(std::string& error);
