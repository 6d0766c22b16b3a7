// The engine's state: everything the engine keeps between calls, in one object the Director owns.
//
// There are no file-scope variables in the engine; each module keeps its state here and reaches it
// through context(). The platform lives inside it too, so its lifetime is the engine's: shutdown()
// ends the scene, clears every cache that holds the platform's resources, then closes the platform.
// Engine code only: the game and the program use the modules' own interfaces.
#pragma once

#include <jni.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "engine/application.h"
#include "engine/audio.h"
#include "engine/director.h"
#include "engine/event_dispatcher.h"
#include "engine/internal/platform.h"
#include "engine/internal/safe_file.h"
#include "engine/internal/scheduler.h"
#include "engine/transition.h"

struct sqlite3;
struct sqlite3_stmt;

namespace eng {

class Node;
class Ref;
class Texture;

// A value written but not (yet) in the store's file; a raise keeps the larger of it and the file's.
struct PendingValue {
    long long value = 0;
    bool      raise = false;
};

// A value as the store's file holds it, read once and kept until another connection changes the file.
struct FileValue {
    long long value = 0;
    bool      whole = true;  // an integer; anything else reads as the default
};

// The key-value store's connection, the values it read, and what was written this run.
struct StoreState {
    sqlite3*      db = nullptr;
    sqlite3_stmt* statements[4] = {};  // prepared once a connection
    std::string   path;
    std::string   throwaway;  // StoreFile::setThrowawayFolder
    bool          opened = false;
    bool          readOnly = false;                            // the file is read but cannot be written
    bool          saidUnsaved = false;                         // the one line about values kept for the run
    bool          checked = false;                             // the file passed its page check this run
    bool          durable = true;                              // each write committed as it is made
    bool          checkpointsElsewhere = false;                // StoreFile::setCheckpointsElsewhere
    long long     dataVersion = -1;                            // PRAGMA data_version the values were read at
    double        lastLook = -1;                               // wall clock of the last look at it
    double        lastTry = -1;                                // wall clock of the last try to write again
    int           framesSinceTry = 0;                          // frames since the clock was last read for it
    int           opener = 0;                                  // the process that opened the file
    std::map<std::string, FileValue, std::less<>>    values;   // what the file holds, as last read
    std::map<std::string, PendingValue, std::less<>> pending;  // written but not (yet) in the file
    std::set<std::string, std::less<>>               badKeys;  // keys already reported as unreadable
    void (*afterWrite)() = nullptr;                            // called after each set that reached the file
};

// The trace file. The bridge's Java threads trace too, so lines are written under the lock.
struct TraceState {
    std::mutex        lock;
    OutputStream      file;
    std::atomic<bool> open{false};
    double            time = 0;
};

// The notice over the game (engine/notice.h): posted from any thread, shown by the game thread.
struct NoticeState {
    std::mutex  mutex;  // guards the pending fields
    std::string pending;
    double      pendingSeconds = 0;
    bool        hasPending = false;
    std::string text;  // shown now; empty: none
    double      start = 0, end = 0, now = 0;
    TextureId   texture = 0;  // text of textFor, made on first draw
    std::string textFor;
    float       scale = 1;  // the output's scale it was made for
    int         width = 0, height = 0;
};

// The marker over the game (marker.h).
struct MarkerState {
    std::string text;         // shown now; empty: none
    TextureId   texture = 0;  // text of textFor, made on first draw
    std::string textFor;
    int         width = 0, height = 0;
};

// What the program does for the bridge's share and open calls when no Java VM runs (jvm.h).
struct JavalessState {
    std::function<void(const std::string& path, const std::string& link)> share;
    std::function<void(const std::string& link)>                          open;
};

// The keyboard focus over the running scene's buttons (engine/key_focus.h).
struct KeyFocusState {
    long        item = 0;          // node id of the focused button; 0: the focus does not show
    const Node* scene = nullptr;   // the scene it shows in (never dereferenced)
    bool        padLeads = false;  // the program lets the gamepad's d-pad and stick move the focus
};

// The node the program highlights over the game (highlight.h): a boat to tap from the keyboard.
struct HighlightState {
    RefPtr<Node> node;  // held so it cannot go while shown; null: none
};

// The children of a node with many that need a look when it is drawn, in drawing order, and the
// place on the view for which the others were found out of view (see Node::visit).
struct LiveChildren {
    std::vector<Node*> live;
    float              t[6] = {};  // the node's transform to the view
    float              viewW = -1, viewH = -1;
};

// The director's scenes and clock (engine/director.h, director_control.h).
struct DirectorState {
    RefPtr<GLView>                     view;
    RefPtr<Scene>                      running;
    RefPtr<TransitionFade>             transition;  // while it runs
    RefPtr<Scene>                      fadingOut;   // the scene the fade shows first
    float                              fadeElapsed = 0;
    std::vector<std::function<void()>> afterDraw;  // jobs for after the next drawn frame
    bool                               paused = false;
    bool                               animating = true;
    double                             time = 0;              // game seconds stepped
    int                                settlingSet = 1;       // the art set the output's scale asks for ...
    int                                settledFrames = 0;     // ... for this many drawn frames in a row
    long                               scenesEntered = 0;     // counts the scenes entered, for what drew last
    bool                               sceneEntered = false;  // since the last step's end
};

struct EngineContext {
    // Lives for the whole process: the game's application object and what the load hook was given.
    Application*   app = nullptr;
    GLContextAttrs glAttrs;
    JavaVM*        vm = nullptr;
    long           liveRefs = 0;               // Refs alive, for leak checks
    long           liveTextures = 0;           // textures alive, for leak checks
    long           nextNodeId = 1;             // node ids are unique in the process
    long           nextArrival = 0;            // order in which children were added, for equal z
    long           sceneGraphGeneration = 0;   // see node.h: changes that can reorder listeners
    void (*endProcess)(int status) = nullptr;  // the program's way to end the process (Application)
    bool endRequested = false;                 // endProcess was called and returned

    // One engine session: from the platform's opening to shutdown().
    std::unique_ptr<Platform>                 platform;
    DirectorState                             director;
    std::vector<Ref*>                         autoreleased;  // released at the end of the frame
    std::vector<Timer>                        timers;        // in the order they were scheduled
    bool                                      timersUpdating = false;
    std::map<const Node*, std::vector<Node*>> arrivals;       // children noted for nodes that track them
    std::map<const Node*, LiveChildren>       liveChildren;   // for nodes with many children
    std::vector<Node*>                        actionTargets;  // nodes with actions, in the order they got one
    bool                                      actionsUpdating = false;
    bool                                      actionHoles = false;  // actionTargets holds nulls to sweep
    EventDispatcher                           dispatcher;
    SimpleAudioEngine                         audio;
    std::map<std::string, Texture*>           textures;    // the texture cache, by file name
    int                                       artSet = 1;  // the art set pictures are drawn from now
    std::string                               resourceRoot = "assets/";
    std::string                               writablePath = "./";
    StoreState                                store;
    NoticeState                               notice;
    KeyFocusState                             keyFocus;
    HighlightState                            highlight;
    MarkerState                               marker;
    JavalessState                             javaless;
    TraceState                                trace;
    bool                                      logToStderr = true;
    std::function<void(const std::string&)>   logSink;
};

// The engine's state (the Director's).
inline EngineContext& context() { return *Director::getInstance()->context_; }

}  // namespace eng
