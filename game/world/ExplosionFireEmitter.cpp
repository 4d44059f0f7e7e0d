/*
 * Gives each explosion puff a spin and the emitter's one texture, then fades and turns it in
 * Update until its alpha reaches 0 and the callback reports it spent.
 */
#include "game/world/ExplosionFireEmitter.h"

namespace zk {

ExplosionPuffEmitter::ExplosionPuffEmitter(const char* texture) : ParticleEmitter(500, 10000)
{
    LoadTextures({SharedString(texture)});
}

Particle* ExplosionPuffEmitter::CreateParticle()
{
    auto* p = new ExplosionPuffParticle;
    p->spin = RandomSpin();
    p->Reset();
    p->ShareTexture(textures[0].get());
    return p;
}

void ExplosionPuffEmitter::Update(Camera* camera, float dt)
{
    ParticleEmitter::Update(dt);
    AgeAll([dt](Particle& base) {
        auto& p = static_cast<ExplosionPuffParticle&>(base);
        p.alpha -= dt;
        p.angle += float(p.spin) * dt;
        return p.alpha <= 0.0f;
    });
    // Without a batch there is nothing to hand the camera to; the puffs have aged all the same.
    if (batch)
        batch->SetContext(camera, this);
}

ExplosionFireEmitter::ExplosionFireEmitter() : ExplosionPuffEmitter("expl_fire.zkt")
{
    if (batch)
        batch->SetBlendModes({AddBlend()});
}

} // namespace zk
