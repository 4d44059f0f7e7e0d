#pragma once

#include "game/world/ParticleEmitter.h"

namespace zk {

class ExplosionFireParticle : public SizedParticle {
public:
    ExplosionFireParticle() : SizedParticle(60.0f, 60.0f) {}
    int8_t spin = 0;  // radians a second
};

// Spinning fireballs that fade out over a second.
class ExplosionFireEmitter : public ParticleEmitter {
public:
    ExplosionFireEmitter();
    using ParticleEmitter::Update;
    void Update(Camera* camera, float dt);
    Particle* CreateParticle() override;
};

} // namespace zk
