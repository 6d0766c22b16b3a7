// The software path's covering copy (see sdl_canvas.h): the opaque picture that covers the frame (a
// level's background) kept in the frame's own size and format, so a frame starts with a memcpy.
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/sdl/canvas_common.h"
#include "engine/sdl/resample.h"
#include "engine/sdl/sdl_canvas.h"

namespace eng::sdl {

// The covering picture drawn once into a picture of the frame's size and the output's format by the
// very same call; later frames copy that in (a memcpy). One is kept (the level's background).
bool Canvas::coverCopy(TextureId id, SDL_Texture* texture, const SDL_FRect& dst, Color4B tint, Pass& pass) {
    if (!software_) return false;  // only the software renderer pays for conversions
    const int    w = pass.frame.w, h = pass.frame.h;
    const Uint32 format = pass.surface ? pass.surface->format->format : kFrameFormat;
    int          tw = 0, th = 0;
    Uint32       textureFormat = 0;
    if (w <= 0 || h <= 0 || SDL_QueryTexture(texture, &textureFormat, nullptr, &tw, &th) != 0) return false;
    const float fx = static_cast<float>(pass.frame.x), fy = static_cast<float>(pass.frame.y);
    if (textureFormat == format && dst.x == fx && dst.y == fy && dst.w == static_cast<float>(tw) &&
        dst.h == static_cast<float>(th))
        return false;  // already a plain copy
    const CoverCopy& c = cover_;
    if ((c.texture || c.pixels) && c.id == id && c.w == w && c.h == h && c.format == format &&
        c.dst.x == dst.x - fx && c.dst.y == dst.y - fy && c.dst.w == dst.w && c.dst.h == dst.h &&
        c.tint.r == tint.r && c.tint.g == tint.g && c.tint.b == tint.b)
        return true;
    dropCoverCopy();
    const SDL_FRect at{dst.x - fx, dst.y - fy, dst.w, dst.h};
    if (window_) {
        // Its pixels only: a window copies them into its framebuffer (a texture too would double a
        // frame's worth of memory, 25 MiB full screen at 3840x2160).
        SDL_Surface* pixels = resampledCover(id, at, tint, w, h, format);
        if (pixels) cover_ = {id, at, tint, w, h, format, nullptr, pixels};
        return pixels != nullptr;
    }
    SDL_Texture* copy = SDL_CreateTexture(renderer_, format, SDL_TEXTUREACCESS_TARGET, w, h);
    if (!copy) return false;
    SDL_Texture* current = SDL_GetRenderTarget(renderer_);
    if (SDL_SetRenderTarget(renderer_, copy) != 0) {
        SDL_DestroyTexture(copy);
        return false;
    }
    // The draw this copy stands for, exactly as it would be made into the frame.
    SDL_RenderCopyF(renderer_, texture, nullptr, &at);
    SDL_SetRenderTarget(renderer_, current);
    if (pass.clipped) {
        const SDL_Rect clip = toSdl(pass.clip);
        SDL_RenderSetClipRect(renderer_, &clip);
    }
    SDL_SetTextureBlendMode(copy, SDL_BLENDMODE_NONE);
    cover_ = {id, at, tint, w, h, format, copy, readCover(copy, w, h, format)};
    return true;
}

// The covering copy as a texture, for a pass that cannot copy its pixels in; made from them when
// the copy has pixels only.
SDL_Texture* Canvas::coverTexture() {
    if (cover_.texture || !cover_.pixels) return cover_.texture;
    SDL_Texture* copy =
        SDL_CreateTexture(renderer_, cover_.format, SDL_TEXTUREACCESS_STREAMING, cover_.w, cover_.h);
    if (copy && SDL_UpdateTexture(copy, nullptr, cover_.pixels->pixels, cover_.pixels->pitch) != 0) {
        SDL_DestroyTexture(copy);
        copy = nullptr;
    }
    if (copy) SDL_SetTextureBlendMode(copy, SDL_BLENDMODE_NONE);
    return cover_.texture = copy;
}

// A window's covering copy: the picture averaged to its size on the output (resample.h), tinted as
// SDL tints, placed in a picture of the frame's size and format. The picture's own pixels, read
// back for this, are let go: a covering picture is the largest there is, and it is seldom needed
// again (the next size of the window).
SDL_Surface* Canvas::resampledCover(TextureId id, const SDL_FRect& at, Color4B tint, int w, int h,
                                    Uint32 format) {
    auto         it = pictures_.find(id);
    SDL_Surface* source = it != pictures_.end() ? picturePixels(it->second) : nullptr;
    SDL_Surface* argb = source ? SDL_ConvertSurfaceFormat(source, SDL_PIXELFORMAT_ARGB8888, 0) : nullptr;
    if (source) {
        SDL_FreeSurface(it->second.pixels);
        it->second.pixels = nullptr;
    }
    const int pw = static_cast<int>(std::lround(at.w)), ph = static_cast<int>(std::lround(at.h));
    const int px = static_cast<int>(std::lround(at.x)), py = static_cast<int>(std::lround(at.y));
    if (!argb || pw <= 0 || ph <= 0) {
        SDL_FreeSurface(argb);
        return nullptr;
    }
    std::vector<uint32_t> sized(static_cast<size_t>(pw) * static_cast<size_t>(ph));
    resampleArgb(static_cast<const uint32_t*>(argb->pixels), argb->w, argb->h, argb->pitch, sized.data(), pw,
                 ph);
    SDL_FreeSurface(argb);
    std::vector<uint32_t> frame(static_cast<size_t>(w) * static_cast<size_t>(h), 0xff000000u);
    for (int y = std::max(0, py); y < std::min(h, py + ph); ++y)
        for (int x = std::max(0, px); x < std::min(w, px + pw); ++x) {
            const uint32_t s =
                sized[static_cast<size_t>(y - py) * static_cast<size_t>(pw) + static_cast<size_t>(x - px)];
            const uint32_t r = ((s >> 16) & 0xff) * tint.r / 255, g = ((s >> 8) & 0xff) * tint.g / 255,
                           b = (s & 0xff) * tint.b / 255;
            frame[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] =
                0xff000000u | r << 16 | g << 8 | b;
        }
    sized = {};
    SDL_Surface* pixels = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, format);
    if (pixels && SDL_ConvertPixels(w, h, SDL_PIXELFORMAT_ARGB8888, frame.data(), w * 4, format,
                                    pixels->pixels, pixels->pitch) != 0) {
        SDL_FreeSurface(pixels);
        return nullptr;
    }
    return pixels;
}

// A covering copy's pixels, for copyCover (null when its layout is not 32-bit).
SDL_Surface* Canvas::readCover(SDL_Texture* copy, int w, int h, Uint32 format) {
    if (SDL_BYTESPERPIXEL(format) != 4) return nullptr;
    return readBack(copy, w, h, format);
}

// A texture's texels in a new surface: copied without blending or tint into a picture the renderer
// can read, the renderer's target and clip left as they were. Null when something fails.
SDL_Surface* Canvas::readBack(SDL_Texture* texture, int w, int h, Uint32 format) {
    ++stats_.readBacks;
    SDL_Surface* pixels = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, format);
    SDL_Texture* current = SDL_GetRenderTarget(renderer_);
    SDL_Rect     clip{};
    const bool   clipped = SDL_RenderIsClipEnabled(renderer_);
    if (clipped) SDL_RenderGetClipRect(renderer_, &clip);
    SDL_Texture* read = SDL_CreateTexture(renderer_, format, SDL_TEXTUREACCESS_TARGET, w, h);
    bool         ok = pixels && read && SDL_SetRenderTarget(renderer_, read) == 0;
    if (ok) {
        SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
        SDL_SetTextureColorMod(texture, 255, 255, 255);
        SDL_SetTextureAlphaMod(texture, 255);
        ok = SDL_RenderCopy(renderer_, texture, nullptr, nullptr) == 0 &&
             SDL_RenderReadPixels(renderer_, nullptr, format, pixels->pixels, pixels->pitch) == 0;
        SDL_SetRenderTarget(renderer_, current);
        if (clipped) SDL_RenderSetClipRect(renderer_, &clip);
    }
    if (read) SDL_DestroyTexture(read);
    if (!ok) {
        SDL_FreeSurface(pixels);
        return nullptr;
    }
    return pixels;
}

void Canvas::dropCoverCopy() {
    if (cover_.texture) SDL_DestroyTexture(cover_.texture);
    SDL_FreeSurface(cover_.pixels);
    cover_ = {};
}

// The covering copy row by row with memcpy: SDL's own copy of a picture this size writes past the
// cache (non-temporal stores), and the boats blended over it next would then read it from memory.
// The same bytes either way.
void Canvas::copyCover(const Pass& pass) {
    const PixelRect area = intersect(pass.clipped ? pass.clip : pass.frame,
                                     intersect(pass.frame, {0, 0, pass.surface->w, pass.surface->h}));
    if (isEmpty(area)) return;
    SDL_RenderFlush(renderer_);  // what came before is in the pixels
    const int bytes = area.w * 4;
    for (int y = area.y; y < area.y + area.h; ++y) {
        const auto* from = static_cast<const uint8_t*>(cover_.pixels->pixels) +
                           static_cast<std::ptrdiff_t>(y - pass.frame.y) * cover_.pixels->pitch +
                           static_cast<std::ptrdiff_t>(area.x - pass.frame.x) * 4;
        auto* to = static_cast<uint8_t*>(pass.surface->pixels) +
                   static_cast<std::ptrdiff_t>(y) * pass.surface->pitch +
                   static_cast<std::ptrdiff_t>(area.x) * 4;
        std::memcpy(to, from, static_cast<size_t>(bytes));
    }
}

}  // namespace eng::sdl
