// Showing the game's view in a window of any shape: the picture keeps the view's aspect, centred,
// with black bars where the window is wider or taller, and pointer positions find their way back
// to the view's pixels through the same rectangle.
//
// Three sizes meet here: the view the game draws (its pixels never change with the window), the
// window in the units SDL gives pointer positions in, and the renderer's output in real pixels
// (larger than the window on a high-DPI screen). Plain arithmetic without SDL, so it is tested on
// its own; every call is a handful of multiplications.
#pragma once

namespace eng::sdl {

struct PixelRect {
    int x = 0, y = 0, w = 0, h = 0;
};

struct WindowShape {
    int viewW = 0, viewH = 0;      // the game's view
    int windowW = 0, windowH = 0;  // the window, in pointer units (0: the same as the view)
    int outputW = 0, outputH = 0;  // the renderer's output, in pixels (0: the same as the window)
};

// Where the picture goes in the output: the largest rectangle of the view's aspect it holds, centred.
PixelRect letterbox(int outputW, int outputH, int viewW, int viewH);
PixelRect letterbox(const WindowShape& shape);

// A window point to view pixels. False when the point lies on a bar or outside the window; the
// view point is worked out either way (a touch that began on the picture may end off it).
bool windowToView(const WindowShape& shape, float windowX, float windowY, float& viewX, float& viewY);

// The first window for a view on a screen whose usable area (less the taskbars and panels) is
// usableW x usableH: the largest size of the view's aspect that leaves marginX across and marginY
// down for the window's frame and title bar. A view of simple aspect (4:3, 16:9) gets an exact
// multiple of it, so the picture fills the window without a bar. Never smaller than 1x1.
void firstWindowSize(int viewW, int viewH, int usableW, int usableH, int marginX, int marginY, int& width,
                     int& height);

}  // namespace eng::sdl
