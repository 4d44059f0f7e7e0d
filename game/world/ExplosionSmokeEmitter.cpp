#include "game/world/ExplosionSmokeEmitter.h"

namespace zk {

ExplosionSmokeEmitter::ExplosionSmokeEmitter() : ParticleEmitter(500, 10000)
{
    LoadTextures({SharedString("expl_smoke.zkt")});
    if (batch)
        batch->SetBlendModes({ModulateBlend(), AddBlend()});
}

Particle* ExplosionSmokeEmitter::CreateParticle()
{
    auto* p = new ExplosionSmokeParticle;
    p->spin = RandomSpin();
    p->Reset();
    p->ShareTexture(textures[0].get());
    return p;
}

void ExplosionSmokeEmitter::Update(Camera* camera, float dt)
{
    ParticleEmitter::Update(dt);
    AgeAll([dt](Particle& base) {
        auto& p = static_cast<ExplosionSmokeParticle&>(base);
        p.alpha -= dt;
        p.angle += float(p.spin) * dt;
        return p.alpha <= 0.0f;
    });
    if (batch)
        batch->SetContext(camera, this);
}

} // namespace zk
