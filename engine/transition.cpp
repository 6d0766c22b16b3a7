// The fade between scenes: what it fades to and for how long. The director runs it.
#include "engine/transition.h"

namespace eng {

TransitionFade* TransitionFade::create(float duration, Scene* scene) {
    auto* t = new TransitionFade();
    t->duration_ = duration;
    t->in_ = scene;
    t->autorelease();
    return t;
}

TransitionFade::~TransitionFade() = default;

}  // namespace eng
