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
#include <cstring>
#include <utility>

#include "engine/log.h"
#include "engine/sdl/renderer_choice.h"
#include "engine/sdl/resample.h"
#include "engine/sdl/turned_picture.h"

namespace eng::sdl {

namespace {

constexpr Uint32 kFrameFormat = SDL_PIXELFORMAT_ARGB8888;
constexpr int    kTile = 32;  // damage is counted in tiles of this many pixels
// The copies kept, each cache dropping its least recently used: a level's boats in their turns and a
// screen's panels fit, and memory stays flat however long the game runs (a window keeps each of the
// sixteen boats in its four turns).
constexpr size_t kMostSampledOffScreen = 48, kMostSampledInWindow = 96, kMostStretched = 96;
// An accelerated window's sharp copies: rows (times the copy's width) made a frame, about 5 ms here
// (a phone's title, 2048x1536 to 1560x1170 and its buttons, is in within half a second).
constexpr size_t kCopyRowPixelsPerFrame = 200000;
constexpr int    kGlRenderer = 0x1F01;  // GL_RENDERER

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

SDL_Rect toSdl(const PixelRect& r) { return {r.x, r.y, r.w, r.h}; }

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

// ---- opening and closing ------------------------------------------------------------------------

bool Canvas::openSurface(int viewW, int viewH, std::string& error) {
    close();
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
    window_ = window;
    viewW_ = viewW;
    viewH_ = viewH;
    // The software renderer draws into the window's framebuffer: the X server's shared memory, not
    // a texture of an OpenGL that may itself run on the processor. (The environment still wins.)
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    std::string why;
    if (choice != Renderer::Software) {
        if (makeRenderer(window, false, true)) {
            const std::string gl = openGlRenderer(renderer_);
            if (!software_ && choice == Renderer::Auto && isSoftwareOpenGl(gl)) {
                SDL_DestroyRenderer(renderer_);
                renderer_ = nullptr;
                why = "OpenGL here is " + gl;
            } else if (!software_) {
                SDL_RendererInfo info{};
                SDL_GetRendererInfo(renderer_, &info);
                description_ = std::string("accelerated renderer (") + (info.name ? info.name : "?") +
                               (gl.empty() ? "" : " on " + gl) + (vsync_ ? ", vsync" : "") + ")";
                return true;
            } else {
                why = "SDL_RENDER_DRIVER chose it";
            }
        } else {
            why = std::string("no accelerated renderer: ") + SDL_GetError();
        }
    } else {
        why = "asked for";
    }
    if (!renderer_ && !makeRenderer(window, true, false)) {
        error = std::string("cannot make a renderer: ") + SDL_GetError();
        close();
        return false;
    }
    description_ = "software renderer on the window's framebuffer (" + why + ")";
    return true;
}

void Canvas::close() {
    for (auto& [id, picture] : pictures_) {
        if (picture.texture) SDL_DestroyTexture(picture.texture);
        SDL_FreeSurface(picture.surface);
        SDL_FreeSurface(picture.pixels);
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

// ---- pictures -----------------------------------------------------------------------------------

TextureId Canvas::addPicture(SDL_Surface* surface) {
    const TextureId id = nextId_++;
    Picture&        p = pictures_[id];
    p.surface = surface;
    p.w = surface->w;
    p.h = surface->h;
    return id;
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
    SDL_FreeSurface(picture.surface);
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
    damage_.clear();
    skippedPresent_ = false;
    if (window_ && advanceCopies()) whole = true;  // the sharper copies are in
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
    if (whole) {
        if (window_) {
            // The bars, then the frame inside them.
            SDL_RenderSetClipRect(renderer_, nullptr);
            SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
            SDL_RenderClear(renderer_);
            pass.clip = frame;
            pass.clipped = true;
            const SDL_Rect clip = toSdl(frame);
            SDL_RenderSetClipRect(renderer_, &clip);
            pass.clearPending = !sameColor(clear_, {0, 0, 0, 255});
        } else {
            pass.clip = frame;
            pass.clearPending = true;
        }
        drawList(frame_, pass, nullptr);
        ++stats_.whole;
        copiesIn_ = false;  // drawn with every copy that is in
        // A copy under way that the whole frame did not draw is for a picture gone (or a size left).
        const long drawn = frameNumber_;
        dropPending([drawn](const PendingCopy& p) { return p.askedIn < drawn; });
    } else {
        damage(shown_, frame_, t, frame, kTile, damage_);
        if (damage_.empty())
            ++stats_.unchanged;
        else
            ++stats_.partial;
        reaches_.resize(frame_.size());
        for (size_t i = 0; i < frame_.size() && !damage_.empty(); ++i) reaches_[i] = reach(frame_[i], t);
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
    SDL_RenderSetClipRect(renderer_, nullptr);
    SDL_RenderFlush(renderer_);
    frameOnOutput_ = true;
    shownValid_ = software_ || (present && !pass.provisional);
    shown_ = frame_;
    shownClear_ = clear_;
    shownT_ = t;
    shownFrame_ = frame;
    shownW_ = outputW;
    shownH_ = outputH;
    if (present) this->present(damage_, whole);
    keepFew();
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
    if (upright) {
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
        if (SDL_Texture* copy = covers ? coverCopy(c.id, texture, dst, c.tint, pass) : nullptr) {
            if (pass.surface && cover_.pixels &&
                cover_.pixels->format->format == pass.surface->format->format) {
                copyCover(pass);
                return;
            }
            const SDL_Rect frame = toSdl(pass.frame);
            SDL_RenderCopy(renderer_, copy, nullptr, &frame);
            return;
        }
        // Software: the renderer works in whole pixels; a picture drawn at another size is copied
        // from a copy stretched to that size.
        const SDL_Rect whole{static_cast<int>(dst.x), static_cast<int>(dst.y), static_cast<int>(dst.w),
                             static_cast<int>(dst.h)};
        // A window draws a picture within a pixel of its own size at its own size (its box's rounding,
        // not a size to stretch to).
        if (window_ && pass.surface && std::abs(whole.w - picture->w) <= 1 &&
            std::abs(whole.h - picture->h) <= 1 && (whole.w != picture->w || whole.h != picture->h)) {
            const SDL_Rect own{whole.x, whole.y, picture->w, picture->h};
            SDL_RenderCopy(renderer_, texture, nullptr, &own);
            return;
        }
        // An accelerated window (a GPU, the page's WebGL) takes the same sharp copies for the sizes
        // that stay (its own filter is bilinear, soft when it reduces the 2x pictures); a size seen
        // once is left to the GPU, so no frame uploads a picture.
        const bool gpuWindow = window_ && !pass.surface;
        if ((pass.surface || gpuWindow) && (whole.w != picture->w || whole.h != picture->h) && whole.w > 0 &&
            whole.h > 0) {
            if (SDL_Texture* stretched = gpuWindow
                                             ? sharpCopy(c.id, *picture, whole.w, whole.h, pass.provisional)
                                             : stretchedCopy(c.id, *picture, whole.w, whole.h)) {
                SDL_SetTextureBlendMode(stretched, cover ? SDL_BLENDMODE_NONE : blendMode(c.blend));
                SDL_SetTextureColorMod(stretched, c.tint.r, c.tint.g, c.tint.b);
                SDL_SetTextureAlphaMod(stretched, c.tint.a);
                const SDL_Rect src{0, 0, whole.w, whole.h};
                SDL_RenderCopy(renderer_, stretched, &src, &whole);
                return;
            }
        }
        SDL_RenderCopyF(renderer_, texture, nullptr, &dst);
        return;
    }
    clearNow(pass);
    PixelRect box;
    int       turn = 0;
    if (pass.surface && texture && !cover && frameOf(pass.surface).pixels && drawnAsTriangles(v) &&
        quarterTurnBox(v, box, turn)) {
        if (window_) {
            // A window's turned picture has one size however its corners fall on whole pixels (a
            // boat at 1.875x is 93 or 94 pixels wide by turns as it sails): made once, not twice.
            float x0 = v[0].x, x1 = v[0].x, y0 = v[0].y, y1 = v[0].y;
            for (const Vertex& corner : v) {
                x0 = std::min(x0, corner.x), x1 = std::max(x1, corner.x);
                y0 = std::min(y0, corner.y), y1 = std::max(y1, corner.y);
            }
            box.w = std::max(1, static_cast<int>(std::lround(x1 - x0)));
            box.h = std::max(1, static_cast<int>(std::lround(y1 - y0)));
        }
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

// ---- copies that make the software path cheap ---------------------------------------------------

// The covering picture drawn once into a picture of the frame's size and the output's format by the
// very same call; later frames copy that in (a memcpy). One is kept (the level's background).
SDL_Texture* Canvas::coverCopy(TextureId id, SDL_Texture* texture, const SDL_FRect& dst, Color4B tint,
                               Pass& pass) {
    if (!software_) return nullptr;  // only the software renderer pays for conversions
    const int    w = pass.frame.w, h = pass.frame.h;
    const Uint32 format = pass.surface ? pass.surface->format->format : kFrameFormat;
    int          tw = 0, th = 0;
    Uint32       textureFormat = 0;
    if (w <= 0 || h <= 0 || SDL_QueryTexture(texture, &textureFormat, nullptr, &tw, &th) != 0) return nullptr;
    const float fx = static_cast<float>(pass.frame.x), fy = static_cast<float>(pass.frame.y);
    if (textureFormat == format && dst.x == fx && dst.y == fy && dst.w == static_cast<float>(tw) &&
        dst.h == static_cast<float>(th))
        return nullptr;  // already a plain copy
    const CoverCopy& c = cover_;
    if (c.texture && c.id == id && c.w == w && c.h == h && c.format == format && c.dst.x == dst.x - fx &&
        c.dst.y == dst.y - fy && c.dst.w == dst.w && c.dst.h == dst.h && c.tint.r == tint.r &&
        c.tint.g == tint.g && c.tint.b == tint.b)
        return c.texture;
    dropCoverCopy();
    const SDL_FRect at{dst.x - fx, dst.y - fy, dst.w, dst.h};
    if (window_) {
        SDL_Texture* copy = resampledCover(id, at, tint, w, h, format);
        if (copy) cover_ = {id, at, tint, w, h, format, copy, readCover(copy, w, h, format)};
        return copy;
    }
    SDL_Texture* copy = SDL_CreateTexture(renderer_, format, SDL_TEXTUREACCESS_TARGET, w, h);
    if (!copy) return nullptr;
    SDL_Texture* current = SDL_GetRenderTarget(renderer_);
    if (SDL_SetRenderTarget(renderer_, copy) != 0) {
        SDL_DestroyTexture(copy);
        return nullptr;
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
    return copy;
}

// A window's covering copy: the picture averaged to its size on the output (resample.h), tinted as
// SDL tints, placed in a picture of the frame's size and format.
SDL_Texture* Canvas::resampledCover(TextureId id, const SDL_FRect& at, Color4B tint, int w, int h,
                                    Uint32 format) {
    auto         it = pictures_.find(id);
    SDL_Surface* source = it != pictures_.end() ? picturePixels(it->second) : nullptr;
    SDL_Surface* argb = source ? SDL_ConvertSurfaceFormat(source, SDL_PIXELFORMAT_ARGB8888, 0) : nullptr;
    const int    pw = static_cast<int>(std::lround(at.w)), ph = static_cast<int>(std::lround(at.h));
    const int    px = static_cast<int>(std::lround(at.x)), py = static_cast<int>(std::lround(at.y));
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
    std::vector<uint32_t> converted(frame.size());
    SDL_Texture*          copy = SDL_CreateTexture(renderer_, format, SDL_TEXTUREACCESS_STREAMING, w, h);
    if (!copy ||
        SDL_ConvertPixels(w, h, SDL_PIXELFORMAT_ARGB8888, frame.data(), w * 4, format, converted.data(),
                          w * 4) != 0 ||
        SDL_UpdateTexture(copy, nullptr, converted.data(), w * 4) != 0) {
        if (copy) SDL_DestroyTexture(copy);
        return nullptr;
    }
    SDL_SetTextureBlendMode(copy, SDL_BLENDMODE_NONE);
    return copy;
}

// A covering copy's pixels, for copyCover (null when its layout is not 32-bit).
SDL_Surface* Canvas::readCover(SDL_Texture* copy, int w, int h, Uint32 format) {
    if (SDL_BYTESPERPIXEL(format) != 4) return nullptr;
    return readBack(copy, w, h, format);
}

// A texture's texels in a new surface: copied without blending or tint into a picture the renderer
// can read, the renderer's target and clip left as they were. Null when something fails.
SDL_Surface* Canvas::readBack(SDL_Texture* texture, int w, int h, Uint32 format) {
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

// The texture's own pixels, read back once: a copy without blending is the texels themselves.
SDL_Surface* Canvas::picturePixels(Picture& picture) {
    if (picture.pixels) return picture.pixels;
    if (SDL_BYTESPERPIXEL(picture.format) != 4 || SDL_ISPIXELFORMAT_FOURCC(picture.format)) return nullptr;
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
    SDL_Surface* source = picturePixels(picture);
    SDL_Surface* argb = source ? SDL_ConvertSurfaceFormat(source, SDL_PIXELFORMAT_ARGB8888, 0) : nullptr;
    if (argb) pending_.push_back({key, argb, {}, nullptr, frameNumber_});
    // Reading a picture back in the middle of a frame can leave the renderer's state behind SDL's
    // (the page's WebGL drew the pictures after it without blending): this frame is not one to keep
    // on screen while the copies are made, the next one is drawn whole again.
    provisional = true;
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

// ---- pictures of the view -----------------------------------------------------------------------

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
