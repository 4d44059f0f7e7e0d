#pragma once

#include "engine/core/Vector3.h"

#include <memory>
#include <vector>

namespace zk {

class Camera;
class ExplosionFireEmitter;
class ExplosionSmokeEmitter;

struct BlastFragment {
    Vector3 position;
    Vector3 velocity;
    float emitTimer = 0.0f;  // seconds to the next puff
};

struct GroundBlast {
    float life = 0.0f;  // seconds left
    std::vector<BlastFragment> fragments;
};

// A blast that throws burning fragments; each leaves puffs of explosion smoke and fire every
// 0.1 s while the blast lives. The blast plays "groundExpl.WAV" where it starts.
class GroundExplosion {
public:
    // The capacity is not used: each spawn's size limits the running blasts.
    explicit GroundExplosion(int capacity);
    ~GroundExplosion();
    GroundExplosion(const GroundExplosion&) = delete;
    GroundExplosion& operator=(const GroundExplosion&) = delete;

    // Nothing while size or more blasts are running.
    void Spawn(float x, float y, float z, int size, float life);
    void Update(Camera* camera, float dt);
    void Render();

    Vector3 gravity{0.0f, -35.0f, 0.0f};
    std::unique_ptr<ExplosionSmokeEmitter> smoke;
    std::unique_ptr<ExplosionFireEmitter> fire;
    std::vector<GroundBlast> explosions;
};

} // namespace zk
