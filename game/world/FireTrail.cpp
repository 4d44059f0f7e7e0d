/*
 * Lays flames along the path an aircraft has flown since the last point it stored. The trails take
 * their particles from one shared emitter, made when a FireTrail is constructed and none exists.
 * Update turns the distance covered into a number of flames and lays that many from each trail
 * point, with lastPoint carrying the tail's position over to the next call.
 */
#include "game/world/FireTrail.h"

#include "engine/core/MathUtil.h"
#include "engine/core/Matrix.h"
#include "engine/core/Quaternion.h"
#include "engine/core/Random.h"
#include "engine/physics/RigidBody.h"
#include "game/world/interfaces/FighterInterface.h"

#include <cmath>
#include <memory>

namespace zk {

namespace {

std::unique_ptr<FireTrailEmitter>& Shared()
{
    static std::unique_ptr<FireTrailEmitter> emitter;
    return emitter;
}

} // namespace

FireTrailEmitter::FireTrailEmitter() : SmokeTrailEmitter(500, 10000, "Fire.ZKT")
{
    if (batch)
        batch->SetBlendModes({AddBlend()});
}

Particle* FireTrailEmitter::CreateParticle()
{
    auto* p = new FireTrailParticle;
    p->divisor = uint8_t(Random::Next() % 3 + 2);
    p->spin = int8_t(Random::Next() % 20 - 10);
    p->Reset();
    p->ShareTexture(textures[0].get());
    return p;
}

FireTrail::FireTrail(Fighter* owner_) : owner(owner_)
{
    if (!Shared())
        Shared() = std::make_unique<FireTrailEmitter>();
}

FireTrailEmitter* FireTrail::Emitter() { return Shared().get(); }

// Trails that still exist do nothing in Update until another one is constructed and makes a new
// emitter.
void FireTrail::ReleaseEmitter() { Shared().reset(); }

void FireTrail::Update(Camera*, float)
{
    FireTrailEmitter* emitter = Shared().get();
    if (owner == nullptr || emitter == nullptr)
        return;
    Matrix r;
    owner->orientation.ToMatrix(r);
    Vector3 offset;
    const Vector3 tail = owner->position + r.TransformCoord(offset, Vector3(0, 0, 45));
    const Vector3 flown = tail - lastPoint;
    // One flame for every 10 units, a started 10 included: 25 units give n = 2.5, and the loop
    // below runs for i = 0, 1 and 2.
    const float n = std::sqrt(flown.Dot(flown)) * 0.1f;
    if (owner->GetThrottle() < 1.0f)
        return;

    Vector3 back;
    r.TransformCoord(back, Vector3(0, 0, -1));
    Vector3 body = owner->position;
    if (RigidBody* b = owner->GetTargetBody())
        b->GetPosition(body);
    // The engine value against half its maximum; a type without a maximum burns at the least.
    const float v = owner->GetEngineValue();
    const float m = owner->GetEngineMaximum();
    // At 75 of a maximum of 100 alpha is 0.5; from 60 down it stays at 0.2.
    const float alpha = m > 0.0f ? std::max((v - m / 2) / (m / 2), 0.2f) : 0.2f;
    const FighterTrail* type = owner->GetTrail();
    if (type != nullptr) {
        for (const Vector3& e : type->trailPoints) {
            Vector3 turned;
            const Vector3 w = body + r.TransformCoord(turned, e);
            if (n >= 150.0f)
                continue;  // a jump (a respawn): the trail starts again from the new tail
            // lastPoint serves as the running position from here; n was worked out before, and the
            // tail is stored back at the end.
            lastPoint = w;
            for (int i = 0; float(i) < n; ++i) {
                Particle* p = emitter->Acquire(1);
                if (p == nullptr)
                    break;
                p->shaderIndex = 0;
                p->position = lastPoint;
                const float vx = (RandomFloat(0, 1) - 0.5f) * 10.0f;
                const float vy = (RandomFloat(0, 1) - 0.5f) * 10.0f;
                const float vz = (RandomFloat(0, 1) - 0.5f) * 10.0f;
                p->velocity = Vector3(vx, vy, vz);
                p->red = p->green = p->blue = 1.0f;
                p->alpha = alpha;
                // back points along the aircraft's -z while the tail lies on its +z, so
                // subtracting it moves each flame further behind.
                lastPoint = lastPoint - back * 10.0f;
            }
        }
    }
    lastPoint = tail;
}

} // namespace zk
