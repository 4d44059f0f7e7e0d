#pragma once

#include "game/world/ParticleEmitter.h"

namespace zk {

class ExplosionSmokeParticle : public SizedParticle {
public:
    ExplosionSmokeParticle() : SizedParticle(60, 60) {}
    int8_t spin = 0;  // radians a second
};

// The smoke puffs of the ground explosion's fragments; each fades out over a second.
class ExplosionSmokeEmitter : public ParticleEmitter {
public:
    ExplosionSmokeEmitter();
    using ParticleEmitter::Update;
    void Update(Camera* camera, float dt);
    Particle* CreateParticle() override;
};

} // namespace zk
