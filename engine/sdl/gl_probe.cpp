// Which OpenGL an X display offers, asked by a child process (see gl_probe.h).
//
// The child shares nothing with SDL's state: it opens a display connection of its own and reaches
// Xlib and GLX through dlopen (no link to either), writes the name down a pipe and leaves with
// _exit, so none of this process's handlers or buffers run twice. The parent waits a bounded time
// and kills a child that hangs.
#include "engine/sdl/gl_probe.h"

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#endif

namespace eng::sdl {

#if defined(__linux__) && !defined(__EMSCRIPTEN__)

namespace {

constexpr int    kWaitMs = 3000;  // a context on a software OpenGL takes about 100 ms here
constexpr size_t kLongestName = 512;
constexpr char   kNoGl = '\x01';  // the child's whole answer when the display has no OpenGL

template <typename F>
F symbol(void* library, const char* name) {
    return reinterpret_cast<F>(dlsym(library, name));
}

// In the child: the renderer's name, or "" when there is no OpenGL to ask.
std::string childAsk(const char* displayName) {
    void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    void* gl = dlopen("libGL.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!x11 || !gl) return "";
    auto openDisplay = symbol<Display* (*)(const char*)>(x11, "XOpenDisplay");
    auto createPixmap =
        symbol<Pixmap (*)(Display*, Drawable, unsigned, unsigned, unsigned)>(x11, "XCreatePixmap");
    auto queryGlx = symbol<Bool (*)(Display*, int*, int*)>(gl, "glXQueryExtension");
    auto chooseVisual = symbol<XVisualInfo* (*)(Display*, int, int*)>(gl, "glXChooseVisual");
    auto glxPixmap = symbol<GLXPixmap (*)(Display*, XVisualInfo*, Pixmap)>(gl, "glXCreateGLXPixmap");
    auto createContext =
        symbol<GLXContext (*)(Display*, XVisualInfo*, GLXContext, Bool)>(gl, "glXCreateContext");
    auto makeCurrent = symbol<Bool (*)(Display*, GLXDrawable, GLXContext)>(gl, "glXMakeCurrent");
    auto getString = symbol<const GLubyte* (*)(GLenum)>(gl, "glGetString");
    if (!openDisplay || !createPixmap || !queryGlx || !chooseVisual || !glxPixmap || !createContext ||
        !makeCurrent || !getString)
        return "";
    Display* display = openDisplay(displayName);
    int      error = 0, event = 0;
    if (!display || !queryGlx(display, &error, &event)) return "";
    int          attributes[] = {GLX_RGBA, None};
    XVisualInfo* visual = chooseVisual(display, DefaultScreen(display), attributes);
    if (!visual) return "";
    const Pixmap    pixmap = createPixmap(display, RootWindow(display, visual->screen), 1, 1,
                                          static_cast<unsigned>(visual->depth));
    const GLXPixmap drawable = glxPixmap(display, visual, pixmap);
    GLXContext      context = createContext(display, visual, nullptr, True);
    if (!context || !makeCurrent(display, drawable, context)) return "";
    const GLubyte* name = getString(GL_RENDERER);
    return name ? reinterpret_cast<const char*>(name) : "";
}

[[noreturn]] void childMain(int out, const char* display) {
    std::string name = childAsk(display);
    if (name.empty()) name.assign(1, kNoGl);
    name.resize(std::min(name.size(), kLongestName));
    const char* at = name.data();
    for (size_t left = name.size(); left > 0;) {
        const ssize_t n = write(out, at, left);
        if (n <= 0) break;
        at += n;
        left -= static_cast<size_t>(n);
    }
    _exit(0);
}

// The child's answer, read until it closes its end or the time is up; false on a timeout.
bool readAnswer(int in, std::string& answer) {
    std::array<char, 256> buffer{};
    for (;;) {
        pollfd ready{in, POLLIN, 0};
        if (poll(&ready, 1, kWaitMs) <= 0) return false;
        const ssize_t n = read(in, buffer.data(), buffer.size());
        if (n < 0) return false;
        if (n == 0) return true;
        if (answer.size() + static_cast<size_t>(n) > kLongestName) return false;
        answer.append(buffer.data(), static_cast<size_t>(n));
    }
}

}  // namespace

GlAnswer askOpenGl(const char* display, std::string& name) {
    name.clear();
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return GlAnswer::Unknown;
    const pid_t child = fork();
    if (child == 0) {
        close(ends[0]);
        childMain(ends[1], display);
    }
    close(ends[1]);
    std::string answer;
    const bool  answered = child > 0 && readAnswer(ends[0], answer);
    close(ends[0]);
    if (child <= 0) return GlAnswer::Unknown;
    if (!answered) kill(child, SIGKILL);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!answered || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || answer.empty())
        return GlAnswer::Unknown;
    if (answer == std::string(1, kNoGl)) return GlAnswer::NoGl;
    name = answer;
    return GlAnswer::Named;
}

#else

GlAnswer askOpenGl(const char*, std::string& name) {
    name.clear();
    return GlAnswer::Unknown;
}

#endif

}  // namespace eng::sdl
