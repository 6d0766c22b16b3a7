// The canvas's kept copies (see sdl_canvas.h): pictures stretched to the sizes they are drawn at on
// the software path, an accelerated window's sharp copies made a slice a frame, and turned boats
// sampled once per turn and size; each cache drops its least recently used.
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "engine/sdl/resample.h"
#include "engine/sdl/sdl_canvas.h"
#include "engine/sdl/turned_picture.h"

namespace eng::sdl {

namespace {

// The copies kept, each cache dropping its least recently used: a level's boats in their turns and a
// screen's panels fit, and memory stays flat however long the game runs (a window keeps each of the
// sixteen boats in its four turns).
constexpr size_t kMostSampledOffScreen = 48, kMostSampledInWindow = 96, kMostStretched = 96;
// An accelerated window's sharp copies: rows (times the copy's width) made a frame, about 5 ms here
// (a phone's title, 2048x1536 to 1560x1170 and its buttons, is in within half a second).
constexpr size_t kCopyRowPixelsPerFrame = 200000;
// A picture's pixels read back to make copies are let go after this many frames without one.
constexpr long kPixelsKeptFrames = 120;

}  // namespace

// The texture's own pixels, read back once: a copy without blending is the texels themselves.
SDL_Surface* Canvas::picturePixels(Picture& picture) {
    picture.pixelsUsed = frameNumber_;
    if (picture.pixels) return picture.pixels;
    if (SDL_BYTESPERPIXEL(picture.format) != 4 || SDL_ISPIXELFORMAT_FOURCC(picture.format)) return nullptr;
    if (picture.decoded) {
        // The very conversion SDL made to fill the texture, so the texels it would read back.
        picture.pixels = SDL_ConvertSurfaceFormat(picture.decoded, picture.format, 0);
        SDL_FreeSurface(picture.decoded);
        picture.decoded = nullptr;
        if (picture.pixels) return picture.pixels;
    }
    picture.pixels = readBack(picture.texture, picture.w, picture.h, picture.format);
    return picture.pixels;
}

// A picture stretched to w x h as SDL stretches it for a scaled copy. Kept once the same size is
// asked for in two frames running (a panel on a large screen); a size asked for once (a particle)
// goes through a scratch texture.
SDL_Texture* Canvas::keptCopy(const SizedKey& key) {
    auto kept = stretched_.find(key);
    if (kept == stretched_.end()) return nullptr;
    kept->second.lastUse = ++uses_;
    return kept->second.texture;
}

// A copy is kept once its size is asked for in two frames running.
bool Canvas::askedAgain(const SizedKey& key) {
    auto [seen, fresh] = seen_.try_emplace(key, frameNumber_);
    const bool again = !fresh && seen->second >= frameNumber_ - 1;
    seen->second = frameNumber_;
    return again;
}

SDL_Texture* Canvas::stretchedCopy(TextureId id, Picture& picture, int w, int h) {
    const SizedKey key{id, -1, w, h};
    if (SDL_Texture* kept = keptCopy(key)) return kept;
    const bool   keep = askedAgain(key);
    SDL_Surface* source = picturePixels(picture);
    if (!source) return nullptr;
    // A window's copy is the picture averaged down (resample.h); off screen it is SDL's own stretch,
    // so the headless pictures are SDL's.
    const Uint32 format = window_ ? static_cast<Uint32>(SDL_PIXELFORMAT_ARGB8888) : picture.format;
    SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, format);
    bool         made = out != nullptr;
    if (made && window_) {
        SDL_Surface* argb = SDL_ConvertSurfaceFormat(source, SDL_PIXELFORMAT_ARGB8888, 0);
        made = argb != nullptr;
        if (made)
            resampleArgb(static_cast<const uint32_t*>(argb->pixels), argb->w, argb->h, argb->pitch,
                         static_cast<uint32_t*>(out->pixels), w, h);
        SDL_FreeSurface(argb);
    } else if (made) {
        made = SDL_SoftStretchLinear(source, nullptr, out, nullptr) == 0;
    }
    if (!made) {
        SDL_FreeSurface(out);
        return nullptr;
    }
    SDL_Texture*   texture = nullptr;
    const SDL_Rect at{0, 0, w, h};
    if (keep) {
        // Streaming: SDL would compress a static picture without alpha, and copy it another way.
        texture = SDL_CreateTexture(renderer_, format, SDL_TEXTUREACCESS_STREAMING, w, h);
        if (texture) stretched_[key] = {texture, ++uses_};
        seen_.erase(key);
    } else {
        if (!scratch_ || scratchW_ < w || scratchH_ < h || scratchFormat_ != format) {
            if (scratch_) SDL_DestroyTexture(scratch_);
            scratchW_ = std::max(w, scratchW_);
            scratchH_ = std::max(h, scratchH_);
            scratchFormat_ = format;
            scratch_ =
                SDL_CreateTexture(renderer_, format, SDL_TEXTUREACCESS_STREAMING, scratchW_, scratchH_);
        }
        texture = scratch_;
    }
    if (texture && SDL_UpdateTexture(texture, &at, out->pixels, out->pitch) != 0) texture = nullptr;
    SDL_FreeSurface(out);
    return texture;
}

// An accelerated window's picture at another size: the window's sharp copy (resample.h), asked for
// once the size is drawn in two frames running (a size drawn once, a particle's, is left to the
// GPU) and then made a slice a frame by advanceCopies, so no frame stalls on a large picture. Null
// until it is in: the GPU stretches the picture meanwhile. `provisional` is set when the next frame
// must be drawn whole: a size drawn for the first time, whose copy it asks for, or a copy begun.
SDL_Texture* Canvas::sharpCopy(TextureId id, Picture& picture, int w, int h, bool& provisional) {
    const SizedKey key{id, -1, w, h};
    if (SDL_Texture* kept = keptCopy(key)) return kept;
    for (PendingCopy& p : pending_)
        if (p.key == key) {
            p.askedIn = frameNumber_;
            return nullptr;
        }
    if (!askedAgain(key)) {
        provisional = true;
        return nullptr;
    }
    seen_.erase(key);
    const long   readBefore = stats_.readBacks;
    SDL_Surface* source = picturePixels(picture);
    SDL_Surface* argb = source ? SDL_ConvertSurfaceFormat(source, SDL_PIXELFORMAT_ARGB8888, 0) : nullptr;
    if (argb) pending_.push_back({key, argb, {}, nullptr, frameNumber_});
    // Reading a picture back in the middle of a frame can leave the renderer's state behind SDL's
    // (the page's WebGL drew the pictures after it without blending): this frame is not one to keep
    // on screen while the copies are made, the next one is drawn whole again. Copies made from the
    // decoded pixels leave the renderer alone: the frame stays (on a page, a frame drawn whole is
    // also the browser reading the canvas back to show it).
    if (!fromDecoded_ || stats_.readBacks != readBefore) provisional = true;
    return nullptr;
}

bool Canvas::advanceCopies() {
    if (pending_.empty()) return std::exchange(copiesIn_, false);
    for (size_t budget = kCopyRowPixelsPerFrame; budget > 0 && !pending_.empty();) {
        PendingCopy& p = pending_.front();
        if (!p.work) {
            p.pixels.resize(static_cast<size_t>(p.key.w) * static_cast<size_t>(p.key.h));
            p.work =
                std::make_unique<Resampling>(static_cast<const uint32_t*>(p.source->pixels), p.source->w,
                                             p.source->h, p.source->pitch, p.pixels.data(), p.key.w, p.key.h);
        }
        if (!p.work->advance(budget)) break;
        // Streaming: SDL would compress a static picture without alpha, and copy it another way.
        SDL_Texture* texture = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                                 SDL_TEXTUREACCESS_STREAMING, p.key.w, p.key.h);
        if (texture && SDL_UpdateTexture(texture, nullptr, p.pixels.data(), p.key.w * 4) == 0) {
            stretched_[p.key] = {texture, ++uses_};
        } else if (texture) {
            SDL_DestroyTexture(texture);
        }
        SDL_FreeSurface(p.source);
        pending_.pop_front();
        copiesIn_ = true;
    }
    // The frame is drawn again once every copy asked for is in: one redraw, not one a copy (on a
    // phone without a GPU's help a whole frame costs more than a slice of a copy).
    return pending_.empty() && std::exchange(copiesIn_, false);
}

void Canvas::dropPending(const std::function<bool(const PendingCopy&)>& which) {
    for (auto p = pending_.begin(); p != pending_.end();)
        if (which(*p)) {
            SDL_FreeSurface(p->source);
            p = pending_.erase(p);
        } else {
            ++p;
        }
}

// What SDL's triangles sample for each pixel of a quarter-turned quad's box, asked of SDL itself:
// the same two triangles, placed at the box's corner, drawn without blending into a clear picture.
const Sampled* Canvas::sampledTurn(TextureId id, SDL_Texture* texture, const Vertex v[4],
                                   const PixelRect& box, int turn) {
    SampledCopy& copy = sampled_[{id, turn, box.w, box.h}];
    copy.lastUse = ++uses_;
    Sampled& entry = copy.picture;
    if (!entry.texels.empty()) return &entry;
    entry.w = box.w;
    entry.h = box.h;
    if (window_) {
        // A window: the picture turned texel for texel and averaged to the box (resample.h).
        auto         it = pictures_.find(id);
        SDL_Surface* source = it != pictures_.end() ? picturePixels(it->second) : nullptr;
        SDL_Surface* argb = source ? SDL_ConvertSurfaceFormat(source, SDL_PIXELFORMAT_ARGB8888, 0) : nullptr;
        if (!argb) {
            sampled_.erase({id, turn, box.w, box.h});
            return nullptr;
        }
        std::vector<uint32_t> turned(static_cast<size_t>(argb->w) * static_cast<size_t>(argb->h));
        turnArgb(static_cast<const uint32_t*>(argb->pixels), argb->w, argb->h, argb->pitch, turn,
                 turned.data());
        const int tw = turn % 2 ? argb->h : argb->w, th = turn % 2 ? argb->w : argb->h;
        entry.texels.resize(static_cast<size_t>(box.w) * static_cast<size_t>(box.h));
        resampleArgb(turned.data(), tw, th, tw * 4, entry.texels.data(), box.w, box.h);
        SDL_FreeSurface(argb);
        findSpans(entry);
        return &entry;
    }
    SDL_Texture* into =
        SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, box.w, box.h);
    SDL_Texture* current = SDL_GetRenderTarget(renderer_);
    SDL_Rect     clip{};
    const bool   clipped = SDL_RenderIsClipEnabled(renderer_);
    if (clipped) SDL_RenderGetClipRect(renderer_, &clip);
    SDL_BlendMode blend = SDL_BLENDMODE_BLEND;
    SDL_GetTextureBlendMode(texture, &blend);
    bool ok = into && SDL_SetRenderTarget(renderer_, into) == 0;
    if (ok) {
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 0);
        SDL_RenderClear(renderer_);
        SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
        const WholeCorners corners = wholeCorners(v);
        SDL_Vertex         at[4];
        for (int i = 0; i < 4; ++i)
            at[i] = SDL_Vertex{
                {static_cast<float>(corners.x[i] - box.x), static_cast<float>(corners.y[i] - box.y)},
                {255, 255, 255, 255},
                {v[i].u, v[i].v}};
        // One triangle a call: SDL takes a pair for a rectangle copy when it can.
        static const int kFirst[3] = {0, 1, 2}, kSecond[3] = {0, 2, 3};
        entry.texels.resize(static_cast<size_t>(box.w) * static_cast<size_t>(box.h));
        ok = SDL_RenderGeometry(renderer_, texture, at, 4, kFirst, 3) == 0 &&
             SDL_RenderGeometry(renderer_, texture, at, 4, kSecond, 3) == 0 &&
             SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ARGB8888, entry.texels.data(),
                                  box.w * 4) == 0;
        SDL_SetRenderTarget(renderer_, current);
        if (clipped) SDL_RenderSetClipRect(renderer_, &clip);
        SDL_SetTextureBlendMode(texture, blend);
    }
    if (into) SDL_DestroyTexture(into);
    if (!ok) {
        sampled_.erase({id, turn, box.w, box.h});
        return nullptr;
    }
    findSpans(entry);
    return &entry;
}

void Canvas::keepFew() {
    std::erase_if(seen_, [this](const auto& entry) { return entry.second < frameNumber_ - 1; });
    // A picture's read-back pixels are a second copy of it: kept while copies are being made (a
    // boat's turns as it sails in), read back again for a copy made later.
    for (auto& [id, picture] : pictures_)
        if ((picture.pixels || picture.decoded) && picture.pixelsUsed < frameNumber_ - kPixelsKeptFrames) {
            SDL_FreeSurface(picture.pixels);
            SDL_FreeSurface(picture.decoded);
            picture.pixels = picture.decoded = nullptr;
        }
    while (sampled_.size() > (window_ ? kMostSampledInWindow : kMostSampledOffScreen))
        sampled_.erase(std::min_element(sampled_.begin(), sampled_.end(), [](const auto& a, const auto& b) {
            return a.second.lastUse < b.second.lastUse;
        }));
    while (stretched_.size() > kMostStretched) {
        auto oldest = std::min_element(
            stretched_.begin(), stretched_.end(),
            [](const auto& a, const auto& b) { return a.second.lastUse < b.second.lastUse; });
        if (oldest->second.texture) SDL_DestroyTexture(oldest->second.texture);
        stretched_.erase(oldest);
    }
}

size_t Canvas::picturesReadBack() const {
    return static_cast<size_t>(std::count_if(pictures_.begin(), pictures_.end(), [](const auto& p) {
        return p.second.pixels || p.second.decoded;
    }));
}

// Every kept copy the lookups since `uses` did not take: after a frame drawn whole at a new scale,
// the copies at the old one (and those of pictures not on screen, made again when they are).
void Canvas::dropUnusedSince(long uses) {
    std::erase_if(sampled_, [uses](const auto& entry) { return entry.second.lastUse <= uses; });
    for (auto s = stretched_.begin(); s != stretched_.end();)
        if (s->second.lastUse <= uses) {
            if (s->second.texture) SDL_DestroyTexture(s->second.texture);
            s = stretched_.erase(s);
        } else {
            ++s;
        }
}

}  // namespace eng::sdl
