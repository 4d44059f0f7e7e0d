#pragma once

// Inside the physics layer only: ODE start-up and the float/dReal conversions.

#include "engine/core/Quaternion.h"
#include "engine/core/Vector3.h"

#include <ode/ode.h>

#include <cmath>

namespace zk::ode {

// Initialises ODE once for the process (and its per-thread collision data for the calling
// thread) and routes ODE's messages to the log.
void EnsureInitialised();

// ODE aborts the process on a non-finite position or velocity that reaches a step or a
// collision, and on a rotation it cannot normalise: such values are refused where they enter.
inline bool IsFinite(const Vector3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Finite and not zero: ODE normalises any other quaternion.
inline bool IsUsableRotation(const Quaternion& q)
{
    const double lengthSquared = static_cast<double>(q.x) * q.x + static_cast<double>(q.y) * q.y +
                                 static_cast<double>(q.z) * q.z + static_cast<double>(q.w) * q.w;
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w) &&
           lengthSquared > 0.0;
}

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
