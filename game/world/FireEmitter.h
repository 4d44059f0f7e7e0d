#pragma once

#include "game/world/ParticleEmitter.h"

namespace zk {

class FireParticle : public SizedParticle {
public:
    FireParticle() : SizedParticle(2, 2) {}
    int8_t spin = 0;  // radians a second
};

// The world's general fire: flames that grow while bright, shrink as they fade and go at 2 s.
class FireEmitter : public ParticleEmitter {
public:
    FireEmitter(int, int, int);
    using ParticleEmitter::Update;
    void Update(Camera* camera, float dt);
    Particle* CreateParticle() override;
};

} // namespace zk
