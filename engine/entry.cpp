// The library load: keep the VM, run the game's native entry.
#include "engine/entry.h"

#include "engine/jvm.h"

namespace eng {

jint onLibraryLoad(JavaVM* vm, NativeEntry entry) {
    JavaVMAccess::set(vm);
    JNIEnv* env = nullptr;
    if (vm && vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6) != JNI_OK) env = nullptr;
    if (entry) entry(env);
    return JNI_VERSION_1_6;
}

}  // namespace eng
