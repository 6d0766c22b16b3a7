// The canvas's pictures of the view's size (see sdl_canvas.h): drawing into a picture (beginTarget,
// endTarget) and reading the frame back (readPixels), whatever size the output has.
#include <vector>

#include "engine/log.h"
#include "engine/sdl/canvas_common.h"
#include "engine/sdl/sdl_canvas.h"

namespace eng::sdl {

bool Canvas::readBack(SDL_Texture* source, int width, int height, std::vector<uint8_t>& rgb) {
    SDL_Texture* current = SDL_GetRenderTarget(renderer_);
    if (current != source && SDL_SetRenderTarget(renderer_, source) != 0) return false;
    rgb.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
    const bool ok =
        SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGB24, rgb.data(), width * 3) == 0;
    if (current != source) SDL_SetRenderTarget(renderer_, current);
    if (!ok) rgb.clear();
    return ok;
}

bool Canvas::beginTarget(int width, int height) {
    if (!renderer_ || target_ || width <= 0 || height <= 0) return false;
    target_ = SDL_CreateTexture(renderer_, kFrameFormat, SDL_TEXTUREACCESS_TARGET, width, height);
    if (!target_) {
        debugLog("cannot make a %dx%d picture to draw into: %s", width, height, SDL_GetError());
        return false;
    }
    if (SDL_SetRenderTarget(renderer_, target_) != 0) {
        SDL_DestroyTexture(target_);
        target_ = nullptr;
        return false;
    }
    targetW_ = width;
    targetH_ = height;
    targetPass_ = Pass{};
    targetPass_.frame = targetPass_.clip = {0, 0, width, height};
    // A new target texture holds whatever memory it got; start from opaque black.
    targetPass_.clearPending = true;
    return true;
}

bool Canvas::endTarget(std::vector<uint8_t>& rgb) {
    if (!target_) return false;
    clearNow(targetPass_);
    const bool ok = readBack(target_, targetW_, targetH_, rgb);
    SDL_SetRenderTarget(renderer_, nullptr);
    SDL_DestroyTexture(target_);
    target_ = nullptr;
    return ok;
}

bool Canvas::readPixels(std::vector<uint8_t>& rgb, int& width, int& height) {
    width = height = 0;
    if (!renderer_ || target_) return false;
    if (!window_) {
        // The picture read is always the frame drawn whole.
        if (!frameOnOutput_) drawOnOutput(false);
        if (!readBack(nullptr, viewW_, viewH_, rgb)) return false;
    } else {
        // The window shows the frame at its own size; the picture is the view's.
        SDL_Texture* view =
            SDL_CreateTexture(renderer_, kFrameFormat, SDL_TEXTUREACCESS_TARGET, viewW_, viewH_);
        if (!view || SDL_SetRenderTarget(renderer_, view) != 0) {
            if (view) SDL_DestroyTexture(view);
            return false;
        }
        Pass pass;
        pass.frame = pass.clip = {0, 0, viewW_, viewH_};
        pass.clear = clear_;
        pass.clearPending = true;
        drawList(frame_, pass, nullptr);
        const bool ok = readBack(view, viewW_, viewH_, rgb);
        SDL_SetRenderTarget(renderer_, nullptr);
        SDL_DestroyTexture(view);
        if (!ok) return false;
    }
    width = viewW_;
    height = viewH_;
    return true;
}

}  // namespace eng::sdl
