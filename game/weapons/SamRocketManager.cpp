/*
 * Configures the shared rocket code for SAM sites and connects it to the world's SAM slot.
 * SamRocketLauncher::Fire turns a Target into the collision object and unit that the base
 * launcher's FireAt takes, while the manager overrides hand each frame's update, drawing and
 * clearing to RocketFlights. What sets these rockets apart in flight comes from the settings
 * alone.
 */
#include "game/weapons/SamRocketManager.h"

#include "game/world/GameServices.h"
#include "game/world/Target.h"

#include "engine/physics/CollisionObject.h"

namespace zk::weapons {

RocketSettings SamRocketSettings()
{
    RocketSettings s;
    s.reloadInterval = 4.0f;
    s.firstGuidedKind = 2;
    s.sphereFlags = CollisionFlags::Heavy | CollisionFlags::Ghost;
    s.categoryBits = 0;
    s.ignoredCategories = 0x40;
    s.homingRate = 2.0f;
    // With fliesAtAim the lead is also capped by the flight time: 1750 units away at 3500 a
    // second, the aim point lies half a second ahead, not a full one.
    s.leadSeconds = 1.0f;
    s.proximityFuse = 50.0f;
    s.damage = 700.0f;
    s.fightersOnly = true;
    s.crossesTerrain = true;
    s.blastOnHit = false;
    s.reportsKills = false;
    s.hitStands = false;
    s.holdsLaunchVelocity = false;
    s.fliesAtAim = true;
    return s;
}

SamRocketLauncher::SamRocketLauncher(CollisionObject* owner_, int32_t side_, std::vector<Vector3> mounts_,
                                     RocketFlights* manager)
    : RocketLauncher(owner_, side_, std::move(mounts_), manager, SamRocketSettings().reloadInterval)
{
}

bool SamRocketLauncher::Fire(Target* target, const Vector3&, const Vector3& position, const Quaternion& orientation,
                             float life, int32_t kind)
{
    // A null target goes on as two nulls, so its body is never read.
    return FireAt(target != nullptr ? target->body.collisionObject : nullptr, target, position, orientation, life,
                  kind);
}

RocketFlights* SamRocketLauncher::InstalledManager() const { return SamRocketManager::Installed(); }

SamRocketManager::SamRocketManager(int32_t) : RocketFlights(SamRocketSettings()) {}

void SamRocketManager::Update(Camera*, float frameTime) { UpdateFlights(frameTime); }

void SamRocketManager::Render() { RenderFlights(); }

void SamRocketManager::ClearAll() { ClearFlights(); }

SamRocketManager* SamRocketManager::Installed()
{
    // The cast gives null when the slot is empty or holds another class, so callers must check.
    return dynamic_cast<SamRocketManager*>(Globals().samRocketManager.get());
}

} // namespace zk::weapons
