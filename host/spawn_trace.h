// Spawn events for the trace: after each frame, every boat that joined the running level since the
// last look is written as {"ev":"spawn",tag,file,from,to,duration}, read off the scene graph.
#pragma once

class SpawnTrace {
public:
    void frame();

private:
    long seen_ = 0;  // the highest node id looked at; nodes get increasing ids
};
