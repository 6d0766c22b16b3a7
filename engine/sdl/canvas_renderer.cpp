// The canvas's renderer: which one a window gets, the off-screen one, and closing (see sdl_canvas.h).
#include <string>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "engine/sdl/canvas_common.h"
#include "engine/sdl/gl_probe.h"
#include "engine/sdl/renderer_choice.h"
#include "engine/sdl/sdl_canvas.h"

namespace eng::sdl {

namespace {

// Pictures come and go with the scenes, the largest a frame's worth of pixels: blocks from this
// size up are asked of the system each, so one let go is memory given back at once. (glibc's own
// threshold rises to the largest block freed, after which those come from a heap that keeps them.)
void largeBlocksFromTheSystem() {
#ifdef __GLIBC__
    constexpr int kLargeBlock = 512 * 1024;
    mallopt(M_MMAP_THRESHOLD, kLargeBlock);
#endif
}

constexpr int kGlRenderer = 0x1F01;  // GL_RENDERER

// The name OpenGL gives for the renderer's context, or "" when it is not OpenGL.
std::string openGlRenderer(SDL_Renderer* renderer) {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer, &info) != 0 || !info.name ||
        std::string(info.name).rfind("opengl", 0) != 0)
        return "";
    using GetString = const unsigned char* (*)(unsigned int);
    auto                 get = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned char* name = get ? get(kGlRenderer) : nullptr;
    return name ? reinterpret_cast<const char*>(name) : "";
}

int softwareDriverIndex() {
    for (int i = 0; i < SDL_GetNumRenderDrivers(); ++i) {
        SDL_RendererInfo info{};
        if (SDL_GetRenderDriverInfo(i, &info) == 0 && info.name && std::string(info.name) == "software")
            return i;
    }
    return -1;
}

}  // namespace

bool Canvas::openSurface(int viewW, int viewH, std::string& error) {
    close();
    largeBlocksFromTheSystem();
    viewW_ = viewW;
    viewH_ = viewH;
    screen_ = SDL_CreateRGBSurfaceWithFormat(0, viewW, viewH, 32, kFrameFormat);
    renderer_ = screen_ ? SDL_CreateSoftwareRenderer(screen_) : nullptr;
    if (!renderer_) {
        error = std::string("cannot make the off-screen surface: ") + SDL_GetError();
        close();
        return false;
    }
    software_ = true;
    description_ = "software renderer on an off-screen surface";
    return true;
}

bool Canvas::makeRenderer(SDL_Window* window, bool software, bool vsync) {
    Uint32 flags = SDL_RENDERER_TARGETTEXTURE;
    flags |= software ? SDL_RENDERER_SOFTWARE : SDL_RENDERER_ACCELERATED;
    const int index = software ? softwareDriverIndex() : -1;
    renderer_ = SDL_CreateRenderer(window, index, flags | (vsync ? SDL_RENDERER_PRESENTVSYNC : 0));
    if (!renderer_ && vsync) renderer_ = SDL_CreateRenderer(window, index, flags);
    if (!renderer_) return false;
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(renderer_, &info);
    // SDL_RENDER_DRIVER may have named the software renderer for an accelerated request.
    software_ =
        (info.flags & SDL_RENDERER_SOFTWARE) != 0 || (info.name && std::string(info.name) == "software");
    vsync_ = !software_ && (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
    return true;
}

bool Canvas::openWindow(SDL_Window* window, int viewW, int viewH, Renderer choice, std::string& error) {
    close();
    largeBlocksFromTheSystem();
    window_ = window;
    viewW_ = viewW;
    viewH_ = viewH;
    // The software renderer draws into the window's framebuffer: the X server's shared memory, not
    // a texture of an OpenGL that may itself run on the processor. (The environment still wins.)
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    std::string why;
    if (choice == Renderer::Software)
        why = "asked for";
    else if (!softwareOpenGlAhead(choice, why) && accelerated(window, choice, why))
        return true;
    if (!renderer_ && !makeRenderer(window, true, false)) {
        error = std::string("cannot make a renderer: ") + SDL_GetError();
        close();
        return false;
    }
    description_ = "software renderer on the window's framebuffer (" + why + ")";
    return true;
}

// Auto on X11: whether a child process found the display's OpenGL to be a software one (why says
// which), so this process need not load it to find out. SDL_RENDER_DRIVER, if set, decides instead.
bool Canvas::softwareOpenGlAhead(Renderer choice, std::string& why) {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (choice != Renderer::Auto || SDL_GetHint(SDL_HINT_RENDER_DRIVER) || !driver ||
        std::string(driver) != "x11")
        return false;
    std::string gl;
    if (askOpenGl(nullptr, gl) != GlAnswer::Named || !isSoftwareOpenGl(gl)) return false;
    why = "OpenGL here is " + gl;
    return true;
}

// The accelerated renderer, kept when it is one to draw with; else why says why not (and a software
// renderer SDL_RENDER_DRIVER chose is kept in renderer_).
bool Canvas::accelerated(SDL_Window* window, Renderer choice, std::string& why) {
    if (!makeRenderer(window, false, true)) {
        why = std::string("no accelerated renderer: ") + SDL_GetError();
        return false;
    }
    if (software_) {
        why = "SDL_RENDER_DRIVER chose it";
        return false;
    }
    const std::string gl = openGlRenderer(renderer_);
    if (choice == Renderer::Auto && isSoftwareOpenGl(gl)) {
        SDL_DestroyRenderer(renderer_);
        renderer_ = nullptr;
        why = "OpenGL here is " + gl;
        return false;
    }
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(renderer_, &info);
    description_ = std::string("accelerated renderer (") + (info.name ? info.name : "?") +
                   (gl.empty() ? "" : " on " + gl) + (vsync_ ? ", vsync" : "") + ")";
    return true;
}

void Canvas::close() {
    for (auto& [id, picture] : pictures_) {
        if (picture.texture) SDL_DestroyTexture(picture.texture);
        SDL_FreeSurface(picture.surface);
        SDL_FreeSurface(picture.pixels);
        SDL_FreeSurface(picture.decoded);
    }
    pictures_.clear();
    dropCoverCopy();
    for (auto& [key, s] : stretched_)
        if (s.texture) SDL_DestroyTexture(s.texture);
    stretched_.clear();
    seen_.clear();
    sampled_.clear();
    dropPending([](const PendingCopy&) { return true; });
    if (scratch_) SDL_DestroyTexture(scratch_);
    scratch_ = nullptr;
    scratchW_ = scratchH_ = 0;
    if (target_) SDL_DestroyTexture(target_);
    target_ = nullptr;
    if (rehearsal_) SDL_DestroyTexture(rehearsal_);
    rehearsal_ = nullptr;
    if (renderer_) SDL_DestroyRenderer(renderer_);
    renderer_ = nullptr;
    SDL_FreeSurface(screen_);
    screen_ = nullptr;
    window_ = nullptr;  // the platform's
    software_ = vsync_ = false;
    description_.clear();
    geometryFailed_ = false;
    frame_.clear();
    shown_.clear();
    shownValid_ = frameOnOutput_ = false;
    stats_ = {};
}

}  // namespace eng::sdl
