// Which OpenGL an X display offers, asked by a child process, so that this one loads no OpenGL when
// it will not draw with it.
//
// Finding out means making a context, and making one loads the system's OpenGL for good: Mesa's
// software rasteriser brings its compiler, about 75 MiB resident that stays after the context is
// gone (the compiler's library cannot be unloaded). A window that then draws with SDL's software
// renderer would carry it for nothing; so the child makes the context and says its name.
// Costs a fork and the child's context (about a tenth of a second here, what the question cost in
// this process before).
#pragma once

#include <string>

namespace eng::sdl {

enum class GlAnswer {
    Named,   // the display's OpenGL answered with its renderer's name
    NoGl,    // the display has no OpenGL (no GLX, or no library to reach it)
    Unknown  // the child could not say (not X11, no fork, it timed out or crashed): ask in-process
};

// GL_RENDERER of a direct context on the X display `display` (null: $DISPLAY), in `name`.
GlAnswer askOpenGl(const char* display, std::string& name);

}  // namespace eng::sdl
