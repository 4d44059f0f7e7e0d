#pragma once

#include "game/world/ParticleEmitter.h"

namespace zk {

class SmokeParticle : public SizedParticle {
public:
    SmokeParticle() : SizedParticle(2, 2) {}
    int8_t spin = 0;  // radians a second
};

// The world's general smoke: puffs that fade over 7 s and spread while half faded.
class SmokeEmitter : public ParticleEmitter {
public:
    SmokeEmitter(int, int, int);
    using ParticleEmitter::Update;
    void Update(Camera* camera, float dt);
    Particle* CreateParticle() override;
};

} // namespace zk
