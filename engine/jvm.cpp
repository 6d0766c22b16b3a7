// The process's Java VM, if the program started one.
#include "engine/jvm.h"

namespace eng {

namespace {
JavaVM* g_vm = nullptr;
}

JavaVM* JavaVMAccess::get() { return g_vm; }
void    JavaVMAccess::set(JavaVM* vm) { g_vm = vm; }

}  // namespace eng
