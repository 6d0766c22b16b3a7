// The JNI tables of the browser build (see web_jni.h).
#include "web/web_jni.h"

#include <emscripten.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/internal/trace.h"

// The page's side of the calls (web/java_side.js).
EM_JS(void, js_share, (const char* path, const char* url),
      { Module.javaSide.share(UTF8ToString(path), UTF8ToString(url)); });
// UTF8ToString makes a JavaScript copy, so the C string has to live only for the call.
EM_JS(void, js_open_url, (const char* url), { Module.javaSide.openURL(UTF8ToString(url)); });
EM_JS(int, js_online, (), { return Module.javaSide.online() ? 1 : 0; });

namespace web {

namespace {

// Every reference handed to the bridge points at one of these.
struct Object {
    // The kind says which fields count: a Class has only className, a String only text, a Context
    // neither.
    enum Kind { Class, String, Context };
    explicit Object(Kind k, const char* name = nullptr, std::string t = {})
        : kind(k), className(name), text(std::move(t)) {}
    Kind        kind;
    const char* className;  // Class: its JNI name
    std::string text;       // String: its UTF-8 text
};

// Object also keeps a method out of the trace, see traceCall.
enum class Returns { Void, Object, Boolean };

struct Method;
using Action = jboolean (*)(const Method& m, const std::vector<Object*>& args);

// A jmethodID handed to the bridge is the address of one of these, so entries must stay where they
// are for the whole run.
struct Method {
    const char* className;
    const char* name;
    const char* signature;
    Returns     returns;
    // invoke reads exactly this many jobjects from the call, so it must match the signature:
    // shareURL's Context and two Strings make 3. A larger number would read past the arguments
    // passed.
    int         objectArgs;  // how many reference arguments the signature takes
    Action      act;         // null: nothing to do in a browser
};

// openURL's signature carries no link, only a context, so javaVm leaves the link here for openUrl
// to read.
std::string g_moreLink;
Object      g_context(Object::Context);
// Set by a failed lookup and reset only by exceptionClear; a later lookup that succeeds leaves it
// set.
bool        g_pending = false;  // a Java exception is pending

const char* kActivity = "com/velmoor/skerrow/Skerrow";
const char* kMethods = "com/velmoor/skerrow/JNIMethods";
const char* kConnection = "com/velmoor/fennick2/Skerrow";
const char* kHello = "com/Velmoor/Game/InternetConnection";
const char* kSocial = "com/Velmoor/Game/skerrow";
const char* kGetSocial = "tutorial/getsocial/quillon/GetSocial";

// findClass hands out the addresses of these elements as jclass values, so the array is static and
// they are not freed.
Object g_classes[] = {Object(Object::Class, kActivity),   Object(Object::Class, kMethods),
                      Object(Object::Class, kConnection), Object(Object::Class, kHello),
                      Object(Object::Class, kSocial),     Object(Object::Class, kGetSocial)};

// args[0] is the context and goes unused; the path and the link follow, and a null one reaches the
// page as "". The result means nothing for a void method.
jboolean share(const Method&, const std::vector<Object*>& args) {
    js_share(args[1] ? args[1]->text.c_str() : "", args[2] ? args[2]->text.c_str() : "");
    return JNI_FALSE;
}

jboolean openUrl(const Method&, const std::vector<Object*>&) {
    js_open_url(g_moreLink.c_str());
    return JNI_FALSE;
}

jboolean online(const Method&, const std::vector<Object*>&) { return js_online() ? JNI_TRUE : JNI_FALSE; }

const char*  kShareSig = "(Landroid/content/Context;Ljava/lang/String;Ljava/lang/String;)V";
// A new Java call needs its row here, and its class in g_classes too, since the class is looked up
// first.
const Method kTable[] = {
    {kActivity, "getContext", "()Landroid/content/Context;", Returns::Object, 0, nullptr},
    {kActivity, "callInterstitialAd", "()V", Returns::Void, 0, nullptr},
    {kMethods, "shareURL", kShareSig, Returns::Void, 3, share},
    {kMethods, "openURL", "(Landroid/content/Context;)V", Returns::Void, 1, openUrl},
    {kConnection, "isInternetConnection", "()Z", Returns::Boolean, 0, online},
    {kHello, "helloWorld", "()V", Returns::Void, 0, nullptr},
    {kSocial, "sendATweet", "()V", Returns::Void, 0, nullptr},
    {kSocial, "sendEMail", "()V", Returns::Void, 0, nullptr},
    {kGetSocial, "postMessage", "()V", Returns::Void, 0, nullptr},
};

// Undoes the casts made where references are handed out. It checks nothing, so only references
// made in this namespace may come in; null stays null.
Object* object(jobject ref) { return reinterpret_cast<Object*>(ref); }

// The trace line the desktop's Java side writes for the same call, so both builds read alike.
void traceCall(const Method& m, const std::vector<Object*>& args) {
    // Methods that return an object, here getContext, leave no line.
    if (!eng::Trace::isOpen() || m.returns == Returns::Object) return;
    std::string fields =
        "\"class\":" + eng::jsonQuote(m.className) + ",\"method\":" + eng::jsonQuote(m.name) + ",\"args\":[";
    // A null argument is written as a bare null and a context as the word "context". A shareURL
    // call thus ends in "args":["context","<path>","<link>"], and a call without arguments in
    // "args":[].
    for (size_t i = 0; i < args.size(); ++i) {
        if (i > 0) fields += ',';
        if (!args[i])
            fields += "null";
        else
            fields += eng::jsonQuote(args[i]->kind == Object::Context ? "context" : args[i]->text);
    }
    eng::Trace::event("java", fields + "]");
}

// The one path behind the three callStatic functions. The id is used unchecked, so it must come
// from a getStaticMethodId that succeeded. The trace line is written before the action runs, so it
// precedes whatever the page does.
jboolean invoke(jmethodID id, va_list args) {
    const auto&          m = *reinterpret_cast<const Method*>(id);
    std::vector<Object*> objects;
    objects.reserve(static_cast<size_t>(std::max(m.objectArgs, 0)));
    for (int i = 0; i < m.objectArgs; ++i) objects.push_back(object(va_arg(args, jobject)));
    traceCall(m, objects);
    // Without an action the answer is JNI_FALSE, which the void and object callers ignore.
    return m.act ? m.act(m, objects) : JNI_FALSE;
}

// --- the environment ---------------------------------------------------------------------------

jclass JNICALL findClass(JNIEnv*, const char* name) {
    for (Object& c : g_classes)
        if (std::strcmp(c.className, name) == 0) return reinterpret_cast<jclass>(&c);
    g_pending = true;  // NoClassDefFoundError
    return nullptr;
}

// Class, name and signature must all match exactly, case included. A null class, as a failed
// findClass gives, matches no row and ends in the same pending exception as an unknown method.
jmethodID JNICALL getStaticMethodId(JNIEnv*, jclass cls, const char* name, const char* sig) {
    Object* c = object(cls);
    for (const Method& m : kTable)
        if (c && c->kind == Object::Class && std::strcmp(m.className, c->className) == 0 &&
            std::strcmp(m.name, name) == 0 && std::strcmp(m.signature, sig) == 0)
            return reinterpret_cast<jmethodID>(const_cast<Method*>(&m));
    g_pending = true;  // NoSuchMethodError
    return nullptr;
}

// The variadic CallStatic...Method wrappers in jni.h pack their arguments into a va_list and call
// these V entries, so only the V forms need filling.
void JNICALL callStaticVoidV(JNIEnv*, jclass, jmethodID id, va_list args) { invoke(id, args); }

jobject JNICALL callStaticObjectV(JNIEnv*, jclass, jmethodID id, va_list args) {
    invoke(id, args);
    return reinterpret_cast<jobject>(&g_context);  // getContext is the one such method
}

jboolean JNICALL callStaticBooleanV(JNIEnv*, jclass, jmethodID id, va_list args) { return invoke(id, args); }

// Each call makes a new object that the caller must release through DeleteLocalRef. Null text
// gives an empty string object, not a null reference.
jstring JNICALL newStringUtf(JNIEnv*, const char* text) {
    return reinterpret_cast<jstring>(new Object(Object::String, nullptr, text ? text : ""));
}

void JNICALL deleteLocalRef(JNIEnv*, jobject ref) {
    Object* o = object(ref);
    // Only strings come from new; deleting a class or the context would free static storage. A
    // string reference must be deleted once and not used afterwards.
    if (o && o->kind == Object::String) delete o;  // classes and the context live for ever
}

jboolean JNICALL exceptionCheck(JNIEnv*) { return g_pending ? JNI_TRUE : JNI_FALSE; }
void JNICALL     exceptionClear(JNIEnv*) { g_pending = false; }
void JNICALL     exceptionDescribe(JNIEnv*) {}

JNINativeInterface_ makeEnvTable() {
    // Value-initialised, so each slot not set below is a null pointer: a further JNI function used
    // by the bridge must be added here before it is called.
    JNINativeInterface_ t{};
    t.FindClass = findClass;
    t.GetStaticMethodID = getStaticMethodId;
    t.CallStaticVoidMethodV = callStaticVoidV;
    t.CallStaticObjectMethodV = callStaticObjectV;
    t.CallStaticBooleanMethodV = callStaticBooleanV;
    t.NewStringUTF = newStringUtf;
    t.DeleteLocalRef = deleteLocalRef;
    t.ExceptionCheck = exceptionCheck;
    t.ExceptionClear = exceptionClear;
    t.ExceptionDescribe = exceptionDescribe;
    return t;
}

// g_env holds just a pointer to this table, so the table has static lifetime like g_env itself.
const JNINativeInterface_ g_envTable = makeEnvTable();
JNIEnv                    g_env{&g_envTable};

// --- the VM: one thread, always attached -------------------------------------------------------

jint JNICALL getEnv(JavaVM*, void** env, jint) {
    *env = &g_env;
    // The requested version is ignored and JNI_EDETACHED is never the answer, so a caller that
    // attaches only when detached will not attach, and has nothing to detach.
    return JNI_OK;
}

jint JNICALL attach(JavaVM*, void** env, void*) {
    *env = &g_env;
    return JNI_OK;
}

jint JNICALL detach(JavaVM*) { return JNI_OK; }
jint JNICALL destroy(JavaVM*) { return JNI_OK; }

JNIInvokeInterface_ makeVmTable() {
    JNIInvokeInterface_ t{};
    t.GetEnv = getEnv;
    t.AttachCurrentThread = attach;
    t.AttachCurrentThreadAsDaemon = attach;
    t.DetachCurrentThread = detach;
    t.DestroyJavaVM = destroy;
    return t;
}

const JNIInvokeInterface_ g_vmTable = makeVmTable();
JavaVM                    g_vm{&g_vmTable};

}  // namespace

// The link is copied, so the caller's string may go away. Each call returns the same VM and
// replaces the link for later openURL calls.
JavaVM* javaVm(const std::string& moreLink) {
    g_moreLink = moreLink;
    return &g_vm;
}

}  // namespace web
