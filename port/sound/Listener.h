#pragma once

#include "port/sound/Vec3.h"

namespace port::sound {

struct DeviceCore;

// The one listener of a device. Settings made deferred wait for Device::CommitDeferredSettings;
// immediate ones take effect at once (and also become the pending value).
class Listener {
public:
    explicit Listener(DeviceCore& core) : core_(core) {}
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    void SetPosition(const Vec3& position, bool deferred);
    void SetVelocity(const Vec3& velocity, bool deferred);
    // front and top need not be unit length; they must not be parallel.
    void SetOrientation(const Vec3& front, const Vec3& top, bool deferred);
    // Metres per unit of distance: scales the speed of sound for the Doppler shift.
    void SetDistanceFactor(float metresPerUnit, bool deferred);
    void SetDopplerFactor(float factor, bool deferred);

    Vec3 GetPosition() const;

private:
    DeviceCore& core_;
};

} // namespace port::sound
