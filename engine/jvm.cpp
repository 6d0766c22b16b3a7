// The process's Java VM, if the program started one.
#include "engine/jvm.h"

#include "engine/internal/context.h"
#include "engine/internal/java_fallback.h"

namespace eng {

// Keeps the process's VM pointer and the two desktop handlers in the shared context; the fallback
// calls look their handler up there and pass the strings on.
JavaVM* JavaVMAccess::get() { return context().vm; }
void    JavaVMAccess::set(JavaVM* vm) { context().vm = vm; }

void JavaFallback::shareURL(const char* path, const char* link) {
    // A null pointer becomes an empty string, since a std::string cannot be built from null.
    if (context().javaless.share) context().javaless.share(path ? path : "", link ? link : "");
}

void JavaFallback::openURL(const char* link) {
    if (context().javaless.open) context().javaless.open(link ? link : "");
}

void javaless::set(std::function<void(const std::string&, const std::string&)> share,
                   std::function<void(const std::string&)>                     open) {
    context().javaless.share = std::move(share);
    context().javaless.open = std::move(open);
}

}  // namespace eng
