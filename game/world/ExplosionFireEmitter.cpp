#include "game/world/ExplosionFireEmitter.h"

namespace zk {

ExplosionFireEmitter::ExplosionFireEmitter() : ParticleEmitter(500, 10000)
{
    LoadTextures({SharedString("expl_fire.zkt")});
    if (batch)
        batch->SetBlendModes({AddBlend()});
}

Particle* ExplosionFireEmitter::CreateParticle()
{
    auto* p = new ExplosionFireParticle;
    p->spin = RandomSpin();
    p->Reset();
    p->ShareTexture(textures[0].get());
    return p;
}

void ExplosionFireEmitter::Update(Camera* camera, float dt)
{
    ParticleEmitter::Update(dt);
    AgeAll([dt](Particle& base) {
        auto& p = static_cast<ExplosionFireParticle&>(base);
        p.alpha -= dt;
        p.angle += float(p.spin) * dt;
        return p.alpha <= 0.0f;
    });
    if (batch)
        batch->SetContext(camera, this);
}

} // namespace zk
