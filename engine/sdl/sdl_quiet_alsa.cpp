// ALSA's error handler (see sdl_quiet_alsa.h).
#include "engine/sdl/sdl_quiet_alsa.h"

#include <dlfcn.h>

#include <cstdarg>
#include <cstdio>

#include "engine/internal/context.h"

namespace eng::sdl {

namespace {

// The signature of ALSA's snd_lib_error_handler_t.
using AlsaErrorHandler = void (*)(const char* file, int line, const char* function, int err, const char* fmt,
                                  ...);
using SetHandler = int (*)(AlsaErrorHandler handler);

void alsaError(const char* file, int line, const char* function, int, const char* fmt, ...) {
    if (!context().logToStderr) return;
    char    text[512];
    va_list args;
    va_start(args, fmt);
    vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    fprintf(stderr, "ALSA lib %s:%d:(%s) %s\n", file ? file : "?", line, function ? function : "?", text);
}

}  // namespace

void quietAlsa() {
#ifdef __EMSCRIPTEN__
    // A page has no ALSA, and WebAssembly without dynamic linking aborts on any dlopen.
    return;
#endif
    // Never closed: SDL opens the same library later and ALSA keeps calling the handler.
    void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!alsa) return;
    if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler"))) set(&alsaError);
}

}  // namespace eng::sdl
