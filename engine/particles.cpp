// The fire effect.
#include "engine/particles.h"

#include <algorithm>
#include <cmath>

#include "engine/internal/dump.h"
#include "engine/internal/platform.h"
#include "engine/internal/quad.h"
#include "engine/internal/render_context.h"
#include "engine/texture.h"

namespace eng {

// Simulates and draws a fire as a bounded pool of short-lived particles held in the node's own
// space. Entering the scene starts a per-frame timer that runs the step, which emits, ages, moves
// and drops particles. Drawing changes nothing and derives size, colour and blending from each
// particle's age as a share of its life. A texture has to be set before anything shows.
ParticleSystem* ParticleSystem::createFire() {
    ParticleSystem* p = new ParticleSystem();
    p->emissionRate_ = static_cast<float>(p->maxParticles_) / p->life_;
    p->autorelease();
    return p;
}

ParticleSystem::~ParticleSystem() {
    if (texture_) texture_->release();
}

// The new texture is retained before the old one is released, so setting the same one again cannot
// destroy it in between.
void ParticleSystem::setTexture(Texture* tex) {
    if (tex) tex->retain();
    if (texture_) texture_->release();
    texture_ = tex;
}

std::string ParticleSystem::fileName() const { return texture_ ? texture_->file() : std::string(); }

void ParticleSystem::dumpExtra(JsonWriter& w) const {
    w.field("life", static_cast<double>(life_));
    w.field("lifeVar", static_cast<double>(lifeVar_));
    w.field("autoRemove", autoRemove_);
}

// Keeps the low 24 bits and divides by 2^24, which a float holds exactly, so the result is at
// least 0 and below 1. The state must not be zero, or the shifts would yield zero for ever.
float ParticleSystem::random01() {
    rng_ ^= rng_ << 13;
    rng_ ^= rng_ >> 17;
    rng_ ^= rng_ << 5;
    return static_cast<float>(rng_ & 0xffffff) / static_cast<float>(0x1000000);
}

void ParticleSystem::onEnter() {
    Node::onEnter();
    // Mixes in the node's unique id so that fires burning side by side do not flicker alike.
    rng_ ^= static_cast<unsigned>(static_cast<unsigned long>(id()) * 2654435761u);
    schedule([this](float dt) { step(dt); }, "particles");
}

void ParticleSystem::step(float dt) {
    elapsed_ += dt;
    // Emit at a rate that keeps the pool full at the average life.
    float lifeMean = std::max(0.1f, life_);
    // Worked out afresh each step because setLife may change the life at any time. 250 particles
    // over 3 seconds is about 83 a second, or 1.4 per step at 60 frames a second; the accumulator
    // carries the fraction over.
    emissionRate_ = static_cast<float>(maxParticles_) / lifeMean;
    if (duration_ < 0 || elapsed_ < duration_) {
        emitAccumulator_ += dt * emissionRate_;
        while (emitAccumulator_ >= 1 && particles_.size() < maxParticles_) {
            emitAccumulator_ -= 1;
            Particle p;
            p.pos = {(random01() - 0.5f) * 36, (random01() - 0.5f) * 24};
            // Between 80 and 100 degrees, so nearly straight up, at 40 to 80 units a second.
            float angle = (90 + (random01() - 0.5f) * 20) * static_cast<float>(M_PI) / 180;
            float speed = 60 + (random01() - 0.5f) * 40;
            p.dir = {std::cos(angle) * speed, std::sin(angle) * speed};
            p.size = 30 + (random01() - 0.5f) * 16;
            // The floor keeps the life above zero, since draw divides by it.
            p.life = std::max(0.05f, life_ + (random01() - 0.5f) * 2 * lifeVar_);
            particles_.push_back(p);
        }
        // A full pool drops the backlog, so places that free up later are not filled in one burst.
        if (particles_.size() >= maxParticles_) emitAccumulator_ = 0;
    }
    for (auto& p : particles_) {
        p.age += dt;
        p.pos = p.pos + p.dir * dt;
    }
    std::erase_if(particles_, [](const Particle& p) { return p.age >= p.life; });
    // Must stay the last statement: leaving the parent may destroy this system.
    if (autoRemove_ && duration_ >= 0 && elapsed_ >= duration_ && particles_.empty()) removeFromParent();
}

void ParticleSystem::draw(RenderContext& rc, const Affine& t) {
    if (!texture_ || !rc.platform) return;
    Size ts = texture_->getContentSize();
    for (const auto& p : particles_) {
        float  k = p.age / p.life;              // 0 new .. 1 dead
        float  s = p.size * (0.7f + 0.9f * k);  // flames are small, smoke spreads
        Affine pt;
        // Scales the picture to s units a side whatever its own size; the lower bound of 1 avoids
        // dividing by zero.
        pt.a = s / std::max(1.0f, ts.width);
        pt.d = s / std::max(1.0f, ts.height);
        pt.tx = p.pos.x - s / 2;
        pt.ty = p.pos.y - s / 2;
        Vertex v[4];
        corners(t.compose(pt), ts.width, ts.height, rc.viewHeight, v);
        if (outsideView(v, rc.viewWidth, rc.viewHeight)) continue;
        // Young particles are flame (additive, yellow to red); older ones turn to dark smoke drawn
        // over the scene, so the fire reads as fire over white hulls instead of a white glare.
        if (k < 0.4f) {
            // f runs from 0 to 1 over the first 40% of life. At k = 0.2 it is 0.5, giving green
            // 115, blue 35 and alpha 140 before the fade.
            const float f = k / 0.4f;
            Color4B     c{255, static_cast<uint8_t>(170 - 110 * f), static_cast<uint8_t>(60 - 50 * f),
                      static_cast<uint8_t>((170 - 60 * f) * rc.alpha)};
            rc.platform->drawQuad(texture_->idFor(rc.artSet), v, c, Blend::Additive);
        } else {
            // f restarts at 0 for the smoke, whose alpha falls from 150 towards 0, so a particle
            // has faded out by the time step drops it.
            const float f = (k - 0.4f) / 0.6f;
            Color4B     c{static_cast<uint8_t>(70 - 30 * f), static_cast<uint8_t>(60 - 30 * f),
                      static_cast<uint8_t>(55 - 25 * f), static_cast<uint8_t>(150 * (1 - f) * rc.alpha)};
            rc.platform->drawQuad(texture_->idFor(rc.artSet), v, c, Blend::Alpha);
        }
    }
}

}  // namespace eng
