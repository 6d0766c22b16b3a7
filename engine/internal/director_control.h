// The director's engine side: the platform it draws with, one frame step, drawing and shutdown.
//
// One frame (mainLoop): unless paused, step the actions, then the timers (every-frame callbacks and
// due one-shots, in the order they were scheduled); advance a running fade; draw if a picture is
// wanted; run the jobs that wait for a drawn frame (screenshots); drain the autorelease pool. Input
// is delivered between frames (EventDispatcher), and not at all while a fade runs. The frame runner
// (frame_runner.h) calls it once per 1/60 s step; tests and benchmarks call it directly.
//
// The director owns the engine's state (context.h) and, inside it, the platform. Engine, backend,
// program and tests only: a game sees the director's public face (engine/director.h).
#pragma once

#include <functional>
#include <memory>

namespace eng {

class Platform;
struct RenderContext;

namespace director {

// The platform the director draws with, opened; the engine owns it from here on (set by the program
// before launch). Replacing one shuts the engine down first.
void      setPlatform(std::unique_ptr<Platform> platform);
Platform* platform();
// Ends the running scene, clears every cache of the platform's resources, closes the store and then
// the platform. The engine can be given a new platform afterwards (tests do).
void shutdown();
// Ends everything: the running scene leaves the stage and is released (program exit, tests).
void end();

// One frame of dt seconds. drawFrame: render a picture of this frame.
void mainLoop(float dt, bool drawFrame);
// Draws the running scene (and a fade) into the current target.
void drawScene(RenderContext& rc);
// Starts a frame of the backend and draws the running scene into it; the caller ends the frame.
void beginAndDrawFrame();
// Runs fn after the next frame that was drawn (or at once when asked to draw nothing).
void afterNextDraw(std::function<void()> fn);
// Game seconds the director has stepped.
double totalTime();

}  // namespace director
}  // namespace eng
