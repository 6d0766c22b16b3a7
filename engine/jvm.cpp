// The process's Java VM, if the program started one.
#include "engine/jvm.h"

#include "engine/internal/context.h"

namespace eng {

JavaVM* JavaVMAccess::get() { return context().vm; }
void    JavaVMAccess::set(JavaVM* vm) { context().vm = vm; }

}  // namespace eng
