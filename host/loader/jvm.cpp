// The embedded Java VM: libjvm is found through the JDK's own layout and loaded with dlopen, so the
// program runs (without Java) on a machine with no JDK and follows whichever JDK the user has.
//
// HotSpot needs its own handlers for SIGSEGV, SIGBUS, SIGFPE and SIGILL (it turns null checks and
// safepoint polls into faults), so nothing may replace them after the VM starts. Signals stay
// normal otherwise (no -Xrs): SIGQUIT prints Java thread stacks; whoever installs SIGINT/SIGTERM
// handlers later (SDL does) decides what those do.
#include "host/loader/jvm.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "engine/internal/trace.h"
#include "engine/jvm.h"

#ifndef SKERROW_DEFAULT_JVM
#define SKERROW_DEFAULT_JVM ""
#endif

namespace fs = std::filesystem;

namespace {

using CreateJavaVmFn = jint (*)(JavaVM**, void**, void*);

// HotSpot allows one VM per process even after DestroyJavaVM; remember the attempt to say so plainly.
std::atomic<bool> vmStarted{false};

bool isFile(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

// The first executable called name in PATH, as a shell would find it; empty if none.
fs::path findOnPath(std::string_view name) {
    const char* path = std::getenv("PATH");
    if (!path) return {};
    std::string_view rest = path;
    while (true) {
        size_t           colon = rest.find(':');
        std::string_view dir = rest.substr(0, colon);
        fs::path         candidate = fs::path(dir.empty() ? "." : std::string(dir)) / name;
        if (isFile(candidate) && access(candidate.c_str(), X_OK) == 0) return candidate;
        if (colon == std::string_view::npos) return {};
        rest.remove_prefix(colon + 1);
    }
}

// bin/javac (or bin/java) -> the JDK's home -> its server VM.
fs::path libJvmBeside(const fs::path& tool) {
    std::error_code ec;
    fs::path        real = fs::canonical(tool, ec);
    if (ec) return {};
    return real.parent_path().parent_path() / "lib" / "server" / "libjvm.so";
}

std::string describeStatus(jint status) {
    switch (status) {
        case JNI_ENOMEM:
            return "not enough memory";
        case JNI_EEXIST:
            return "a Java VM already exists in this process";
        case JNI_EVERSION:
            return "JNI version 1.6 is not supported";
        case JNI_EINVAL:
            return "a VM option was not accepted";
        default:
            return "status " + std::to_string(status);
    }
}

std::string jsonOf(JNIEnv* env, jstring s) { return s ? eng::jsonQuote(javaStringToUtf8(env, s)) : "null"; }

// The pending exception as text ("java.lang.NoClassDefFoundError: ..."), cleared.
std::string takeException(JNIEnv* env) {
    jthrowable thrown = env->ExceptionOccurred();
    env->ExceptionClear();
    if (!thrown) return "no exception";
    std::string text = "an exception that cannot be described";
    jclass      throwable = env->FindClass("java/lang/Throwable");
    jmethodID   toString =
        throwable ? env->GetMethodID(throwable, "toString", "()Ljava/lang/String;") : nullptr;
    auto described = toString ? static_cast<jstring>(env->CallObjectMethod(thrown, toString)) : nullptr;
    if (described && !env->ExceptionCheck()) text = javaStringToUtf8(env, described);
    env->ExceptionClear();
    if (described) env->DeleteLocalRef(described);
    if (throwable) env->DeleteLocalRef(throwable);
    env->DeleteLocalRef(thrown);
    return text;
}

// DesktopTrace.event(className, method, args): one "java" line in the trace.
void JNICALL traceJavaEvent(JNIEnv* env, jclass, jstring className, jstring method, jobjectArray args) {
    if (!eng::Trace::isOpen()) return;
    std::string fields =
        "\"class\":" + jsonOf(env, className) + ",\"method\":" + jsonOf(env, method) + ",\"args\":[";
    jsize n = args ? env->GetArrayLength(args) : 0;
    for (jsize i = 0; i < n; ++i) {
        auto arg = static_cast<jstring>(env->GetObjectArrayElement(args, i));
        if (i > 0) fields += ',';
        fields += jsonOf(env, arg);
        env->DeleteLocalRef(arg);
    }
    fields += ']';
    eng::Trace::event("java", fields);
}

// The trace hook is a nicety: a jar without it still gives a working Java side, so only warn.
void registerTrace(JNIEnv* env) {
    jclass cls = env->FindClass("com/velmoor/skerrow/DesktopTrace");
    if (!cls) {
        const std::string why = takeException(env);
        std::fprintf(
            stderr,
            "skerrow: the Java side cannot give com/velmoor/skerrow/DesktopTrace (%s); Java calls are "
            "not traced\n",
            why.c_str());
        return;
    }
    JNINativeMethod event{const_cast<char*>("event"),
                          const_cast<char*>("(Ljava/lang/String;Ljava/lang/String;[Ljava/lang/String;)V"),
                          reinterpret_cast<void*>(&traceJavaEvent)};
    if (env->RegisterNatives(cls, &event, 1) != JNI_OK) {
        env->ExceptionClear();
        std::fprintf(stderr, "skerrow: cannot register DesktopTrace.event; Java calls are not traced\n");
    }
    env->DeleteLocalRef(cls);
}

// The VM takes the process's locale from the environment as it starts (setlocale(LC_ALL, "")) and
// keeps it: under a locale whose decimal mark is a comma the program's traces and dumps would then
// read "t":0,5. It also takes its file-name encoding from it, and in the C locale (LANG=C, or a
// locale that is not installed) that is ASCII, so a data folder named with any other letter could
// not be shared. The VM starts with a UTF-8 character type where the environment has none (the
// program's names are UTF-8), and the program's own locale comes back once it has started.
class VmLocale {
public:
    VmLocale() {
        if (const char* now = setlocale(LC_ALL, nullptr)) before_ = now;
        locale_t   env = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
        const bool utf8 = env && std::string_view(nl_langinfo_l(CODESET, env)) == "UTF-8";
        if (env) freelocale(env);
        if (utf8) return;
        if (const char* all = getenv("LC_ALL")) all_ = all;
        setenv("LC_ALL", "C.UTF-8", 1);
        changed_ = true;
    }
    ~VmLocale() {
        if (changed_ && all_.empty()) unsetenv("LC_ALL");
        if (changed_ && !all_.empty()) setenv("LC_ALL", all_.c_str(), 1);
        setlocale(LC_ALL, before_.c_str());
    }
    VmLocale(const VmLocale&) = delete;
    VmLocale& operator=(const VmLocale&) = delete;

private:
    std::string before_ = "C", all_;
    bool        changed_ = false;
};

#if defined(__SANITIZE_ADDRESS__)
void probeHandler(int) {}

// AddressSanitizer keeps SIGSEGV to itself unless told otherwise, and HotSpot cannot run without it.
bool segvHandlerAllowed() {
    struct sigaction probe = {};
    struct sigaction previous = {};
    struct sigaction now = {};
    probe.sa_handler = probeHandler;
    sigemptyset(&probe.sa_mask);
    sigaction(SIGSEGV, &probe, &previous);
    sigaction(SIGSEGV, nullptr, &now);
    sigaction(SIGSEGV, &previous, nullptr);
    return now.sa_handler == probeHandler;
}
#endif

uint32_t little32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// What is wrong with the zip bytes of a jar ("" when nothing is): it must start with a local file
// header and end with a directory record whose directory lies inside the file.
std::string zipProblem(const std::string& bytes) {
    if (bytes.empty()) return "it is empty";
    if (bytes.compare(0, 4, "PK\x03\x04", 4) != 0) return "it does not start like a zip file";
    // The end record is 22 bytes plus a comment of at most 65535.
    const size_t lowest = bytes.size() > 22 + 65535 ? bytes.size() - 22 - 65535 : 0;
    for (size_t at = bytes.size() >= 22 ? bytes.size() - 22 + 1 : 0; at-- > lowest;) {
        if (bytes.compare(at, 4, "PK\x05\x06", 4) != 0) continue;
        const auto*    end = reinterpret_cast<const unsigned char*>(bytes.data() + at);
        const uint64_t size = little32(end + 12), offset = little32(end + 16);
        if (offset + size > at || bytes.compare(static_cast<size_t>(offset), 4, "PK\x01\x02", 4) != 0)
            return "its zip directory points outside the file (cut short or overwritten?)";
        return "";
    }
    return "it has no zip directory at its end (cut short?)";
}

// False with errno set when the file cannot be opened or read to its end.
bool readWhole(const std::string& path, std::string& bytes) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char    buffer[1 << 16];
    ssize_t n = 0;
    while ((n = read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0) bytes.append(buffer, static_cast<size_t>(n));
    const int err = errno;
    close(fd);
    errno = err;
    return n == 0;
}

// A damaged jar would start a VM that then finds none of the bridge's classes; say what is wrong
// with the file instead, before any VM starts.
bool checkJar(const std::string& path, std::string& error) {
    const std::string name = "the Java side " + (path.empty() ? std::string("(no jar given)") : path);
    std::error_code   ec;
    const auto        status = fs::status(path, ec);
    if (path.empty() || status.type() == fs::file_type::not_found) {
        error = name + " does not exist";
        return false;
    }
    if (status.type() == fs::file_type::directory) {
        error = name + " is a folder, not a jar";
        return false;
    }
    std::string bytes;
    if (!readWhole(path, bytes)) {
        error = name + " cannot be read (" + std::strerror(errno) + ")";
        return false;
    }
    if (std::string problem = zipProblem(bytes); !problem.empty()) {
        error = name + " is not a usable jar: " + problem;
        return false;
    }
    return true;
}

}  // namespace

// Java text as UTF-8 (GetStringUTFChars gives modified UTF-8, which is not valid JSON text for
// characters outside the BMP); a lone surrogate becomes U+FFFD.
std::string javaStringToUtf8(JNIEnv* env, jstring s) {
    jsize        n = env->GetStringLength(s);
    const jchar* chars = env->GetStringCritical(s, nullptr);
    std::string  out;
    out.reserve(static_cast<size_t>(n));
    for (jsize i = 0; i < n; ++i) {
        char32_t c = chars[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && chars[i + 1] >= 0xDC00 && chars[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (chars[++i] - 0xDC00);
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    env->ReleaseStringCritical(s, chars);
    return out;
}

std::string findLibJvm(std::string& error) {
    if (const char* home = std::getenv("JAVA_HOME"); home && *home) {
        // The user named a JDK: use that one or say why not, rather than quietly take another.
        fs::path lib = fs::path(home) / "lib" / "server" / "libjvm.so";
        if (isFile(lib)) return lib.string();
        error = "JAVA_HOME is " + std::string(home) + " but " + lib.string() + " does not exist";
        return {};
    }
    for (std::string_view tool : {"javac", "java"}) {
        fs::path exe = findOnPath(tool);
        if (exe.empty()) continue;
        fs::path lib = libJvmBeside(exe);
        if (!lib.empty() && isFile(lib)) return lib.string();
    }
    if (isFile(SKERROW_DEFAULT_JVM)) return SKERROW_DEFAULT_JVM;
    error = "no JDK found (JAVA_HOME is not set and no javac or java on PATH leads to lib/server/libjvm.so)";
    return {};
}

JavaVM* startJavaVm(const JavaVmOptions& options, std::string& error) {
    if (vmStarted.load()) {
        error = "a Java VM was already started in this process, and HotSpot allows only one";
        return nullptr;
    }
    if (!checkJar(options.jarPath, error)) return nullptr;
#if defined(__SANITIZE_ADDRESS__)
    if (!segvHandlerAllowed()) {
        error =
            "AddressSanitizer keeps SIGSEGV, which HotSpot needs (run with "
            "ASAN_OPTIONS=handle_segv=0:allow_user_segv_handler=1:detect_leaks=0)";
        return nullptr;
    }
#endif
    std::string lib = findLibJvm(error);
    if (lib.empty()) return nullptr;
    // Never closed: the VM lives until the process ends.
    void* handle = dlopen(lib.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        error = "cannot load " + lib + ": " + dlerror();
        return nullptr;
    }
    auto create = reinterpret_cast<CreateJavaVmFn>(dlsym(handle, "JNI_CreateJavaVM"));
    if (!create) {
        error = lib + " has no JNI_CreateJavaVM";
        return nullptr;
    }

    std::vector<std::string> text = {
        "-Djava.class.path=" + options.jarPath,
        "-Djava.awt.headless=true",
        // The Java side allocates next to nothing: a small heap and the serial collector keep the
        // VM's memory and threads few.
        "-Xmx64m",
        "-XX:+UseSerialGC",
        // No hsperfdata file in /tmp for every run of the game.
        "-XX:-UsePerfData",
    };
    if (!options.dataDir.empty()) text.push_back("-Dskerrow.dataDir=" + options.dataDir);
    text.insert(text.end(), options.extraOptions.begin(), options.extraOptions.end());
    std::vector<JavaVMOption> vmOptions;
    vmOptions.reserve(text.size());
    for (std::string& t : text) vmOptions.push_back(JavaVMOption{t.data(), nullptr});

    JavaVMInitArgs args{};
    args.version = JNI_VERSION_1_6;
    args.nOptions = static_cast<jint>(vmOptions.size());
    args.options = vmOptions.data();
    args.ignoreUnrecognized = JNI_FALSE;

    vmStarted = true;
    JavaVM* vm = nullptr;
    JNIEnv* env = nullptr;
    jint    status = JNI_ERR;
    {
        VmLocale locale;
        status = create(&vm, reinterpret_cast<void**>(&env), &args);
    }
    if (status != JNI_OK) {
        error = "JNI_CreateJavaVM failed: " + describeStatus(status);
        return nullptr;
    }
    registerTrace(env);
    return vm;
}

void stopJavaVm(JavaVM* vm) {
    if (!vm) return;
    if (eng::JavaVMAccess::get() == vm) eng::JavaVMAccess::set(nullptr);
    vm->DestroyJavaVM();
}
