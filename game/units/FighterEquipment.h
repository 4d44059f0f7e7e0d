#pragma once

#include "game/world/MachineGun.h"

#include "engine/core/Quaternion.h"
#include "engine/core/Vector3.h"

#include <cstdint>
#include <vector>

namespace zk {
class CollisionObject;
class Mesh;
}

namespace zk::units {

class Fighter;

// A fighter's gun as the fighter itself drives it: where it is mounted and where the aircraft
// held it this frame. Firing, tracers and hits belong to the guns.
class FighterGun : public zk::MachineGun {
public:
    FighterGun(Mesh* model, int32_t typeFlag, const Vector3& mount, float range, float spread)
        : model(model), typeFlag(typeFlag), mount(mount), range(range), spread(spread)
    {
    }
    void SetActive(bool on) override { active = on; }
    // The per-frame step with the body's pose.
    void Aim(const Vector3& bodyPosition, const Quaternion& bodyOrientation)
    {
        position = bodyPosition;
        orientation = bodyOrientation;
    }

    Mesh* model;
    int32_t typeFlag;
    Vector3 mount;
    float range;
    float spread;
    bool active = false;
    Vector3 position;
    Quaternion orientation;
};

// The rocket and bomb racks: their mounts, the side they fire for and the reload clocks the
// fighter advances. The weapons themselves come with the launchers.
class FighterLauncher {
public:
    FighterLauncher(Mesh* model, std::vector<Vector3> mounts, int32_t side)
        : model(model), mounts(std::move(mounts)), side(side)
    {
    }
    void Advance(float seconds) { reloadClock += seconds; }

    Mesh* model;
    std::vector<Vector3> mounts;
    int32_t side;
    float reloadClock = 0.0f;
    // The running value the rocket launcher's constructor zeroes; a respawn clears it again.
    float running = 0.0f;
};

// The seeker's place and clock as the fighter keeps them; the search belongs to the seeker.
class FighterSeeker {
public:
    explicit FighterSeeker(Fighter* owner) : owner(owner) {}
    void Place(const Vector3& at, const Quaternion& turned)
    {
        position = at;
        orientation = turned;
    }
    void Tick(float seconds) { clock += seconds; }

    // Whether the remembered target is `o` (the search that remembers it comes with the seeker).
    bool Holds(const CollisionObject* o) const { return o != nullptr && remembered == o; }

    Fighter* owner;
    Vector3 position;
    Quaternion orientation;
    float clock = 0.0f;
    CollisionObject* remembered = nullptr;
};

} // namespace zk::units
