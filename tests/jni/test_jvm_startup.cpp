// Finding libjvm through the JDK's layout, and the reasons startJavaVm gives when it cannot start.
// These tests start no VM (they run in a process that has none) and change PATH and JAVA_HOME.
#include <cstdlib>
#include <optional>

#include "host/loader/jvm.h"
#include "tests/build_paths.h"
#include "tests/jni/jni_test_support.h"
#include "tests/test_util.h"

namespace fs = std::filesystem;
using namespace jnitest;

namespace {

using EnvVar = testing_util::ScopedEnv;

// Drives findLibJvm and startJavaVm through files laid out in the scratch folder and through
// JAVA_HOME and PATH. The lookup tests compare the returned path with the expected one, and the
// refusal tests expect a null VM and check the text left in the error string. JavaSide::None goes
// to the base fixture because a VM already running in the process would defeat these tests.
class JvmStartup : public JavaSideTest {
protected:
    JvmStartup() : JavaSideTest(JavaSide::None) {}
};

// Parent folders come first because writeFile needs somewhere to write; owner_all then adds the
// execute bit that a plain written file lacks.
void touchExecutable(const fs::path& p) {
    fs::create_directories(p.parent_path());
    writeFile(p, "#!/bin/sh\n");
    fs::permissions(p, fs::perms::owner_all);
}

// An empty file is enough to stand for libjvm.so, since the lookup tests compare paths and load
// nothing.
void touch(const fs::path& p) {
    fs::create_directories(p.parent_path());
    writeFile(p, "");
}

}  // namespace

TEST_F(JvmStartup, LibJvmIsFoundThroughTheJdkLayout) {
    const fs::path root = scratchDir() / "jdks";
    // jdkA has javac, jdkB only java, jdkC a javac but no VM; shims/ links into jdkA like
    // /usr/bin/javac does through the alternatives.
    touchExecutable(root / "jdkA/bin/javac");
    touch(root / "jdkA/lib/server/libjvm.so");
    touchExecutable(root / "jdkB/bin/java");
    touch(root / "jdkB/lib/server/libjvm.so");
    touchExecutable(root / "jdkC/bin/javac");
    fs::create_directories(root / "shims");
    // The shims folder has no lib/server beside it, so jdkA's VM can only be reached by resolving
    // the link to its target.
    fs::create_symlink(root / "jdkA/bin/javac", root / "shims/javac");
    fs::create_directories(root / "empty");

    const std::string a = (root / "jdkA/lib/server/libjvm.so").string();
    const std::string b = (root / "jdkB/lib/server/libjvm.so").string();
    struct Case {
        const char*                what;
        std::optional<std::string> javaHome;
        std::string                path;
        std::string                found;
    };
    // Each row leaves a wrong answer within reach: in the first, PATH alone would lead to jdkA, so
    // getting jdkB proves that JAVA_HOME was consulted first.
    const Case cases[] = {
        {"JAVA_HOME wins over PATH", (root / "jdkB").string(), (root / "shims").string(), b},
        {"javac through a link", std::nullopt, (root / "shims").string(), a},
        {"an empty JAVA_HOME counts as unset", "", (root / "shims").string(), a},
        {"java when there is no javac", std::nullopt, (root / "jdkB/bin").string(), b},
        {"PATH in order", std::nullopt, (root / "empty").string() + ":" + (root / "shims").string(), a},
        {"a javac without a VM is passed over", std::nullopt,
         (root / "jdkC/bin").string() + ":" + (root / "jdkB/bin").string(), b},
        {"the build machine's VM when nothing else", std::nullopt, (root / "empty").string(),
         SKERROW_DEFAULT_JVM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EnvVar      home("JAVA_HOME", c.javaHome);
        EnvVar      path("PATH", c.path);
        std::string error;
        EXPECT_EQ(findLibJvm(error), c.found);
        // Success must leave no message, even when a candidate such as jdkC was passed over on the
        // way.
        EXPECT_EQ(error, "");
    }
}

TEST_F(JvmStartup, AJavaHomeWithoutAVmIsTheReasonAndNoOtherJdkIsTaken) {
    // Stays in scope to the end of the test, so startJavaVm below meets the same bad JAVA_HOME as
    // findLibJvm.
    EnvVar      home("JAVA_HOME", (scratchDir() / "not-a-jdk").string());
    std::string error;
    EXPECT_EQ(findLibJvm(error), "");
    EXPECT_EQ(error, "JAVA_HOME is " + (scratchDir() / "not-a-jdk").string() + " but " +
                         (scratchDir() / "not-a-jdk/lib/server/libjvm.so").string() + " does not exist");

    JavaVmOptions options;
    // The real jar is named so that JAVA_HOME is the only thing left to complain about.
    options.jarPath = testing_paths::jar();
    // Without this, the text left by findLibJvm would satisfy the search below whatever
    // startJavaVm wrote.
    error.clear();
    EXPECT_EQ(startJavaVm(options, error), nullptr);
    EXPECT_NE(error.find("JAVA_HOME is "), std::string::npos) << error;
}

TEST_F(JvmStartup, AMissingJarIsTheReason) {
    JavaVmOptions options;
    options.jarPath = "/nonexistent/skerrow.jar";
    std::string error;
    EXPECT_EQ(startJavaVm(options, error), nullptr);
    EXPECT_EQ(error, "the Java side /nonexistent/skerrow.jar does not exist");
}

// A damaged jar is named with what is wrong with it, before any VM starts (and the program then runs
// without Java, so the bridge takes its failure paths).
TEST_F(JvmStartup, ADamagedJarIsNamedWithWhatIsWrong) {
    const std::string real = readFile(testing_paths::jar());
    // The cuts below subtract 10 and 22 from sizes taken from this jar; a very small one would
    // make the unsigned arithmetic wrap.
    ASSERT_GT(real.size(), 1000u);
    struct Case {
        const char* name;
        std::string bytes;
        const char* says;
    };
    // A zip ends with a 22-byte end record when it has no comment. Losing 10 bytes breaks that
    // record, while the last row keeps it and overwrites what precedes it, at unchanged length:
    // 1001 bytes become 500 + 479 + 22.
    const Case cases[] = {
        {"empty", "", "is not a usable jar: it is empty"},
        {"text", "this is no jar\n", "does not start like a zip file"},
        {"cut in half", real.substr(0, real.size() / 2), "no zip directory"},
        {"tail lost", real.substr(0, real.size() - 10), "no zip directory"},
        {"directory overwritten",
         real.substr(0, real.size() / 2) + std::string(real.size() - real.size() / 2 - 22, 'x') +
             real.substr(real.size() - 22),
         "points outside the file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path jar = scratchDir() / (std::string(c.name) + ".jar");
        writeFile(jar, c.bytes);
        JavaVmOptions options;
        options.jarPath = jar.string();
        std::string error;
        EXPECT_EQ(startJavaVm(options, error), nullptr);
        // The space after the path makes sure the whole file name was reported, not just a prefix
        // of a longer one.
        EXPECT_TRUE(error.starts_with("the Java side " + jar.string() + " ")) << error;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
}

TEST_F(JvmStartup, AFolderNamedLikeTheJarIsSaidToBeAFolder) {
    const fs::path jar = scratchDir() / "skerrow.jar";
    // Creates a folder at the jar's own path, so a check for mere existence would let it through.
    fs::create_directories(jar);
    JavaVmOptions options;
    options.jarPath = jar.string();
    std::string error;
    EXPECT_EQ(startJavaVm(options, error), nullptr);
    EXPECT_EQ(error, "the Java side " + jar.string() + " is a folder, not a jar");
}
