/*
 * Carries a placed object from standing to ruined. OnTouch subtracts damage until the strength
 * cannot cover it, then starts the effects, turns the box into a ghost, shows the ground patches
 * and marks the object dead. The patches must have been stored through SetPatch by then, and
 * WorldObject::Reset makes the object destructible again.
 */
#include "game/world/WorldObjectCollider.h"

#include "engine/physics/CollisionShapes.h"
#include "game/world/Debris.h"
#include "game/world/GroundExplosion.h"
#include "game/world/GroundPatch.h"
#include "game/world/ObjectHitTrigger.h"
#include "game/world/Particle.h"
#include "game/world/ParticleEmitter.h"
#include "game/world/SmokeTrail.h"
#include "game/world/WorldObject.h"

namespace zk {

namespace {
constexpr int32_t DestroyedBit = 0x80;
constexpr int DebrisBuilding = 1;
constexpr int DebrisWood = 2;
} // namespace

WorldObjectCollider::WorldObjectCollider(WorldObject* guarded, bool withoutPatches)
    : object(guarded), noPatches(withoutPatches)
{
    mask = MaskIgnoreCollision | MaskOnTouch | MaskOnContact;
}

bool WorldObjectCollider::IgnoreCollision(CollisionObject*, CollisionObject*)
{
    return false;
}

void WorldObjectCollider::SetPatch(GroundPatch* patch, int32_t index)
{
    if (index < 0) {
        return;
    }
    // Index 4 on an empty list grows it to five entries; the gaps stay null and OnTouch skips
    // them.
    if (static_cast<size_t>(index) >= patchList.size()) {
        patchList.resize(static_cast<size_t>(index) + 1, nullptr);
    }
    patchList[static_cast<size_t>(index)] = patch;
}

void WorldObjectCollider::OnTouch(CollisionObject* self, CollisionObject* other)
{
    // Later touches stop here, so the effects and the hit report run once per destruction.
    if (object == nullptr || object->destroyed) {
        return;
    }
    const float damage = other == nullptr ? BulletDamage : TouchDamage;
    // Strength may fall to exactly 0 and the object still stands. A building at 800 survives one
    // touch or 16 bullets and falls to the next hit; a tree at 180 falls to the first touch or the
    // fourth bullet.
    if (object->strength - damage >= 0.0f) {
        object->strength -= damage;
        return;
    }

    const Vector3 at = object->position;
    const WorldObjectEffects& effects = WorldObject::effects;
    if (!object->IsTree()) {
        ObjectHitTrigger::ReportObjectHit(object->name);
        if (effects.smokeTrail != nullptr) {
            effects.smokeTrail->AddSource(at.x, at.y, at.z, 20.0f);
        }
        if (effects.groundExplosion != nullptr) {
            effects.groundExplosion->Spawn(at.x, at.y, at.z, 14, 6.0f);
        }
        if (effects.debris != nullptr) {
            effects.debris->Spawn(DebrisBuilding, &at, 7, 6.0f);
        }
        if (effects.spriteExplosion != nullptr) {
            if (Particle* particle = effects.spriteExplosion->Acquire(1)) {
                particle->position = at;
            }
        }
    } else if (effects.debris != nullptr) {
        effects.debris->Spawn(DebrisWood, &at, 14, 6.0f);
    }

    // The attached box takes precedence; the touched one stands in when none is attached.
    CollisionObject* mapBox = object->box != nullptr ? object->box : self;
    if (mapBox != nullptr) {
        mapBox->userValue |= DestroyedBit;
        mapBox->SetFlag(CollisionFlags::Ghost, true);
    }
    object->destroyed = true;
    for (GroundPatch* patch : patchList) {
        if (patch != nullptr) {
            patch->shown = 1;
        }
    }
    object->alive = 0;
    object->strength -= damage;
}

} // namespace zk
