// The seam between the engine and the machine it runs on.
//
// Everything the engine needs from a real device goes through this one interface: a window or an
// off-screen surface, pictures and text turned into textures, textured quads drawn in view pixels,
// pixels read back, pictures written to disk, sound, and the input of the window. The engine core
// (nodes, actions, scheduler, director) never sees a backend type; engine/sdl/ implements this
// interface on SDL2, SDL_image, SDL_ttf and SDL_mixer; its factory is in engine/sdl/sdl_platform.h.
//
// The contract is the engine's own: the program picks a backend and hands it to the director, the
// engine's nodes draw through it, and the game never sees it.
//
// The engine always draws in view pixels; a window may show the view larger (a full-screen monitor,
// a high-DPI screen, a phone's canvas). outputScale says how many output pixels one view pixel
// covers there, so pictures and text can be made for it (the art sets, the font's size); the backend
// maps every quad onto the output itself. Pictures made with beginTarget are always at the view's
// scale.
//
// Costs: loadTexture decodes the file (call once per file; the texture cache does). drawQuad is one
// draw call (a backend may keep it and draw the frame at endFrame); readPixels is a full copy of the
// frame, so call it only when a picture is wanted.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/base.h"

namespace eng {

// One corner of a quad: position in view pixels (top-left origin, y down) and texture coordinates.
struct Vertex {
    float x = 0, y = 0;
    float u = 0, v = 0;
};

enum class Blend { Alpha, Additive };

// What the window (or the script driver) tells the engine between frames.
struct InputEvent {
    enum Type {
        TouchBegan,
        TouchMoved,
        TouchEnded,
        KeyPressed,
        KeyReleased,
        Hidden,
        Shown,
        FocusLost,
        FocusGained,
        Quit
    };
    Type  type = Quit;
    float x = 0, y = 0;  // view pixels, top-left origin (touches only)
    int   touch = 0;     // touches: which one, for several at once: 0 the mouse or the first finger,
                         // -1, -2 … the fingers that came down while others were down, kGamepadTouch
                         // the gamepad's pointer (negative: never the ids the program's own taps use)
    int key = 0;         // engine key code (KeyCode: 6 back, 18 menu, 'p', ...; 0 anything else)
    int typed = 0;       // keys: what was typed, for the program's own keys (a replay's controls): a
                         // printable key's character, 27 for Escape, kTypedRight; 0 anything else
    static constexpr int kTypedRight = 0x110000;  // the right arrow (beyond every character)
    static constexpr int kGamepadTouch = -100;
};

// A window's place on the desktop as the player left it, to open the next one the same way.
struct WindowPlace {
    bool known = false;          // false: nothing remembered (the first window is sized to fit)
    int  x = 0, y = 0;           // the window's frame, top-left, in desktop coordinates ...
    int  width = 0, height = 0;  // ... and its inside, as it was when neither full screen nor maximised
    int  frameLeft = 0, frameTop = 0, frameRight = 0, frameBottom = 0;  // the frame's edges, if known
    bool fullScreen = false, maximized = false;
};

// How a window draws: SDL's software renderer on the window's own framebuffer, or the accelerated
// one (OpenGL) with vsync. Auto takes the accelerated one unless its OpenGL runs on the processor
// (Mesa's llvmpipe, softpipe or swrast), where the software renderer costs a fraction.
enum class Renderer { Auto, Software, Accelerated };

struct PlatformConfig {
    bool        headless = false;  // no window, no audio device
    int         width = 1024;
    int         height = 768;
    std::string title;     // the window's title
    std::string iconPath;  // PNG for the window's icon; empty: the window manager's default
    WindowPlace place;     // where the last window was; restored onto the screens there are now
    Renderer    renderer = Renderer::Auto;  // window only
    // Window only: a window nobody can see (a video driver that draws off-screen, which SDL falls
    // back on where there is no display) fails open() with kNoDisplay as its reason.
    bool seenOnly = false;
    // Window only: the audio device waits for openSound() (a page's sound, whose context is dear to
    // make and silent until the player's first gesture anyway).
    bool soundLater = false;
    // Window only: the copies of pictures at other sizes and turns are made from the decoded
    // pixels, not read back from the textures (a page's WebGL, where a read-back stalls the main
    // thread; see sdl::Canvas::copiesFromDecoded).
    bool copiesFromDecoded = false;
};

constexpr const char* kNoDisplay = "no display here";

class Platform {
public:
    virtual ~Platform() = default;

    // Opens the window (or the off-screen surface) and the audio device. False with a reason.
    virtual bool open(const PlatformConfig& config, std::string& error) = 0;
    virtual void close() = 0;
    virtual int  width() const = 0;  // the view's size
    virtual int  height() const = 0;
    // Output pixels per view pixel where the view is shown now (1 headless; larger in a big window).
    virtual float outputScale() const { return 1.0f; }
    // Whether presenting a frame waits for the display (vsync), so the caller need not sleep.
    virtual bool presentWaits() const { return false; }
    // What draws the frames and why, in a few words (for --verbose and measurements).
    virtual std::string drawing() const { return {}; }
    // Frames put on the output so far: drawn whole, drawn in part, and left as they were shown.
    struct DrawnFrames {
        long whole = 0, partial = 0, unchanged = 0;
        long readBacks = 0;  // pictures read back from the GPU to make copies from
        long rehearsed = 0;  // frames drawn off the output only to ask for their copies
    };
    virtual DrawnFrames drawnFrames() const { return {}; }

    // Appends what happened since the last call (window mode; headless appends nothing).
    virtual void pollEvents(std::vector<InputEvent>& out) = 0;
    // Where the window is now, to be remembered (known is false headless). Call before close().
    virtual WindowPlace windowPlace() const { return {}; }
    // Where a pointer the engine draws over the frame is (a gamepad's), in view pixels; false when
    // none shows.
    virtual bool drawnPointer(float& x, float& y) const {
        x = y = 0;
        return false;
    }
    // Seconds on a monotonic clock, for pacing a window at its frame interval.
    virtual double seconds() const = 0;
    virtual void   sleep(double seconds) = 0;

    // A picture file's pixel size without decoding it; false when there is none (yet). The default
    // reads a PNG's header; a backend that brings files late answers for those too. The art sets
    // ask this before loading a picture of theirs (texture.h).
    virtual bool pictureSize(const std::string& path, int& width, int& height);
    // Pictures. Size out-parameters are the picture's pixel size. 0 on failure.
    virtual TextureId loadTexture(const std::string& path, int& width, int& height) = 0;
    virtual bool      textSize(const std::string& fontPath, int size, const std::string& text, int& width,
                               int& height) = 0;
    virtual TextureId textTexture(const std::string& fontPath, int size, const std::string& text, int& width,
                                  int& height) = 0;  // white text on transparent
    virtual void      freeTexture(TextureId id) = 0;

    // Drawing one frame: begin, any number of quads, end. Quads are given clockwise from top-left.
    virtual void beginFrame(Color4B clear) = 0;
    virtual void drawQuad(TextureId id, const Vertex corners[4], Color4B tint, Blend blend) = 0;
    virtual void fillRect(float x, float y, float w, float h, Color4B color) = 0;
    virtual void endFrame(bool present) = 0;

    // Redirects drawing into an off-screen picture of the given size until endTarget, which reads
    // it back as tightly packed RGB rows, top row first.
    virtual bool beginTarget(int width, int height) = 0;
    virtual bool endTarget(std::vector<uint8_t>& rgb) = 0;
    // The frame drawn last, as tightly packed RGB rows, top row first.
    virtual bool readPixels(std::vector<uint8_t>& rgb, int& width, int& height) = 0;

    // Picture files from RGB rows. False with a reason; neither leaves a partial file behind.
    virtual bool savePng(const std::string& path, const std::vector<uint8_t>& rgb, int width, int height,
                         std::string& error) = 0;
    virtual bool saveJpeg(const std::string& path, const std::vector<uint8_t>& rgb, int width, int height,
                          int quality, std::string& error) = 0;

    // Sound. Effects return a channel id (or -1); gain 0..1, pan -1..1, pitch 1 = unchanged.
    virtual void musicPlay(const std::string& path, bool loop) = 0;
    virtual void musicStop() = 0;
    virtual void musicPause() = 0;
    virtual void musicResume() = 0;
    virtual int  effectPlay(const std::string& path, bool loop, float pitch, float pan, float gain) = 0;
    virtual void effectsStop() = 0;
    virtual void effectsPause() = 0;
    virtual void effectsResume() = 0;
    // Opens the audio device left for later (soundLater), with the music asked for meanwhile.
    virtual void openSound() {}
    // The pictures loaded since are made ready to draw now instead of on first draw (a window's
    // upload to the GPU), for a program that spreads its start over short tasks.
    virtual void uploadPictures() {}
};

}  // namespace eng
