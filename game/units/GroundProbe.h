#pragma once

#include "engine/core/Vector3.h"
#include "engine/physics/CollisionListener.h"

#include <cstdint>

namespace zk {
class CollisionObject;
class CollisionRay;
}

namespace zk::units {

// Tells the player's aircraft whether it flies too low or too high and keeps the ground under it
// for the shadow. On the land map a ray cast straight down finds the ground (ray mode); on the air
// and sea maps the absolute height is compared with a band (band mode). The ray stays in the
// physics world in both modes, so the ground point follows whatever lies below. Main thread only;
// OnContact runs inside the physics step.
class GroundProbe : public CollisionListener {
public:
    static constexpr float RayLength = 500000.0f;
    // Distance from a band edge, or height over the ground, that starts a warning.
    static constexpr float Margin = 900.0f;
    // Height over the ground above which the ray reports too high.
    static constexpr float RayCeiling = 9000.0f;
    // Per second: how fast the kept normal follows the normal at the contact.
    static constexpr float NormalRate = 10.0f;

    // Starts in ray mode at the position, the ray ignoring `ignore` (the owner's own hull).
    GroundProbe(uint8_t* flags, CollisionObject* ignore, const Vector3& position);
    ~GroundProbe() override;
    GroundProbe(const GroundProbe&) = delete;
    GroundProbe& operator=(const GroundProbe&) = delete;

    // Moves the probe to another owner; the mode and the band stay.
    void Attach(uint8_t* flags, CollisionObject* ignore, const Vector3& position);
    void SetAltitudeBand(float low, float high);
    void UseGroundRay();
    // Once a frame with the owner's position; in band mode the flags are set here, in ray mode
    // only by the contacts of the next physics step.
    void Update(const Vector3& position);

    // Records the ground under the ray; returns false so the ray never makes a joint.
    bool OnContact(CollisionObject* self, CollisionObject* other, Vector3* position, Vector3* normal,
                   float* depth) override;

    uint8_t* flags = nullptr;  // the owner's {too high, too low}
    Vector3 origin;
    uint8_t rayMode = 1;
    CollisionRay* ray = nullptr;  // owned
    float bandLow = 0.0f;
    float bandHigh = 0.0f;
    Vector3 groundPoint{0.0f, 0.0f, 0.0f};
    Vector3 groundNormal{0.0f, 1.0f, 0.0f};  // smoothed, not of unit length
    float groundDistance = 0.0f;

private:
    void SetFlags(uint8_t tooHigh, uint8_t tooLow);
    void AimRay();
};

} // namespace zk::units
