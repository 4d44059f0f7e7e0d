#pragma once

#include "engine/core/Quaternion.h"
#include "engine/core/Vector3.h"

namespace zk {

class Camera;

// The aim mark of the player's fighter; one global instance.
class Crosshair {
public:
    virtual ~Crosshair() = default;
    virtual void Render(Camera* camera, const Quaternion& orientation, const Vector3& position) = 0;
};

} // namespace zk
