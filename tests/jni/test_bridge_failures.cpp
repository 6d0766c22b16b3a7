// The bridge's ways out: test jars with methods or classes missing and with methods that throw,
// and no VM at all. Each way out writes the right texts, calls nothing it should not, leaves no
// Java exception pending and restores the thread's attach state.
#include "bridge/InterfaceJNI.h"
#include "tests/jni/bridge_cases.h"

using namespace jnitest;

namespace {

const char* const kJniTrouble = "in native method";  // checked JNI's WARNING/FATAL ERROR lines

// Runs every case on the game thread and on a fresh thread and expects the `outcome` texts and no
// Java call reported.
void expectEveryCaseFails(JavaVM* vm, JNIEnv* env, const std::vector<BridgeCase>& cases, Outcome outcome) {
    for (const BridgeCase& c : cases) {
        SCOPED_TRACE(c.name);
        {
            LogCapture    log;
            TraceCapture  trace;
            StderrCapture err;
            EXPECT_FALSE(c.call());
            expectLines(log.lines(), expectedLog(c, outcome, Caller::Attached));
            EXPECT_EQ(trace.calls(), std::vector<JavaCall>{});
            if (env) {
                EXPECT_FALSE(env->ExceptionCheck());
            }
            EXPECT_EQ(envStatus(vm), vm ? JNI_OK : JNI_EDETACHED);
            EXPECT_EQ(err.text().find(kJniTrouble), std::string::npos) << err.text();
        }
        {
            LogCapture     log;
            TraceCapture   trace;
            FreshThreadRun run = runOnFreshThread(vm, c.call);
            EXPECT_FALSE(run.answer);
            EXPECT_EQ(run.statusBefore, JNI_EDETACHED);
            EXPECT_EQ(run.statusAfter, JNI_EDETACHED);
            expectLines(log.lines(), expectedLog(c, outcome, Caller::Fresh));
            EXPECT_EQ(trace.calls(), std::vector<JavaCall>{});
        }
    }
}

std::vector<BridgeCase> contextCases() {
    std::vector<BridgeCase> cases;
    for (BridgeCase& c : allCases())
        if (c.family == Family::Context) cases.push_back(std::move(c));
    return cases;
}

class MissingMethods : public JavaSideTest {
protected:
    MissingMethods() : JavaSideTest(JavaSide::MissingMethods) {}
};

class MissingClasses : public JavaSideTest {
protected:
    MissingClasses() : JavaSideTest(JavaSide::MissingClasses) {}
};

class NoContext : public JavaSideTest {
protected:
    NoContext() : JavaSideTest(JavaSide::NoContext) {}
};

class Throwing : public JavaSideTest {
protected:
    Throwing() : JavaSideTest(JavaSide::Throwing) {}
};

class NoVm : public JavaSideTest {
protected:
    NoVm() : JavaSideTest(JavaSide::None) {}
};

}  // namespace

// Methods that are absent, not static or of another signature are not found; getContext is there
// but must not be called when the function's own method is missing.
TEST_F(MissingMethods, EveryFunctionLogsItsFailureTextAndCallsNothing) {
    expectEveryCaseFails(vm_, env_, allCases(), Outcome::Missing);
}

TEST_F(MissingClasses, AMissingClassIsHandledLikeAMissingMethod) {
    expectEveryCaseFails(vm_, env_, allCases(), Outcome::Missing);
}

TEST_F(NoContext, ShareAndOpenWithoutGetContextCallNothing) {
    expectEveryCaseFails(vm_, env_, contextCases(), Outcome::Missing);
}

TEST_F(NoVm, EveryFunctionTakesTheAttachFailurePath) {
    expectEveryCaseFails(nullptr, nullptr, allCases(), Outcome::NoVm);
}

TEST_F(Throwing, AThrownExceptionIsClearedAndTheCallCompletes) {
    setJavaProperty(env_, "skerrowtest.isInternetConnection", "throw");
    for (const BridgeCase& c : allCases()) {
        SCOPED_TRACE(c.name);
        LogCapture    log;
        TraceCapture  trace;
        StderrCapture err;
        EXPECT_FALSE(c.call());
        expectLines(log.lines(), expectedLog(c, Outcome::Done, Caller::Attached, false));
        EXPECT_EQ(trace.calls(), c.javaCalls);
        EXPECT_FALSE(env_->ExceptionCheck());
        EXPECT_EQ(envStatus(vm_), JNI_OK);
        // The stack trace is shown, and checked JNI saw no call made with the exception pending.
        EXPECT_NE(err.text().find("thrown on purpose: " + c.javaCalls.back().method), std::string::npos)
            << err.text();
        EXPECT_EQ(err.text().find(kJniTrouble), std::string::npos) << err.text();
    }
    for (const BridgeCase& c : allCases()) {
        SCOPED_TRACE(c.name + " on a fresh thread");
        LogCapture     log;
        FreshThreadRun run = runOnFreshThread(vm_, c.call);
        EXPECT_EQ(run.statusAfter, JNI_EDETACHED);
        expectLines(log.lines(), expectedLog(c, Outcome::Done, Caller::Fresh, false));
    }
}

TEST_F(Throwing, IsInternetConnectedIsTrueOnlyForATrueAnswer) {
    struct Case {
        const char* javaDoes;
        bool        answer;
    };
    const BridgeCase network = allCases().back();
    for (Case c : {Case{"true", true}, Case{"false", false}, Case{"throw", false}}) {
        SCOPED_TRACE(c.javaDoes);
        setJavaProperty(env_, "skerrowtest.isInternetConnection", c.javaDoes);
        LogCapture log;
        EXPECT_EQ(InterfaceJNI::isInternetConnected(), c.answer);
        expectLines(log.lines(), expectedLog(network, Outcome::Done, Caller::Attached, c.answer));
        EXPECT_FALSE(env_->ExceptionCheck());
    }
}

// getContext throwing leaves no context; the Java method is still called, with null for it.
TEST_F(Throwing, AGetContextThatThrowsLeavesTheCallLegal) {
    setJavaProperty(env_, "skerrowtest.getContext", "throw");
    LogCapture   log;
    TraceCapture trace;
    InterfaceJNI::shareURL("/p", "https://l.example/");
    InterfaceJNI::openURL("https://ignored.example/");
    setJavaProperty(env_, "skerrowtest.getContext", nullptr);

    const std::vector<JavaCall> expected = {
        {"com/velmoor/skerrow/Skerrow", "getContext", nlohmann::json::array()},
        {"com/velmoor/skerrow/JNIMethods", "shareURL",
         nlohmann::json::parse(R"([null, "/p", "https://l.example/"])")},
        {"com/velmoor/skerrow/Skerrow", "getContext", nlohmann::json::array()},
        {"com/velmoor/skerrow/JNIMethods", "openURL", nlohmann::json::parse("[null]")},
    };
    EXPECT_EQ(trace.calls(), expected);
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{"Static Share URL", "helloWorld Status: 0", "shareURL Done ",
                                        "Static Open URL", "helloWorld Status: 0", "helloWorld Done "}));
    EXPECT_FALSE(env_->ExceptionCheck());
}
