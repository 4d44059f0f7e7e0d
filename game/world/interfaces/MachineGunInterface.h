#pragma once

namespace zk {

// A gun of a ship's mount or a turret.
class MachineGun {
public:
    virtual ~MachineGun() = default;
    // Adds or removes the gun's hit ray to or from the collision world and keeps the flag.
    virtual void SetActive(bool active) = 0;
};

} // namespace zk
