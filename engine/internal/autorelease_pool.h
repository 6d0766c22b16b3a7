// The autorelease pool: the objects whose creator's reference is dropped at the end of the frame.
//
// A `create` function hands its new object's first reference here; the director drains the pool
// once per frame, after the step and the drawing, so an object nobody retained by then goes.
// Releasing may autorelease more objects (a scene's layer letting go of its nodes); a drain runs
// until the pool is empty, so nothing waits for a later frame. Engine code only.
#pragma once

namespace eng {

class Ref;

class AutoreleasePool {
public:
    static void add(Ref* object);
    static void drain();  // releases everything added since the last drain, and what that adds
};

}  // namespace eng
