#pragma once

// Inside the physics layer only: ODE start-up and the float/dReal conversions.

#include "engine/core/Quaternion.h"
#include "engine/core/Vector3.h"

#include <ode/ode.h>

namespace zk::ode {

// Initialises ODE once for the process (and its per-thread collision data for the calling
// thread) and routes ODE's messages to the log.
void EnsureInitialised();

inline Vector3 ToVector3(const dReal* v)
{
    return Vector3(static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2]));
}

// Engine quaternions are (x, y, z, w); ODE's are (w, x, y, z).
inline void ToOde(const Quaternion& q, dQuaternion out)
{
    out[0] = q.w;
    out[1] = q.x;
    out[2] = q.y;
    out[3] = q.z;
}

inline Quaternion FromOde(const dQuaternion q)
{
    return Quaternion(static_cast<float>(q[1]), static_cast<float>(q[2]), static_cast<float>(q[3]),
                      static_cast<float>(q[0]));
}

} // namespace zk::ode
