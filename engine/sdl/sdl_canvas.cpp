// The SDL backend's drawing (see sdl_canvas.h).
//
// Clearing: beginFrame only notes the clear. The first drawing of the frame either covers the whole
// frame with an opaque picture copied without blending (a level's background), which makes the
// clear pointless and it is dropped, or the clear is done first. So a frame costs what it draws.
//
// Same pixels as SDL: the software renderer draws a picture at another size by stretching it into a
// fresh picture and copying that, so a stretched copy kept from an earlier frame is the same drawing.
// A turned picture is sampled by SDL itself; only the blend is the canvas's, with SDL's arithmetic.
// tests/test_canvas.cpp holds the two to each other, frame by frame.
#include "engine/sdl/sdl_canvas.h"

#include <algorithm>
#include <cmath>

#include "engine/log.h"
#include "engine/sdl/canvas_common.h"
#include "engine/sdl/turned_picture.h"

namespace eng::sdl {

namespace {

constexpr int kTile = 32;  // damage is counted in tiles of this many pixels

// Whether a picture has no transparent pixel (a full-screen background, say).
bool isOpaque(SDL_Surface* surface) {
    if (!surface->format->Amask) return true;
    SDL_Surface* argb = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ARGB8888, 0);
    if (!argb) return false;
    bool opaque = true;
    SDL_LockSurface(argb);
    for (int y = 0; y < argb->h && opaque; ++y) {
        const auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(argb->pixels) +
                                                          static_cast<ptrdiff_t>(y) * argb->pitch);
        for (int x = 0; x < argb->w; ++x)
            if ((row[x] >> 24) != 0xff) {
                opaque = false;
                break;
            }
    }
    SDL_UnlockSurface(argb);
    SDL_FreeSurface(argb);
    return opaque;
}

SDL_BlendMode blendMode(Blend blend) {
    return blend == Blend::Additive ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND;
}

bool sameColor(Color4B a, Color4B b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }
bool sameRect(const PixelRect& a, const PixelRect& b) {
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}
bool sameTransform(const ViewToOutput& a, const ViewToOutput& b) {
    return a.sx == b.sx && a.sy == b.sy && a.ox == b.ox && a.oy == b.oy;
}

// The frame's pixels for the canvas's own blending, when their layout is one it knows.
Frame32 frameOf(SDL_Surface* s) {
    Frame32 f;
    if (!s || !s->pixels) return f;
    const Uint32 format = s->format->format;
    if (format != SDL_PIXELFORMAT_ARGB8888 && format != SDL_PIXELFORMAT_RGB888) return f;
    f.pixels = static_cast<uint8_t*>(s->pixels);
    f.pitch = s->pitch;
    f.w = s->w;
    f.h = s->h;
    f.alpha = format == SDL_PIXELFORMAT_ARGB8888;
    return f;
}

// The box's size from its corners' extent, rounded.
void roundedBox(const Vertex v[4], PixelRect& box) {
    float x0 = v[0].x, x1 = v[0].x, y0 = v[0].y, y1 = v[0].y;
    for (int i = 0; i < 4; ++i) {
        x0 = std::min(x0, v[i].x), x1 = std::max(x1, v[i].x);
        y0 = std::min(y0, v[i].y), y1 = std::max(y1, v[i].y);
    }
    box.w = std::max(1, static_cast<int>(std::lround(x1 - x0)));
    box.h = std::max(1, static_cast<int>(std::lround(y1 - y0)));
}

}  // namespace

// ---- pictures -----------------------------------------------------------------------------------

TextureId Canvas::addPicture(SDL_Surface* surface) {
    const TextureId id = nextId_++;
    Picture&        p = pictures_[id];
    p.surface = surface;
    p.w = surface->w;
    p.h = surface->h;
    return id;
}

void Canvas::uploadPictures() {
    for (auto& [id, picture] : pictures_)
        if (picture.surface && !picture.texture) textureOf(picture);
}

SDL_Texture* Canvas::textureOf(Picture& picture) {
    if (picture.texture || !picture.surface) return picture.texture;
    picture.texture = SDL_CreateTextureFromSurface(renderer_, picture.surface);
    if (!picture.texture) {
        debugLog("cannot make a texture: %s", SDL_GetError());
        return nullptr;
    }
    SDL_SetTextureScaleMode(picture.texture, SDL_ScaleModeLinear);
    SDL_QueryTexture(picture.texture, &picture.format, nullptr, &picture.w, &picture.h);
    picture.opaque = isOpaque(picture.surface);
    if (fromDecoded_ && window_) {
        picture.decoded = picture.surface;
        picture.pixelsUsed = frameNumber_;
    } else {
        SDL_FreeSurface(picture.surface);
    }
    picture.surface = nullptr;
    return picture.texture;
}

void Canvas::freePicture(TextureId id) {
    auto it = pictures_.find(id);
    if (it == pictures_.end()) return;
    if (cover_.id == id) dropCoverCopy();
    std::erase_if(seen_, [id](const auto& entry) { return entry.first.id == id; });
    for (auto s = stretched_.begin(); s != stretched_.end();)
        if (s->first.id == id) {
            if (s->second.texture) SDL_DestroyTexture(s->second.texture);
            s = stretched_.erase(s);
        } else {
            ++s;
        }
    std::erase_if(sampled_, [id](const auto& entry) { return entry.first.id == id; });
    dropPending([id](const PendingCopy& p) { return p.key.id == id; });
    if (it->second.texture) SDL_DestroyTexture(it->second.texture);
    SDL_FreeSurface(it->second.surface);
    SDL_FreeSurface(it->second.pixels);
    SDL_FreeSurface(it->second.decoded);
    pictures_.erase(it);
}

// ---- the frame ----------------------------------------------------------------------------------

ViewToOutput Canvas::transform(PixelRect& frame, int& outputW, int& outputH) const {
    ViewToOutput t;
    outputW = viewW_;
    outputH = viewH_;
    frame = {0, 0, viewW_, viewH_};
    if (!window_ || !renderer_ || target_) return t;
    if (SDL_GetRendererOutputSize(renderer_, &outputW, &outputH) != 0 || outputW <= 0 || outputH <= 0) {
        outputW = viewW_;
        outputH = viewH_;
        return t;
    }
    frame = letterbox(outputW, outputH, viewW_, viewH_);
    t.sx = static_cast<float>(frame.w) / static_cast<float>(viewW_);
    t.sy = static_cast<float>(frame.h) / static_cast<float>(viewH_);
    t.ox = static_cast<float>(frame.x);
    t.oy = static_cast<float>(frame.y);
    return t;
}

float Canvas::outputScale() const {
    PixelRect          frame;
    int                w = 0, h = 0;
    const ViewToOutput t = transform(frame, w, h);
    return std::max(t.sx, t.sy);
}

void Canvas::beginFrame(Color4B clear) {
    if (!renderer_) return;
    if (target_) {
        targetPass_.clear = clear;
        targetPass_.clearPending = true;
        return;
    }
    frame_.clear();
    clear_ = clear;
    frameOnOutput_ = false;
    ++frameNumber_;
}

void Canvas::drawQuad(TextureId id, const Vertex corners[4], Color4B tint, Blend blend) {
    if (!renderer_) return;
    DrawCmd c;
    c.kind = DrawCmd::Quad;
    c.blend = blend;
    c.id = id;
    c.tint = tint;
    std::copy(corners, corners + 4, c.v);
    if (target_)
        draw(c, targetPass_);
    else
        frame_.push_back(c);
}

void Canvas::fillRect(float x, float y, float w, float h, Color4B color) {
    if (!renderer_) return;
    DrawCmd c;
    c.kind = DrawCmd::Fill;
    c.tint = color;
    c.v[0] = {x, y, 0, 0};
    c.v[1] = {w, h, 0, 0};
    if (target_)
        draw(c, targetPass_);
    else
        frame_.push_back(c);
}

void Canvas::endFrame(bool present) {
    if (!renderer_) return;
    if (target_ || !present) {
        SDL_RenderFlush(renderer_);
        return;
    }
    if (!frameOnOutput_) drawOnOutput(true);
}

// Draws the frame onto the output: whole, or on the software path only where it differs from the
// frame the output shows; then shows what was drawn when asked to. An accelerated renderer cannot
// draw in part (what its back buffer holds after a present is undefined), so it draws a changed
// frame whole and an unchanged one not at all: a still screen (the title, a paused level) costs a
// GPU, or the page's WebGL, nothing per frame.
void Canvas::drawOnOutput(bool present) {
    PixelRect          frame;
    int                outputW = 0, outputH = 0;
    const ViewToOutput t = transform(frame, outputW, outputH);
    Pass               pass;
    pass.t = t;
    pass.frame = frame;
    pass.surface = software_ ? (window_ ? SDL_GetWindowSurface(window_) : screen_) : nullptr;
    pass.clear = clear_;
    bool whole = !present || !shownValid_ || shownW_ != outputW || shownH_ != outputH ||
                 !sameRect(shownFrame_, frame) || !sameTransform(shownT_, t) ||
                 !sameColor(shownClear_, clear_);
    // The frame's scale changed (the window was resized): copies made for the old one go once this
    // frame has taken what it draws.
    const bool rescaled = shownW_ > 0 && (!sameRect(shownFrame_, frame) || !sameTransform(shownT_, t));
    const long usesBefore = uses_;
    damage_.clear();
    skippedPresent_ = false;
    const bool onlyAsked = present && provisionalShown_ && shownW_ == outputW && shownH_ == outputH &&
                           sameRect(shownFrame_, frame) && sameTransform(shownT_, t) &&
                           sameColor(shownClear_, clear_);
    const bool copiesIn = window_ && advanceCopies();
    if (copiesIn) whole = true;  // the sharper copies are in
    if (onlyAsked && !copiesIn && fromDecoded_ && !software_ && rehearse(pass)) return;
    if (!whole && !software_) {
        damage(shown_, frame_, t, frame, kTile, damage_);
        if (damage_.empty()) {
            ++stats_.unchanged;
            skippedPresent_ = true;
            frameOnOutput_ = true;
            keepFew();
            return;
        }
        damage_.clear();
        whole = true;
    }
    if (whole)
        drawWhole(pass, rescaled ? usesBefore : -1);
    else
        drawDamaged(pass);
    SDL_RenderSetClipRect(renderer_, nullptr);
    SDL_RenderFlush(renderer_);
    frameOnOutput_ = true;
    shownValid_ = software_ || (present && !pass.provisional);
    provisionalShown_ = pass.provisional;
    shown_ = frame_;
    shownClear_ = clear_;
    shownT_ = t;
    shownFrame_ = frame;
    shownW_ = outputW;
    shownH_ = outputH;
    if (present) this->present(damage_, whole);
    keepFew();
}

// A page's frame that is the one shown, drawn again only because the one shown asked for the copies
// of its sizes for the first time (they are asked for once a size is drawn in two frames running):
// drawn whole into a picture of one pixel, it asks for them again, and the output keeps what it
// shows, the same pixels, instead of being drawn again (and read back by the browser to show it).
bool Canvas::rehearse(Pass& pass) {
    damage(shown_, frame_, pass.t, pass.frame, kTile, damage_);
    const bool same = damage_.empty();
    damage_.clear();
    if (!same) return false;
    if (!rehearsal_)
        rehearsal_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, 1, 1);
    if (!rehearsal_ || SDL_SetRenderTarget(renderer_, rehearsal_) != 0) return false;
    drawWhole(pass, -1);
    --stats_.whole;
    ++stats_.rehearsed;
    SDL_RenderSetClipRect(renderer_, nullptr);
    SDL_SetRenderTarget(renderer_, nullptr);
    SDL_RenderFlush(renderer_);
    frameOnOutput_ = true;
    skippedPresent_ = true;
    shownValid_ = !pass.provisional;
    provisionalShown_ = pass.provisional;
    keepFew();
    return true;
}

// The whole frame (in a window, the bars and the frame inside them). `rescaledAt` is the lookup
// count when a frame at a new scale began (-1: the scale is the one shown), for the copies to drop.
void Canvas::drawWhole(Pass& pass, long rescaledAt) {
    if (window_) {
        SDL_RenderSetClipRect(renderer_, nullptr);
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
        pass.clip = pass.frame;
        pass.clipped = true;
        const SDL_Rect clip = toSdl(pass.frame);
        SDL_RenderSetClipRect(renderer_, &clip);
        pass.clearPending = !sameColor(clear_, {0, 0, 0, 255});
    } else {
        pass.clip = pass.frame;
        pass.clearPending = true;
    }
    drawList(frame_, pass, nullptr);
    ++stats_.whole;
    copiesIn_ = false;  // drawn with every copy that is in
    // A copy under way that the whole frame did not draw is for a picture gone (or a size left).
    const long drawn = frameNumber_;
    dropPending([drawn](const PendingCopy& p) { return p.askedIn < drawn; });
    if (rescaledAt >= 0) dropUnusedSince(rescaledAt);
}

// Only the rectangles where the frame differs from the one the software output shows.
void Canvas::drawDamaged(Pass& pass) {
    damage(shown_, frame_, pass.t, pass.frame, kTile, damage_);
    if (damage_.empty())
        ++stats_.unchanged;
    else
        ++stats_.partial;
    reaches_.resize(frame_.size());
    for (size_t i = 0; i < frame_.size() && !damage_.empty(); ++i) reaches_[i] = reach(frame_[i], pass.t);
    for (const PixelRect& r : damage_) {
        pass.clip = r;
        pass.clipped = true;
        const SDL_Rect clip = toSdl(r);
        SDL_RenderSetClipRect(renderer_, &clip);
        pass.clearPending = true;
        drawList(frame_, pass, &reaches_);
        stats_.partialPixels += static_cast<double>(r.w) * r.h;
    }
}

void Canvas::present(const std::vector<PixelRect>& rects, bool whole) {
    if (!window_) return;
    if (!software_) {
        SDL_RenderPresent(renderer_);
        return;
    }
    if (whole) {
        SDL_UpdateWindowSurface(window_);
        return;
    }
    if (rects.empty()) return;
    updates_.clear();
    for (const PixelRect& r : rects) updates_.push_back(toSdl(r));
    SDL_UpdateWindowSurfaceRects(window_, updates_.data(), static_cast<int>(updates_.size()));
}

void Canvas::drawList(const std::vector<DrawCmd>& list, Pass& pass, const std::vector<PixelRect>* reaches) {
    for (size_t i = 0; i < list.size(); ++i) {
        if (reaches && isEmpty(intersect((*reaches)[i], pass.clip))) continue;
        draw(list[i], pass);
    }
    clearNow(pass);  // a frame that drew nothing is its clear
}

void Canvas::clearNow(Pass& pass) {
    if (!pass.clearPending) return;
    pass.clearPending = false;
    SDL_SetRenderDrawColor(renderer_, pass.clear.r, pass.clear.g, pass.clear.b, pass.clear.a);
    if (!pass.clipped) {
        SDL_RenderClear(renderer_);
        return;
    }
    // The clear ignores the clip rectangle; a fill that replaces the pixels keeps to it.
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    const SDL_Rect r = toSdl(pass.clip);
    SDL_RenderFillRect(renderer_, &r);
}

void Canvas::drawFill(const DrawCmd& c, Pass& pass) {
    clearNow(pass);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(renderer_, c.tint.r, c.tint.g, c.tint.b, c.tint.a);
    const SDL_FRect rect{pass.t.x(c.v[0].x), pass.t.y(c.v[0].y), c.v[1].x * pass.t.sx, c.v[1].y * pass.t.sy};
    SDL_RenderFillRectF(renderer_, &rect);
}

void Canvas::draw(const DrawCmd& c, Pass& pass) {
    if (c.kind == DrawCmd::Fill) {
        drawFill(c, pass);
        return;
    }
    SDL_Texture* texture = nullptr;
    Picture*     picture = nullptr;
    bool         cover = false;
    if (c.id != 0) {
        auto it = pictures_.find(c.id);
        if (it == pictures_.end() || !(texture = textureOf(it->second))) return;
        picture = &it->second;
        cover = picture->opaque && c.blend == Blend::Alpha && c.tint.a == 255;
        SDL_SetTextureBlendMode(texture, cover ? SDL_BLENDMODE_NONE : blendMode(c.blend));
    } else {
        SDL_SetRenderDrawBlendMode(renderer_, blendMode(c.blend));
    }
    Vertex v[4];
    for (int i = 0; i < 4; ++i) v[i] = {pass.t.x(c.v[i].x), pass.t.y(c.v[i].y), c.v[i].u, c.v[i].v};
    // Most quads are upright pictures (backgrounds, panels, buttons): a plain copy draws those
    // several times faster than triangles on the software renderer, with the same pixels.
    const bool upright = texture && v[0].y == v[1].y && v[2].y == v[3].y && v[0].x == v[3].x &&
                         v[1].x == v[2].x && v[1].x > v[0].x && v[3].y > v[0].y && v[0].u == 0 &&
                         v[0].v == 0 && v[2].u == 1 && v[2].v == 1;
    if (upright)
        drawUpright(c, pass, *picture, texture, v, cover);
    else
        drawTriangles(c, pass, texture, v, cover);
}

void Canvas::drawUpright(const DrawCmd& c, Pass& pass, Picture& picture, SDL_Texture* texture,
                         const Vertex v[4], bool cover) {
    SDL_SetTextureColorMod(texture, c.tint.r, c.tint.g, c.tint.b);
    SDL_SetTextureAlphaMod(texture, c.tint.a);
    const SDL_FRect dst{v[0].x, v[0].y, v[1].x - v[0].x, v[3].y - v[0].y};
    const float     fx = static_cast<float>(pass.frame.x), fy = static_cast<float>(pass.frame.y);
    const bool      covers = cover && dst.x <= fx && dst.y <= fy &&
                        dst.x + dst.w >= fx + static_cast<float>(pass.frame.w) &&
                        dst.y + dst.h >= fy + static_cast<float>(pass.frame.h);
    if (pass.clearPending) {
        if (covers)
            pass.clearPending = false;  // every pixel of the frame is about to be replaced
        else
            clearNow(pass);
    }
    if (covers && drawCovering(c, pass, texture, dst)) return;
    // Software: the renderer works in whole pixels; a picture drawn at another size is copied
    // from a copy stretched to that size.
    const SDL_Rect whole{static_cast<int>(dst.x), static_cast<int>(dst.y), static_cast<int>(dst.w),
                         static_cast<int>(dst.h)};
    // A window draws a picture within a pixel of its own size at its own size (its box's rounding,
    // not a size to stretch to).
    if (window_ && pass.surface && std::abs(whole.w - picture.w) <= 1 && std::abs(whole.h - picture.h) <= 1 &&
        (whole.w != picture.w || whole.h != picture.h)) {
        const SDL_Rect own{whole.x, whole.y, picture.w, picture.h};
        SDL_RenderCopy(renderer_, texture, nullptr, &own);
        return;
    }
    if (drawSized(c, pass, picture, whole, cover)) return;
    SDL_RenderCopyF(renderer_, texture, nullptr, &dst);
}

// The picture that covers the frame, from the kept covering copy; false when there is none to use.
bool Canvas::drawCovering(const DrawCmd& c, Pass& pass, SDL_Texture* texture, const SDL_FRect& dst) {
    if (!coverCopy(c.id, texture, dst, c.tint, pass)) return false;
    if (pass.surface && cover_.pixels && cover_.pixels->format->format == pass.surface->format->format &&
        SDL_BYTESPERPIXEL(cover_.format) == 4) {
        copyCover(pass);
        return true;
    }
    SDL_Texture* copy = coverTexture();
    if (!copy) return false;
    const SDL_Rect frame = toSdl(pass.frame);
    SDL_RenderCopy(renderer_, copy, nullptr, &frame);
    return true;
}

// A picture drawn at another size than its own from a copy made at that size; false when there is
// none (the renderer then stretches the picture itself).
bool Canvas::drawSized(const DrawCmd& c, Pass& pass, Picture& picture, const SDL_Rect& whole, bool cover) {
    // An accelerated window (a GPU, the page's WebGL) takes the same sharp copies for the sizes
    // that stay (its own filter is bilinear, soft when it reduces the 2x pictures); a size seen
    // once is left to the GPU, so no frame uploads a picture.
    const bool gpuWindow = window_ && !pass.surface;
    if (!(pass.surface || gpuWindow) || (whole.w == picture.w && whole.h == picture.h) || whole.w <= 0 ||
        whole.h <= 0)
        return false;
    SDL_Texture* stretched = gpuWindow ? sharpCopy(c.id, picture, whole.w, whole.h, pass.provisional)
                                       : stretchedCopy(c.id, picture, whole.w, whole.h);
    if (!stretched) return false;
    SDL_SetTextureBlendMode(stretched, cover ? SDL_BLENDMODE_NONE : blendMode(c.blend));
    SDL_SetTextureColorMod(stretched, c.tint.r, c.tint.g, c.tint.b);
    SDL_SetTextureAlphaMod(stretched, c.tint.a);
    const SDL_Rect src{0, 0, whole.w, whole.h};
    SDL_RenderCopy(renderer_, stretched, &src, &whole);
    return true;
}

void Canvas::drawTriangles(const DrawCmd& c, Pass& pass, SDL_Texture* texture, const Vertex v[4],
                           bool cover) {
    clearNow(pass);
    PixelRect box;
    int       turn = 0;
    if (pass.surface && texture && !cover && frameOf(pass.surface).pixels && drawnAsTriangles(v) &&
        quarterTurnBox(v, box, turn)) {
        // A window's turned picture has one size however its corners fall on whole pixels (a boat
        // at 1.875x is 93 or 94 pixels wide by turns as it sails): made once, not twice.
        if (window_) roundedBox(v, box);
        if (const Sampled* sampled = sampledTurn(c.id, texture, v, box, turn)) {
            SDL_RenderFlush(renderer_);  // what came before is in the pixels
            const PixelRect all{0, 0, pass.surface->w, pass.surface->h};
            blendSampled(*sampled, box.x, box.y, pass.clipped ? pass.clip : all, c.tint, c.blend,
                         frameOf(pass.surface));
            return;
        }
    }
    SDL_Vertex vertices[4];
    for (int i = 0; i < 4; ++i)
        vertices[i] =
            SDL_Vertex{{v[i].x, v[i].y}, {c.tint.r, c.tint.g, c.tint.b, c.tint.a}, {v[i].u, v[i].v}};
    // TL, TR, BR, BL: two triangles sharing the TL-BR diagonal.
    static const int kIndices[6] = {0, 1, 2, 0, 2, 3};
    if (SDL_RenderGeometry(renderer_, texture, vertices, 4, kIndices, 6) != 0 && !geometryFailed_) {
        geometryFailed_ = true;
        debugLog("cannot draw a quad: %s", SDL_GetError());
    }
}

}  // namespace eng::sdl
