#pragma once

#include "game/world/ParticleEmitter.h"

#include <memory>
#include <vector>

namespace zk {

// A puff that fades by 3 / divisor a second. The small trail's puffs and the fire trail's
// flames share its fields and so its ageing.
class SmokeTrailParticle : public SizedParticle {
public:
    explicit SmokeTrailParticle(float size = 120.0f) : SizedParticle(size, size) {}
    uint8_t divisor = 12;
    int8_t spin = 1;  // radians a second
};

class SmallSmokeTrailParticle : public SmokeTrailParticle {
public:
    SmallSmokeTrailParticle() : SmokeTrailParticle(30.0f) {}
};

// Black puffs of burning wrecks: fade at 3 / divisor a second, turn slowly, go at alpha 0.
class SmokeTrailEmitter : public ParticleEmitter {
public:
    SmokeTrailEmitter();
    using ParticleEmitter::Update;
    // The update of every emitter whose particles are SmokeTrailParticles.
    void Update(Camera* camera, float dt);
    Particle* CreateParticle() override;

protected:
    SmokeTrailEmitter(int capacity, int batchCapacity, const char* texture);
};

class SmallSmokeTrailEmitter : public SmokeTrailEmitter {
public:
    SmallSmokeTrailEmitter();
    Particle* CreateParticle() override;
};

struct SmokeSource {
    Vector3 position;
    float life = 0.0f;   // seconds left
    float timer = 0.0f;  // seconds since the last puff
};

// A short list of smoke sources, each puffing into the trail's emitter every interval while it
// lives.
class SmokeTrail {
public:
    SmokeTrail(int capacity, float interval);
    virtual ~SmokeTrail();
    SmokeTrail(const SmokeTrail&) = delete;
    SmokeTrail& operator=(const SmokeTrail&) = delete;

    // On a full trail the source with the least life goes (the first of equals; the first when
    // every source has 1000 s or more) and the new one is appended.
    void AddSource(float x, float y, float z, float life);
    void Update(Camera* camera, float dt);
    void Render();
    void Clear();

    std::unique_ptr<SmokeTrailEmitter> emitter;
    int32_t capacity;
    float interval;
    std::vector<SmokeSource> sources;

protected:
    SmokeTrail(int capacity, float interval, std::unique_ptr<SmokeTrailEmitter> own);
};

// The twin with smaller puffs.
class SmallSmokeTrail : public SmokeTrail {
public:
    SmallSmokeTrail(int capacity, float interval);
};

} // namespace zk
