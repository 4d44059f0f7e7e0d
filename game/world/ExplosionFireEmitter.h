#pragma once

#include "game/world/ParticleEmitter.h"

namespace zk {

class ExplosionPuffParticle : public SizedParticle {
public:
    ExplosionPuffParticle() : SizedParticle(60.0f, 60.0f) {}
    int8_t spin = 0;  // radians a second
};
using ExplosionFireParticle = ExplosionPuffParticle;

// The ground explosion's puffs, fire or smoke: one texture, each puff spinning at its own rate
// and fading out over a second. Only the texture and the blending differ.
class ExplosionPuffEmitter : public ParticleEmitter {
public:
    using ParticleEmitter::Update;
    void Update(Camera* camera, float dt);
    Particle* CreateParticle() override;

protected:
    explicit ExplosionPuffEmitter(const char* texture);
};

// Spinning fireballs that fade out over a second.
class ExplosionFireEmitter : public ExplosionPuffEmitter {
public:
    ExplosionFireEmitter();
};

} // namespace zk
