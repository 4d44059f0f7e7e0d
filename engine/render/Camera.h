#pragma once

#include "engine/core/Color.h"
#include "engine/core/Matrix.h"
#include "engine/core/Rect.h"
#include "engine/core/Vector3.h"
#include "engine/render/Plane.h"
#include "engine/base/SceneObject.h"

#include <cstdint>

namespace zk {

// The engine's view: eye, orientation, lens, viewport, the view and projection matrices, the
// frustum planes, extra clip planes and fog. The render facility builds the projection when it
// applies the camera; the camera builds the view and the frustum.
class Camera {
public:
    // Bits of flags.
    static constexpr uint8_t FlagProjectionOutOfDate = 0x01;
    static constexpr uint8_t FlagFog = 0x02;

    static constexpr int ClipPlaneSlots = 6;
    static constexpr int DistanceStepCount = 5;

    // Frustum plane order.
    enum FrustumSide { Near, Far, Left, Right, Top, Bottom, SideCount };

    Camera();

    // Rebuilds the view and the frustum when the position or orientation changed; clears both
    // changed flags.
    virtual void Update(float dt);
    virtual void Render() {}
    virtual ~Camera() = default;
    // Clamped to 1..150 degrees.
    virtual void SetFov(float radians);
    virtual void AddFov(float delta);
    virtual void SetViewport(const Rect& rect);
    virtual void UpdateView();

    void SetDefaults();
    void SetFarDistance(float distance);
    void EnableFog(bool on);
    // Fractions of the near-to-far span.
    void SetFogRange(float start, float end);
    void SetBackgroundColour(const Color& colour);
    // The camera keeps the pointer, not a copy: the caller keeps the plane alive while added.
    void AddClipPlane(const Plane* plane);
    void RemoveClipPlane(const Plane* plane);
    void UpdateFrustum();
    // True when the box (low to high on each axis, placed by world) lies wholly outside one side
    // of the view volume of the view and projection as they are now: a draw inside it can write
    // no pixel. Boxes on the edge (within a hair of it) count as inside.
    bool BoxOutsideView(const Matrix& world, const Vector3& low, const Vector3& high) const;
    // Whether any point of the box (low to high, moved by offset) lies in the view volume,
    // widened beyond rounding and the picture's half-pixel shift: where this is false, a draw
    // inside the box puts no fragment on the screen. Each face is clipped against the volume's
    // sides, so unlike BoxOutsideView it also rules out boxes beside a corner of the volume or
    // beyond its far side. True for a scaled camera.
    bool BoxMeetsView(const Vector3& offset, const Vector3& low, const Vector3& high) const;
    // Pixels per radian of view at the viewport's centre, where a pixel spans the widest angle,
    // by the projection as it is now; 0 without a viewport or projection.
    float PixelsPerRadian() const;
    // Where linear fog begins and where it is full, as distances: the fog range's fractions of
    // the span from the near to the far distance.
    float FogStartDistance() const { return nearDistance + (farDistance - nearDistance) * fogStart; }
    float FogEndDistance() const { return nearDistance + (farDistance - nearDistance) * fogEnd; }

    NodePosition position;
    NodeRotation orientation;
    Vector3 scale{1.0f, 1.0f, 1.0f};
    float fieldOfView = 0.0f;
    float nearDistance = 1.0f;
    float farDistance = 32768.0f;
    float distanceSteps[DistanceStepCount] = {};
    Rect viewport;
    Plane frustum[SideCount];
    const Plane* clipPlanes[ClipPlaneSlots] = {};
    Matrix projection;
    Matrix view;
    uint8_t flags = FlagProjectionOutOfDate;
    float fogStart = 0.0f;
    float fogEnd = 0.0f;
    Color background;
};

} // namespace zk
