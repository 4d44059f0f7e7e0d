/*
 * Spawns flames with a random spin; Update fades, turns and resizes them until alpha reaches 0.
 */
#include "game/world/FireEmitter.h"

namespace zk {

FireEmitter::FireEmitter(int, int, int) : ParticleEmitter(500, 10000)
{
    LoadTextures({SharedString("fire.zkt")});
    if (batch)
        batch->SetBlendModes({AddBlend()});
}

Particle* FireEmitter::CreateParticle()
{
    auto* p = new FireParticle;
    p->spin = RandomSpin();
    p->Reset();
    p->ShareTexture(textures[0].get());
    return p;
}

void FireEmitter::Update(Camera* camera, float dt)
{
    ParticleEmitter::Update(dt);
    AgeAll([dt](Particle& base) {
        auto& p = static_cast<FireParticle&>(base);
        p.alpha -= 0.5f * dt;
        p.angle += float(p.spin) * dt;
        // Grows about its centre while bright, then shrinks back.
        const float step = p.alpha > 0.3f ? 1.0f : -1.0f;
        for (BillboardQuad& q : p.quads) {
            // x moves by half of what the width gains, 2 against 4 units a second, so the centre
            // stays put. From alpha 1 a flame grows for 1.4 s and shrinks for 0.6 s, ending 3.2
            // units wider than it began.
            q.x -= step * 2.0f * dt;
            q.y -= step * 2.0f * dt;
            q.width += step * 4.0f * dt;
            q.height += step * 4.0f * dt;
        }
        return p.alpha <= 0.0f;
    });
    if (batch)
        batch->SetContext(camera, this);
}

} // namespace zk
