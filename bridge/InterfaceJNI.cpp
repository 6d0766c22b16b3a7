// InterfaceJNI: each function attaches if needed, looks up, calls, logs, and detaches what it attached.
//
// Nothing survives a call: every local reference made here is deleted before the function returns
// (the game thread never returns to Java, so its local frame would only grow), and every Java
// exception, from a failed lookup or from the called method, is cleared at once so the next JNI call
// is legal. A class that cannot be found takes the same way out as a method that cannot be found.
#include "bridge/InterfaceJNI.h"

#include <jni.h>

#include <cstdint>

#include "engine/jvm.h"
#include "engine/log.h"

namespace {

constexpr jint kJniVersion = 0x10006;

constexpr const char* kActivityClass = "com/velmoor/skerrow/Skerrow";
constexpr const char* kMethodsClass = "com/velmoor/skerrow/JNIMethods";
constexpr const char* kContextSig = "()Landroid/content/Context;";

// The calling thread's environment for one call. A thread attached here is detached when this goes
// out of scope, on every way out; declare it before any LocalRef so those are deleted first.
class ThreadEnv {
public:
    ThreadEnv() : vm_(eng::JavaVMAccess::get()) {}
    ~ThreadEnv() {
        if (attached_) vm_->DetachCurrentThread();
    }
    ThreadEnv(const ThreadEnv&) = delete;
    ThreadEnv& operator=(const ThreadEnv&) = delete;

    // Status of asking for the thread's environment; without a VM the thread counts as detached.
    jint get() { return vm_ ? vm_->GetEnv(reinterpret_cast<void**>(&env_), kJniVersion) : JNI_EDETACHED; }

    // Status of attaching the thread; without a VM the attach fails as a VM would refuse it.
    jint attach() {
        if (!vm_) return JNI_ERR;
        jint status = vm_->AttachCurrentThread(reinterpret_cast<void**>(&env_), nullptr);
        attached_ = status >= 0;
        return status;
    }

    JNIEnv* env() const { return env_; }

private:
    JavaVM* vm_ = nullptr;
    JNIEnv* env_ = nullptr;
    bool    attached_ = false;
};

// One local reference, deleted when the call is over.
template <class T>
class LocalRef {
public:
    LocalRef(JNIEnv* env, T ref) : env_(env), ref_(ref) {}
    ~LocalRef() {
        if (ref_) env_->DeleteLocalRef(ref_);
    }
    LocalRef(const LocalRef&) = delete;
    LocalRef& operator=(const LocalRef&) = delete;

    T get() const { return ref_; }

private:
    JNIEnv* env_;
    T       ref_;
};

// A failed lookup (or string) leaves an exception pending; the failure text says enough: drop it quietly.
void dropLookupException(JNIEnv* env) {
    if (env->ExceptionCheck()) env->ExceptionClear();
}

// An exception thrown by Java code is a bug on the Java side: show its stack trace on stderr, then clear.
void dropCallException(JNIEnv* env) {
    if (env->ExceptionCheck()) {
        env->ExceptionDescribe();
        env->ExceptionClear();
    }
}

jclass findClass(JNIEnv* env, const char* name) {
    jclass cls = env->FindClass(name);
    dropLookupException(env);
    return cls;
}

// Null when the class is missing too, so a missing class and a missing method go the same way.
jmethodID findStatic(JNIEnv* env, jclass cls, const char* name, const char* signature) {
    if (!cls) return nullptr;
    jmethodID id = env->GetStaticMethodID(cls, name, signature);
    dropLookupException(env);
    return id;
}

jstring newString(JNIEnv* env, const char* text) {
    if (!text) return nullptr;
    jstring s = env->NewStringUTF(text);
    dropLookupException(env);
    return s;
}

// A method identifier as an int for "%d": its low 31 bits, which tell two identifiers apart in a log
// and are always defined to print; null is 0 and nothing else is (ids are aligned pointers, so an
// id whose low 31 bits are all zero is next to impossible, but it would still print as 1, not 0).
int loggableId(jmethodID id) {
    auto bits = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(id) & 0x7fffffffu);
    if (id && bits == 0) bits = 1;
    return static_cast<int>(bits);
}

// callInterstitialAd and helloWorld: a parameterless void method, with the helloWorld texts.
void callPlain(const char* className, const char* method) {
    ThreadEnv thread;
    eng::debugLog("Static helloWorld");
    jint status = thread.get();
    if (status < 0) {
        status = thread.attach();
        eng::debugLog("helloWorld Status 2: %d", status);
        if (status < 0) return;
    }
    eng::debugLog("helloWorld Status: %d", status);
    JNIEnv* env = thread.env();

    LocalRef<jclass> cls(env, findClass(env, className));
    jmethodID        id = findStatic(env, cls.get(), method, "()V");
    if (!id) {
        eng::debugLog("helloWorld FAIL GET METHOD STATIC");
        return;
    }
    env->CallStaticVoidMethod(cls.get(), id);
    dropCallException(env);
    eng::debugLog("helloWorld Done ");
}

// The three social posts: parameterless void methods; a missing one only skips the call.
void callSocial(const char* openingText, const char* className, const char* method, const char* classText) {
    ThreadEnv thread;
    eng::debugLog("%s", openingText);
    jint status = thread.get();
    if (status < 0) {
        status = thread.attach();
        eng::debugLog("Status 2: %d", status);
        if (status < 0) return;
        eng::debugLog("Status isAttached: %d", 1);
    }
    eng::debugLog("Status: %d", status);
    JNIEnv* env = thread.env();

    LocalRef<jclass> cls(env, findClass(env, className));
    eng::debugLog("%s", classText);
    jmethodID id = findStatic(env, cls.get(), method, "()V");
    eng::debugLog("mID: %d", loggableId(id));
    if (id) {
        env->CallStaticVoidMethod(cls.get(), id);
        dropCallException(env);
    }
    eng::debugLog("Finish");
}

// The application context from the activity class; null (exception cleared) if getContext throws.
jobject fetchContext(JNIEnv* env, jclass activity, jmethodID getContext) {
    jobject context = env->CallStaticObjectMethod(activity, getContext);
    dropCallException(env);
    return context;
}

// The start both calls with the application context share: their opening text, the thread's
// environment (attached if Java did not know the thread) and its status. Null when the attach failed.
JNIEnv* beginContextCall(ThreadEnv& thread, const char* opening) {
    eng::debugLog("%s", opening);
    jint status = thread.get();
    if (status < 0) {
        status = thread.attach();
        eng::debugLog("Open URL Status 2: %d", status);
        if (status < 0) return nullptr;
    }
    eng::debugLog("helloWorld Status: %d", status);
    return thread.env();
}

}  // namespace

void InterfaceJNI::callInterstitialAd() { callPlain(kActivityClass, "callInterstitialAd"); }

void InterfaceJNI::helloWorld() { callPlain("com/Velmoor/Game/InternetConnection", "helloWorld"); }

void InterfaceJNI::shareURL(const char* path, const char* url) {
    ThreadEnv thread;
    JNIEnv*   env = beginContextCall(thread, "Static Share URL");
    if (!env) {
        // No Java at all (a desktop without a Java runtime): the program shares the picture itself.
        if (!eng::JavaVMAccess::get()) eng::JavaFallback::shareURL(path, url);
        return;
    }

    LocalRef<jclass> activity(env, findClass(env, kActivityClass));
    LocalRef<jclass> methods(env, findClass(env, kMethodsClass));
    jmethodID        getContext = findStatic(env, activity.get(), "getContext", kContextSig);
    jmethodID        share = findStatic(env, methods.get(), "shareURL",
                                        "(Landroid/content/Context;Ljava/lang/String;Ljava/lang/String;)V");
    if (!getContext || !share) {
        eng::debugLog("helloWorld FAIL GET METHOD STATIC");
        return;
    }
    LocalRef<jstring> jpath(env, newString(env, path));
    LocalRef<jstring> jurl(env, newString(env, url));
    LocalRef<jobject> context(env, fetchContext(env, activity.get(), getContext));
    env->CallStaticVoidMethod(methods.get(), share, context.get(), jpath.get(), jurl.get());
    dropCallException(env);
    eng::debugLog("shareURL Done ");
}

void InterfaceJNI::openURL(const char* url) {
    // The Java side knows its page and gets the context alone; without Java the program opens url.
    ThreadEnv thread;
    JNIEnv*   env = beginContextCall(thread, "Static Open URL");
    if (!env) {
        if (!eng::JavaVMAccess::get()) eng::JavaFallback::openURL(url);
        return;
    }

    LocalRef<jclass> activity(env, findClass(env, kActivityClass));
    LocalRef<jclass> methods(env, findClass(env, kMethodsClass));
    jmethodID        getContext = findStatic(env, activity.get(), "getContext", kContextSig);
    jmethodID        open = findStatic(env, methods.get(), "openURL", "(Landroid/content/Context;)V");
    if (!getContext || !open) {
        eng::debugLog("helloWorld FAIL GET METHOD STATIC");
        return;
    }
    LocalRef<jobject> context(env, fetchContext(env, activity.get(), getContext));
    env->CallStaticVoidMethod(methods.get(), open, context.get());
    dropCallException(env);
    eng::debugLog("helloWorld Done ");
}

void InterfaceJNI::postMessageToFB() {
    callSocial("Static postMessageToFB", "tutorial/getsocial/quillon/GetSocial", "postMessage",
               "jClass Located?");
}

void InterfaceJNI::postMessageToTweet() {
    callSocial("Static postMessageToTweet", "com/Velmoor/Game/skerrow", "sendATweet", "jClass ");
}

void InterfaceJNI::postMessageEMail() {
    callSocial("Static postMessageEMail", "com/Velmoor/Game/skerrow", "sendEMail", "jClass Located?");
}

bool InterfaceJNI::isInternetConnected() {
    ThreadEnv thread;
    eng::debugLog("InterfaceJNI isInternetConnected");
    jint status = thread.get();
    if (status < 0) {
        eng::debugLog("isInternetConnected Status < 0 Failed to get JNI Enviroment!!!");
        status = thread.attach();
        eng::debugLog("isInternetConnected Status 2: %d", status);
        if (status < 0) {
            eng::debugLog("isInternetConnected Status < 0 !!!");
            return false;
        }
        eng::debugLog("isInternetConnected Status isAttached: %d", 1);
    }
    eng::debugLog("isInternetConnected Status: %d", status);
    JNIEnv* env = thread.env();

    eng::debugLog("isInternetConnected Finding Class....");
    LocalRef<jclass> cls(env, findClass(env, "com/velmoor/fennick2/Skerrow"));
    eng::debugLog("isInternetConnected Getting method....");
    jmethodID id = findStatic(env, cls.get(), "isInternetConnection", "()Z");
    if (!id) {
        eng::debugLog("isInternetConnected FAIL GET METHOD STATIC");
        return false;
    }
    eng::debugLog("isInternetConnected Calling method....");
    // A method that throws answers JNI_FALSE, so a failed check reads as "not connected".
    bool connected = env->CallStaticBooleanMethod(cls.get(), id) == JNI_TRUE;
    dropCallException(env);
    eng::debugLog("Call done ");
    eng::debugLog("isInternetConnected Done, value is: %d", connected ? 1 : 0);
    return connected;
}
