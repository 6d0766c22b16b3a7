// The game's application object: the lifecycle hooks the engine calls, and the one instance.
//
// A game derives its application class from Application and creates one object in its native entry
// (engine/entry.h); constructing it registers it as the singleton for the rest of the process.
#pragma once

namespace eng {

struct GLContextAttrs {
    int redBits = 8, greenBits = 8, blueBits = 8, alphaBits = 8, depthBits = 24, stencilBits = 8;
};

// The game's application object derives from this; the one instance is the singleton. The focus
// hooks are a desktop's alone (a minimised window loses the focus before it goes to the background);
// they do nothing unless the game overrides them.
class Application {
public:
    Application();
    virtual ~Application();
    virtual bool        applicationDidFinishLaunching() = 0;
    virtual void        applicationDidEnterBackground() = 0;
    virtual void        applicationWillEnterForeground() = 0;
    virtual void        initGLContextAttrs() {}
    virtual void        applicationDidLoseFocus() {}  // the desktop window lost the keyboard focus
    virtual void        applicationDidGainFocus() {}  // ... and got it back
    static Application* getInstance();
    // Ends the process at once with this status (the phone's back key on the title does). A library
    // never exits the process itself: the program that runs the engine says how
    // (engine/internal/process_end.h); without that, the frame runner ends the run right after the
    // input being delivered.
    static void endProcess(int status);
    static void setGLContextAttrs(const GLContextAttrs& a);
};

}  // namespace eng
