/*
 * Makes, ages and emits the smoke puffs. The constructor loads the texture that CreateParticle
 * shares with each new particle, Emit acquires particles in pairs and sets their motion and size,
 * and Update fades, turns and grows them.
 */
#include "game/world/WorldSmokeEmitter.h"

#include "engine/core/MathUtil.h"

#include <cmath>

namespace zk {

void WorldSmokeParticle::Reset()
{
    Particle::Reset();
    angle = RandomFloat(0.0f, 1.0f) * TwoPi;
    BillboardQuad q;
    q.x = -1.0f;
    q.y = -1.0f;
    quads.push_back(q);
    UpdateRadius();
}

WorldSmokeEmitter::WorldSmokeEmitter() : ParticleEmitter(500, 10000)
{
    LoadTextures({SharedString("smoke.zkt")});
    if (batch)
        batch->SetBlendModes({AddBlend()});
}

Particle* WorldSmokeEmitter::CreateParticle()
{
    auto* p = new WorldSmokeParticle;
    // Reset leaves spin alone, so the value picked here stays with the particle.
    p->spin = RandomSpin();
    p->Reset();
    p->ShareTexture(textures[0].get());
    return p;
}

void WorldSmokeEmitter::Update(Camera* camera, float dt)
{
    ParticleEmitter::Update(dt);
    AgeAll([dt](Particle& base) {
        auto& p = static_cast<WorldSmokeParticle&>(base);
        p.alpha -= dt / 7.0f;
        p.angle += float(p.spin) * dt;
        for (BillboardQuad& q : p.quads) {
            // The corner moves back by half the growth, which keeps the quad's centre still: after
            // one second it is 5 further out and the size is 10 larger.
            q.x -= 5.0f * dt;
            q.y -= 5.0f * dt;
            q.width += 10.0f * dt;
            q.height += 10.0f * dt;
        }
        return p.alpha <= 0.0f;
    });
    if (batch)
        batch->SetContext(camera, this);
}

void WorldSmokeEmitter::Emit(const Vector3& position, const Vector3& direction, float speed, float, float size)
{
    // A quarter turn in the horizontal plane: direction (0, 0, 1) at speed 10 gives velocities
    // (-10, 0, 0) and (10, 0, 0).
    Vector3 side(-direction.z, 0.0f, direction.x);
    const float length = std::sqrt(side.Dot(side));
    // Without a horizontal part there is no side: both puffs stay put.
    side = length > 0.0f ? side * (speed / length) : Vector3();
    for (const Vector3& velocity : {side, side * -1.0f}) {
        Particle* p = Acquire(1);
        if (p == nullptr)
            return;
        p->position = position;
        p->velocity = velocity;
        for (BillboardQuad& q : p->quads) {
            q.width = size;
            q.height = size;
        }
    }
}

} // namespace zk
