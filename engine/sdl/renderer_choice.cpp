// Which renderer a window gets (see renderer_choice.h).
#include "engine/sdl/renderer_choice.h"

#include <algorithm>
#include <cctype>

namespace eng::sdl {

// Searches a lowercased copy of the renderer string for rasteriser names, so neither case nor
// surrounding text matters.
bool isSoftwareOpenGl(const std::string& glRenderer) {
    std::string name = glRenderer;
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const char* rasteriser : {"llvmpipe", "softpipe", "swrast"})
        if (name.find(rasteriser) != std::string::npos) return true;
    // An empty string, given when the renderer is not OpenGL, also ends here.
    return false;
}

}  // namespace eng::sdl
