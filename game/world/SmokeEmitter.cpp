/*
 * Runs puffs of smoke: CreateParticle builds each one with a random spin and the shared texture,
 * and Update fades them until the ageing callback returns true at alpha 0.
 */
#include "game/world/SmokeEmitter.h"

namespace zk {

SmokeEmitter::SmokeEmitter(int, int, int) : ParticleEmitter(500, 10000)
{
    LoadTextures({SharedString("smoke.zkt")});
    if (batch)
        batch->SetBlendModes({ModulateBlend()});
}

Particle* SmokeEmitter::CreateParticle()
{
    auto* p = new SmokeParticle;
    p->spin = RandomSpin();
    p->Reset();
    p->ShareTexture(textures[0].get());
    return p;
}

void SmokeEmitter::Update(Camera* camera, float dt)
{
    ParticleEmitter::Update(dt);
    AgeAll([dt](Particle& base) {
        auto& p = static_cast<SmokeParticle&>(base);
        p.alpha -= dt / 7.0f;
        p.angle += float(p.spin) * dt;
        if (p.alpha > 0.3f && p.alpha < 0.9f) {
            // Moving x and y back by 4 while the size gains 8 keeps the quad centred.
            for (BillboardQuad& q : p.quads) {
                q.x -= 4.0f * dt;
                q.y -= 4.0f * dt;
                q.width += 8.0f * dt;
                q.height += 8.0f * dt;
            }
        }
        return p.alpha <= 0.0f;
    });
    if (batch)
        batch->SetContext(camera, this);
}

} // namespace zk
