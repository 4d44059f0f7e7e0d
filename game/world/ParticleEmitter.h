#pragma once

#include "engine/core/SharedString.h"
#include "engine/core/Vector3.h"
#include "game/world/BillboardBatch.h"
#include "game/world/Particle.h"

#include <memory>
#include <vector>

namespace zk {

class Camera;
class TextureHandle;

// A pool of particles of one class: the free list (a stack of parked particles and empty
// slots) and the active list (oldest first), with the batch that draws the active ones.
class ParticleEmitter {
public:
    // batchCapacity 0 makes no billboard batch (the cloud emitter draws through its own).
    ParticleEmitter(int capacity, int batchCapacity);
    virtual ~ParticleEmitter();
    ParticleEmitter(const ParticleEmitter&) = delete;
    ParticleEmitter& operator=(const ParticleEmitter&) = delete;

    virtual void Update(float dt);
    virtual Particle* CreateParticle();

    void SetAcceleration(const Vector3& a) { acceleration = a; }
    std::vector<Particle*>& GetActive() { return active; }
    Particle* Acquire(int mode);
    void Free(int index);
    void FreeAll();
    void Render();

    // Loads the emitter's textures through the texture factory, in order.
    void LoadTextures(const std::vector<SharedString>& names);
    // Ages every active particle once, in active order; those for which age answers true are
    // freed (the next one looked at is the one that moved into the freed place).
    template <typename Fn>
    void AgeAll(Fn age)
    {
        for (size_t i = 0; i < active.size();) {
            if (age(*active[i]))
                Free(int(i));
            else
                ++i;
        }
    }

    Vector3 acceleration;
    std::vector<Particle*> freeList;
    std::vector<Particle*> active;
    std::unique_ptr<BillboardBatch> batch;
    std::vector<std::unique_ptr<TextureHandle>> textures;  // the emitter's own; never a particle's
};

// A texture through the texture factory; an empty handle when there is no factory or no file.
std::unique_ptr<TextureHandle> LoadEffectTexture(const SharedString& name);

// The engine's frame time, 0 without an engine.
float EngineFrameTime();

} // namespace zk
