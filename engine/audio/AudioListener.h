#pragma once

#include "engine/core/Quaternion.h"
#include "engine/core/Vector3.h"

namespace zk {

// The 3D listener part of an audio device.
class AudioListener {
public:
    virtual ~AudioListener() = default;
    virtual void SetPosition(const Vector3* position) = 0;
    virtual void SetOrientation(const Quaternion& orientation) = 0;
    virtual void SetVelocity(const Vector3* velocity) = 0;
};

} // namespace zk
