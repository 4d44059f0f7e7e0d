#pragma once

#include "game/world/ParticleEmitter.h"

namespace zk {

// Its quad is empty until Emit sizes it.
class WorldSmokeParticle : public Particle {
public:
    void Reset() override;
    int8_t spin = 0;  // radians a second
};

// Pairs of puffs pushed sideways from a direction: aircraft exhaust and damage smoke. They fade
// over 7 s and grow all the while.
class WorldSmokeEmitter : public ParticleEmitter {
public:
    WorldSmokeEmitter();
    using ParticleEmitter::Update;
    void Update(Camera* camera, float dt);
    Particle* CreateParticle() override;
    // Two puffs at position, moving apart at speed square to the direction's horizontal part,
    // each size units square. The fourth argument is not used.
    void Emit(const Vector3& position, const Vector3& direction, float speed, float, float size);
};

} // namespace zk
