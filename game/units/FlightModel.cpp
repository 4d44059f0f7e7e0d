// How a fighter flies: the physics step writes its body's velocities from the flight state, the
// frame update does everything that is not per step, the setters steer.
#include "game/units/Fighter.h"

#include "game/units/AIPilot.h"
#include "game/units/UnitContext.h"
#include "game/units/FighterType.h"
#include "game/world/GameServices.h"
#include "game/world/MapKind.h"
#include "game/world/Particle.h"
#include "game/world/SmokeTrail.h"
#include "game/world/SpriteExplosionEmitter.h"
#include "game/world/World.h"

#include "engine/audio/Sound.h"
#include "engine/base/Engine.h"
#include "engine/core/MathUtil.h"
#include "engine/core/Matrix.h"
#include "engine/core/Random.h"
#include "engine/physics/CollisionObject.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"
#include "engine/render/Camera.h"

#include <algorithm>
#include <cmath>

namespace zk::units {

namespace {

// A fighter's frame runs on the engine's frame time, its physics step on the step's own length.
float FrameSeconds()
{
    const Engine* engine = Engine::Instance();
    return engine != nullptr ? engine->frameTime : 0.0f;
}

// A blend fraction of a frame: a long frame reaches the goal and goes no further.
float Blend(float f) { return std::clamp(f, 0.0f, 1.0f); }

// A step of dt is that many of the 1/30 s steps the flight model was set for, so that the flight
// is the same whatever the steps' length.
float TunedSteps(float dt) { return dt * TunedStepsPerSecond; }

float Length(const Vector3& v) { return std::sqrt(v.Dot(v)); }

Vector3 Unit(const Vector3& v)
{
    const float l = Length(v);
    return l > 0.0f ? v * (1.0f / l) : v;
}

Matrix RotationOf(const Quaternion& q)
{
    Matrix r;
    q.ToMatrix(r);
    return r;
}

// The hit-flash trigger every fighter's flash follows.
bool& HitFlashTrigger()
{
    static bool trigger = false;
    return trigger;
}

} // namespace

void SetUpFlightPhysics(PhysicsWorld& world)
{
    world.SetGravity(Vector3(0.0f, -275.0f, 0.0f));
    world.SetFixedStep(FlightStepSeconds, MaxFlightStepsPerFrame);
}

void Fighter::OnStep(float stepSeconds)
{
    // A pooled fighter stays registered; out of the world it does nothing (it could ditch).
    if (!inWorld)
        return;
    const float dt = stepSeconds;
    const float steps = TunedSteps(dt);
    ReplayInput(dt);
    RigidBody& body = target->body;
    Vector3 p;
    body.GetPosition(p);

    // Death and the crash countdown. Health 0 is death too: the controls and the weapons already
    // count it so, and a fighter left at exactly 0 by a ram would otherwise never die.
    if (target->GetHealth(nullptr) <= 0.0f && deathPending)
        HandleDeath(p);
    if (!IsNetworkGame() && !deathPending && !wrecked && MissionTime() > crashTime)
        Explode();
    if (wrecked && MissionTime() > crashTime + 10.0f)
        return;
    if (landing)
        return;

    // Ditching on a sea map.
    if (CurrentMapKind() == MapSea && target->GetHealth(nullptr) != -10.0f && p.y <= altitudeFloor) {
        wrecked = 1;
        body.SetLinearVelocity(Vector3(0, 0, 0));
        body.SetAngularVelocity(Vector3(0, 0, 0));
        body.SetOrientation(orientation);
        if (SpriteExplosionEmitter* emitter = Globals().spriteExplosionEmitter.get())
            if (Particle* splash = emitter->Acquire(1))
                splash->position = p;
        if (SmokeTrail* smoke = Globals().smokeTrail.get())
            smoke->AddSource(p.x, p.y, p.z, 20.0f);
        target->SetHealth(-10.0f, nullptr, false);
    }

    speed = Length(body.GetLinearVelocity());
    // The lift and the stabiliser below read it: it follows the speed step by step.
    speedFraction = maxSpeed > 0.0f ? speed / maxSpeed : 0.0f;
    Quaternion q;
    body.GetOrientation(q);
    const Matrix r = RotationOf(q);
    const float r13 = r.m[0][2], r21 = r.m[1][0], r22 = r.m[1][1], r23 = r.m[1][2];
    const float r32 = r.m[2][1], r33 = r.m[2][2];

    thrust = (maxSpeed - 100.0f) * 0.1f * throttle;
    // Toward the thrust, without passing it.
    if (-thrust < localVelocity.z)
        localVelocity.z = std::max(localVelocity.z - 50.0f * dt, -thrust);
    else if (-thrust > localVelocity.z)
        localVelocity.z = std::min(localVelocity.z + 100.0f * dt, -thrust);

    const float s = std::clamp(speed * 0.001f, 0.1f, 0.8f);
    if (r32 < -s && !pitchInput)
        climbWithoutInput = 1;

    const float c = r32;
    if (c > -0.15f && c < 0.15f) {
        pathAcceleration = 0.0f;
        levelSpeed = speed;
    }
    diving = 0;
    if (c > 0.15f) {
        pathAcceleration = decelerating ? std::min(pathAcceleration + 0.2f * c * steps, 10.0f * c)
                                        : std::min(pathAcceleration + c * steps, 25.0f * c);
        diving = 1;
    }
    if (c < -0.15f)
        pathAcceleration = std::max(pathAcceleration - 0.1f * std::fabs(c) * steps, -14.0f * std::fabs(c));

    if ((pitchDown && c < -0.15f) || (pitchUp && c > 0.15f && !slowPitch))
        localVelocity.z += (-levelSpeed - localVelocity.z) * (1.0f - std::pow(0.95f, steps));
    else
        localVelocity.z -= dt * pathAcceleration;

    if (r32 > 0.95f || rollInput || pitchInput)
        knifeEdge = 0;
    if (!rollInput && !pitchInput && !accelerating && !yawLeft && !yawRight && !decelerating)
        localVelocity.z += dt;

    stabiliser = Vector3(0, 0, 0);
    if (speedFraction < 0.3f)
        stabiliser.x = -(1.0f - speedFraction) * 0.25f;
    if (knifeEdge)
        stabiliser.x = -(1.0f - std::fabs(r22)) / std::max(speed, 1.0f) * 300.0f;
    if (altitudeFraction > 0.55f) {
        const float h = altitudeFraction > 0.8f ? 0.000125f : 0.00005f;
        stabiliser.x -= h * position.y;
    }

    // A damaged or dry aircraft rolls on its own, by what a tuned step added to the frame's
    // roll: added up over the steps of a frame it would grow with the frame's length.
    const float hf = GetHealth(true);
    Vector3 rates = turnRates;
    if (hf < 0.5f || fuel < 0.0f)
        rates.z += (1.0f - hf) * 10.0f / TunedStepsPerSecond;

    Vector3 omega;
    r.TransformNormal(omega, rates);
    // With the nose straight up or down there is no horizontal heading to stabilise about.
    const float l = std::sqrt(r13 * r13 + r33 * r33);
    if (l > 0.0f)
        omega = omega + Vector3(r33 / l, 0.0f, r13 / l) * stabiliser.x;

    Vector3 v;
    r.TransformNormal(v, localVelocity);
    float lift = hf * 10.0f;
    if (speedFraction < 0.3f)
        lift *= speedFraction * 1.6666666f;
    const Vector3 w = Vector3(r21, r22, r23) * lift;
    v = v + (w - Vector3(0, 10, 0)) * 20.0f;

    if (wrecked) {
        body.SetAngularVelocity(Vector3(0, 0, 0));
        body.SetLinearVelocity(Vector3(0, 0, 0));
    } else {
        body.SetAngularVelocity(omega);
        body.SetLinearVelocity(v);
    }

    if (r22 > -0.3f && r22 < 0.3f && !rollInput)
        knifeEdge = 1;
}

void Fighter::EndInputFrame()
{
    // Input that no step flew (the frame's time is carried to the next) is taken back: the next
    // frame's input flies that time.
    if (heldCount_ > 0 && !inputStepped_)
        RestoreInput(beforeInput_);
    heldCount_ = 0;
    inputStepped_ = false;
    stepPilot_ = nullptr;
    ClearInputFlags();
}

void Fighter::ClearInputFlags()
{
    // The setters' input holds for every step of the frame it was given in.
    pitchUp = 0;
    if (!climbWithoutInput)
        pitchDown = 0;
    yawLeft = yawRight = rollLeft = rollRight = rollInput = 0;
    accelerating = decelerating = slowPitch = 0;
    pitchInput = 0;
    turnRates = Vector3(0, 0, 0);
}

bool Fighter::Hold(Steer steer, float amount)
{
    // The drawn control surfaces move once for each call a pilot makes.
    if (replaying_)
        return pilotStepping_;
    if (heldCount_ == 0) {
        beforeInput_ = SaveInput();
        inputStepped_ = false;
        throttleAfterSteer_ = throttle;
        levelSpeedAfterSteer_ = levelSpeed;
    }
    if (heldCount_ < MaxHeldInputs)
        heldInputs_[heldCount_++] = HeldInput{steer, amount};
    return true;
}

float Fighter::SteerSeconds() const { return replaying_ ? replaySeconds_ : FrameSeconds(); }

void Fighter::ApplySteer(Steer steer, float amount)
{
    switch (steer) {
    case Steer::YawLeft: YawLeft(amount); break;
    case Steer::YawRight: YawRight(amount); break;
    case Steer::PitchUp: PitchUp(amount); break;
    case Steer::PitchDown: PitchDown(amount); break;
    case Steer::RollLeft: RollLeft(amount); break;
    case Steer::RollRight: RollRight(amount); break;
    case Steer::Accelerate: Accelerate(amount); break;
    case Steer::Decelerate: Decelerate(amount); break;
    }
}

Fighter::InputState Fighter::SaveInput() const
{
    return InputState{yawLeftRate, yawRightRate, rollLeftRate, rollRightRate, pitchUpRate, pitchDownRate,
                      throttle, levelSpeed, turnRates, rollInput, pitchInput, climbWithoutInput, rollLeft,
                      rollRight, knifeEdge, pitchUp, pitchDown, yawLeft, yawRight, slowPitch, accelerating,
                      decelerating};
}

void Fighter::RestoreInput(const InputState& state)
{
    yawLeftRate = state.yawLeftRate, yawRightRate = state.yawRightRate;
    rollLeftRate = state.rollLeftRate, rollRightRate = state.rollRightRate;
    pitchUpRate = state.pitchUpRate, pitchDownRate = state.pitchDownRate;
    // What else set the throttle or the level speed since the setters stays; a dry tank shut it.
    if (throttle == throttleAfterSteer_)
        throttle = state.throttle;
    if (fuel < 0.0f)
        throttle = 0.0f;
    if (levelSpeed == levelSpeedAfterSteer_)
        levelSpeed = state.levelSpeed;
    turnRates = state.turnRates;
    rollInput = state.rollInput, pitchInput = state.pitchInput, climbWithoutInput = state.climbWithoutInput;
    rollLeft = state.rollLeft, rollRight = state.rollRight, knifeEdge = state.knifeEdge;
    pitchUp = state.pitchUp, pitchDown = state.pitchDown, yawLeft = state.yawLeft, yawRight = state.yawRight;
    slowPitch = state.slowPitch, accelerating = state.accelerating, decelerating = state.decelerating;
}

void Fighter::ReplayInput(float dt)
{
    pilotFlew_ = stepPilot_ != nullptr;
    if (stepPilot_ != nullptr) {
        // The computer's pilot decides anew each step; what was set outside the steps is taken
        // back, as for replayed input.
        if (heldCount_ > 0 && !inputStepped_)
            RestoreInput(beforeInput_);
        inputStepped_ = true;
        ClearInputFlags();
        replaying_ = pilotStepping_ = true;
        replaySeconds_ = dt;
        stepPilot_->FlyStep();
        replaying_ = pilotStepping_ = false;
        // The ramps of an axis the step left alone start again from nothing.
        if (!rollInput)
            rollLeftRate = rollRightRate = 0.0f;
        if (!pitchInput)
            pitchUpRate = pitchDownRate = 0.0f;
        return;
    }
    if (heldCount_ == 0)
        return;
    if (!inputStepped_) {
        RestoreInput(beforeInput_);
        inputStepped_ = true;
    }
    replaying_ = true;
    replaySeconds_ = dt;
    for (size_t i = 0; i < heldCount_; ++i)
        ApplySteer(heldInputs_[i].steer, heldInputs_[i].amount);
    replaying_ = false;
}

uint32_t Fighter::Update(WorldBase*, Camera* camera)
{
    const float dt = FrameSeconds();
    RigidBody& body = target->body;

    if (!IsLocalPlayer() || IsNetworkGame())
        fuel = FullFuel;
    flareTimer -= dt;
    if (flareTimer < 0.0f)
        collisionBox->userValue &= ~FlareBurning;
    for (size_t k = 0; k < 2; ++k)
        if (!gunSoundOn[k] && gunSounds[k] != nullptr)
            gunSounds[k]->StopAndRewind();
    // Whether the trigger was pulled since the last frame (with the guns able to fire).
    const bool gunPulled = gunSoundOn[0] != 0 || gunSoundOn[1] != 0;
    gunSoundOn = {0, 0};
    shownRollInput = rollInput;
    shownPitchUp = pitchUp;
    shownPitchDown = pitchDown;

    if (IsLocalPlayer() && landing && camera != nullptr) {
        SetPlayerViewMode(16);
        const Vector3 d = Unit(landingPath[1] - landingPath[2]);
        const Vector3 goal = landingPath[2] + Vector3(d.z, 0, -d.x) * 300.0f + Vector3(0, 30, 0);
        const Vector3 from = camera->position;
        camera->position = from + (goal - from) * Blend(2.0f * dt);
        camera->position.changed = 1;
    }

    if (landing) {
        UpdateLanding(camera, dt);
    } else {
        SetListenerMask(CollisionListener::MaskOnContact | CollisionListener::MaskOnTouch);
        Vector3 p;
        body.GetPosition(p);

        // The smoke of a dead aircraft.
        if (!deathPending && !wrecked) {
            puffTimer += dt;
            if (puffTimer > 0.7f) {
                puffTimer = 0.0f;
                Vector3 offset(float(Random::Next() % 20), float(Random::Next() % 20), float(Random::Next() % 20));
                if (Random::Next() % 2 == 0) {
                    offset.x = -offset.x;
                    offset.z = -offset.z;
                }
                if (SpriteExplosionEmitter* emitter = Globals().spriteExplosionEmitter.get())
                    if (Particle* puff = emitter->Acquire(1))
                        puff->position = p + offset;
            }
        }

        frameTime += dt;

        const float healthPercent = GetHealth(false);
        float burn = 0.1f;
        if (healthPercent < 60.0f)
            burn = 0.3f;
        if (healthPercent < 30.0f)
            burn = 0.5f;
        if (healthPercent < 10.0f)
            burn = 1.0f;
        fuel -= dt * throttle * burn * 1.5f;
        if (fuel < 0.0f)
            throttle = 0.0f;
        if (fuel < -100.0f)
            Explode();

        // Below 0 the cooldown keeps how late the next shot is while the trigger stays down;
        // let go, the next pull fires at once and owes nothing.
        if (gunCooldown > 0.0f)
            gunCooldown -= frameTime;
        else if (!gunPulled)
            gunCooldown = 0.0f;

        Quaternion q;
        body.GetOrientation(q);
        rocketLauncher->AdvanceReload(frameTime);
        bombLauncher->AdvanceReload(dt);
        seeker->Place(p);
        seeker->SetRotation(q);
        seeker->Tick(camera, frameTime);
        for (auto& gun : guns)
            gun->Aim(p, q);

        if (engineSound != nullptr)
            engineSound->SetPosition(&p);
        if (oceanSound != nullptr) {
            const Vector3 sea(p.x, 30.0f, p.z);
            oceanSound->SetPosition(&sea);
        }
        if (deathPending) {
            const float half = maxSpeed / 2;
            if (superEngineSound != nullptr && maxSpeed - half != 0.0f)
                superEngineSound->SetVolume((thrust - half) / (maxSpeed - half));
            if (engineSound != nullptr)
                engineSound->SetVolume(1.0f);
        }

        // A computer's pilot's ramps fall back in its steps.
        if (!rollInput && !pilotFlew_)
            rollLeftRate = rollRightRate = 0.0f;
        if (!pitchInput && !pilotFlew_)
            pitchUpRate = pitchDownRate = 0.0f;

        // The hit flash: the local player's hit sets the shared trigger, every fighter follows it.
        const float health = target->GetHealth(nullptr);
        if (health < lastHealth && hitFlashEnabled)
            HitFlashTrigger() = true;
        if (HitFlashTrigger()) {
            if (hitFlash <= 0.0f)
                hitFlashRising = 1;
            if (hitFlash >= 0.4f)
                hitFlashRising = 0;
            hitFlash = hitFlashRising ? std::min(hitFlash + 2.0f * frameTime, 0.4f)
                                      : std::max(hitFlash - 2.0f * frameTime, -1e-21f);
            if (hitFlash < 0.0f)
                HitFlashTrigger() = false;
        } else {
            hitFlash = 0.0f;
        }
        lastHealth = health;

        speedFraction = maxSpeed > 0.0f ? speed / maxSpeed : 0.0f;
        altitudeFraction = position.y / std::max(typeCeiling, ceiling);

        if (type != nullptr && type->propellerFlag == "P")
            propellerAngle += frameTime * 35.0f;
        wingSweep = std::clamp(speed * 0.00038461538f, 0.0f, QuarterPi);
        if ((rudder < 0.0f && !yawRight) || (rudder > 0.0f && !yawLeft))
            rudder -= rudder * Blend(3.0f * frameTime);
        for (float& flap : flapDeflection)
            if ((flap > 0.0f && !pitchUp) || (flap < 0.0f && !pitchDown))
                flap -= flap * Blend(2.0f * frameTime);
        frameTime = 0.0f;
    }

    if (radarLocked) {
        radarLockTimer -= dt;
        if (radarLockTimer <= 0.0f)
            radarLocked = 0;
    }
    if (missileLocked) {
        missileLockTimer -= dt;
        if (missileLockTimer <= 0.0f)
            missileLocked = 0;
    }

    // The area limit: turned around and brought back inside.
    const Vector3 origin = World::GetZoneOrigin();
    Vector3 p;
    body.GetPosition(p);
    if (Length(p - origin) >= 50000.0f) {
        Quaternion q;
        body.GetOrientation(q);
        q.RotateY(Pi);
        SetPose(origin + Unit(p - origin) * ZoneEdgeMid, q);
        body.GetPosition(p);
    }

    // Below the sea line of an air map the nose comes up.
    if (CurrentMapKind() == MapAir && p.y < 0.0f) {
        Quaternion q;
        body.GetOrientation(q);
        const Matrix r = RotationOf(q);
        const Quaternion up(Vector3(r.m[0][0], r.m[0][1], r.m[0][2]), 1.0f);
        Quaternion next;
        q.Slerp(next, up, Blend(dt));
        body.SetOrientation(next);
    }

    // An aircraft parked on the runway for its service has its engine at rest: no flames. Its
    // turn on the spot moves the tail, and each frame's least movement would lay one.
    if (deathPending && !servicing)
        fireTrail->Update(camera, dt);
    return 3;
}

void Fighter::UpdateLanding(Camera*, float dt)
{
    RigidBody& body = target->body;
    SetListenerMask(0);
    Vector3 p;
    body.GetPosition(p);
    Quaternion q;
    body.GetOrientation(q);
    Quaternion next;

    if (approaching) {
        p = p + (landingPath[2] - p) * Blend(dt);
        p.y -= dt;
        body.SetPosition(p);
        Vector3 a = landingPath[2] - landingPath[1];
        a.y = 0.0f;
        a = Unit(a);
        Matrix level;
        level.m[0][0] = a.z, level.m[0][1] = 0.0f, level.m[0][2] = a.x;
        level.m[1][0] = 0.0f, level.m[1][1] = 1.0f, level.m[1][2] = 0.0f;
        level.m[2][0] = -a.x, level.m[2][1] = 0.0f, level.m[2][2] = a.z;
        q.Slerp(next, Quaternion(level), Blend(2.0f * dt));
        body.SetOrientation(next);
        if (Length(p - landingPath[2]) < 50.0f) {
            approaching = 0;
            servicing = 1;
            touchdownOrientation = next;
            touchdownOrientation.RotateY(Pi);
            Quaternion tilt(Vector3(0, 0, 1), Pi * 0.025f);
            touchdownOrientation.Multiply(touchdownOrientation, tilt);
        }
    } else if (servicing) {
        q.Slerp(next, touchdownOrientation, Blend(2.0f * dt));
        body.SetOrientation(next);
        landingServiceTime += dt;
        fuel += (FullFuel - fuel) * Blend(dt);
        const float health = target->GetHealth(nullptr);
        target->SetHealth(health + (5000.0f - health) * Blend(dt), nullptr, false);
        if (landingServiceTime > 10.0f) {
            fuel = FullFuel;
            ResetFromType();
            target->SetHealth(5000.0f, nullptr, false);
            servicing = 0;
            takingOff = 1;
        }
    } else if (takingOff) {
        p = p + (landingPath[0] - p) * Blend(dt);
        body.SetPosition(p);
        const Vector3 d = Unit(landingPath[0] - p);
        const Vector3 z = Unit(Vector3(d.x, d.y, -d.z));
        Matrix m = RotationOf(q);
        m.m[0][2] = z.x, m.m[1][2] = z.y, m.m[2][2] = z.z;
        const Vector3 y(m.m[0][1], m.m[1][1], m.m[2][1]);
        const Vector3 x(y.y * z.z - y.z * z.y, y.z * z.x - y.x * z.z, y.x * z.y - y.y * z.x);
        m.m[0][0] = x.x, m.m[1][0] = x.y, m.m[2][0] = x.z;
        takeoffOrientation = Quaternion(m);
        q.Slerp(next, takeoffOrientation, Blend(2.0f * dt));
        body.SetOrientation(next);
        if (Length(p - landingPath[0]) < 500.0f) {
            landing = approaching = servicing = takingOff = 0;
            body.Enable();
            if (IsLocalPlayer())
                SetPlayerViewMode(savedCameraMode);
        }
    }
    // The autopilot puts the frozen aircraft where it is each frame: drawn there.
    body.ResetDrawnPose();
}

int Fighter::TryStartLanding(int32_t cameraMode)
{
    if (landing)
        return 0;
    RigidBody& body = target->body;
    Vector3 p;
    body.GetPosition(p);
    if (Length(p - landingPath[0]) > 20000.0f)
        return 1;
    Quaternion q;
    body.GetOrientation(q);
    const Matrix r = RotationOf(q);
    const Vector3 path = Unit(landingPath[2] - landingPath[1]);
    if (std::fabs(r.m[0][2] - path.x) > 0.2f || std::fabs(r.m[1][2] - path.y) > 0.2f ||
        std::fabs(r.m[2][2] - path.z) > 0.2f)
        return 2;
    landing = 1;
    approaching = 1;
    landingServiceTime = 0.0f;
    body.Disable();
    savedCameraMode = cameraMode;
    return 3;
}

namespace {

// The amount the speed lends a setter: up to 1.5 for yaw and 1.2 for pitch and roll.
float Boost(float speedFraction, float most) { return std::clamp(speedFraction + 0.6f, 1.0f, most); }

} // namespace

void Fighter::YawLeft(float a)
{
    if (landing || target->GetHealth(nullptr) <= 0.0f || a == 0.0f)
        return;
    const bool called = Hold(Steer::YawLeft, a);
    const float dt = SteerSeconds();
    const float lim = Boost(speedFraction, 1.5f) * yawLimit * 0.015f;
    yawRightRate = 0.0f;
    if (lim > yawLeftRate)
        yawLeftRate += yawRamp * dt;
    turnRates.y = -std::min(yawLeftRate, lim) * a;
    if (called)
        rudder = std::min(rudder + a * dt, 0.3f);
    yawLeft = 1;
    yawRight = 0;
}

void Fighter::YawRight(float a)
{
    if (landing || target->GetHealth(nullptr) <= 0.0f || a == 0.0f)
        return;
    const bool called = Hold(Steer::YawRight, a);
    const float dt = SteerSeconds();
    const float lim = Boost(speedFraction, 1.5f) * yawLimit * 0.015f;
    yawLeftRate = 0.0f;
    if (lim > yawRightRate)
        yawRightRate += yawRamp * dt;
    turnRates.y = std::min(yawRightRate, lim) * a;
    if (called)
        rudder = std::max(rudder - a * dt, -0.3f);
    yawLeft = 0;
    yawRight = 1;
}

void Fighter::PitchUp(float a)
{
    if (landing || target->GetHealth(nullptr) <= 0.0f || a == 0.0f)
        return;
    const bool called = Hold(Steer::PitchUp, a);
    const float dt = SteerSeconds();
    const float lim = Boost(speedFraction, 1.2f) * pitchLimit * 0.015f;
    pitchDownRate = 0.0f;
    if (lim + 1.0f > pitchUpRate)
        pitchUpRate += pitchRamp * dt;
    pitchUpRate += pitchRamp * dt;
    const float floor = pitchFloor / TunedStepsPerSecond;
    const float rate = pitchUpRate < floor ? floor : std::min(pitchUpRate, lim);
    const float m = speedFraction < 0.15f ? speedFraction + 0.35f : 1.0f;
    if (speedFraction < 0.25f)
        slowPitch = 1;
    // Near the ceiling an upright aircraft climbs no further.
    if (!(altitudeFraction > 0.8f && RotationOf(orientation).m[1][1] > 0.0f))
        turnRates.x = rate * m * a;
    if (called)
        for (float& flap : flapDeflection)
            flap = std::min(flap + a * dt, 0.3f);
    pitchUp = 1;
    pitchDown = 0;
    pitchInput = 1;
    climbWithoutInput = 0;
}

void Fighter::PitchDown(float a)
{
    if (landing || target->GetHealth(nullptr) <= 0.0f || a == 0.0f)
        return;
    const bool called = Hold(Steer::PitchDown, a);
    const float dt = SteerSeconds();
    const float lim = Boost(speedFraction, 1.2f) * pitchLimit * 0.015f;
    pitchUpRate = 0.0f;
    if (lim + 1.0f > pitchDownRate)
        pitchDownRate += pitchRamp * dt;
    const float floor = pitchFloor / TunedStepsPerSecond;
    const float rate = pitchDownRate < floor ? floor : std::min(pitchDownRate, lim);
    // Inverted near the ceiling, pushing down would climb.
    if (!(altitudeFraction > 0.8f && RotationOf(orientation).m[1][1] < 0.0f))
        turnRates.x = -rate * a;
    if (called)
        for (float& flap : flapDeflection)
            flap = std::max(flap - a * dt, -0.3f);
    pitchUp = 0;
    pitchDown = 1;
    pitchInput = 1;
    climbWithoutInput = 0;
}

void Fighter::RollLeft(float a)
{
    if (landing || target->GetHealth(nullptr) <= 0.0f || a == 0.0f)
        return;
    const bool called = Hold(Steer::RollLeft, a);
    const float dt = SteerSeconds();
    const float lim = Boost(speedFraction, 1.2f) * rollLimit * 0.015f;
    rollRightRate = 0.0f;
    if (lim > rollLeftRate)
        rollLeftRate += rollRamp * dt;
    const float floor = rollFloor / TunedStepsPerSecond;
    const float rate = rollLeftRate < floor ? floor : std::min(rollLeftRate, lim);
    turnRates.z = -rate * a;
    if (called) {
        flapDeflection[0] = std::max(flapDeflection[0] - a * dt, -0.3f);
        flapDeflection[1] = std::min(flapDeflection[1] + a * dt, 0.3f);
    }
    rollLeft = 1;
    rollRight = 0;
    rollInput = 1;
}

void Fighter::RollRight(float a)
{
    if (landing || target->GetHealth(nullptr) <= 0.0f || a == 0.0f)
        return;
    const bool called = Hold(Steer::RollRight, a);
    const float dt = SteerSeconds();
    const float lim = Boost(speedFraction, 1.2f) * rollLimit * 0.015f;
    rollLeftRate = 0.0f;
    if (lim > rollRightRate)
        rollRightRate += rollRamp * dt;
    const float floor = rollFloor / TunedStepsPerSecond;
    const float rate = rollRightRate < floor ? floor : std::min(rollRightRate, lim);
    turnRates.z = rate * a;
    if (called) {
        flapDeflection[1] = std::max(flapDeflection[1] - a * dt, -0.3f);
        flapDeflection[0] = std::min(flapDeflection[0] + a * dt, 0.3f);
    }
    rollLeft = 0;
    rollRight = 1;
    rollInput = 1;
}

void Fighter::Accelerate(float a)
{
    if (landing || target->GetHealth(nullptr) <= 0.0f || a == 0.0f)
        return;
    Hold(Steer::Accelerate, a);
    const float dt = SteerSeconds();
    if (speed < maxSpeed) {
        throttle = std::min(throttle + 2.0f * dt, 10.0f);
        levelSpeed = Length(target->body.GetLinearVelocity());
    }
    climbWithoutInput = 0;
    knifeEdge = 0;
    accelerating = 1;
    pitchInput = 0;
    if (!replaying_) {
        throttleAfterSteer_ = throttle;
        levelSpeedAfterSteer_ = levelSpeed;
    }
}

void Fighter::Decelerate(float a)
{
    if (landing || target->GetHealth(nullptr) <= 0.0f || a == 0.0f)
        return;
    Hold(Steer::Decelerate, a);
    const float dt = SteerSeconds();
    if (speed > minSpeed && localVelocity.z <= 0.0f) {
        throttle = std::max(throttle - 2.0f * dt, 1.0f);
        levelSpeed = Length(target->body.GetLinearVelocity());
    }
    pitchInput = 0;
    accelerating = 0;
    decelerating = 1;
    if (!replaying_) {
        throttleAfterSteer_ = throttle;
        levelSpeedAfterSteer_ = levelSpeed;
    }
}

} // namespace zk::units
