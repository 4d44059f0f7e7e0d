#pragma once

#include "game/units/FighterEquipment.h"
#include "game/units/FighterNetwork.h"
#include "game/world/interfaces/FighterInterface.h"
#include "game/world/FireTrail.h"
#include "game/world/Target.h"

#include "engine/core/Matrix.h"
#include "engine/core/Quaternion.h"
#include "engine/core/SharedString.h"
#include "engine/core/Vector3.h"
#include "engine/physics/SurfaceParams.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace zk {
class Camera;
class CollisionObject;
class FighterType;
class Mesh;
class PhysicsWorld;
class ReplicationManager;
class Sound;
class WorldBase;
}

namespace zk::units {

class AIPilot;
class GroundProbe;

// The physics a mission flies in: the game's gravity and fixed steps of 1/60 s of game time, so
// that the same input flies the same way at any frame rate. A frame takes at most a fifth of a
// second of them: a longer stall slows the world instead of piling up steps.
constexpr float FlightStepSeconds = 1.0f / 60.0f;
constexpr int MaxFlightStepsPerFrame = 12;
// The flight's changes per step, and a ram's cost per step of contact, were set for steps of
// 1/30 s: a step of another length counts as that many of them.
constexpr float TunedStepsPerSecond = 30.0f;
// What a step of contact with another unit costs each side, in a step of 1/30 s.
constexpr float RamDamagePerTunedStep = 100.0f;
void SetUpFlightPhysics(PhysicsWorld& world);

// One aircraft in the world, built from its type. Fighters are pooled: construction happens once,
// Respawn and ResetFromType bring a used one back. It does not fly by forces: every physics step it
// writes its body's velocities from its own flight state (FlightModel.cpp).
class Fighter : public zk::Fighter {
public:
    static constexpr uint8_t FlownHere = 0x04;  // replication bit: flown on this machine
    static constexpr float FullFuel = 2000.0f;
    // The half extents given to a hull without vertices.
    static constexpr float DefaultBoxHalf = 10.0f;

    explicit Fighter(FighterType* type);
    ~Fighter() override;
    Fighter(const Fighter&) = delete;
    Fighter& operator=(const Fighter&) = delete;

    // The world's view.
    RigidBody* GetTargetBody() override;
    bool IsHealthRemote() override;
    float GetThrottle() const override { return throttle; }
    const FighterTrail* GetTrail() const override { return &trailPoints; }
    float GetEngineValue() const override { return thrust; }
    float GetEngineMaximum() const override { return maxSpeed; }
    void OnRadarLocked() override { SetRadarLocked(); }
    void OnMissileLocked() override { SetMissileLocked(); }
    bool IsPlayersOwn() const override { return IsLocalPlayer(); }
    bool IsSeekerLocked() const override { return seeker != nullptr && seeker->IsLocked(); }
    int32_t GetNetId() const override { return netId; }
    // The victim's id is carried along by the weapons; the message names this aircraft anyway.
    void SendKillBy(int32_t shooterId, int32_t) override { SendKill(shooterId); }

    // Scene object.
    uint32_t Update(WorldBase* world, Camera* camera) override;
    int QueryVisibility(WorldBase* world, Camera* camera) override;
    void Render(WorldBase* world, Camera* camera) override;
    void OnAdded(WorldBase* world) override;
    void OnRemoved(WorldBase* world) override;
    int GetBodyCount() override { return 1; }
    bool GetBody(int index, RigidBody*& out) override;
    void PostPhysicsUpdate() override;

    void ResetFromType();
    void Respawn();
    void SetPose(const Vector3& position, const Quaternion& orientation);
    void SetPosition(const Vector3& position);
    void SetAltitudeBand(float floor, float top);
    void GetOrientation(Quaternion* out) const;
    float GetHealth(bool fraction);
    // Down: at zero health or below. The death, the kill, the smoke trail, the highscore, the
    // camera's death view and the player's fail clock all take this one threshold.
    bool IsDown() { return target->GetHealth(nullptr) <= 0.0f; }
    // A lock's warning stays up this long after the lock's last touch.
    static constexpr float LockWarningSeconds = 0.2f;
    void SetRadarLocked();
    bool IsRadarLocked() const { return radarLocked != 0; }
    void SetMissileLocked();
    bool IsMissileLocked() const { return missileLocked != 0; }
    void StartLoopSounds();
    // Whether this is the aircraft the local player flies.
    bool IsLocalPlayer() const;

    // Flight model.
    // One physics step of stepSeconds: the body's velocities from the flight state and the input
    // of the running frame.
    void OnStep(float stepSeconds);
    // The frame's input is spent: its flags and turn rates are cleared once its steps are done.
    void EndInputFrame();
    // The computer's pilot that steers this frame's steps, each from where the aircraft then is;
    // for one frame (the pilot's frame update gives it again).
    void SetStepPilot(AIPilot* pilot) { stepPilot_ = pilot; }
    AIPilot* GetStepPilot() const { return stepPilot_; }
    void YawLeft(float a);
    void YawRight(float a);
    void PitchUp(float a);
    void PitchDown(float a);
    void RollLeft(float a);
    void RollRight(float a);
    void Accelerate(float a);
    void Decelerate(float a);
    // 0 already landing, 1 too far, 2 not lined up, 3 engaged.
    int TryStartLanding(int32_t cameraMode);

    // Weapons. Gun kinds 0 and 1; weapons 0 to 2 are the rockets, 3 the bombs.
    void FireGuns(int32_t kind = 0);
    void FireWeapon(int32_t weapon);
    void DropBomb() { FireWeapon(3); }
    void DropFlare();
    // Calls so far, whether or not anything fired (the pilots' tests watch them).
    int32_t gunCalls = 0;
    int32_t weaponCalls = 0;
    int32_t lastWeapon = -1;

    // Contacts: every contact but one with an object excluded from fighters is accepted.
    bool OnContact(CollisionObject* self, CollisionObject* other);
    // The ground wrecks the aircraft; a live unit and the aircraft each lose 100.
    void OnTouch(CollisionObject* self, CollisionObject* other);
    // Wrecks the aircraft: a crash's kill message, the wreck effects once, health -10.
    void Explode();
    // The network game's kill message of this aircraft (FighterNetwork.cpp); it marks the life's
    // kill as reported, so that a later crash sends none.
    void SendKill(int32_t shooterId);

    // Network game (FighterNetwork.cpp): the senders do nothing outside one.
    void SendRespawn();
    void SendGunFire();
    void SendFireWeapon(int32_t weapon);
    void SendDropBomb();
    void SendFlare();
    // payload is the message after its type byte.
    void HandleClientMessage(const uint8_t* payload, uint32_t size);
    void HandleServerMessage(int32_t playerIndex, const uint8_t* payload, uint32_t size);
    uint32_t Serialize(uint8_t* buffer, uint32_t capacity);
    void Deserialize(const uint8_t* data, uint32_t size);
    // Added to the replication: its state part gets the next id, which becomes netId.
    void JoinReplication(ReplicationManager& manager);
    // Whether this machine flies the aircraft: sets the replication bit and with it the state
    // part's send flag, so that only aircraft flown here send their state.
    void SetFlownHere(bool here);
    ClientMessageHandler& ClientHandler() { return clientPart; }
    ServerMessageHandler& ServerHandler() { return serverPart; }
    ReplicatedObject& Replica() { return statePart; }

    // Drawing.
    void RenderSwingWingsTornado();
    void RenderSwingWingsF14();
    // The aircraft's world matrix W: the yaw tilt, the body's rotation, the body position.
    Matrix WorldMatrix() const;
    // The ground shadow's world matrix: up along the normal, the nose laid flat on the ground,
    // lifted along the normal by the height, at most ShadowLift. Not finite when the nose lies
    // along the normal.
    static Matrix ShadowMatrix(const Vector3& groundPoint, const Vector3& groundNormal, float height,
                               const Vector3& nose);

    // Spray and the water sound below this height over the sea; four puffs a frame, 30 apart.
    static constexpr float SprayHeight = 400.0f;
    static constexpr float SprayStep = 30.0f;
    static constexpr int SprayPuffs = 4;
    static constexpr float ShadowLift = 50.0f;
    // A dying aircraft that moved this far since its last puff starts its trail afresh.
    static constexpr float SmokeJump = 300.0f;
    // The ground under the local player's aircraft, kept by the player's module (null: no shadow).
    inline static GroundProbe* shadowProbe = nullptr;

    // The shared shadow mesh, loaded by the first construction.
    static Mesh* ShadowMesh();
    // Loads of the shadow mesh so far (one per process).
    static int ShadowLoads();

    // Network sub-objects.
    int32_t netId = -1;
    uint8_t replicationFlags = 0;
    FighterClientPart clientPart{*this};
    FighterServerPart serverPart{*this};
    FighterStatePart statePart{*this};

    std::array<uint8_t, 2> gunSoundOn{};
    float crashTime = 0.0f;
    Quaternion takeoffOrientation;
    std::array<Sound*, 2> gunSounds{};
    Sound* engineSound = nullptr;
    Sound* superEngineSound = nullptr;
    Sound* oceanSound = nullptr;
    Vector3 lastPuffPosition;

    // Control ramps.
    float yawRamp = 0.0f, yawLimit = 0.0f, yawLeftRate = 0.0f, yawRightRate = 0.0f;
    float rollRamp = 0.0f, rollLimit = 0.0f, rollFloor = 0.0f, rollLeftRate = 0.0f, rollRightRate = 0.0f;
    float pitchRamp = 0.0f, pitchFloor = 0.0f, pitchLimit = 0.0f, pitchUpRate = 0.0f, pitchDownRate = 0.0f;

    float lastHealth = 0.0f;
    float gunCooldown = 0.0f;
    float mass = 0.0f;
    float speedFraction = 0.0f;
    float altitudeFraction = 0.0f;
    float frameTime = 0.0f;
    float altitudeFloor = 0.0f;
    float altitudeTop = 0.0f;
    Vector3 stabiliser;
    uint8_t accelerating = 0;
    uint8_t decelerating = 0;
    uint8_t wrecked = 0;
    uint8_t radarLocked = 0;
    float radarLockTimer = 0.0f;
    uint8_t missileLocked = 0;
    float missileLockTimer = 0.0f;
    float thrust = 0.0f;
    int32_t enemyMark = 0;
    SharedString name;
    uint8_t deathPending = 1;
    std::vector<Vector3> landingPath;
    uint8_t flyByLatch = 0;
    float landingServiceTime = 0.0f;
    Quaternion touchdownOrientation;
    uint8_t landing = 0;
    uint8_t approaching = 0;
    uint8_t servicing = 0;
    uint8_t takingOff = 0;
    float ceiling = 1000000.0f;
    float throttle = 4.0f;
    Vector3 boundingSphereCentre;
    float boundingSphereRadius = 0.0f;
    std::unique_ptr<FighterRocketLauncher> rocketLauncher;
    std::unique_ptr<FighterBombLauncher> bombLauncher;
    int32_t savedCameraMode = 0;
    float fuel = FullFuel;
    float fullFuel = FullFuel;
    std::unique_ptr<FighterSeeker> seeker;
    int32_t nextGun = 0;
    uint8_t hitFlashEnabled = 0;
    std::array<float, 2> cameraExtents{};
    float altitudeDisplayOffset = 0.0f;
    uint8_t hitFlashRising = 1;
    float hitFlash = 0.0f;
    float speed = 0.0f;
    float pathAcceleration = 0.0f;
    float maxSpeed = 0.0f;
    float minSpeed = 0.0f;
    float typeCeiling = 0.0f;
    std::array<float, 4> flapMountAngles{};
    float yawTilt = 0.0f;
    float wingSweep = 0.0f;
    float levelSpeed = 0.0f;
    // Gun kind 0, gun kind 1, bombs, rocket weapons 0, 1 and 2.
    std::array<int32_t, 6> capacities{};
    std::array<int32_t, 3> rockets{};
    std::array<int32_t, 2> gunAmmo{};
    int32_t bombs = 0;
    float propellerAngle = 0.0f;
    std::array<float, 2> flapDeflection{};
    float rudder = 0.0f;
    float puffTimer = 0.0f;
    std::unique_ptr<FireTrail> fireTrail;
    Vector3 localVelocity;
    Vector3 turnRates;
    std::array<std::unique_ptr<FighterGun>, 2> guns;
    FighterType* type = nullptr;
    float flareTimer = 0.0f;

    // Control input flags of the current physics step.
    uint8_t rollInput = 0, pitchInput = 0, climbWithoutInput = 0, rollLeft = 0, rollRight = 0, knifeEdge = 0;
    uint8_t pitchUp = 0, pitchDown = 0, yawLeft = 0, yawRight = 0, diving = 0, slowPitch = 0;
    // Copies taken at the start of each frame for the player camera.
    uint8_t shownPitchUp = 0, shownPitchDown = 0, shownRollInput = 0;

    Mesh* model = nullptr;
    std::unique_ptr<Target> target;
    Vector3 boxCentre;
    CollisionObject* collisionBox = nullptr;  // owned by the target's body
    SurfaceParams surface;
    uint8_t killReported = 0;
    // The highscore entry of this life is made.
    uint8_t highscoreEntered = 0;

    // The points the fire trail burns behind: the type's exhausts.
    FighterTrail trailPoints;
    // Set between the world's add and remove: a pooled fighter stays a step listener.
    bool inWorld = false;

private:
    // The setters steer the way they are named; one call of one of them, with its amount.
    enum class Steer : uint8_t { YawLeft, YawRight, PitchUp, PitchDown, RollLeft, RollRight, Accelerate, Decelerate };
    struct HeldInput {
        Steer steer;
        float amount;
    };
    // What the setters change, as it stood before the frame's first setter call.
    struct InputState {
        float yawLeftRate, yawRightRate, rollLeftRate, rollRightRate, pitchUpRate, pitchDownRate;
        float throttle, levelSpeed;
        Vector3 turnRates;
        uint8_t rollInput, pitchInput, climbWithoutInput, rollLeft, rollRight, knifeEdge;
        uint8_t pitchUp, pitchDown, yawLeft, yawRight, slowPitch, accelerating, decelerating;
    };
    static constexpr size_t MaxHeldInputs = 16;

    // A setter's call: kept for the frame's steps (unless a step is replaying it) and applied.
    bool Hold(Steer steer, float amount);
    void ApplySteer(Steer steer, float amount);
    // The time a setter's ramps move by: the step's length while a step replays the frame's
    // input, else the frame's.
    float SteerSeconds() const;
    InputState SaveInput() const;
    void RestoreInput(const InputState& state);
    // Replays the frame's input for one step of dt: the first step of a frame first takes back
    // what the setters did when called, so that the ramps and the throttle move by the steps'
    // time, as they would at any frame rate.
    void ReplayInput(float dt);

    std::array<HeldInput, MaxHeldInputs> heldInputs_{};
    size_t heldCount_ = 0;
    InputState beforeInput_{};
    // The throttle and the level speed as the setters last left them: set since by anything else
    // (the throttle's digit keys, a dry tank), they are not taken back.
    float throttleAfterSteer_ = 0.0f, levelSpeedAfterSteer_ = 0.0f;
    bool inputStepped_ = false;
    bool replaying_ = false;
    float replaySeconds_ = 0.0f;
    AIPilot* stepPilot_ = nullptr;
    bool pilotStepping_ = false;
    bool pilotFlew_ = false;  // the last step was a computer's pilot's
    void ClearInputFlags();

    // Forwards the physics world's steps; registered once for the whole run.
    class StepForwarder : public StepListener {
    public:
        explicit StepForwarder(Fighter* owner) : owner_(owner) {}
        void OnStep(float seconds) override { owner_->OnStep(seconds); }

    private:
        Fighter* owner_;
    };

    // Forwards the contact and touch callbacks of the fighter's box.
    class ContactForwarder : public CollisionListener {
    public:
        explicit ContactForwarder(Fighter* owner) : owner_(owner) {}
        bool OnContact(CollisionObject* self, CollisionObject* other, Vector3*, Vector3*, float*) override
        {
            return owner_->OnContact(self, other);
        }
        void OnTouch(CollisionObject* self, CollisionObject* other) override { owner_->OnTouch(self, other); }

    private:
        Fighter* owner_;
    };

    // The callbacks the box reports: the entity's listener mask and the forwarder's together.
    void SetListenerMask(uint32_t mask);
    // The death of this life, once: the mission hears of it, the wreckage flies.
    void HandleDeath(const Vector3& at);
    void ResetMotion();
    void UpdateLanding(Camera* camera, float dt);
    void DrawPart(Mesh* mesh, const Matrix& part, const Matrix& world);
    void RenderAircraft();
    void RenderSeaSpray(const Vector3& position, const Vector3& nose, int32_t mapKind);
    void RenderShadow(const Vector3& nose);
    void RenderHitFlash();
    void LaySmokeTrail();
    void RenderSwingWings(const Vector3& pivot);

    StepForwarder forwarder_{this};
    ContactForwarder contacts_{this};
};

} // namespace zk::units
