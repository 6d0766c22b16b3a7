// Helpers of the bridge tests: VM per process, captures of log, trace and stderr, thread runs.
#include "tests/jni/jni_test_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "engine/internal/program_setup.h"
#include "engine/internal/trace.h"
#include "engine/jvm.h"
#include "engine/log.h"
#include "host/loader/jvm.h"
#include "tests/build_paths.h"

namespace fs = std::filesystem;

namespace jnitest {

namespace {

// Shared by both capture classes, so names differ across stems as well: a trace capture followed
// by a stderr capture get trace-0.jsonl and stderr-1.txt.
std::atomic<int> fileCounter{0};

fs::path uniqueScratchFile(const std::string& stem, const std::string& ext) {
    return scratchDir() / (stem + "-" + std::to_string(fileCounter++) + ext);
}

std::string jarFor(JavaSide side) {
    const std::string dir = testing_paths::jniTestJars();
    switch (side) {
        case JavaSide::Real:
        case JavaSide::RealUnchecked:
        case JavaSide::RealShutdown:
        case JavaSide::RealForeign:
            return testing_paths::jar();
        case JavaSide::MissingMethods:
            return dir + "/missing_methods.jar";
        case JavaSide::MissingClasses:
            return dir + "/missing_classes.jar";
        case JavaSide::NoContext:
            return dir + "/no_context.jar";
        case JavaSide::Throwing:
            return dir + "/throwing.jar";
        case JavaSide::None:
            break;
    }
    // Reached for None alone. SetUp starts no VM for that side, so the empty path never gets to
    // the VM options.
    return {};
}

// The recorder that stands in for xdg-open; the rename makes its log appear whole.
fs::path writeOpener() {
    fs::create_directories(opener().parent_path());
    std::string log = openerLog().string();
    // printf repeats its format for each argument, which gives one line an argument: a link with a
    // space in it would still be one line if it came as one argument.
    writeFile(opener(), "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + log + ".part' && mv '" + log + ".part' '" +
                            log + "'\n");
    // writeFile creates the script without the execute bit, and the VM could not start it as a
    // command.
    fs::permissions(opener(), fs::perms::owner_all);
    return opener();
}

// Makes Turkish in ISO-8859-9 in the scratch folder and makes it the environment's locale (LOCPATH,
// LC_ALL), as a player's machine could have it; false when localedef cannot make it.
bool enterForeignLocale(std::string& error) {
    const fs::path dir = scratchDir() / "locales";
    fs::create_directories(dir);
    const std::string made = (dir / "tr_TR.ISO-8859-9").string();
    const std::string command = "localedef -i tr_TR -f ISO-8859-9 '" + made + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0 || !fs::exists(made)) {
        error = "localedef cannot make tr_TR.ISO-8859-9 (the locales package is missing)";
        return false;
    }
    // Changes the environment of the whole process and is not undone, so it belongs to a side that
    // has its process to itself.
    setenv("LOCPATH", dir.c_str(), 1);
    setenv("LC_ALL", "tr_TR.ISO-8859-9", 1);
    return true;
}

JavaVM* startFor(JavaSide side, std::string& error) {
    // The locale has to be in place before startJavaVm, as the VM reads it from the environment
    // when it starts.
    if (side == JavaSide::RealForeign && !enterForeignLocale(error)) return nullptr;
    JavaVmOptions options;
    options.jarPath = jarFor(side);
    options.dataDir = dataDir().string();
    options.extraOptions.push_back("-Dskerrow.openCommand=" + writeOpener().string());
    // The Java side's progress lines are what these tests read on stderr.
    options.extraOptions.push_back("-Dskerrow.verbose=true");
    if (side != JavaSide::RealUnchecked) {
        // Checked JNI reports any JNI misuse (a call with an exception pending, a bad reference);
        // its reports then land on stderr, where the tests look for them.
        options.extraOptions.push_back("-Xcheck:jni");
        // HotSpot prints its own messages to stdout by default, where StderrCapture would not see
        // them.
        options.extraOptions.push_back("-XX:+DisplayVMOutputToStderr");
    }
    return startJavaVm(options, error);
}

// Removes the scratch folder when the test program ends.
class ScratchCleanup : public ::testing::Environment {
public:
    void TearDown() override {
        // With an error code, a file that cannot be removed does not throw at the end of the run.
        std::error_code ec;
        fs::remove_all(scratchDir(), ec);
    }
};
// The variable exists for its initializer, which registers the environment before main runs.
// GoogleTest owns the object and deletes it.
[[maybe_unused]] ::testing::Environment* const cleanup =
    ::testing::AddGlobalTestEnvironment(new ScratchCleanup);

}  // namespace

// Made once, on the first call. The process id keeps test processes that run side by side apart,
// and data/ is created here so that dataDir() can simply name it.
fs::path scratchDir() {
    static const fs::path dir = [] {
        fs::path p = fs::temp_directory_path() / ("skerrow-jni-" + std::to_string(getpid()));
        fs::create_directories(p / "data");
        return p;
    }();
    return dir;
}

fs::path dataDir() { return scratchDir() / "data"; }
fs::path opener() { return scratchDir() / "bin" / "opener"; }
fs::path openerLog() { return scratchDir() / "opened.txt"; }

// The first test claims the process for its side, and later tests of that side reuse the VM. A
// failed start stays claimed too: later tests of the side fail with the stored reason and do not
// try again.
void JavaSideTest::SetUp() {
    struct Process {
        bool        claimed = false;
        JavaSide    side = JavaSide::None;
        JavaVM*     vm = nullptr;
        std::string failure;
    };
    static Process process;
    if (!process.claimed) {
        process.claimed = true;
        process.side = side_;
        if (side_ != JavaSide::None) process.vm = startFor(side_, process.failure);
    }
    // Sides are compared, not jars: after a Real test a RealUnchecked one is skipped although both
    // use the same jar, because their VM options differ.
    if (process.side != side_)
        GTEST_SKIP() << "this test needs a process of its own (HotSpot allows one VM per process): "
                        "run it alone, or run the suite through ctest";
    if (side_ != JavaSide::None && !process.vm) FAIL() << "no Java VM: " << process.failure;
    vm_ = process.vm;
    // Also done for None, where it hands the engine a null VM, so the bridge has none to attach
    // to.
    eng::JavaVMAccess::set(vm_);
    if (vm_) {
        ASSERT_EQ(vm_->GetEnv(reinterpret_cast<void**>(&env_), JNI_VERSION_1_6), JNI_OK)
            << "the tests run on the thread that started the VM";
    }
}

LogCapture::LogCapture() {
    // The sink holds this object's address, so the destructor must take it out before the members
    // go. The lock is needed because lines may come from several threads.
    eng::setLogSink([this](const std::string& line) {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.push_back(line);
    });
}

// Clears the sink and does not put an earlier one back, so two captures must not overlap: the end
// of the inner one would cut off the outer.
LogCapture::~LogCapture() { eng::setLogSink(nullptr); }

std::vector<std::string> LogCapture::lines() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
}

void LogCapture::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.clear();
}

// GoogleTest finds this by its name and prints failed comparisons with it; an openURL call with a
// null argument ends in ".openURL[null]".
void PrintTo(const JavaCall& call, std::ostream* os) {
    *os << call.cls << "." << call.method << call.args.dump();
}

TraceCapture::TraceCapture() : path_(uniqueScratchFile("trace", ".jsonl")) {
    std::string error;
    open_ = eng::Trace::open(path_.string(), error);
    EXPECT_TRUE(open_) << error;
}

// open_ is false after calls() or a failed open, so the trace is closed at most once.
TraceCapture::~TraceCapture() {
    if (open_) eng::Trace::close();
    std::error_code ec;
    fs::remove(path_, ec);
}

// Closing comes first so that the file is complete when it is read. A second call skips the close
// and returns the same list again.
std::vector<JavaCall> TraceCapture::calls() {
    if (open_) eng::Trace::close();
    open_ = false;
    std::vector<JavaCall> out;
    std::ifstream         in(path_);
    for (std::string line; std::getline(in, line);) {
        auto j = nlohmann::json::parse(line);
        if (j.value("ev", "") != "java") continue;
        out.push_back(
            JavaCall{j.at("class").get<std::string>(), j.at("method").get<std::string>(), j.at("args")});
    }
    return out;
}

StderrCapture::StderrCapture() : path_(uniqueScratchFile("stderr", ".txt")) {
    // Text still buffered from before the capture must go to the old stderr, not into the file.
    std::fflush(stderr);
    int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0644);
    savedFd_ = dup(2);
    dup2(fd, 2);
    ::close(fd);
}

StderrCapture::~StderrCapture() {
    // The order matters: flush while fd 2 is still the file, put the real stderr back, and only
    // then echo. Echoing earlier would write the text into the capture file itself.
    std::fflush(stderr);
    dup2(savedFd_, 2);
    ::close(savedFd_);
    std::string captured = text();
    std::fwrite(captured.data(), 1, captured.size(), stderr);
    std::error_code ec;
    fs::remove(path_, ec);
}

std::string StderrCapture::text() const {
    std::fflush(stderr);
    return readFile(path_);
}

bool StderrCapture::waitFor(const std::string& needle, double seconds) const {
    return waitUntil([&] { return text().find(needle) != std::string::npos; }, seconds);
}

// For an expected "id #", a seen "id 42" is rewritten to "id #" and matches. "id 0", "id 042" and
// "id -1" stay as they are, so the failure shows the real text. A differing number of lines fails
// in the final comparison.
void expectLines(const std::vector<std::string>& actual, const std::vector<std::string>& expected) {
    std::vector<std::string> seen = actual;
    for (size_t i = 0; i < seen.size() && i < expected.size(); ++i) {
        const std::string& want = expected[i];
        if (want.empty() || want.back() != '#') continue;
        std::string prefix = want.substr(0, want.size() - 1);
        if (seen[i].compare(0, prefix.size(), prefix) != 0) continue;
        std::string number = seen[i].substr(prefix.size());
        bool        positive = !number.empty() && number[0] != '0' &&
                        number.find_first_not_of("0123456789") == std::string::npos;
        if (positive) seen[i] = want;
    }
    EXPECT_EQ(seen, expected);
}

jint envStatus(JavaVM* vm) {
    // Without a VM a thread counts as detached, so the tests without Java can use the same checks.
    if (!vm) return JNI_EDETACHED;
    JNIEnv* env = nullptr;
    return vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6);
}

FreshThreadRun runOnFreshThread(JavaVM* vm, const std::function<bool()>& call) {
    FreshThreadRun run;
    std::thread    thread([&] {
        run.statusBefore = envStatus(vm);
        run.answer = call();
        // Read inside the thread, since the attach state belongs to the calling thread.
        run.statusAfter = envStatus(vm);
    });
    thread.join();
    return run;
}

void setJavaProperty(JNIEnv* env, const char* key, const char* value) {
    jclass  system = env->FindClass("java/lang/System");
    jstring jkey = env->NewStringUTF(key);
    jobject old = nullptr;
    if (value) {
        jmethodID set = env->GetStaticMethodID(system, "setProperty",
                                               "(Ljava/lang/String;Ljava/lang/String;)Ljava/lang/String;");
        jstring   jvalue = env->NewStringUTF(value);
        old = env->CallStaticObjectMethod(system, set, jkey, jvalue);
        env->DeleteLocalRef(jvalue);
    } else {
        jmethodID clear =
            env->GetStaticMethodID(system, "clearProperty", "(Ljava/lang/String;)Ljava/lang/String;");
        old = env->CallStaticObjectMethod(system, clear, jkey);
    }
    // On an exception this leaves only the helper; the calling test is marked failed but runs on.
    ASSERT_FALSE(env->ExceptionCheck());
    env->DeleteLocalRef(old);
    env->DeleteLocalRef(jkey);
    env->DeleteLocalRef(system);
}

bool waitUntil(const std::function<bool()>& pred, double seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // The condition is tested before the clock, so it is tried at least once, even with zero
    // seconds, and once more after the last sleep.
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// A file that is not there reads as an empty string, which lets tests poll for contents before the
// file exists.
std::string readFile(const fs::path& p) {
    std::ifstream      in(p, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void writeFile(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// The long filler lets a test cut off the end and keep the tag: dropping the last 40 bytes takes
// FFD9 and 38 of the 512 x's.
std::string jpegBytes(const std::string& tag) {
    return std::string("\xFF\xD8\xFF\xE0", 4) + "skerrow test picture " + tag + std::string(512, 'x') +
           std::string("\xFF\xD9", 2);
}

}  // namespace jnitest
