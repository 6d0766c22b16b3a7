// The fade between scenes.
#include "engine/transition.h"

#include "engine/director.h"

namespace eng {

TransitionFade* TransitionFade::create(float duration, Scene* scene) {
    TransitionFade* t = new TransitionFade();
    t->duration_ = duration;
    t->in_ = scene;
    scene->retain();
    t->autorelease();
    return t;
}

TransitionFade::~TransitionFade() {
    if (in_) in_->release();
    if (out_) out_->release();
}

}  // namespace eng
