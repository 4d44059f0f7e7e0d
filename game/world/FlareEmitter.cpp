/*
 * Creates flares that share one sprite texture, and has Update sink and fade them until alpha
 * reaches 0.
 */
#include "game/world/FlareEmitter.h"

namespace zk {

FlareEmitter::FlareEmitter() : ParticleEmitter(50, 100)
{
    LoadTextures({SharedString("dropflare.zkt")});
    if (batch)
        batch->SetBlendModes({AddBlend()});
}

Particle* FlareEmitter::CreateParticle()
{
    auto* p = new FlareParticle;
    p->Reset();
    // Follows Reset so that a new flare fades from 1 whatever alpha Reset leaves.
    p->alpha = 1.0f;
    p->ShareTexture(textures[0].get());
    return p;
}

void FlareEmitter::Update(Camera* camera, float dt)
{
    ParticleEmitter::Update(dt);
    // The sinking follows the engine's frame time, the fading the given one.
    const float sink = 20.0f * EngineFrameTime();
    AgeAll([dt, sink](Particle& p) {
        p.alpha -= dt / 6.0f;
        p.position.y -= sink;
        return p.alpha <= 0.0f;
    });
    if (batch)
        batch->SetContext(camera, this);
}

} // namespace zk
