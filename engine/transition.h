// The fade between two scenes: the old scene fades out to black, the new one fades in; input is
// blocked for the whole fade. The director runs it (replaceScene with a TransitionFade).
#pragma once

#include "engine/node.h"

namespace eng {

// A scene that fades the old scene out to black and the new one in; input is blocked meanwhile.
class TransitionFade : public Scene {
public:
    static TransitionFade* create(float duration, Scene* scene);
    ~TransitionFade() override;
    Scene* inScene() const { return in_; }  // the scene being faded in (held by the fade)
    float  duration() const { return duration_; }

private:
    TransitionFade() = default;
    RefPtr<Scene> in_;
    float         duration_ = 0.8f;
};

}  // namespace eng
