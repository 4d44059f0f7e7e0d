#pragma once

#include <ode/ode.h>

namespace zk {

// Contact surface of one collision object; the surface of a contact combines both sides.
struct SurfaceParams {
    float mu = 0.0f;
    float bounce = 0.0f;
    float bounceVelocity = 0.0f;
    float softErp = 0.0f;
    float softCfm = 0.0f;
    float slip = 0.0f;

    SurfaceParams() = default;
    SurfaceParams(float mu_, float softErp_, float softCfm_, float slip_)
        : mu(mu_), softErp(softErp_), softCfm(softCfm_), slip(slip_)
    {
    }
};

// The all-zero record every new collision object points to.
SurfaceParams& DefaultSurface();

// Pairwise products of the two records; a mode is switched on only when its product is
// positive. Slips come out as ten times their product.
dSurfaceParameters CombineSurfaces(const SurfaceParams& a, const SurfaceParams& b);

} // namespace zk
