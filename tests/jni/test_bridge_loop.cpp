// A long run of bridge calls on one thread, as the game thread makes them for hours: no local
// references may pile up (the thread never returns to Java, so nothing else would free them).
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <set>

#include "bridge/InterfaceJNI.h"
#include "engine/internal/program_setup.h"
#include "engine/log.h"
#include "tests/jni/jni_test_support.h"
#include "tests/quiet_stderr.h"

using namespace jnitest;

namespace {

class BridgeLoop : public JavaSideTest {
protected:
    // Without checked JNI: it is slower, and the point here is the VM's plain behaviour.
    BridgeLoop() : JavaSideTest(JavaSide::RealUnchecked) {}
};

long residentBytes() {
    std::ifstream statm("/proc/self/statm");
    long          size = 0, resident = 0;
    statm >> size >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

}  // namespace

TEST_F(BridgeLoop, AHundredThousandCallsOnOneThreadLeaveNoLocalReferencesBehind) {
    // Both refused at once by the Java side, so the loop starts no browser and no share worker.
    setJavaProperty(env_, "skerrow.moreUrl", "file:///nowhere");
    void (*const calls[])() = {
        InterfaceJNI::callInterstitialAd,
        [] { InterfaceJNI::shareURL("/nonexistent/screenshot.jpg", "https://l/"); },
        [] { InterfaceJNI::openURL("https://m/"); },
        InterfaceJNI::helloWorld,
        InterfaceJNI::postMessageToFB,
        InterfaceJNI::postMessageToTweet,
        InterfaceJNI::postMessageEMail,
        [] { InterfaceJNI::isInternetConnected(); },
    };
    // Each local reference takes a slot of the thread's local table; a slot freed by DeleteLocalRef
    // is used again. One probe reference after every call lands in a free slot: if the bridge left
    // references behind, the table would grow and the probe would find ever new slots.
    jclass            target = env_->FindClass("java/lang/String");
    std::set<jobject> slots;
    auto              run = [&](int n) {
        for (int i = 0; i < n; ++i) {
            calls[i % 8]();
            jobject probe = env_->NewLocalRef(target);
            slots.insert(probe);
            env_->DeleteLocalRef(probe);
        }
    };
    long before = 0, after = 0;
    {
        testing_game::QuietStderr quiet;
        run(10'000);  // warm-up: JIT, class loading, the log's and the VM's buffers
        slots.clear();
        before = residentBytes();
        run(100'000);
        after = residentBytes();
    }
    env_->DeleteLocalRef(target);
    setJavaProperty(env_, "skerrow.moreUrl", nullptr);

    RecordProperty("distinct_probe_slots", static_cast<int>(slots.size()));
    RecordProperty("rss_growth_kib", static_cast<int>((after - before) / 1024));
    std::printf("probe slots: %zu, RSS %ld KiB -> %ld KiB\n", slots.size(), before / 1024, after / 1024);
    EXPECT_FALSE(env_->ExceptionCheck());
    // 100,000 calls leaking even one reference each would need 100,000 slots.
    EXPECT_LT(slots.size(), 1000u);
#if !defined(__SANITIZE_ADDRESS__)  // AddressSanitizer keeps freed memory in quarantine (up to 256 MiB)
    EXPECT_LT(after - before, 64L << 20) << "memory grew over the loop";
#endif
}
