#pragma once

#include "engine/core/Vector3.h"
#include "game/world/SmokeTrail.h"

namespace zk {

class Camera;
class Fighter;

// A flame of an aircraft's trail; it ages as a smoke-trail puff does.
class FireTrailParticle : public SmokeTrailParticle {
public:
    FireTrailParticle() : SmokeTrailParticle(10.0f) {}
};

// The one emitter every fire trail lays its flames into.
class FireTrailEmitter : public SmokeTrailEmitter {
public:
    FireTrailEmitter();
    Particle* CreateParticle() override;
};

// An aircraft's trail of flames: while the throttle is at least 1, one flame for every 10 units
// flown behind each of the type's trail points.
class FireTrail {
public:
    explicit FireTrail(Fighter* owner);
    void Update(Camera* camera, float dt);

    // The shared emitter, made by the first fire trail; null before.
    static FireTrailEmitter* Emitter();
    // Drops the shared emitter, so that a test starts without one.
    static void ReleaseEmitter();

    Fighter* owner;
    Vector3 lastPoint;
};

} // namespace zk
