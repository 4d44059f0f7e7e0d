#pragma once

#include "game/world/ParticleEmitter.h"

namespace zk {

class FlareParticle : public SizedParticle {
public:
    FlareParticle() : SizedParticle(20.0f, 20.0f) {}
};

// Decoy flares: bright sprites that sink at 20 units a second and fade out over 6 s.
class FlareEmitter : public ParticleEmitter {
public:
    FlareEmitter();
    using ParticleEmitter::Update;
    void Update(Camera* camera, float dt);
    Particle* CreateParticle() override;
};

} // namespace zk
