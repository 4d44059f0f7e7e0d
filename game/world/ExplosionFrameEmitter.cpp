/*
 * Plays an explosion as a run of textures: each particle starts on the first, and Update switches
 * it to the next as its timer runs out.
 */
#include "game/world/ExplosionFrameEmitter.h"

namespace zk {

void ExplosionFrameParticle::Reset()
{
    SizedParticle::Reset();
    frame = 0;
    frameTimer = frameTime_;
    if (frames_ != nullptr && !frames_->empty())
        UseTexture((*frames_)[0].get());
}

ExplosionFrameEmitter::ExplosionFrameEmitter(int capacity, const std::vector<SharedString>& frames, float frameTime_,
                                             float size_)
    : ParticleEmitter(capacity, 10000), frameTime(frameTime_), size(size_)
{
    LoadTextures(frames);
    if (batch)
        batch->SetBlendModes({AddBlend()});
}

Particle* ExplosionFrameEmitter::CreateParticle()
{
    auto* p = new ExplosionFrameParticle(size, &textures, frameTime);
    p->Reset();
    p->ShareTexture(textures.empty() ? nullptr : textures[0].get());
    return p;
}

void ExplosionFrameEmitter::Update(Camera* camera, float dt)
{
    ParticleEmitter::Update(dt);
    const auto last = int32_t(textures.size()) - 1;
    AgeAll([&](Particle& base) {
        auto& p = static_cast<ExplosionFrameParticle&>(base);
        p.frameTimer -= dt;
        if (p.frameTimer <= 0.0f) {
            p.frame += 1;
            // The overshoot is dropped and one call steps one frame at most, so a long dt slows
            // the animation instead of skipping textures.
            p.frameTimer = frameTime;
            if (p.frame >= 0 && p.frame <= last)
                p.UseTexture(textures[size_t(p.frame)].get());
        }
        // With 5 textures last is 4 and frames 0 to 3 are shown; with one or none, the first
        // Update ends the particle.
        return p.frame >= last;
    });
    if (batch)
        batch->SetContext(camera, this);
}

} // namespace zk
