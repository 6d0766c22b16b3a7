// Helpers of the bridge tests: the process's one Java VM, and what a call leaves behind (debug-log
// lines, trace events of the Java side, stderr, the thread's attach state).
//
// HotSpot allows one VM per process, so each test names the Java side it needs and the first test
// of a process starts the VM with that jar. ctest runs every test in a process of its own; a test
// run together with tests of another Java side is skipped with a note saying so.
#pragma once

#include <gtest/gtest.h>
#include <jni.h>

#include <filesystem>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace jnitest {

enum class JavaSide {
    None,            // no VM at all (--no-java)
    Real,            // the desktop Java side, with -Xcheck:jni
    RealUnchecked,   // the desktop Java side without -Xcheck:jni (long loops)
    RealShutdown,    // the desktop Java side, for a test that ends the VM
    MissingMethods,  // every class there, every method missing or with another signature (getContext works)
    MissingClasses,  // none of the bridge's classes but JNIMethods
    NoContext,       // the activity class without getContext; JNIMethods works
    Throwing,        // every method throws after reporting itself
    RealForeign,     // the desktop Java side, started under Turkish in ISO-8859-9 (a comma for a
                     // decimal mark, characters that are not UTF-8), made with localedef
};

// The process's folders: data/ is the game's data folder (skerrow.dataDir), bin/ holds the opener
// recorder. Removed when the test program ends.
std::filesystem::path dataDir();
std::filesystem::path scratchDir();
// The fake "xdg-open" the VM is started with (skerrow.openCommand): it writes its arguments, one a
// line, to openerLog() (replaced as a whole).
std::filesystem::path opener();
std::filesystem::path openerLog();

// Base fixture: starts (or reuses) the VM for the side and hands it to the engine for the bridge.
class JavaSideTest : public ::testing::Test {
protected:
    explicit JavaSideTest(JavaSide side) : side_(side) {}
    void SetUp() override;

    JavaSide side_;
    JavaVM*  vm_ = nullptr;
    JNIEnv*  env_ = nullptr;  // the main thread's, which started the VM (the game thread)
};

// Every debug-log line written while it lives (from any thread).
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    std::vector<std::string> lines() const;
    void                     clear();

private:
    mutable std::mutex       mutex_;
    std::vector<std::string> lines_;
};

// One report of a Java method through DesktopTrace: class, method, and the JSON array of its args.
struct JavaCall {
    std::string    cls;
    std::string    method;
    nlohmann::json args = nlohmann::json::array();
    bool           operator==(const JavaCall&) const = default;
};
void PrintTo(const JavaCall& call, std::ostream* os);

// The "java" lines of a trace opened for the capture's lifetime.
class TraceCapture {
public:
    TraceCapture();
    ~TraceCapture();
    // Closes the trace and returns its Java calls in order; the capture then records nothing more.
    std::vector<JavaCall> calls();

private:
    std::filesystem::path path_;
    bool                  open_ = false;
};

// What the process writes to fd 2 (the Java side's System.err included) while it lives; echoed to
// the real stderr at the end so a failing test still shows it.
class StderrCapture {
public:
    StderrCapture();
    ~StderrCapture();
    std::string text() const;
    // Waits (bounded) until the captured text contains needle; true if it did.
    bool waitFor(const std::string& needle, double seconds = 5.0) const;

private:
    std::filesystem::path path_;
    int                   savedFd_ = -1;
};

// Lines compared exactly, except that an expected line ending in '#' takes any positive integer there.
void expectLines(const std::vector<std::string>& actual, const std::vector<std::string>& expected);

// GetEnv's answer for the calling thread (JNI_OK attached, JNI_EDETACHED not).
jint envStatus(JavaVM* vm);

// What a call on a new native thread saw: attach state before and after, and the call's answer.
struct FreshThreadRun {
    jint statusBefore = 0;
    jint statusAfter = 0;
    bool answer = false;
};
FreshThreadRun runOnFreshThread(JavaVM* vm, const std::function<bool()>& call);

// System.setProperty / System.clearProperty (value null) in the running VM.
void setJavaProperty(JNIEnv* env, const char* key, const char* value);

// Waits (bounded) until pred holds; true if it did.
bool waitUntil(const std::function<bool()>& pred, double seconds = 5.0);

std::string readFile(const std::filesystem::path& p);
void        writeFile(const std::filesystem::path& p, const std::string& bytes);
// A small but whole JPEG-looking file: FFD8 ... FFD9 with `tag` inside to tell copies apart.
std::string jpegBytes(const std::string& tag);

}  // namespace jnitest
