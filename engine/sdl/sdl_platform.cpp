// The SDL2 backend of eng::Platform: window or off-screen surface, renderer, pictures, text, sound.
//
// Headless: the "dummy" video and audio drivers (unless the environment names others) and a software
// renderer drawing into an ARGB surface, so frames are real pixels without a display.
// Window: an accelerated renderer (software if that fails). Each frame is drawn into a target texture
// the size of the view and copied to the window at endFrame, smoothly scaled into the largest
// rectangle of the view's aspect that the renderer's real output holds (black bars around it), so
// the picture stays sharp on a high-DPI screen and the game sees the same view at any window size.
// The frame texture is the target only from beginFrame to endFrame: SDL's renderer rewrites a
// finger's place into the target's viewport as each event arrives, so events meet the window.
// readPixels returns the last frame whether it is called before or after endFrame: the back buffer
// is undefined after a present, the frame texture is not. Only if the renderer cannot make that
// texture is the frame drawn straight to the window, which then keeps the view's size (it cannot be
// scaled), and readPixels reads the back buffer, which holds the frame until endFrame(true).
// The first window is the largest of the view's aspect that the screen's usable area holds with
// room for the window's frame; it can be resized, maximised and put in full screen (F11, Alt+Enter).
//
// Clearing: beginFrame only notes the clear. The first drawing of the frame either covers the whole
// target with an opaque picture copied without blending (a level's background), which makes the
// clear pointless and it is dropped, or the clear is done first. So a frame costs what it draws.
//
// Covering pictures off screen: the software renderer copies a picture at its own size and in the
// frame's pixel format with a plain memcpy, but converts every pixel of any other (a background
// stretched to the view, or stored without alpha). Such a picture is drawn once into a picture of
// the frame's size and format by the very same call, and that copy is what later frames copy in:
// the same pixels for the cost of a memcpy. One such copy is kept (the level's background).
//
// Quads: texture coordinates are normalised (0..1 across the picture). Textures are made from the
// decoded picture on first draw, so a headless run that never draws a picture never uploads it.
// Sound: SDL_mixer on 32 channels; effect pitch is not supported by the mixer and is ignored. Every
// sound call does nothing when the audio device could not be opened.
#include "engine/sdl/sdl_platform.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_mixer.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>
#include <utility>

#include "engine/internal/platform.h"
#include "engine/log.h"
#include "engine/sdl/letterbox.h"
#include "engine/sdl/sdl_input.h"
#include "engine/sdl/sdl_picture_file.h"
#include "engine/sdl/sdl_quiet_alsa.h"
#include "engine/sdl/sdl_window_icon.h"
#include "engine/sdl/window_place.h"

namespace eng {

namespace {

constexpr int    kChannels = 32;
constexpr Uint32 kFrameFormat = SDL_PIXELFORMAT_ARGB8888;
// Room the first window leaves around itself for its frame and title bar (the usable area already
// leaves out the panels), and the smallest height a player can shrink it to.
constexpr int kWindowMarginX = 48, kWindowMarginY = 96;
constexpr int kSmallestWindowHeight = 240;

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

class SdlPlatform final : public Platform {
public:
    ~SdlPlatform() override { close(); }

    bool open(const PlatformConfig& config, std::string& error) override;
    void close() override;
    int  width() const override { return width_; }
    int  height() const override { return height_; }

    void        pollEvents(std::vector<InputEvent>& out) override;
    WindowPlace windowPlace() const override { return keeper_.place(); }
    bool        drawnPointer(float& x, float& y) const override;
    double      seconds() const override;
    void        sleep(double seconds) override;

    TextureId loadTexture(const std::string& path, int& width, int& height) override;
    bool      textSize(const std::string& fontPath, int size, const std::string& text, int& width,
                       int& height) override;
    TextureId textTexture(const std::string& fontPath, int size, const std::string& text, int& width,
                          int& height) override;
    void      freeTexture(TextureId id) override;

    void beginFrame(Color4B clear) override;
    void drawQuad(TextureId id, const Vertex corners[4], Color4B tint, Blend blend) override;
    void fillRect(float x, float y, float w, float h, Color4B color) override;
    void endFrame(bool present) override;

    bool beginTarget(int width, int height) override;
    bool endTarget(std::vector<uint8_t>& rgb) override;
    bool readPixels(std::vector<uint8_t>& rgb, int& width, int& height) override;

    bool savePng(const std::string& path, const std::vector<uint8_t>& rgb, int width, int height,
                 std::string& error) override {
        return sdl::writePng(path, rgb, width, height, error);
    }
    bool saveJpeg(const std::string& path, const std::vector<uint8_t>& rgb, int width, int height,
                  int quality, std::string& error) override {
        return sdl::writeJpeg(path, rgb, width, height, quality, error);
    }

    void musicPlay(const std::string& path, bool loop) override;
    void musicStop() override {
        if (audio_) Mix_HaltMusic();
    }
    void musicPause() override {
        if (audio_) Mix_PauseMusic();
    }
    void musicResume() override {
        if (audio_) Mix_ResumeMusic();
    }
    int  effectPlay(const std::string& path, bool loop, float pitch, float pan, float gain) override;
    void effectsStop() override {
        if (audio_) Mix_HaltChannel(-1);
    }
    void effectsPause() override {
        if (audio_) Mix_Pause(-1);
    }
    void effectsResume() override {
        if (audio_) Mix_Resume(-1);
    }

private:
    // A decoded picture; its texture is made on first draw.
    struct Picture {
        SDL_Surface* surface = nullptr;  // freed once the texture exists
        SDL_Texture* texture = nullptr;
        bool         opaque = false;  // every pixel fully covers: drawn without blending
    };

    bool         openVideo(const PlatformConfig& config, std::string& error);
    bool         openWindow(const PlatformConfig& config, std::string& error);
    void         keepViewSizedWindow();
    void         refreshShape();
    void         toggleFullScreen();
    void         gamepads(const SDL_Event& event);  // opens the pads plugged in, closes those pulled
    void         openAudio(bool headless);
    void         closeAudio();
    TextureId    addPicture(SDL_Surface* surface, int& width, int& height);
    SDL_Texture* textureOf(Picture& picture);
    TTF_Font*    font(const std::string& path, int size);
    SDL_Surface* renderText(TTF_Font* font, const std::string& text);
    bool         readTarget(SDL_Texture* source, int width, int height, std::vector<uint8_t>& rgb);
    void         clearNow();  // does the clear beginFrame noted, if still pending
    bool         coversTarget(const SDL_FRect& dst) const;
    // The covering copy of this drawing (made now if it is not the kept one), or null if a copy
    // would gain nothing or cannot be made.
    SDL_Texture* coverCopy(TextureId id, SDL_Texture* texture, const SDL_FRect& dst, Color4B tint);
    void         dropCoverCopy();

    bool          sdl_ = false;  // SDL_Init succeeded; close() has something to undo
    bool          headless_ = false;
    int           width_ = 0, height_ = 0;
    SDL_Window*   window_ = nullptr;  // window mode only
    SDL_Surface*  screen_ = nullptr;  // headless only: what the software renderer draws into
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture*  frame_ = nullptr;  // window mode: the frame being drawn, copied out at endFrame

    SDL_Texture* target_ = nullptr;       // between beginTarget and endTarget
    SDL_Texture* targetOuter_ = nullptr;  // what drawing went to before beginTarget
    int          targetWidth_ = 0, targetHeight_ = 0;

    std::unordered_map<TextureId, Picture>           pictures_;
    TextureId                                        nextId_ = 1;  // ids are never reused by one instance
    std::map<std::pair<std::string, int>, TTF_Font*> fonts_;       // null: the font could not be opened
    bool                                             geometryFailed_ = false;  // logged once
    bool                                             clearPending_ = false;
    Color4B                                          clearColor_{0, 0, 0, 255};
    struct CoverCopy {
        TextureId    id = 0;  // the picture it was made from
        SDL_FRect    dst{};
        Color4B      tint;
        int          width = 0, height = 0;  // the target's size
        SDL_Texture* texture = nullptr;
    } cover_;

    bool                                        audio_ = false;
    Mix_Music*                                  music_ = nullptr;
    std::string                                 musicPath_;
    std::unordered_map<std::string, Mix_Chunk*> chunks_;  // null: the file could not be decoded

    sdl::InputState                  input_;
    sdl::WindowKeeper                keeper_;  // the window's place, kept for the next run
    std::vector<SDL_GameController*> pads_;    // the gamepads plugged in
};

bool SdlPlatform::open(const PlatformConfig& config, std::string& error) {
    close();
    if (config.width <= 0 || config.height <= 0) {
        error = "bad view size " + std::to_string(config.width) + "x" + std::to_string(config.height);
        return false;
    }
    headless_ = config.headless;
    width_ = config.width;
    height_ = config.height;
    if (headless_) {
        // Hints rather than setenv: the environment still wins, and SDL_Quit forgets them, so a later
        // window in the same process gets the real drivers.
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
        SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
        // Nobody polls events headless; SDL's handler would turn Ctrl-C into an event nobody reads.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    }
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0) {
        error = std::string("cannot start SDL: ") + SDL_GetError();
        SDL_Quit();
        return false;
    }
    sdl_ = true;
    // Gamepads move a pointer in a window (sdl_input.h); without their subsystem the game still plays.
    if (!headless_) SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
    if (!openVideo(config, error)) {
        close();
        return false;
    }
    const int images = IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG);
    if ((images & (IMG_INIT_PNG | IMG_INIT_JPG)) != (IMG_INIT_PNG | IMG_INIT_JPG))
        warnLog("SDL_image lacks PNG or JPEG support: %s", IMG_GetError());
    if (TTF_Init() != 0) {
        error = std::string("cannot start SDL_ttf: ") + TTF_GetError();
        close();
        return false;
    }
    openAudio(headless_);
    input_ = sdl::InputState{};
    input_.shape.viewW = width_;
    input_.shape.viewH = height_;
    refreshShape();
    beginFrame(Color4B{0, 0, 0, 255});
    return true;
}

bool SdlPlatform::openVideo(const PlatformConfig& config, std::string& error) {
    if (headless_) {
        screen_ = SDL_CreateRGBSurfaceWithFormat(0, width_, height_, 32, kFrameFormat);
        renderer_ = screen_ ? SDL_CreateSoftwareRenderer(screen_) : nullptr;
        if (!renderer_) error = std::string("cannot make the off-screen surface: ") + SDL_GetError();
        return renderer_ != nullptr;
    }
    if (!openWindow(config, error)) return false;
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
    if (!renderer_) {
        debugLog("no accelerated renderer (%s), drawing in software", SDL_GetError());
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    }
    if (!renderer_) {
        error = std::string("cannot make a renderer: ") + SDL_GetError();
        return false;
    }
    frame_ = SDL_CreateTexture(renderer_, kFrameFormat, SDL_TEXTUREACCESS_TARGET, width_, height_);
    if (frame_ && SDL_SetRenderTarget(renderer_, frame_) != 0) {
        SDL_DestroyTexture(frame_);
        frame_ = nullptr;
    }
    if (frame_) {
        SDL_SetTextureScaleMode(frame_, SDL_ScaleModeLinear);
        SDL_SetTextureBlendMode(frame_, SDL_BLENDMODE_NONE);  // the frame covers its rectangle
    } else {
        debugLog("drawing straight to the window (%s); read frames before they are shown", SDL_GetError());
        keepViewSizedWindow();
    }
    return true;
}

bool SdlPlatform::openWindow(const PlatformConfig& config, std::string& error) {
    int      w = width_, h = height_;
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0)
        sdl::firstWindowSize(width_, height_, usable.w, usable.h, kWindowMarginX, kWindowMarginY, w, h);
    int smallestW = 1, smallestH = 1;
    sdl::firstWindowSize(width_, height_, width_ * kSmallestWindowHeight / height_ + 1, kSmallestWindowHeight,
                         0, 0, smallestW, smallestH);
    window_ = keeper_.open(config.title.c_str(), config.place, w, h, smallestW, smallestH);
    if (!window_) {
        error = std::string("cannot open a window: ") + SDL_GetError();
        return false;
    }
    sdl::setWindowIcon(window_, config.iconPath);
    return true;
}

void SdlPlatform::keepViewSizedWindow() {
    SDL_SetWindowFullscreen(window_, 0);
    SDL_SetWindowResizable(window_, SDL_FALSE);
    SDL_SetWindowMinimumSize(window_, width_, height_);
    SDL_SetWindowMaximumSize(window_, width_, height_);
    SDL_SetWindowSize(window_, width_, height_);
}

void SdlPlatform::refreshShape() {
    sdl::WindowShape& shape = input_.shape;
    shape.windowW = shape.windowH = shape.outputW = shape.outputH = 0;  // 0: the same as the view
    if (!window_ || !frame_) return;
    SDL_GetWindowSize(window_, &shape.windowW, &shape.windowH);
    // The renderer's own output size is the frame texture's while that is the target, so ask the
    // window for its pixels: the same figure the renderer has once it draws to the window.
    SDL_GetWindowSizeInPixels(window_, &shape.outputW, &shape.outputH);
}

void SdlPlatform::toggleFullScreen() {
    if (!window_ || !frame_) return;
    const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    if (SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP) != 0)
        debugLog("cannot %s full screen: %s", full ? "leave" : "enter", SDL_GetError());
    keeper_.changed();
    refreshShape();
}

void SdlPlatform::openAudio(bool headless) {
    audio_ = false;
    if (!headless) sdl::quietAlsa();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        if (!headless) warnLog("no sound: %s", SDL_GetError());
        return;
    }
    Mix_Init(MIX_INIT_MP3 | MIX_INIT_OGG);
    // Headless plays into the dummy driver, whose close waits out about two buffers; a short buffer
    // keeps opening and closing cheap where latency means nothing.
    const int bufferFrames = headless ? 256 : 1024;
    if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, bufferFrames) != 0) {
        if (!headless) warnLog("no sound: %s", Mix_GetError());
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    Mix_AllocateChannels(kChannels);
    audio_ = true;
}

void SdlPlatform::closeAudio() {
    if (!audio_) return;
    Mix_HaltChannel(-1);
    Mix_HaltMusic();
    for (auto& [path, chunk] : chunks_)
        if (chunk) Mix_FreeChunk(chunk);
    if (music_) Mix_FreeMusic(music_);
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    audio_ = false;
}

void SdlPlatform::close() {
    closeAudio();
    chunks_.clear();
    music_ = nullptr;
    musicPath_.clear();
    for (auto& [key, font] : fonts_)
        if (font) TTF_CloseFont(font);
    fonts_.clear();
    for (auto& [id, picture] : pictures_) {
        if (picture.texture) SDL_DestroyTexture(picture.texture);
        SDL_FreeSurface(picture.surface);
    }
    pictures_.clear();
    dropCoverCopy();
    if (target_) SDL_DestroyTexture(target_);
    if (frame_) SDL_DestroyTexture(frame_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    keeper_.close();
    for (SDL_GameController* pad : pads_) SDL_GameControllerClose(pad);
    pads_.clear();
    if (window_) SDL_DestroyWindow(window_);
    SDL_FreeSurface(screen_);
    target_ = targetOuter_ = frame_ = nullptr;
    renderer_ = nullptr;
    window_ = nullptr;
    screen_ = nullptr;
    geometryFailed_ = false;
    if (sdl_) {
        if (TTF_WasInit()) TTF_Quit();
        IMG_Quit();
        SDL_Quit();
        sdl_ = false;
    }
    width_ = height_ = 0;
}

void SdlPlatform::pollEvents(std::vector<InputEvent>& out) {
    if (!sdl_) return;
    // SDL's renderer rewrites a finger's place into its current target's viewport as the event
    // comes in; between frames the target is the whole window, so a finger stays a fraction of it.
    if (frame_ && !target_) SDL_SetRenderTarget(renderer_, nullptr);
    SDL_Event event;
    if (!headless_) refreshShape();
    while (SDL_PollEvent(&event)) {
        if (headless_) continue;
        if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
            refreshShape();
        keeper_.event(event);
        gamepads(event);
        sdl::translateEvent(event, input_, out);
        if (input_.toggleFullScreen) {
            input_.toggleFullScreen = false;
            toggleFullScreen();
        }
    }
    if (!headless_) sdl::movePadPointer(input_, SDL_GetTicks64(), out);
}

void SdlPlatform::gamepads(const SDL_Event& event) {
    if (event.type == SDL_CONTROLLERDEVICEADDED) {
        if (SDL_GameController* pad = SDL_GameControllerOpen(event.cdevice.which)) pads_.push_back(pad);
    } else if (event.type == SDL_CONTROLLERDEVICEREMOVED) {
        SDL_GameController* gone = SDL_GameControllerFromInstanceID(event.cdevice.which);
        std::erase(pads_, gone);
        if (gone) SDL_GameControllerClose(gone);
    }
}

bool SdlPlatform::drawnPointer(float& x, float& y) const {
    x = input_.pad.x;
    y = input_.pad.y;
    return !headless_ && input_.pad.shown;
}

double SdlPlatform::seconds() const {
    static const double frequency = static_cast<double>(SDL_GetPerformanceFrequency());
    return static_cast<double>(SDL_GetPerformanceCounter()) / frequency;
}

void SdlPlatform::sleep(double seconds) {
    if (seconds > 0) SDL_Delay(static_cast<Uint32>(std::lround(seconds * 1000.0)));
}

TextureId SdlPlatform::addPicture(SDL_Surface* surface, int& width, int& height) {
    width = surface->w;
    height = surface->h;
    const TextureId id = nextId_++;
    pictures_[id].surface = surface;
    return id;
}

TextureId SdlPlatform::loadTexture(const std::string& path, int& width, int& height) {
    width = height = 0;
    if (!renderer_) return 0;
    SDL_Surface* surface = IMG_Load(path.c_str());
    if (!surface) {
        debugLog("cannot load picture %s: %s", path.c_str(), IMG_GetError());
        return 0;
    }
    return addPicture(surface, width, height);
}

SDL_Texture* SdlPlatform::textureOf(Picture& picture) {
    if (picture.texture || !picture.surface) return picture.texture;
    picture.texture = SDL_CreateTextureFromSurface(renderer_, picture.surface);
    if (!picture.texture) {
        debugLog("cannot make a texture: %s", SDL_GetError());
        return nullptr;
    }
    SDL_SetTextureScaleMode(picture.texture, SDL_ScaleModeLinear);
    picture.opaque = isOpaque(picture.surface);
    SDL_FreeSurface(picture.surface);
    picture.surface = nullptr;
    return picture.texture;
}

TTF_Font* SdlPlatform::font(const std::string& path, int size) {
    auto [it, added] = fonts_.try_emplace({path, size}, nullptr);
    if (added) {
        it->second = TTF_OpenFont(path.c_str(), size);
        if (!it->second) debugLog("cannot open font %s at size %d: %s", path.c_str(), size, TTF_GetError());
    }
    return it->second;
}

SDL_Surface* SdlPlatform::renderText(TTF_Font* font, const std::string& text) {
    const SDL_Color white{255, 255, 255, 255};
    // Wrapping at width 0 breaks at newlines only; the plain call would draw them as boxes.
    if (text.find('\n') != std::string::npos)
        return TTF_RenderUTF8_Blended_Wrapped(font, text.c_str(), white, 0);
    return TTF_RenderUTF8_Blended(font, text.c_str(), white);
}

bool SdlPlatform::textSize(const std::string& fontPath, int size, const std::string& text, int& width,
                           int& height) {
    width = height = 0;
    TTF_Font* f = sdl_ ? font(fontPath, size) : nullptr;
    if (!f) return false;
    if (text.empty()) {
        height = TTF_FontHeight(f);
        return true;
    }
    if (text.find('\n') == std::string::npos) return TTF_SizeUTF8(f, text.c_str(), &width, &height) == 0;
    // Several lines: measuring by drawing is the only way to agree with textTexture exactly.
    SDL_Surface* surface = renderText(f, text);
    if (!surface) return false;
    width = surface->w;
    height = surface->h;
    SDL_FreeSurface(surface);
    return true;
}

TextureId SdlPlatform::textTexture(const std::string& fontPath, int size, const std::string& text, int& width,
                                   int& height) {
    width = height = 0;
    TTF_Font* f = renderer_ ? font(fontPath, size) : nullptr;
    if (!f) return 0;
    if (text.empty()) {
        height = TTF_FontHeight(f);
        return 0;
    }
    SDL_Surface* surface = renderText(f, text);
    if (!surface) {
        debugLog("cannot draw text with %s: %s", fontPath.c_str(), TTF_GetError());
        return 0;
    }
    return addPicture(surface, width, height);
}

void SdlPlatform::freeTexture(TextureId id) {
    auto it = pictures_.find(id);
    if (it == pictures_.end()) return;
    if (cover_.id == id) dropCoverCopy();
    if (it->second.texture) SDL_DestroyTexture(it->second.texture);
    SDL_FreeSurface(it->second.surface);
    pictures_.erase(it);
}

void SdlPlatform::beginFrame(Color4B clear) {
    if (!renderer_) return;
    if (frame_ && !target_) SDL_SetRenderTarget(renderer_, frame_);  // between frames: the window
    clearColor_ = clear;
    clearPending_ = true;
}

void SdlPlatform::clearNow() {
    if (!clearPending_ || !renderer_) return;
    clearPending_ = false;
    SDL_SetRenderDrawColor(renderer_, clearColor_.r, clearColor_.g, clearColor_.b, clearColor_.a);
    SDL_RenderClear(renderer_);
}

bool SdlPlatform::coversTarget(const SDL_FRect& dst) const {
    int w = 0, h = 0;  // of the current target: the frame, a picture being made, or the window
    if (SDL_GetRendererOutputSize(renderer_, &w, &h) != 0) return false;
    return dst.x <= 0 && dst.y <= 0 && dst.x + dst.w >= static_cast<float>(w) &&
           dst.y + dst.h >= static_cast<float>(h);
}

void SdlPlatform::drawQuad(TextureId id, const Vertex corners[4], Color4B tint, Blend blend) {
    if (!renderer_) return;
    SDL_Texture* texture = nullptr;
    bool         cover = false;
    if (id != 0) {
        auto it = pictures_.find(id);
        if (it == pictures_.end() || !(texture = textureOf(it->second))) return;
        cover = it->second.opaque && blend == Blend::Alpha && tint.a == 255;
        SDL_SetTextureBlendMode(texture, cover ? SDL_BLENDMODE_NONE : blendMode(blend));
    } else {
        SDL_SetRenderDrawBlendMode(renderer_, blendMode(blend));
    }
    // Most quads are upright pictures (backgrounds, panels, buttons): a plain copy draws those
    // several times faster than triangles on the software renderer, with the same pixels.
    const bool upright = texture && corners[0].y == corners[1].y && corners[2].y == corners[3].y &&
                         corners[0].x == corners[3].x && corners[1].x == corners[2].x &&
                         corners[1].x > corners[0].x && corners[3].y > corners[0].y && corners[0].u == 0 &&
                         corners[0].v == 0 && corners[2].u == 1 && corners[2].v == 1;
    if (upright) {
        SDL_SetTextureColorMod(texture, tint.r, tint.g, tint.b);
        SDL_SetTextureAlphaMod(texture, tint.a);
        const SDL_FRect dst{corners[0].x, corners[0].y, corners[1].x - corners[0].x,
                            corners[3].y - corners[0].y};
        const bool      covers = cover && coversTarget(dst);
        if (clearPending_) {
            if (covers)
                clearPending_ = false;  // every pixel of the target is about to be replaced
            else
                clearNow();
        }
        if (SDL_Texture* copy = covers ? coverCopy(id, texture, dst, tint) : nullptr) {
            SDL_RenderCopy(renderer_, copy, nullptr, nullptr);
            return;
        }
        SDL_RenderCopyF(renderer_, texture, nullptr, &dst);
        return;
    }
    clearNow();
    SDL_Vertex vertices[4];
    for (int i = 0; i < 4; ++i)
        vertices[i] = SDL_Vertex{
            {corners[i].x, corners[i].y}, {tint.r, tint.g, tint.b, tint.a}, {corners[i].u, corners[i].v}};
    // TL, TR, BR, BL: two triangles sharing the TL-BR diagonal.
    static const int kIndices[6] = {0, 1, 2, 0, 2, 3};
    if (SDL_RenderGeometry(renderer_, texture, vertices, 4, kIndices, 6) != 0 && !geometryFailed_) {
        geometryFailed_ = true;
        debugLog("cannot draw a quad: %s", SDL_GetError());
    }
}

SDL_Texture* SdlPlatform::coverCopy(TextureId id, SDL_Texture* texture, const SDL_FRect& dst, Color4B tint) {
    if (!headless_) return nullptr;  // only the software renderer pays for conversions
    int    w = 0, h = 0, tw = 0, th = 0;
    Uint32 format = 0;
    if (SDL_GetRendererOutputSize(renderer_, &w, &h) != 0 ||
        SDL_QueryTexture(texture, &format, nullptr, &tw, &th) != 0)
        return nullptr;
    if (format == kFrameFormat && dst.x == 0 && dst.y == 0 && dst.w == static_cast<float>(tw) &&
        dst.h == static_cast<float>(th))
        return nullptr;  // already a plain copy
    const CoverCopy& c = cover_;
    if (c.texture && c.id == id && c.width == w && c.height == h && c.dst.x == dst.x && c.dst.y == dst.y &&
        c.dst.w == dst.w && c.dst.h == dst.h && c.tint.r == tint.r && c.tint.g == tint.g &&
        c.tint.b == tint.b)
        return c.texture;
    dropCoverCopy();
    SDL_Texture* copy = SDL_CreateTexture(renderer_, kFrameFormat, SDL_TEXTUREACCESS_TARGET, w, h);
    if (!copy) return nullptr;
    SDL_Texture* current = SDL_GetRenderTarget(renderer_);
    if (SDL_SetRenderTarget(renderer_, copy) != 0) {
        SDL_DestroyTexture(copy);
        return nullptr;
    }
    // The draw this copy stands for, exactly as it would be made into the target.
    SDL_RenderCopyF(renderer_, texture, nullptr, &dst);
    SDL_SetRenderTarget(renderer_, current);
    SDL_SetTextureBlendMode(copy, SDL_BLENDMODE_NONE);
    cover_ = {id, dst, tint, w, h, copy};
    return copy;
}

void SdlPlatform::dropCoverCopy() {
    if (cover_.texture) SDL_DestroyTexture(cover_.texture);
    cover_ = {};
}

void SdlPlatform::fillRect(float x, float y, float w, float h, Color4B color) {
    if (!renderer_) return;
    clearNow();
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(renderer_, color.r, color.g, color.b, color.a);
    const SDL_FRect rect{x, y, w, h};
    SDL_RenderFillRectF(renderer_, &rect);
}

void SdlPlatform::endFrame(bool present) {
    if (!renderer_) return;
    clearNow();
    if (headless_ || !present) {
        SDL_RenderFlush(renderer_);
        if (frame_) SDL_SetRenderTarget(renderer_, nullptr);
        return;
    }
    if (frame_) {
        SDL_SetRenderTarget(renderer_, nullptr);
        int outputW = 0, outputH = 0;
        if (SDL_GetRendererOutputSize(renderer_, &outputW, &outputH) != 0) outputW = outputH = 0;
        const sdl::PixelRect r = sdl::letterbox(outputW, outputH, width_, height_);
        const SDL_Rect       dst{r.x, r.y, r.w, r.h};
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);  // the bars
        SDL_RenderCopy(renderer_, frame_, nullptr, r.w > 0 ? &dst : nullptr);
        SDL_RenderPresent(renderer_);
    } else {
        SDL_RenderPresent(renderer_);
    }
}

bool SdlPlatform::readTarget(SDL_Texture* source, int width, int height, std::vector<uint8_t>& rgb) {
    clearNow();
    SDL_Texture* current = SDL_GetRenderTarget(renderer_);
    if (current != source && SDL_SetRenderTarget(renderer_, source) != 0) return false;
    rgb.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
    const bool ok =
        SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGB24, rgb.data(), width * 3) == 0;
    if (current != source) SDL_SetRenderTarget(renderer_, current);
    if (!ok) rgb.clear();
    return ok;
}

bool SdlPlatform::beginTarget(int width, int height) {
    if (!renderer_ || target_ || width <= 0 || height <= 0) return false;
    clearNow();  // a clear noted for the outer target belongs to it
    target_ = SDL_CreateTexture(renderer_, kFrameFormat, SDL_TEXTUREACCESS_TARGET, width, height);
    if (!target_) {
        debugLog("cannot make a %dx%d picture to draw into: %s", width, height, SDL_GetError());
        return false;
    }
    targetOuter_ = SDL_GetRenderTarget(renderer_);
    if (SDL_SetRenderTarget(renderer_, target_) != 0) {
        SDL_DestroyTexture(target_);
        target_ = nullptr;
        return false;
    }
    targetWidth_ = width;
    targetHeight_ = height;
    // A new target texture holds whatever memory it got; start from opaque black.
    beginFrame(Color4B{0, 0, 0, 255});
    return true;
}

bool SdlPlatform::endTarget(std::vector<uint8_t>& rgb) {
    if (!target_) return false;
    clearNow();
    const bool ok = readTarget(target_, targetWidth_, targetHeight_, rgb);
    SDL_SetRenderTarget(renderer_, targetOuter_);
    SDL_DestroyTexture(target_);
    target_ = targetOuter_ = nullptr;
    return ok;
}

bool SdlPlatform::readPixels(std::vector<uint8_t>& rgb, int& width, int& height) {
    width = height = 0;
    // frame_ is null headless (the surface) and in the direct-to-window fallback (the back buffer).
    if (!renderer_ || !readTarget(frame_, width_, height_, rgb)) return false;
    width = width_;
    height = height_;
    return true;
}

void SdlPlatform::musicPlay(const std::string& path, bool loop) {
    if (!audio_) return;
    if (!music_ || path != musicPath_) {
        if (music_) Mix_FreeMusic(music_);
        musicPath_ = path;
        music_ = Mix_LoadMUS(path.c_str());
        if (!music_) {
            warnLog("cannot load music %s: %s", path.c_str(), Mix_GetError());
            musicPath_.clear();
            return;
        }
    }
    if (Mix_PlayMusic(music_, loop ? -1 : 1) != 0)
        warnLog("cannot play music %s: %s", path.c_str(), Mix_GetError());
}

int SdlPlatform::effectPlay(const std::string& path, bool loop, float /*pitch*/, float pan, float gain) {
    if (!audio_) return -1;
    auto [it, added] = chunks_.try_emplace(path, nullptr);
    if (added) {
        it->second = Mix_LoadWAV(path.c_str());
        if (!it->second) warnLog("cannot load sound %s: %s", path.c_str(), Mix_GetError());
    }
    if (!it->second) return -1;
    // Volume and panning go on the channel before it starts, so no sample plays at the old settings.
    const int channel = Mix_GroupAvailable(-1);
    if (channel < 0) return -1;
    Mix_Volume(channel, static_cast<int>(std::lround(std::clamp(gain, 0.0f, 1.0f) * MIX_MAX_VOLUME)));
    const float p = std::clamp(pan, -1.0f, 1.0f);
    const auto  left = static_cast<Uint8>(std::lround(255.0f * std::min(1.0f, 1.0f - p)));
    const auto  right = static_cast<Uint8>(std::lround(255.0f * std::min(1.0f, 1.0f + p)));
    Mix_SetPanning(channel, left, right);
    return Mix_PlayChannel(channel, it->second, loop ? -1 : 0);
}

}  // namespace

Platform* sdl::createPlatform() { return new SdlPlatform(); }

}  // namespace eng
