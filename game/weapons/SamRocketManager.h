#pragma once

#include "game/weapons/RocketManager.h"
#include "game/world/WeaponManagers.h"

namespace zk::weapons {

// The SAM rockets' differences: a 4 s reload, only kind 2 guided, ghost spheres that push nothing
// and pass terrain, gun turrets and SAM sites, homing with up to a second of lead at 2 x frame
// time and flying at the aim point, a proximity fuse of 50, 700 damage to live fighters only, and
// no kill reports.
RocketSettings SamRocketSettings();

// A SAM site's launcher: the rocket launcher's layout with a 4 s reload, fired at a fighter's
// Target.
class SamRocketLauncher : public RocketLauncher {
public:
    // With no manager given, the one in the world's SAM rocket slot (when it is ours).
    SamRocketLauncher(CollisionObject* owner, int32_t side, std::vector<Vector3> mounts,
                      RocketFlights* manager = nullptr);
    bool Fire(Target* target, const Vector3& ownerVelocity, const Vector3& position, const Quaternion& orientation,
              float life, int32_t kind);

protected:
    RocketFlights* InstalledManager() const override;
};

// The world's SAM rocket slot.
class SamRocketManager final : public zk::SamRocketManager, public RocketFlights {
public:
    // The pool size the world passes is not used: the pools start at 20 and grow.
    explicit SamRocketManager(int32_t poolSize = 0);
    using RocketFlights::Render;
    using RocketFlights::Update;
    void Update(Camera* camera, float frameTime) override;
    void Render() override;
    void ClearAll() override;

    // The manager in the world's SAM rocket slot, when it is this class.
    static SamRocketManager* Installed();
};

} // namespace zk::weapons
