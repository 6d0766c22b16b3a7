// The bridge against the real desktop Java side in an embedded VM with checked JNI: log lines,
// the Java calls and their arguments, attach and detach, and what the Java side does on a desktop.
#include <ifaddrs.h>
#include <net/if.h>

#include <thread>

#include "bridge/InterfaceJNI.h"
#include "engine/jvm.h"
#include "host/loader/jvm.h"
#include "tests/build_paths.h"
#include "tests/jni/bridge_cases.h"

namespace fs = std::filesystem;
using namespace jnitest;

namespace {

// Drives the InterfaceJNI functions and judges them from outside: by captured log lines, traced
// Java calls, stderr text and the files left behind. The table tests loop over allCases() and open
// fresh captures in each pass, so one case's output cannot count for the next. The share and link
// tests play the game's part, writing pictures or setting Java properties and then waiting for an
// outcome that comes after the call has returned. The fixtures take env_ and vm_ from
// JavaSideTest, and the test that stops the VM has a fixture of its own.
class RealJava : public JavaSideTest {
protected:
    RealJava() : JavaSideTest(JavaSide::Real) {}

    // Each test starts with no shares yet (tests of one process share the data folder).
    void SetUp() override {
        JavaSideTest::SetUp();
        // Several tests assert that screenshot.jpg or link.txt does not exist, which a copy left
        // by an earlier test would break. A missing folder is no error for remove_all.
        fs::remove_all(dataDir() / "shared");
    }

    // Java's own answer to the network check, asked directly (outside any capture).
    bool javaNetworkAnswer() {
        jclass    cls = env_->FindClass("com/velmoor/fennick2/Skerrow");
        jmethodID id = env_->GetStaticMethodID(cls, "isInternetConnection", "()Z");
        bool      answer = env_->CallStaticBooleanMethod(cls, id) == JNI_TRUE;
        // A call that throws still returns some value through JNI, so the answer counts only when
        // no exception is pending.
        EXPECT_FALSE(env_->ExceptionCheck());
        env_->DeleteLocalRef(cls);
        return answer;
    }
};

// Kept apart from RealJava because its test hands vm_ to stopJavaVm, after which no test needing
// that VM could run.
class RealJavaShutdown : public JavaSideTest {
protected:
    RealJavaShutdown() : JavaSideTest(JavaSide::RealShutdown) {}
};

// The machine's own view: some interface other than loopback is up.
bool machineHasNetwork() {
    ifaddrs* all = nullptr;
    // A failed query counts as no network, and leaves no list to free.
    if (getifaddrs(&all) != 0) return false;
    bool up = false;
    for (ifaddrs* i = all; i; i = i->ifa_next) {
        // An up loopback alone does not count, an up Ethernet or wireless interface does. The list
        // has an entry for each address, so an interface may come up several times, which does not
        // matter for a yes or no.
        if ((i->ifa_flags & IFF_UP) && !(i->ifa_flags & IFF_LOOPBACK)) up = true;
    }
    freeifaddrs(all);
    return up;
}

// Started under Turkish in ISO-8859-9: a comma for a decimal mark, characters that are not UTF-8.
class RealJavaForeignLocale : public JavaSideTest {
protected:
    RealJavaForeignLocale() : JavaSideTest(JavaSide::RealForeign) {}
};

const char* const kNoJniTrouble = "in native method";  // checked JNI's WARNING/FATAL ERROR lines

}  // namespace

TEST_F(RealJava, EachFunctionOnTheGameThreadLogsCallsJavaAndLeavesTheThreadAttached) {
    const bool network = javaNetworkAnswer();
    for (const BridgeCase& c : allCases()) {
        SCOPED_TRACE(c.name);
        LogCapture    log;
        TraceCapture  trace;
        StderrCapture err;
        bool          answer = c.call();

        expectLines(log.lines(), expectedLog(c, Outcome::Done, Caller::Attached, network));
        EXPECT_EQ(trace.calls(), c.javaCalls);
        // Only the network family may answer true, and only if Java itself did. On a machine
        // without a network, false is expected from every case.
        EXPECT_EQ(answer, c.family == Family::Network && network);
        EXPECT_FALSE(env_->ExceptionCheck());
        // Still attached after the call: the bridge must not detach a thread that it did not
        // attach itself.
        EXPECT_EQ(envStatus(vm_), JNI_OK);
        EXPECT_NE(err.text().find(c.stderrHas), std::string::npos) << err.text();
        EXPECT_EQ(err.text().find(kNoJniTrouble), std::string::npos) << err.text();
    }
}

TEST_F(RealJava, EachFunctionOnAnUnknownThreadAttachesItForTheCallOnly) {
    const bool network = javaNetworkAnswer();
    for (const BridgeCase& c : allCases()) {
        SCOPED_TRACE(c.name);
        LogCapture     log;
        TraceCapture   trace;
        FreshThreadRun run = runOnFreshThread(vm_, c.call);

        // Detached before shows that the bridge had to attach the thread; detached after shows
        // that it undid this. JNI requires a native thread to detach before it ends.
        EXPECT_EQ(run.statusBefore, JNI_EDETACHED);
        EXPECT_EQ(run.statusAfter, JNI_EDETACHED);
        expectLines(log.lines(), expectedLog(c, Outcome::Done, Caller::Fresh, network));
        EXPECT_EQ(trace.calls(), c.javaCalls);
        EXPECT_EQ(run.answer, c.family == Family::Network && network);
    }
}

TEST_F(RealJava, ACallFromAThreadThatAttachedItselfLeavesItAttached) {
    for (const BridgeCase& c : allCases()) {
        SCOPED_TRACE(c.name);
        LogCapture  log;
        // Both start at failing values. A failed ASSERT in the lambda leaves only the lambda, so
        // if attaching fails the checks after the join still fail.
        jint        after = JNI_ERR;
        bool        clean = false;
        std::thread worker([&] {
            JNIEnv* env = nullptr;
            ASSERT_EQ(vm_->AttachCurrentThread(reinterpret_cast<void**>(&env), nullptr), JNI_OK);
            c.call();
            after = envStatus(vm_);
            // Asked before the detach, since env is no longer valid once the thread has left the
            // VM.
            clean = !env->ExceptionCheck();
            vm_->DetachCurrentThread();
        });
        worker.join();
        EXPECT_EQ(after, JNI_OK);
        EXPECT_TRUE(clean);
        // Attached already, so no attach texts: the same lines as on the game thread.
        std::vector<std::string> lines = log.lines();
        // Guards the two index accesses below; an EXPECT would go on and read past the end of a
        // short log.
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[0], c.opening);
        EXPECT_EQ(lines[1].find("Status 2"), std::string::npos) << lines[1];
    }
}

TEST_F(RealJava, IsInternetConnectedAnswersWhatTheMachinesInterfacesSay) {
    EXPECT_EQ(InterfaceJNI::isInternetConnected(), machineHasNetwork());
}

TEST_F(RealJava, TheTraceCarriesJavaTextAsUtf8) {
    TraceCapture trace;
    jclass       cls = env_->FindClass("com/velmoor/skerrow/DesktopTrace");
    jmethodID    report =
        env_->GetStaticMethodID(cls, "report", "(Ljava/lang/String;Ljava/lang/String;[Ljava/lang/String;)V");
    ASSERT_NE(report, nullptr);
    // U+1F6A2 (a ship, a surrogate pair), a lone surrogate, a quote and a newline; plus a null.
    const jchar  odd[] = {'s', 0xD83D, 0xDEA2, ' ', 0xD800, '"', '\n', 0xF8};
    jstring      text = env_->NewString(odd, sizeof odd / sizeof odd[0]);
    jstring      name = env_->NewStringUTF("k");
    jclass       stringClass = env_->FindClass("java/lang/String");
    // Both elements start as null and only element 0 is set, so element 1 is the null expected at
    // the end.
    jobjectArray args = env_->NewObjectArray(2, stringClass, nullptr);
    env_->SetObjectArrayElement(args, 0, text);
    env_->CallStaticVoidMethod(cls, report, name, name, args);
    ASSERT_FALSE(env_->ExceptionCheck());
    // This code was not called from Java, so no return to Java frees its local references; they
    // would pile up for as long as the thread stays attached.
    for (jobject ref : {static_cast<jobject>(cls), static_cast<jobject>(text), static_cast<jobject>(name),
                        static_cast<jobject>(stringClass), static_cast<jobject>(args)})
        env_->DeleteLocalRef(ref);

    std::vector<JavaCall> calls = trace.calls();
    ASSERT_EQ(calls.size(), 1u);
    // The pair D83D DEA2 becomes the four bytes F0 9F 9A A2, the lone D800 becomes the replacement
    // character EF BF BD, and F8 becomes C3 B8. The quote and the newline are escaped here only
    // for the JSON parser.
    EXPECT_EQ(calls[0].args,
              nlohmann::json::parse("[\"s\xF0\x9F\x9A\xA2 \xEF\xBF\xBD\\\"\\n\xC3\xB8\", null]"));
}

TEST_F(RealJava, ShareCopiesTheWholeScreenshotOnceTheGameHasWrittenIt) {
    const fs::path    shot = dataDir() / "copied.jpg";
    const fs::path    shared = dataDir() / "shared";
    const std::string link = "https://play.google.com/store/apps/details?id=com.velmoor.skerrow";
    std::string       picture = jpegBytes("first");
    StderrCapture     err;

    // The game hands over the path first and writes the file at its next frame.
    InterfaceJNI::shareURL(shot.c_str(), link.c_str());
    writeFile(shot, picture.substr(0, picture.size() - 40));  // not whole yet: no FFD9 at the end
    // That something does not happen can only be checked after a pause, which gives a copy made
    // too early time to show up.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_FALSE(fs::exists(shared / "screenshot.jpg")) << "half a picture was shared";
    writeFile(shot, picture);

    ASSERT_TRUE(err.waitFor("[share] screenshot and link saved in ")) << err.text();
    EXPECT_EQ(readFile(shared / "screenshot.jpg"), picture);
    EXPECT_EQ(readFile(shared / "link.txt"), link + "\n");

    // A second share must wait for the new picture, not take the old one that is still there.
    fs::remove(shared / "screenshot.jpg");
    InterfaceJNI::shareURL(shot.c_str(), "https://example.org/second");
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_FALSE(fs::exists(shared / "screenshot.jpg")) << "the old picture was shared again";
    std::string second = jpegBytes("second");
    // Written beside the target and renamed over it, so the new picture appears whole in one step,
    // unlike the first one, which grew in place.
    writeFile(shot.string() + ".tmp", second);
    fs::rename(shot.string() + ".tmp", shot);
    // The first share's link.txt is still there, so its content is awaited, not its existence.
    // Reading the picture next relies on it being in place by the time the link is.
    ASSERT_TRUE(waitUntil([&] { return readFile(shared / "link.txt") == "https://example.org/second\n"; }));
    EXPECT_EQ(readFile(shared / "screenshot.jpg"), second);
}

TEST_F(RealJava, ShareGivesUpWhenNoWholeScreenshotArrives) {
    const fs::path shot = dataDir() / "never-finished.jpg";
    StderrCapture  err;
    InterfaceJNI::shareURL(shot.c_str(), "https://example.org/");
    // Starts with the JPEG marker FFD8 but never gets the closing FFD9, so it stays unfinished
    // however long the share waits.
    writeFile(shot, "\xFF\xD8 the game died half-way");
    ASSERT_TRUE(err.waitFor("was not written as a whole JPEG", 10.0)) << err.text();
    EXPECT_FALSE(fs::exists(dataDir() / "shared" / "screenshot.jpg"));
}

TEST_F(RealJava, ShareTakesOnlyFilesOfTheDataFolder) {
    const fs::path outside = scratchDir() / "outside";
    fs::create_directories(outside);
    writeFile(outside / "secret.jpg", jpegBytes("secret"));
    fs::create_directories(dataDir() / "shared");
    // A real picture stands here so that its refusal cannot come from a missing file, and so that
    // the end of the test can see whether it was overwritten.
    writeFile(dataDir() / "shared" / "screenshot.jpg", jpegBytes("already shared"));
    fs::remove(outside / "new.jpg");
    // Removes the link itself, not the folder it points to. create_symlink throws if a link from
    // an earlier run is still there.
    fs::remove(dataDir() / "escape");
    fs::create_symlink(outside, dataDir() / "escape");
    struct Case {
        std::string path;
        std::string says;
    };
    const Case cases[] = {
        {(outside / "secret.jpg").string(), "refusing"},
        {(dataDir() / ".." / "outside" / "secret.jpg").string(), "refusing"},
        {"../../../../../../../../etc/passwd", "refusing"},
        {(dataDir() / "shared" / "screenshot.jpg").string(), "refusing"},
        {dataDir().string(), "refusing"},
        // Inside by name, outside in fact: judged when the file shows up.
        {(dataDir() / "escape" / "new.jpg").string(), "leads out of the data folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        StderrCapture err;
        InterfaceJNI::shareURL(c.path.c_str(), "https://example.org/");
        // Written only after the call, through the real folder; it then also shows up under
        // escape/, where its true place can be judged.
        if (c.says != "refusing") writeFile(outside / "new.jpg", jpegBytes("new"));
        EXPECT_TRUE(err.waitFor(c.says)) << err.text();
    }
    EXPECT_EQ(readFile(dataDir() / "shared" / "screenshot.jpg"), jpegBytes("already shared"));
    EXPECT_FALSE(fs::exists(dataDir() / "shared" / "link.txt"));
}

TEST_F(RealJava, OpenUrlOpensTheMoreLinkAsOneArgumentAndNothingElse) {
    struct Case {
        const char* moreUrl;  // null: the built-in link
        const char* opened;   // null: nothing may be opened
    };
    const Case cases[] = {
        {nullptr, "https://play.google.com/store/apps/developer?id=Velmoor"},
        {"http://example.org/more?a=1&b=$(touch+pwned);echo&c='x'",
         "http://example.org/more?a=1&b=$(touch+pwned);echo&c='x'"},
        {"file:///etc/passwd", nullptr},
        {"javascript:alert(1)", nullptr},
        {"--help", nullptr},
        {"https://", nullptr},
        {"https://example.org/a b", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.moreUrl ? c.moreUrl : "(built-in)");
        // Without this, the log of the case before would satisfy the wait below, or fail a case
        // where nothing may be opened.
        fs::remove(openerLog());
        setJavaProperty(env_, "skerrow.moreUrl", c.moreUrl);
        StderrCapture err;
        // The bridge's own argument is never passed on, whatever it is.
        InterfaceJNI::openURL(c.opened ? "" : "https://bridge-argument.example/");
        if (c.opened) {
            ASSERT_TRUE(waitUntil([] { return fs::exists(openerLog()); })) << err.text();
            EXPECT_EQ(readFile(openerLog()), std::string(c.opened) + "\n");
        } else {
            // The refusal is expected by the time the call returns, but an opener started by
            // mistake would need a moment to write its log, hence the pause.
            EXPECT_NE(err.text().find("[more] not opening"), std::string::npos) << err.text();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            EXPECT_FALSE(fs::exists(openerLog()));
        }
    }
    // A system property belongs to the whole VM, so the last case's value would reach later tests;
    // null brings back the built-in link.
    setJavaProperty(env_, "skerrow.moreUrl", nullptr);
    EXPECT_FALSE(fs::exists("pwned"));
}

TEST_F(RealJava, OpenUrlWithoutAnOpenerSaysSoInOneLineAndThrowsNothing) {
    setJavaProperty(env_, "skerrow.openCommand", "/nonexistent/xdg-open");
    LogCapture    log;
    StderrCapture err;
    InterfaceJNI::openURL("https://example.org/");
    std::string text = err.text();
    // Put back before the checks, so later tests in this VM find the working opener again.
    setJavaProperty(env_, "skerrow.openCommand", opener().c_str());

    // The bridge's last line is the one of a normal end: a missing opener is Java's to report, not
    // a failed call.
    EXPECT_EQ(log.lines().back(), "helloWorld Done ");
    EXPECT_NE(text.find("[more] cannot open https://play.google.com/store/apps/developer?id=Velmoor: "
                        "/nonexistent/xdg-open could not be started"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("Exception"), std::string::npos) << text;
}

TEST_F(RealJava, ASecondVmCannotBeStartedAndSaysWhy) {
    JavaVmOptions options;
    options.jarPath = testing_paths::jar();
    std::string error;
    EXPECT_EQ(startJavaVm(options, error), nullptr);
    EXPECT_NE(error.find("only one"), std::string::npos) << error;
}

// The program ends the VM with stopJavaVm: a share whose screenshot is still being written is
// finished first, not cut off.
TEST_F(RealJavaShutdown, StoppingTheVmLetsAShareUnderWayFinish) {
    const fs::path    shot = dataDir() / "screenshot.jpg";
    const std::string link = "https://example.org/last";
    InterfaceJNI::shareURL(shot.c_str(), link.c_str());
    std::thread game([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        writeFile(shot, jpegBytes("last"));
    });
    // Blocks this thread while the share waits for its picture, so the picture has to come from
    // the other thread, 300 ms later.
    stopJavaVm(vm_);
    game.join();
    // The bridge must not find a pointer to a VM that has ended.
    EXPECT_EQ(eng::JavaVMAccess::get(), nullptr);
    EXPECT_EQ(readFile(dataDir() / "shared" / "screenshot.jpg"), jpegBytes("last"));
    EXPECT_EQ(readFile(dataDir() / "shared" / "link.txt"), link + "\n");
}

// The VM takes the locale from the environment as it starts; the program's numbers stay in the C
// locale (its traces and dumps are JSON), and the Java side still takes the program's UTF-8 names.
TEST_F(RealJavaForeignLocale, NumbersStayPlainAndNamesStayUtf8) {
    char half[16];
    snprintf(half, sizeof half, "%.1f", 0.5);
    EXPECT_STREQ(half, "0.5");
    StderrCapture err;
    InterfaceJNI::shareURL(kTablePath, kTableLink);
    EXPECT_NE(err.text().find("[share] refusing"), std::string::npos) << err.text();
    EXPECT_EQ(err.text().find("is not a path"), std::string::npos) << err.text();
}
