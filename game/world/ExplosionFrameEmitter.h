#pragma once

#include "game/world/ParticleEmitter.h"

namespace zk {

// A sprite that steps through its emitter's textures, one every frame time.
class ExplosionFrameParticle : public SizedParticle {
public:
    ExplosionFrameParticle(float size, const std::vector<std::unique_ptr<TextureHandle>>* frames, float frameTime)
        : SizedParticle(size, size), frames_(frames), frameTime_(frameTime)
    {
    }
    // Restarts the animation: frame 0, a full frame time, the emitter's first texture.
    void Reset() override;

    float frameTimer = 0.0f;  // seconds left on the current frame
    int32_t frame = 0;

private:
    const std::vector<std::unique_ptr<TextureHandle>>* frames_;
    float frameTime_;
};

// The animated explosions: frames 0 to n - 2 each shown for the frame time; reaching the last
// texture frees the particle, so that texture is loaded but never shown.
class ExplosionFrameEmitter : public ParticleEmitter {
public:
    ExplosionFrameEmitter(int capacity, const std::vector<SharedString>& frames, float frameTime, float size);
    using ParticleEmitter::Update;
    void Update(Camera* camera, float dt);
    Particle* CreateParticle() override;

    float frameTime;
    float size;
};

} // namespace zk
