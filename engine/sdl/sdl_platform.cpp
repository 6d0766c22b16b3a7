// The SDL2 backend of eng::Platform: window or off-screen surface, pictures, text, sound, input.
//
// Headless: the "dummy" video and audio drivers (unless the environment names others) and a software
// renderer drawing into an ARGB surface, so frames are real pixels without a display.
// Window: the canvas (sdl_canvas.h) draws each frame straight onto the window's own pixels, into the
// largest rectangle of the view's aspect (black bars around it), so the picture is sharp full screen
// and on a high-DPI screen while the game sees the same view at any window size; it picks the
// renderer (software on a software OpenGL, else accelerated with vsync). readPixels and targets are
// pictures of the view's size.
// The first window is the largest of the view's aspect that the screen's usable area holds with
// room for the window's frame; it can be resized, maximised and put in full screen (F11, Alt+Enter).
//
// Text is drawn at the size asked for; the engine asks for it at the output's scale.
// Sound: SDL_mixer on 32 channels; effect pitch is not supported by the mixer and is ignored. Every
// sound call does nothing when the audio device could not be opened.
#include "engine/sdl/sdl_platform.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_mixer.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <thread>
#include <unordered_map>
#include <utility>

#include "engine/internal/platform.h"
#include "engine/log.h"
#include "engine/sdl/letterbox.h"
#include "engine/sdl/sdl_canvas.h"
#include "engine/sdl/sdl_input.h"
#include "engine/sdl/sdl_picture_file.h"
#include "engine/sdl/sdl_quiet_alsa.h"
#include "engine/sdl/sdl_window_icon.h"
#include "engine/sdl/window_place.h"

namespace eng {

namespace {

constexpr int kChannels = 32;
// Room the first window leaves around itself for its frame and title bar (the usable area already
// leaves out the panels), and the smallest height a player can shrink it to.
constexpr int kWindowMarginX = 48, kWindowMarginY = 96;
constexpr int kSmallestWindowHeight = 240;

class SdlPlatform final : public Platform {
public:
    ~SdlPlatform() override { close(); }

    bool        open(const PlatformConfig& config, std::string& error) override;
    void        close() override;
    int         width() const override { return width_; }
    int         height() const override { return height_; }
    float       outputScale() const override { return canvas_.outputScale(); }
    bool        presentWaits() const override { return canvas_.presentWaits(); }
    std::string drawing() const override { return canvas_.description(); }
    DrawnFrames drawnFrames() const override {
        const sdl::Canvas::Stats& s = canvas_.stats();
        return {s.whole, s.partial, s.unchanged, s.readBacks, s.rehearsed};
    }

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

    void beginFrame(Color4B clear) override { canvas_.beginFrame(clear); }
    void drawQuad(TextureId id, const Vertex corners[4], Color4B tint, Blend blend) override {
        canvas_.drawQuad(id, corners, tint, blend);
    }
    void fillRect(float x, float y, float w, float h, Color4B color) override {
        canvas_.fillRect(x, y, w, h, color);
    }
    void endFrame(bool present) override { canvas_.endFrame(present); }
    void uploadPictures() override { canvas_.uploadPictures(); }

    bool beginTarget(int width, int height) override { return canvas_.beginTarget(width, height); }
    bool endTarget(std::vector<uint8_t>& rgb) override { return canvas_.endTarget(rgb); }
    bool readPixels(std::vector<uint8_t>& rgb, int& width, int& height) override {
        return canvas_.readPixels(rgb, width, height);
    }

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
        later_.music.clear();
        if (audio_) Mix_HaltMusic();
    }
    void musicPause() override {
        later_.paused = true;
        if (audio_) Mix_PauseMusic();
    }
    void musicResume() override {
        later_.paused = false;
        if (audio_) Mix_ResumeMusic();
    }
    void openSound() override;
    int  effectPlay(const std::string& path, bool loop, float pitch, float pan, float gain) override;
    void effectsStop() override {
        if (audio_) Mix_HaltChannel(-1);
    }
    void effectsPause() override {
        if (!audio_) return;
        // SDL_mixer marks a paused channel with the tick count, so a pause in SDL's first
        // millisecond (tick 0) would pause nothing: wait that millisecond out.
        while (SDL_GetTicks() == 0) SDL_Delay(1);
        Mix_Pause(-1);
    }
    void effectsResume() override {
        if (audio_) Mix_Resume(-1);
    }

private:
    bool         openVideo(const PlatformConfig& config, std::string& error);
    bool         openWindow(const PlatformConfig& config, std::string& error);
    void         refreshShape();
    void         toggleFullScreen();
    void         gamepads(const SDL_Event& event);  // opens the pads plugged in, closes those pulled
    void         openAudio(bool headless);
    void         closeAudio();
    TextureId    addPicture(SDL_Surface* surface, int& width, int& height);
    TTF_Font*    font(const std::string& path, int size);
    SDL_Surface* renderText(TTF_Font* font, const std::string& text);

    bool        sdl_ = false;  // SDL_Init succeeded; close() has something to undo
    bool        headless_ = false;
    int         width_ = 0, height_ = 0;
    SDL_Window* window_ = nullptr;  // window mode only
    sdl::Canvas canvas_;            // pictures and drawing

    std::map<std::pair<std::string, int>, TTF_Font*> fonts_;  // null: the font could not be opened

    bool audio_ = false;
    // The sound left for openSound(): whether it still waits, and the music the game asked for
    // meanwhile (effects meanwhile are dropped: nobody could have heard them).
    struct {
        bool        waits = false;
        std::string music;
        bool        loop = false;
        bool        paused = false;
    } later_;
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
    canvas_.copiesFromDecoded(config.copiesFromDecoded);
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
    later_ = {};
    later_.waits = config.soundLater && !headless_;
    if (!later_.waits) openAudio(headless_);
    input_ = sdl::InputState{};
    input_.shape.viewW = width_;
    input_.shape.viewH = height_;
    refreshShape();
    beginFrame(Color4B{0, 0, 0, 255});
    return true;
}

bool SdlPlatform::openVideo(const PlatformConfig& config, std::string& error) {
    if (headless_) return canvas_.openSurface(width_, height_, error);
    const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    if (config.seenOnly && (driver == "offscreen" || driver == "dummy")) {
        error = kNoDisplay;
        return false;
    }
    if (!openWindow(config, error)) return false;
    return canvas_.openWindow(window_, width_, height_, config.renderer, error);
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

void SdlPlatform::refreshShape() {
    sdl::WindowShape& shape = input_.shape;
    shape.windowW = shape.windowH = shape.outputW = shape.outputH = 0;  // 0: the same as the view
    if (!window_) return;
    SDL_GetWindowSize(window_, &shape.windowW, &shape.windowH);
    SDL_GetWindowSizeInPixels(window_, &shape.outputW, &shape.outputH);
}

void SdlPlatform::toggleFullScreen() {
    if (!window_) return;
    const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    if (!full) keeper_.enteringFullScreen();
    if (SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP) != 0)
        debugLog("cannot %s full screen: %s", full ? "leave" : "enter", SDL_GetError());
    else if (full)
        keeper_.leftFullScreen();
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
    canvas_.close();
    keeper_.close();
    for (SDL_GameController* pad : pads_) SDL_GameControllerClose(pad);
    pads_.clear();
    if (window_) SDL_DestroyWindow(window_);
    window_ = nullptr;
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
    // comes in; the canvas draws straight to the window and leaves no other target set, so a finger
    // stays a fraction of the window.
    SDL_Event event;
    if (!headless_) refreshShape();
    while (SDL_PollEvent(&event)) {
        if (headless_) continue;
        if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
            refreshShape();
        // A new size, or pixels the screen lost: the next frame is drawn and shown whole.
        if (event.type == SDL_WINDOWEVENT && (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                                              event.window.event == SDL_WINDOWEVENT_EXPOSED))
            canvas_.outputChanged();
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
    // To the microsecond: SDL_Delay rounds to whole milliseconds, a tenth of a frame.
    if (seconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

TextureId SdlPlatform::addPicture(SDL_Surface* surface, int& width, int& height) {
    width = surface->w;
    height = surface->h;
    return canvas_.addPicture(surface);
}

TextureId SdlPlatform::loadTexture(const std::string& path, int& width, int& height) {
    width = height = 0;
    if (!canvas_.isOpen()) return 0;
    SDL_Surface* surface = IMG_Load(path.c_str());
    if (!surface) {
        debugLog("cannot load picture %s: %s", path.c_str(), IMG_GetError());
        return 0;
    }
    return addPicture(surface, width, height);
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
    TTF_Font* f = canvas_.isOpen() ? font(fontPath, size) : nullptr;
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

void SdlPlatform::freeTexture(TextureId id) { canvas_.freePicture(id); }

void SdlPlatform::openSound() {
    if (!later_.waits || !sdl_) return;
    later_.waits = false;
    openAudio(false);
    if (later_.music.empty()) return;
    const bool paused = later_.paused;
    musicPlay(later_.music, later_.loop);
    if (paused) musicPause();
}

void SdlPlatform::musicPlay(const std::string& path, bool loop) {
    later_.music = path;
    later_.loop = loop;
    later_.paused = false;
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
