// The SDL backend's drawing: pictures, the frame's list of quads, and how it reaches the output.
//
// The engine draws in view pixels. The canvas records a frame's quads and fills and draws them at
// endFrame straight onto the output's own pixels, mapped into the largest rectangle of the view's
// aspect the output holds (black bars around it): a 2560x1440 screen gets 1920x1440 pixels of
// picture, not a 1024x768 frame stretched. outputScale() tells the engine how large that is, so it
// can give pictures and text made for it.
//
// Two ways to the output:
// - Software (the headless surface, and a window on SDL's software renderer with the X server's
//   shared-memory framebuffer): the output keeps its pixels between frames, so only what changed
//   since the frame it shows is drawn again (draw_list.h) and, in a window, only those rectangles
//   are sent to the screen. Turned boats are blended from a picture sampled once per turn and size
//   (turned_picture.h), pictures drawn at another size from a copy stretched once, and the opaque
//   picture that covers the frame (a level's background) from a copy in the frame's own format:
//   each the same pixels SDL would draw, for the cost of a copy. In a window those copies are made
//   with a sharper reduction (resample.h) instead, and turned pictures are turned texel for texel:
//   nothing there needs to be SDL's pixels, only the same from frame to frame.
// - Accelerated (OpenGL on a graphics card, the page's WebGL; vsync): the whole list for a frame that
//   differs from the one shown, nothing for one that does not (a still screen costs nothing). Its
//   pictures at another size come from the same sharp copies, made a slice a frame so that none
//   stalls a frame; until a copy is in, the GPU stretches the picture itself.
// Off screen, every frame drawn whole is pixel for pixel what SDL's software renderer draws
// for the same calls, so the headless pictures at the view's size do not depend on any of this.
//
// Pictures made with beginTarget and the frame read back with readPixels are at the view's size.
// Costs: drawQuad and fillRect append to a list; endFrame draws; readPixels in a window draws the
// frame once more into a picture of the view's size.
//
// The class's parts, a file each: choosing, opening and closing the renderer (canvas_renderer.cpp),
// drawing the frame (sdl_canvas.cpp), the software path's covering copy (canvas_cover.cpp), the
// kept copies at other sizes and turns (canvas_copies.cpp), and the pictures of the view's size
// (canvas_targets.cpp).
#pragma once

#include <SDL.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/internal/platform.h"
#include "engine/sdl/draw_list.h"
#include "engine/sdl/letterbox.h"
#include "engine/sdl/resample.h"
#include "engine/sdl/turned_picture.h"

namespace eng::sdl {

class Canvas {
public:
    Canvas() = default;
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;
    ~Canvas() { close(); }

    // An off-screen surface of the view's size with a software renderer drawing into it.
    bool openSurface(int viewW, int viewH, std::string& error);
    // A renderer on the window, chosen as `choice` says (see eng::Renderer).
    bool openWindow(SDL_Window* window, int viewW, int viewH, Renderer choice, std::string& error);
    void close();
    bool isOpen() const { return renderer_ != nullptr; }
    bool isSoftware() const { return software_; }
    // Presenting the last frame waited for the display (vsync; a frame the output already showed is
    // not presented again, so nothing waited).
    bool presentWaits() const { return vsync_ && !skippedPresent_; }
    // Which renderer draws and why ("software renderer on the window's framebuffer (...)").
    const std::string& description() const { return description_; }

    // The output changed size or lost what it showed (the window was resized or exposed).
    void  outputChanged() { shownValid_ = false; }
    float outputScale() const;

    // Pictures: a decoded surface becomes a texture on first draw; the canvas owns the surface.
    TextureId addPicture(SDL_Surface* surface);
    // A window's pictures keep their decoded pixels for a while (as read-back pixels are kept) to
    // make their sharp and turned copies from, instead of reading the textures back: for a page,
    // whose WebGL may draw in software on the main thread, where a read-back stalls the frame. The
    // same pixels either way; it costs the decoded pictures' memory for two seconds.
    void copiesFromDecoded(bool on) { fromDecoded_ = on; }
    // The pictures added since become textures now rather than on first draw (a page spreading
    // its start over tasks: a picture decoded in one, uploaded in the next).
    void uploadPictures();
    void freePicture(TextureId id);

    void beginFrame(Color4B clear);
    void drawQuad(TextureId id, const Vertex corners[4], Color4B tint, Blend blend);
    void fillRect(float x, float y, float w, float h, Color4B color);
    void endFrame(bool present);

    bool beginTarget(int width, int height);
    bool endTarget(std::vector<uint8_t>& rgb);
    bool readPixels(std::vector<uint8_t>& rgb, int& width, int& height);

    // For measurements and tests: frames drawn whole and in part, and the pixels drawn in part.
    struct Stats {
        long   whole = 0, partial = 0, unchanged = 0;
        double partialPixels = 0;
        long   readBacks = 0;  // textures read back to make copies from
        long   rehearsed = 0;  // frames drawn off the output only to ask for their copies (rehearse)
    };
    const Stats& stats() const { return stats_; }
    // Copies kept at other sizes and turns (stretched, sharp and turned), for tests.
    size_t keptCopies() const { return stretched_.size() + sampled_.size(); }
    // Pictures whose pixels are held (read back, or decoded) to make copies from, for tests.
    size_t picturesReadBack() const;

private:
    struct Picture {
        SDL_Surface* surface = nullptr;  // freed once the texture exists
        SDL_Texture* texture = nullptr;
        Uint32       format = 0;  // the texture's
        int          w = 0, h = 0;
        bool         opaque = false;     // every pixel fully covers: drawn without blending
        SDL_Surface* pixels = nullptr;   // the texture's pixels, read back to make copies from ...
        SDL_Surface* decoded = nullptr;  // ... or converted from these (copiesFromDecoded) ...
        long         pixelsUsed = 0;     // ... in this frame, last; let go when no copy was made lately
    };
    // Where one drawing of the list goes and how.
    struct Pass {
        ViewToOutput t;
        PixelRect    frame;                 // the frame's rectangle in the target's pixels (the letterbox)
        PixelRect    clip;                  // where drawing may land (a damaged rectangle, or the frame)
        bool         clipped = false;       // clip is set on the renderer (else nothing is clipped)
        SDL_Surface* surface = nullptr;     // the pixels drawn into, when the canvas may touch them
        bool         clearPending = false;  // the frame's clear is still to be done
        Color4B      clear{0, 0, 0, 255};
        bool         provisional = false;  // drew a picture whose sharp copy is not yet asked for
    };
    struct CoverCopy {
        TextureId    id = 0;  // the picture it was made from
        SDL_FRect    dst{};   // where, in the frame's rectangle
        Color4B      tint;
        int          w = 0, h = 0;  // the frame's size
        Uint32       format = 0;
        SDL_Texture* texture = nullptr;  // made when a pass needs it (a window keeps the pixels only)
        SDL_Surface* pixels = nullptr;   // the same, for the canvas's own copying
    };
    struct SizedKey {
        TextureId id;
        int       turn, w, h;  // turn -1: a stretched copy
        bool      operator==(const SizedKey& o) const {
                 return id == o.id && turn == o.turn && w == o.w && h == o.h;
        }
    };
    struct SizedKeyHash {
        size_t operator()(const SizedKey& k) const {
            return std::hash<long long>()((static_cast<long long>(k.id) << 40) ^
                                          (static_cast<long long>(k.turn + 1) << 34) ^
                                          (static_cast<long long>(k.w) << 17) ^ k.h);
        }
    };
    struct Stretched {
        SDL_Texture* texture = nullptr;
        long         lastUse = 0;
    };
    struct SampledCopy {
        Sampled picture;
        long    lastUse = 0;
    };
    // An accelerated window's sharp copy under way (sharpCopy, advanceCopies).
    struct PendingCopy {
        SizedKey                    key;
        SDL_Surface*                source = nullptr;  // the picture's pixels as ARGB8888, owned
        std::vector<uint32_t>       pixels;            // the copy, key.w x key.h
        std::unique_ptr<Resampling> work;              // begun once it is first in line
        long                        askedIn = 0;       // the last frame that drew it
    };

    bool         makeRenderer(SDL_Window* window, bool software, bool vsync);
    bool         softwareOpenGlAhead(Renderer choice, std::string& why);
    bool         accelerated(SDL_Window* window, Renderer choice, std::string& why);
    SDL_Texture* textureOf(Picture& picture);
    ViewToOutput transform(PixelRect& frame, int& outputW, int& outputH) const;
    void         drawOnOutput(bool present);
    void         drawWhole(Pass& pass, long rescaledAt);
    bool         rehearse(Pass& pass);
    void         drawDamaged(Pass& pass);
    void drawList(const std::vector<DrawCmd>& list, Pass& pass, const std::vector<PixelRect>* reaches);
    void draw(const DrawCmd& c, Pass& pass);
    void drawUpright(const DrawCmd& c, Pass& pass, Picture& picture, SDL_Texture* texture, const Vertex v[4],
                     bool cover);
    bool drawCovering(const DrawCmd& c, Pass& pass, SDL_Texture* texture, const SDL_FRect& dst);
    bool drawSized(const DrawCmd& c, Pass& pass, Picture& picture, const SDL_Rect& whole, bool cover);
    void drawTriangles(const DrawCmd& c, Pass& pass, SDL_Texture* texture, const Vertex v[4], bool cover);
    void drawFill(const DrawCmd& c, Pass& pass);
    void clearNow(Pass& pass);
    bool coverCopy(TextureId id, SDL_Texture* texture, const SDL_FRect& dst, Color4B tint, Pass& pass);
    SDL_Texture* coverTexture();
    SDL_Surface* resampledCover(TextureId id, const SDL_FRect& at, Color4B tint, int w, int h, Uint32 format);
    SDL_Surface* readCover(SDL_Texture* copy, int w, int h, Uint32 format);
    SDL_Surface* readBack(SDL_Texture* texture, int w, int h, Uint32 format);
    void         dropCoverCopy();
    void         copyCover(const Pass& pass);    // the kept covering copy into the pass's pixels, clipped
    SDL_Texture* keptCopy(const SizedKey& key);  // a copy kept for that picture and size, or null
    bool         askedAgain(const SizedKey& key);
    SDL_Texture* stretchedCopy(TextureId id, Picture& picture, int w, int h);
    SDL_Texture* sharpCopy(TextureId id, Picture& picture, int w, int h, bool& provisional);
    bool         advanceCopies();  // a slice of the copies under way; true once all are in
    void         dropPending(const std::function<bool(const PendingCopy&)>& which);
    SDL_Surface* picturePixels(Picture& picture);
    const Sampled* sampledTurn(TextureId id, SDL_Texture* texture, const Vertex v[4], const PixelRect& box,
                               int turn);
    bool           readBack(SDL_Texture* source, int width, int height, std::vector<uint8_t>& rgb);
    void           present(const std::vector<PixelRect>& rects, bool whole);
    void           keepFew();
    void           dropUnusedSince(long uses);

    SDL_Window*   window_ = nullptr;
    SDL_Surface*  screen_ = nullptr;  // headless: what the software renderer draws into
    SDL_Renderer* renderer_ = nullptr;
    bool          software_ = false;
    bool          vsync_ = false;
    std::string   description_;
    int           viewW_ = 0, viewH_ = 0;

    std::unordered_map<TextureId, Picture> pictures_;
    TextureId                              nextId_ = 1;              // ids are never reused by one canvas
    bool                                   geometryFailed_ = false;  // logged once
    bool                                   fromDecoded_ = false;     // copiesFromDecoded

    // The frame: recorded between beginFrame and endFrame, drawn at endFrame or when read.
    std::vector<DrawCmd> frame_;
    Color4B              clear_{0, 0, 0, 255};
    bool                 frameOnOutput_ = false;  // frame_ is what the output holds
    long                 frameNumber_ = 0;
    // What the software output shows, to draw only what differs.
    std::vector<DrawCmd>   shown_;
    Color4B                shownClear_{0, 0, 0, 255};
    ViewToOutput           shownT_;
    PixelRect              shownFrame_;
    int                    shownW_ = 0, shownH_ = 0;
    bool                   shownValid_ = false;
    bool                   skippedPresent_ = false;    // the last frame was the one shown: nothing drawn
    bool                   provisionalShown_ = false;  // the frame shown asked for its sizes once
    SDL_Texture*           rehearsal_ = nullptr;       // 1x1: where rehearse draws
    std::vector<PixelRect> damage_, reaches_;
    std::vector<SDL_Rect>  updates_;

    // Drawing into a picture (beginTarget): at once, at the view's scale.
    SDL_Texture* target_ = nullptr;
    int          targetW_ = 0, targetH_ = 0;
    Pass         targetPass_;

    CoverCopy cover_;
    std::unordered_map<SizedKey, Stretched, SizedKeyHash>
                                                     stretched_;  // kept: asked for in two frames running
    std::unordered_map<SizedKey, long, SizedKeyHash> seen_;       // asked for once: the frame it was
    std::unordered_map<SizedKey, SampledCopy, SizedKeyHash> sampled_;
    std::deque<PendingCopy>                                 pending_;  // in the order asked for
    bool         copiesIn_ = false;   // copies came in that no frame drawn whole has used yet
    long         uses_ = 0;           // lookups so far, for the least recently used
    SDL_Texture* scratch_ = nullptr;  // a stretch used once
    int          scratchW_ = 0, scratchH_ = 0;
    Uint32       scratchFormat_ = 0;
    Stats        stats_;
};

}  // namespace eng::sdl
