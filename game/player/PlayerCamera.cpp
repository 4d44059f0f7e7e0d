/*
 * Sets the view each frame from the fighter's drawn pose, then gives that pose to the audio
 * listener and the base camera. The mode picks a branch in Update: some views set their
 * orientation outright, while the nose, chase and front views blend towards it and so trail a
 * turn. The chase and front views share chaseOffset, which carries over between them. The orbit
 * view casts a ray kept in members, and OnContact, run inside that cast, may pull the camera
 * closer. Without a fighter the pose stays as it was.
 */
#include "game/player/PlayerCamera.h"

#include "game/player/PlayerMath.h"
#include "game/units/Fighter.h"
#include "game/units/UnitContext.h"
#include "game/world/MapKind.h"
#include "game/world/World.h"

#include "engine/audio/AudioFacility.h"
#include "engine/base/RenderFacility.h"
#include "engine/core/MathUtil.h"
#include "engine/physics/CollisionShapes.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"
#include "engine/platform/EngineKeys.h"
#include "engine/platform/InputFacility.h"
#include "engine/ui/UiServices.h"

#include <algorithm>
#include <cmath>

namespace zk::player {

namespace {

// The share of the way to its aim that a blend at `rate` a second covers in `seconds` of game
// time: two frames of half the time cover what one frame of the whole does, so the camera moves
// alike at any frame rate.
float Towards(float rate, float seconds) { return seconds > 0.0f ? 1.0f - std::exp(-rate * seconds) : 0.0f; }

// The camera follows the aircraft as it is drawn, between the physics steps.
Vector3 BodyPosition(units::Fighter* f) { return f->GetTargetBody()->GetDrawnPosition(); }

// Takes the fighter's axes (nose along -z, up along +y) to world axes. The camera's orientation
// goes the other way, from world to view, so the modes that follow the fighter's attitude
// conjugate this first.
Quaternion BodyOrientation(units::Fighter* f) { return f->GetTargetBody()->GetDrawnOrientation(); }

bool Held(InputFacility* input, int key) { return input != nullptr && input->KeyDown(key); }

}  // namespace

PlayerCamera::PlayerCamera(World* world_) : world(world_), ray(std::make_unique<CollisionRay>(1.0f))
{
    mask = MaskOnContact;
    ray->AddListener(this);
    fieldOfView = Pi / 180.0f * 40.0f;
    flags |= FlagProjectionOutOfDate;
}

// Defined here, where CollisionRay is a complete type: the header only declares it, and unique_ptr
// needs the full type to delete it.
PlayerCamera::~PlayerCamera() = default;

// Clears the offsets and orbit state left from the previous fighter. orbitDistance starts at its
// far end but easedDistance at 1, so the first orbit view with a clear ray moves out from beside
// the aircraft.
void PlayerCamera::Attach(units::Fighter* f)
{
    fighter = f;
    SetMode(ChaseNear);
    chaseOffset = {};
    orbitAngle = 0.0f;
    orbitHeight = 0.0f;
    orbitVelocity = {};
    orbitDistance = MaxOrbitDistance;
    easedDistance = 1.0f;
}

void PlayerCamera::MarkChanged()
{
    position.changed = 1;
    orientation.changed = 1;
}

// Covers a share of the remaining turn: at rate 3.5 and a frame of 1/60 s that is 1 - e^(-0.058),
// about 5.7 percent. At zero time the share is 0 and the view holds.
void PlayerCamera::SlerpTo(const Quaternion& target, float rate, float dt)
{
    Quaternion out;
    orientation.Slerp(out, target, Towards(rate, dt));
    orientation = out;
    orientation.changed = 1;
}

void PlayerCamera::LookAt(const Vector3& from, const Vector3& at)
{
    Quaternion view;
    if (LookAlongLevel(at - from, &view)) {
        orientation = view;
        orientation.changed = 1;
    }
}

void PlayerCamera::Update(float dt, bool controllerEnabled)
{
    // A downed fighter is watched from the orbit view. Free, Frozen and Landing lie above the test
    // and are kept, so a fly-by that has already frozen stays where it is.
    if (fighter != nullptr && fighter->IsDown() && GetMode() < Free)
        SetMode(Orbit);

    if (RenderFacility* render = ui::Render())
        SetViewport(Rect{0, 0, render->currentMode.width, render->currentMode.height});
    EnableFog(true);
    SetFogRange(0.75f, 1.25f);
    SetBackgroundColour(backgroundColour);

    if (fighter != nullptr) {
        const Vector3 p = BodyPosition(fighter);
        const Quaternion q = BodyOrientation(fighter);
        const float e0 = fighter->cameraExtents[0];
        const float e1 = fighter->cameraExtents[1];
        switch (GetMode()) {
        case Nose: {
            Quaternion m(Vector3(0.0f, 0.0f, 1.0f), 0.0f);
            m.RotateZ(0.5f * fighter->yawTilt);
            Quaternion tilted;
            m.Multiply(tilted, q);
            position = p + Rotate(tilted, Vector3(0.0f, 0.0f, -(e1 + 40.0f)));
            position.changed = 1;
            Quaternion target = tilted;
            target.Conjugate();
            SlerpTo(target, 5.5f, dt);
            break;
        }
        case ChaseNear:
        case ChaseMid:
        case ChaseFar:
            // The three modes have consecutive values and give 1.5, 2.5 and 3.5 times e1: an
            // extent of 60 puts the camera 90, 150 or 210 units back.
            ChaseView(e1 * (1.5f + static_cast<float>(GetMode() - ChaseNear)), dt);
            break;
        case Above:
        case Below: {
            const Vector3 ahead = Rotate(BodyOrientation(fighter), Vector3(0.0f, 0.0f, 1.0f));
            Vector3 h(ahead.x, 0.0f, ahead.z);
            const float len = Length(h);
            // The nose straight up or down leaves no heading: the last one holds.
            if (len > 1e-6f)
                lastHeading_ = h * (1.0f / len);
            // h runs towards the tail: from above the nose is at the top of the picture; from
            // below the picture is turned by pi.
            h = lastHeading_;
            if (GetMode() == Above) {
                const Vector3 back(0.0f, 1.0f, 0.0f);
                const Vector3 up = h * -1.0f;
                // With the nose along -z, h is (0, 0, 1), up is (0, 0, -1) and the cross product
                // gives (1, 0, 0) as the picture's right.
                orientation = ViewFromAxes(Cross(up, back), up, back);
                position = Vector3(p.x, p.y + 5.0f * e0, p.z);
            } else {
                const Vector3 back(0.0f, -1.0f, 0.0f);
                orientation = ViewFromAxes(Cross(h, back), h, back);
                position = Vector3(p.x, p.y - 4.0f * e0, p.z);
            }
            MarkChanged();
            break;
        }
        case SideLeft:
        case SideRight: {
            Vector3 side = Rotate(q, Vector3(1.0f, 0.0f, 0.0f));
            side.y = 0.0f;
            const float len = Length(side);
            // With the wings vertical no horizontal part is left to scale, so the world's x axis
            // stands in.
            if (len > 1e-6f)
                side = side * (1.0f / len);
            else
                side = Vector3(1.0f, 0.0f, 0.0f);
            const float s = GetMode() == SideLeft ? 1.0f : -1.0f;
            position = p + side * (5.0f * e0 * s);
            LookAt(position, p);
            MarkChanged();
            break;
        }
        case Front: {
            const Vector3 offset(chaseOffset[0], 8.0f + chaseOffset[1], -e1 + chaseOffset[2]);
            position = p + Rotate(q, offset * 2.0f);
            position.changed = 1;
            Quaternion target = q;
            target.Conjugate();
            target.RotateY(Pi);
            SlerpTo(target, 3.5f, dt);
            float& lift = chaseOffset[1];
            if (lift > 0.0f)
                lift = std::max(lift - 15.0f * dt, 0.0f);
            else if (lift < 0.0f)
                lift = std::min(lift + 8.0f * dt, 0.0f);
            float& z = chaseOffset[2];
            z = z > 0.0f ? std::max(z - 5.0f * dt, 0.0f) : std::min(z + 5.0f * dt, 0.0f);
            break;
        }
        case FlyBy:
        case HighFlyBy: {
            const bool high = GetMode() == HighFlyBy;
            position = p + Rotate(q, Vector3(0.0f, high ? 150.0f : 50.0f, -FlyByDistance));
            // Pitched down by the angle (axis and angle, not the engine's mirrored RotateX), then
            // turned round: the aircraft comes in at the top of the picture and passes below.
            Quaternion fixed(Vector3(1.0f, 0.0f, 0.0f), (high ? -35.0f : -20.0f) * Pi / 180.0f);
            fixed.RotateY(Pi);
            orientation = fixed;
            MarkChanged();
            // The pose is taken once and then held. If the mode stayed, the next frame would put
            // the camera FlyByDistance ahead again and the aircraft would never reach it.
            SetMode(Frozen);
            break;
        }
        case Orbit:
            OrbitView(dt, controllerEnabled);
            break;
        case Landing:
            LookAt(position, BodyPosition(fighter));
            break;
        default:
            break;
        }
    }

    if (AudioFacility* audio = ui::Audio(); audio != nullptr && audio->listener != nullptr) {
        const Vector3 at = position;
        const Vector3 still(0.0f, 0.0f, 0.0f);
        audio->listener->SetPosition(&at);
        audio->listener->SetOrientation(orientation);
        audio->listener->SetVelocity(&still);
    }
    Camera::Update(dt);
}

// Pitch up goes before pitch down, and both before roll; lift returns to zero only when none of
// them is shown. With the fixed 25 added below, its range of -40 to 20 puts the camera from 15
// units under the fighter's axis to 45 above it.
void PlayerCamera::ChaseView(float d, float t)
{
    float& lift = chaseOffset[1];
    if (fighter->shownPitchUp) {
        lift = std::min(lift + 25.0f * t, 20.0f);
    } else if (fighter->shownPitchDown) {
        lift = std::max(lift - 30.0f * t, -40.0f);
    } else if (fighter->shownRollInput) {
        // The aim of -25 cancels the fixed height of 25, so a long roll brings the camera onto the
        // roll axis.
        lift += (-25.0f - lift) * Towards(4.0f, t);
    } else {
        if (lift > 0.0f)
            lift = std::max(lift - 15.0f * t, 0.0f);
        if (lift < 0.0f)
            lift -= lift * Towards(4.0f, t);
        float& z = chaseOffset[2];
        z = z > 0.0f ? std::max(z - 20.0f * t, 0.0f) : std::min(z + 20.0f * t, 0.0f);
    }
    const Quaternion q = BodyOrientation(fighter);
    position = BodyPosition(fighter) + Rotate(q, Vector3(chaseOffset[0], lift + 25.0f, d + chaseOffset[2]));
    position.changed = 1;
    Quaternion target = q;
    target.Conjugate();
    SlerpTo(target, 3.5f, t);
}

void PlayerCamera::OrbitView(float t, bool controllerEnabled)
{
    float in[3] = {0.0f, 0.0f, 0.0f};
    InputFacility* input = ui::Input();
    if (controllerEnabled) {
        if (input != nullptr) {
            const MouseData* mouse = input->MouseState();
            in[0] = mouse->dx;
            in[1] = mouse->dy;
            in[2] = mouse->wheel;
        }
    } else {
        // Key amounts are scaled by the frame time, whereas mouse motion already is one frame's
        // amount. With opposite keys held, the later test wins.
        if (Held(input, Key::Numpad6))
            in[0] = -100.0f * t;
        if (Held(input, Key::Numpad4))
            in[0] = 100.0f * t;
        if (Held(input, Key::Numpad8))
            in[1] = 100.0f * t;
        if (Held(input, Key::Numpad2))
            in[1] = -100.0f * t;
        if (Held(input, Key::Numpad9))
            in[2] = -10000.0f * t;
        if (Held(input, Key::Numpad3))
            in[2] = 10000.0f * t;
    }
    const float k = Towards(25.0f, t);
    const float kz = Towards(5.0f, t);
    orbitVelocity[0] += (in[0] - orbitVelocity[0]) * k;
    orbitVelocity[1] += (in[1] - orbitVelocity[1]) * k;
    orbitVelocity[2] += (in[2] - orbitVelocity[2]) * kz;

    orbitAngle += orbitVelocity[0] / 150.0f;
    orbitHeight = std::clamp(orbitHeight + orbitVelocity[1] * 2.0f / 3.0f, -MaxOrbitHeight, MaxOrbitHeight);

    const Vector3 p = BodyPosition(fighter);
    const float c = std::cos(orbitAngle), s = std::sin(orbitAngle);
    // Only the direction counts, as orbitDistance replaces the length. The 75 keeps it from being
    // zero or vertical: at the height limit of 300 the camera looks down by atan(320 / 75), about
    // 77 degrees.
    const Vector3 local(0.0f, orbitHeight + 20.0f, 75.0f);
    // About the vertical axis, row-vector form.
    const Vector3 o(local.x * c - local.z * s, local.y, local.x * s + local.z * c);
    LookAt(p + o, p);

    orbitDistance = std::clamp(orbitDistance + orbitVelocity[2] * 0.1f, MinOrbitDistance, MaxOrbitDistance);
    Vector3 wanted = p + o * (orbitDistance / Length(o));
    if (units::CurrentMapKind() == MapSea)
        wanted.y = std::max(wanted.y, SeaFloor);
    // Has to be set before the cast, because OnContact compares each contact with this position.
    position = wanted;
    position.changed = 1;

    const Vector3 origin = BodyPosition(fighter) + Vector3(0.0f, 5.0f, 0.0f);
    const Vector3 toCamera = wanted - origin;
    const float l = Length(toCamera);
    // The camera on the ray's origin leaves no direction: the last one holds.
    if (l > 1e-6f)
        rayDirection = toCamera * (1.0f / l);
    rayOrigin = origin;
    ray->SetLength(l + 15.0f);
    ray->Set(rayOrigin, rayDirection);
    PhysicsWorld* physics = world != nullptr ? world->physicsWorld : nullptr;
    const bool hit = physics != nullptr && physics->Collide(ray.get(), &world->groundCollision);
    // With a clear ray the distance eases out from where the last contact left it: from 300
    // towards 1000, a frame of 1/60 s reaches about 539. No physics world counts as a clear ray.
    if (!hit) {
        easedDistance += (l - easedDistance) * Towards(25.0f, t);
        position = rayOrigin + rayDirection * easedDistance;
        position.changed = 1;
    }
}

// May run several times for one cast. A contact can only bring the camera closer, so the nearest
// one decides, whatever their order.
bool PlayerCamera::OnContact(CollisionObject*, CollisionObject*, Vector3* point, Vector3* normal, float*)
{
    if (point == nullptr || normal == nullptr)
        return false;
    const Vector3 n = *normal;
    const float across = rayDirection.Dot(n);
    // A ray along the plane never meets it: the camera keeps where it is.
    if (std::fabs(across) < 1e-6f)
        return false;
    // Distance along the ray to the contact plane, shifted by one normal. For an origin at height
    // 50, flat ground at 10 and a ray falling 0.8 per unit, s is (11 - 50) / -0.8 = 48.75, which
    // ends 1 unit above the ground.
    const float s = (*point + n - rayOrigin).Dot(n) / across;
    const Vector3 x = rayOrigin + rayDirection * s;
    if (Length(position - rayOrigin) > Length(x - rayOrigin)) {
        position = x;
        position.changed = 1;
        easedDistance = s;
    }
    return false;
}

}  // namespace zk::player
