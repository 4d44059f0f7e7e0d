/*
 * Gates a fighter's bomb drops behind a reload timer and hands each permitted drop to the world's
 * bomb manager, which runs the bomb from then on.
 */
#include "game/weapons/BombLauncher.h"

#include "game/weapons/BombManager.h"

#include <utility>

namespace zk::weapons {

BombLauncher::BombLauncher(CollisionObject* ownerObject, int32_t sideValue, std::vector<Vector3> mountPoints)
    : mounts(std::move(mountPoints)), owner(ownerObject), side(sideValue)
{
}

BombLauncher::~BombLauncher()
{
    BombManager::ForgetLauncherEverywhere(this);
}

bool BombLauncher::Fire(CollisionObject* target, const Vector3& ownerVelocity, const Vector3& position,
                        const Quaternion& orientation, float life, int32_t kind)
{
    BombManager* manager = BombManager::Installed();
    // The comparison is strict: at exactly 8 seconds of the default interval the rack still
    // refuses, and a refusal leaves the timer as it was.
    if (reloadTimer <= reloadInterval || manager == nullptr)
        return false;
    reloadTimer = 0.0f;
    BombManager::PlaySound("BombLaunch.WAV", position);
    if (!mounts.empty())
        nextMount = (nextMount + 1) % int32_t(mounts.size());
    manager->Launch(this, target, side, ownerVelocity, position, orientation, Vector3(0.0f, 0.0f, 0.0f), life, kind);
    return true;
}

} // namespace zk::weapons
