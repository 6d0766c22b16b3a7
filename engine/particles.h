// The fire particle effect: warm additive particles rising from a point and turning to smoke.
#pragma once

#include <vector>

#include "engine/node.h"

namespace eng {

class Texture;

// The fire preset: warm additive particles rising from a point, emitting without end. Its own
// random numbers never touch the C library's generators, which belong to the game.
class ParticleSystem : public Node {
public:
    static ParticleSystem* createFire();
    ~ParticleSystem() override;
    void        setTexture(Texture* texture);
    void        setLife(float s) { life_ = s; }
    void        setLifeVar(float s) { lifeVar_ = s; }
    void        setAutoRemoveOnFinish(bool r) { autoRemove_ = r; }
    void        onEnter() override;
    void        step(float dt);
    void        draw(RenderContext& rc, const Affine& t) override;
    const char* typeName() const override { return "particles"; }
    std::string fileName() const override;
    void        dumpExtra(JsonWriter& w) const override;

protected:
    ParticleSystem() = default;
    struct Particle {
        Vec2  pos, dir;
        float size = 0, life = 0, age = 0;
    };
    float                 random01();  // xorshift, per system
    std::vector<Particle> particles_;
    Texture*              texture_ = nullptr;
    float                 life_ = 3, lifeVar_ = 0.25f;
    float                 duration_ = -1;  // forever
    float                 elapsed_ = 0, emitAccumulator_ = 0;
    float                 emissionRate_ = 80;
    size_t                maxParticles_ = 250;
    bool                  autoRemove_ = false;
    unsigned              rng_ = 0x9e3779b9u;
};

}  // namespace eng
