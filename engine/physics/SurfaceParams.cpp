/*
 * Multiplies two surface records field by field into the ODE surface of a contact, so a zero
 * friction or slip on either side cancels the other's.
 */
#include "engine/physics/SurfaceParams.h"

namespace zk {

SurfaceParams& DefaultSurface()
{
    // One writable record shared by all callers: a change through the reference reaches every
    // object still pointing to it.
    static SurfaceParams defaults;
    return defaults;
}

dSurfaceParameters CombineSurfaces(const SurfaceParams& a, const SurfaceParams& b)
{
    dSurfaceParameters s{};
    s.mode = 0;
    s.mu = a.mu * b.mu;
    const float bounce = a.bounce * b.bounce;
    if (bounce > 0.0f) {
        s.mode |= dContactBounce;
        s.bounce = bounce;
        s.bounce_vel = a.bounceVelocity * b.bounceVelocity;
    }
    const float erp = a.softErp * b.softErp;
    if (erp > 0.0f) {
        s.mode |= dContactSoftERP;
        s.soft_erp = erp;
    }
    const float cfm = a.softCfm * b.softCfm;
    if (cfm > 0.0f) {
        s.mode |= dContactSoftCFM;
        s.soft_cfm = cfm;
    }
    const float slip = a.slip * b.slip;
    if (slip > 0.0f) {
        s.mode |= dContactSlip1 | dContactSlip2;
        // Two slips of 0.25 multiply to 0.0625 and give 0.625 in both friction directions.
        s.slip1 = 10.0f * slip;
        s.slip2 = 10.0f * slip;
    }
    return s;
}

} // namespace zk
