// Spawn events for the trace: after each frame, every boat that joined the running level since the
// last look is written as {"ev":"spawn",tag,file,from,to,duration}, read off the scene graph.
// A level's children are walked once, when it starts; after that only the children that joined
// since the last frame are read (the engine's arrival tracking), so a frame costs what spawned.
#pragma once

#include <vector>

#include "engine/node.h"

class SpawnTrace {
public:
    void frame();

private:
    void                    report(eng::Node* n);
    long                    seen_ = 0;  // the highest node id looked at; nodes get increasing ids
    long                    newest_ = 0;
    eng::Node*              watched_ = nullptr;  // the background being tracked (compared, never used)
    long                    watchedId_ = 0;
    std::vector<eng::Node*> fresh_;
};
