// Which renderer a window gets: the accelerated one (OpenGL, with vsync) on a graphics card, SDL's
// software renderer on the window's own framebuffer where OpenGL itself runs on the processor.
//
// Mesa's software rasterisers (llvmpipe, softpipe, swrast) are what a virtual machine, a remote
// desktop or a server without a GPU offers as OpenGL; there a frame costs twenty times what the
// software renderer with the X server's shared-memory framebuffer costs. Plain string checks, so
// they are tested on their own.
#pragma once

#include <string>

namespace eng::sdl {

// Whether an OpenGL renderer string (glGetString(GL_RENDERER)) names a software rasteriser.
bool isSoftwareOpenGl(const std::string& glRenderer);

}  // namespace eng::sdl
