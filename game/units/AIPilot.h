#pragma once

#include "engine/core/Vector3.h"
#include "engine/physics/CollisionListener.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace zk {
class CollisionObject;
class CollisionSphere;
class RigidBody;
}

namespace zk::units {

class Fighter;

// The control setters a pilot moves, one call each.
enum class PilotInput : uint8_t {
    YawLeft,
    YawRight,
    PitchUp,
    PitchDown,
    RollLeft,
    RollRight,
    Accelerate,
    Decelerate,
};

// Where a pilot's inputs go: the fighter's own setters unless a listener takes them instead.
class PilotControls {
public:
    virtual ~PilotControls() = default;
    virtual void Apply(PilotInput input, float amount) = 0;
};

// Flies one computer-controlled fighter toward the goal its team sets every frame: holds the
// speed with the throttle, steers with the player's setters and fires at what the seeker holds.
class AIPilot {
public:
    static constexpr int32_t ModeAttack = 1;
    static constexpr int32_t ModeGoTo = 4;
    static constexpr int32_t ModeClimb = 5;
    // The pilot never asks for less than this speed.
    static constexpr float MinSpeed = 800.0f;
    // Closer than this to the goal the guns fire; farther, the weapon after a long lock.
    static constexpr float GunRange = 1300.0f;
    static constexpr float WeaponLockSeconds = 5.0f;
    // The target is warned of a radar lock while the seeker touches it; a rocket goes only from
    // a lock it has been warned of this long, time to see the warning and drop a flare. Without
    // it a lock taken up again after five seconds in all launched in the frame it began.
    static constexpr float WarnedLockSeconds = 1.0f;
    static constexpr int32_t LockWeapon = 2;

    explicit AIPilot(Fighter* fighter, PilotControls* controls = nullptr);
    virtual ~AIPilot() = default;
    AIPilot(const AIPilot&) = delete;
    AIPilot& operator=(const AIPilot&) = delete;

    void SetOrder(const Vector3& point, float wantedSpeed, int32_t newMode, CollisionObject* newTarget);
    // One frame of flying: the throttle and the steering in each of the frame's physics steps
    // (at once when the inputs go to a listener), the weapons on the frame's time. The fighter
    // asks the pilot until its frame ends: a pilot deleted before then is taken off it first.
    void Update();
    // The throttle and the steering, from where the aircraft is now.
    void FlyStep();
    // The inputs for d = the fighter's body position minus the aim point.
    void Steer(const Vector3& d);
    // Whether the horizontal direction dh lies on the side the pilot turns left toward; false
    // when the back axis is vertical.
    bool IsOnSide(const Vector3& dh) const;
    // The side rule on normalised horizontal back axis (bx, bz) and direction (dx, dz).
    static bool SideRule(float bx, float bz, float dx, float dz);

    float fireTimer = 0.0f;
    // How long the target has been warned of the present lock without a break.
    float warnedFor = 0.0f;
    Vector3 goal;
    float speed = 0.0f;
    int32_t mode = 0;
    // Dead band of the cruise's rudder.
    const float rudderBand = 0.001f * std::atan2(3.0f, 2.0f);
    Fighter* fighter;
    CollisionObject* target = nullptr;

private:
    void Input(PilotInput input, float amount);
    void Turn(bool side, float sy, float uy, float by, float dny);
    void Cruise(bool side, float sy, float uy, float by, float dny);

    PilotControls* controls_;
};

// A sphere of radius 400 swept ahead of its fighter, 0 to 1000 along the flight path five times a
// second. It collects avoidance vectors from the bodies it meets and, on the land map, notices
// the ground ahead; the owning team reads and empties both.
//
// The sphere is a ghost geom without a body: only placed, never flown, it gives the physics world
// no body to integrate. Like an asleep body it starts out inactive, so it meets the ground and
// other bodiless things only once something that is no ghost (in play, a body) has touched it;
// that wakes it for good.
class LookAheadSensor : public CollisionListener {
public:
    static constexpr float Radius = 400.0f;
    static constexpr float Reach = 1000.0f;
    static constexpr float SweepsPerSecond = 5.0f;
    static constexpr float PhaseWrap = 1000.0f;
    // A velocity shorter than this has no direction: the sphere stays on the fighter.
    static constexpr float MinSpeed = 1e-3f;

    explicit LookAheadSensor(Fighter* owner);
    ~LookAheadSensor() override;
    LookAheadSensor(const LookAheadSensor&) = delete;
    LookAheadSensor& operator=(const LookAheadSensor&) = delete;

    // Moves the sphere, on the engine's frame time.
    void Tick();
    bool IgnoreCollision(CollisionObject* self, CollisionObject* other) override;
    bool OnContact(CollisionObject* self, CollisionObject* other, Vector3* position, Vector3* normal,
                   float* depth) override;
    // Something that is no ghost touched the sphere: it is awake from now on.
    void OnTouch(CollisionObject* self, CollisionObject* other) override;
    bool IsAwake() const;

    std::vector<Vector3> avoidance;
    uint8_t groundAhead = 0;
    float phase = 0.0f;
    Fighter* owner;
    std::unique_ptr<CollisionSphere> sphere;
    RigidBody* targetBody = nullptr;
};

} // namespace zk::units
