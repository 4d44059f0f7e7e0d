// The computer's pilots: throttle, steering and firing for one fighter, and the sphere that looks
// ahead of it for things to avoid.
#include "game/units/AIPilot.h"

#include "game/units/Fighter.h"
#include "game/units/UnitContext.h"
#include "game/world/MapKind.h"

#include "engine/base/Engine.h"
#include "engine/core/Matrix.h"
#include "engine/core/Quaternion.h"
#include "engine/physics/CollisionObject.h"
#include "engine/physics/CollisionShapes.h"
#include "engine/physics/RigidBody.h"

#include <algorithm>
#include <cmath>

namespace zk::units {

namespace {

float FrameSeconds()
{
    const Engine* engine = Engine::Instance();
    return engine != nullptr ? engine->frameTime : 0.0f;
}

float Length(const Vector3& v) { return std::sqrt(v.Dot(v)); }

// A horizontal direction shorter than this has none: it is read as straight ahead.
constexpr float MinHorizontal = 1e-6f;

// (v.x, 0, v.z) normalised into (x, z); false when it vanishes (v vertical or zero).
bool Horizontal(const Vector3& v, float* x, float* z)
{
    const float l = std::sqrt(v.x * v.x + v.z * v.z);
    if (!(l > MinHorizontal))
        return false;
    *x = v.x / l;
    *z = v.z / l;
    return true;
}

// The body's rotation rows: 0 the x axis, 1 up, 2 the back (z) axis, in world axes.
Matrix BodyAxes(Fighter* fighter)
{
    Quaternion q;
    fighter->GetTargetBody()->GetOrientation(q);
    Matrix r;
    q.ToMatrix(r);
    return r;
}

Vector3 Row(const Matrix& r, int i) { return Vector3(r.m[i][0], r.m[i][1], r.m[i][2]); }

} // namespace

AIPilot::AIPilot(Fighter* fighter, PilotControls* controls) : fighter(fighter), controls_(controls)
{
    Input(PilotInput::RollRight, 0.0f);
    Input(PilotInput::RollLeft, 0.0f);
}

void AIPilot::SetOrder(const Vector3& point, float wantedSpeed, int32_t newMode, CollisionObject* newTarget)
{
    goal = point;
    speed = wantedSpeed;
    mode = newMode;
    target = newTarget;
}

void AIPilot::Input(PilotInput input, float amount)
{
    if (controls_ != nullptr) {
        controls_->Apply(input, amount);
        return;
    }
    // The steering tables name their sides with the aircraft's +x axis on the right, while the
    // setters are named as the pilot sees them, +x on the left: a table's left is the setters'
    // right. Passed on unmirrored, every turn and every levelling roll went the wrong way and the
    // pilots flew away from their goals.
    switch (input) {
    case PilotInput::YawLeft: fighter->YawRight(amount); break;
    case PilotInput::YawRight: fighter->YawLeft(amount); break;
    case PilotInput::PitchUp: fighter->PitchUp(amount); break;
    case PilotInput::PitchDown: fighter->PitchDown(amount); break;
    case PilotInput::RollLeft: fighter->RollRight(amount); break;
    case PilotInput::RollRight: fighter->RollLeft(amount); break;
    case PilotInput::Accelerate: fighter->Accelerate(amount); break;
    case PilotInput::Decelerate: fighter->Decelerate(amount); break;
    }
}

void AIPilot::FlyStep()
{
    const float wanted = std::max(speed, MinSpeed);
    const float v = fighter->speed;
    if (v + 10.0f < wanted)
        Input(PilotInput::Accelerate, 1.0f);
    else if (v - 10.0f > wanted)
        Input(PilotInput::Decelerate, 1.0f);

    Vector3 p;
    fighter->GetTargetBody()->GetPosition(p);
    Steer(p - goal);
}

void AIPilot::Update()
{
    // Steered once a frame, a pilot's turns would hang on the frame rate: the fighter's steps
    // ask it instead. A listener hears the inputs at once.
    if (controls_ != nullptr)
        FlyStep();
    else
        fighter->SetStepPilot(this);

    Vector3 p;
    fighter->GetTargetBody()->GetPosition(p);
    const bool held = fighter->seeker != nullptr && fighter->seeker->Holds(target);
    if (held && fighter->seeker->timer <= Fighter::LockWarningSeconds)
        warnedFor += FrameSeconds();
    else
        warnedFor = 0.0f;
    if (mode != ModeAttack)
        return;
    // Only a held lock fires. A lost lock keeps the timer: only a shot starts it again.
    if (!held)
        return;
    fireTimer += FrameSeconds();
    if (Length(p - goal) < GunRange) {
        fighter->FireGuns();
    } else if (fireTimer > WeaponLockSeconds && warnedFor >= WarnedLockSeconds) {
        fighter->FireWeapon(LockWeapon);
        fireTimer = 0.0f;
    }
}

bool AIPilot::SideRule(float bx, float bz, float dx, float dz)
{
    if (dx > 0.0f && bx > 0.0f)
        return dz < bz;
    if (dx < 0.0f && bx < 0.0f)
        return dz > bz;
    if (bz > 0.0f && dz > 0.0f)
        return dx > bx;
    if (bz < 0.0f && dz < 0.0f)
        return dx < bx;
    if (bz > 0.0f)
        return -dx < bx;
    return -dx > bx;
}

bool AIPilot::IsOnSide(const Vector3& dh) const
{
    float bx = 0.0f, bz = 0.0f, dx = 0.0f, dz = 0.0f;
    // A vertical back axis or aim has no side: straight ahead.
    if (!Horizontal(Row(BodyAxes(fighter), 2), &bx, &bz) || !Horizontal(dh, &dx, &dz))
        return false;
    return SideRule(bx, bz, dx, dz);
}

void AIPilot::Steer(const Vector3& d)
{
    const Matrix r = BodyAxes(fighter);
    const float sy = -r.m[0][1];
    const float uy = r.m[1][1];
    const Vector3 back = Row(r, 2);
    const float dLength = Length(d);
    const float dny = dLength > 0.0f ? d.y / dLength : 0.0f;

    float bx = 0.0f, bz = 0.0f, dx = 0.0f, dz = 0.0f;
    bool side = false;
    float c = 1.0f;
    if (Horizontal(back, &bx, &bz) && Horizontal(d, &dx, &dz)) {
        side = SideRule(bx, bz, dx, dz);
        c = bx * dx + bz * dz;
    }

    const bool turn = mode == ModeAttack || (mode == ModeGoTo && c <= 0.0f);
    if (turn)
        Turn(side, sy, uy, back.y, dny);
    else
        Cruise(side, sy, uy, back.y, dny);
}

void AIPilot::Turn(bool side, float sy, float uy, float by, float dny)
{
    const bool hard = side ? sy > -0.45f : sy < 0.45f;
    if (hard) {
        if (side) {
            Input(PilotInput::YawLeft, 1.0f);
            Input(PilotInput::RollLeft, 1.0f);
        } else {
            Input(PilotInput::YawRight, 1.0f);
            Input(PilotInput::RollRight, 1.0f);
        }
        // Pitch trim toward the aim's height.
        if (by > dny)
            Input(PilotInput::PitchUp, 0.3f);
        else if (by < dny)
            Input(PilotInput::PitchDown, 0.3f);
        return;
    }
    if (side) {
        if (uy > 0.01f)
            Input(PilotInput::RollLeft, 0.3f);
        else if (uy < -0.1f)
            Input(PilotInput::RollRight, 0.3f);
    } else {
        if (uy > 0.012f)
            Input(PilotInput::RollRight, 0.3f);
        else if (uy < -0.12f)
            Input(PilotInput::RollLeft, 0.3f);
    }
    Input(PilotInput::PitchUp, 0.5f);
    const PilotInput toward = side ? PilotInput::YawRight : PilotInput::YawLeft;
    const PilotInput away = side ? PilotInput::YawLeft : PilotInput::YawRight;
    if (by > dny)
        Input(toward, 1.0f);
    else if (by < dny)
        Input(away, 1.0f);
}

void AIPilot::Cruise(bool side, float sy, float uy, float by, float dny)
{
    const float k = rudderBand;
    if (uy < 0.2f) {
        Input(PilotInput::PitchUp, 1.0f);
        const PilotInput high = sy > 0.0f ? PilotInput::YawLeft : PilotInput::YawRight;
        const PilotInput low = sy > 0.0f ? PilotInput::YawRight : PilotInput::YawLeft;
        if (dny + k < by)
            Input(high, 1.0f);
        else if (dny - k > by)
            Input(low, 1.0f);
    } else {
        if (uy > 0.55f) {
            if (dny + k > by)
                Input(PilotInput::PitchDown, 0.5f);
            else
                Input(PilotInput::PitchUp, 1.0f);
        }
        Input(side ? PilotInput::YawLeft : PilotInput::YawRight, 0.5f);
    }
    if (sy < 0.0f)
        Input(PilotInput::RollRight, 0.6f);
    else if (sy > 0.0f)
        Input(PilotInput::RollLeft, 0.6f);
}

LookAheadSensor::LookAheadSensor(Fighter* owner) : owner(owner)
{
    mask = MaskIgnoreCollision | MaskOnTouch | MaskOnContact;
    sphere = std::make_unique<CollisionSphere>(Radius);
    sphere->SetFlag(CollisionFlags::Ghost, true);
    Vector3 p;
    owner->GetTargetBody()->GetPosition(p);
    sphere->SetPosition(p);
    sphere->AddToWorld();
    sphere->AddListener(this);
}

// The sphere's destructor takes it out of the physics world.
LookAheadSensor::~LookAheadSensor() = default;

void LookAheadSensor::Tick()
{
    phase += FrameSeconds();
    if (phase > PhaseWrap)
        phase -= PhaseWrap;

    RigidBody* own = owner->GetTargetBody();
    Vector3 p;
    own->GetPosition(p);
    const Vector3 w = own->GetLinearVelocity();
    const float l = Length(w);
    // Just spawned or wrecked, the velocity has no direction: stay on the fighter.
    if (!(l > MinSpeed)) {
        sphere->SetPosition(p);
        return;
    }
    const float sweep = phase * SweepsPerSecond;
    sphere->SetPosition(p + w * (Reach * (sweep - std::floor(sweep)) / l));
}

// The step calls this exactly where it would wake a body that a non-ghost touched; a bodiless
// object counts as active only when always tested.
void LookAheadSensor::OnTouch(CollisionObject* self, CollisionObject*)
{
    self->SetFlag(CollisionFlags::AlwaysTested, true);
}

bool LookAheadSensor::IsAwake() const { return sphere->HasFlag(CollisionFlags::AlwaysTested); }

bool LookAheadSensor::IgnoreCollision(CollisionObject*, CollisionObject* other)
{
    return other->GetRigidBody() == owner->GetTargetBody();
}

bool LookAheadSensor::OnContact(CollisionObject*, CollisionObject* other, Vector3* position, Vector3*, float*)
{
    RigidBody* own = owner->GetTargetBody();
    RigidBody* hit = other->GetRigidBody();
    if (hit == nullptr) {
        // Terrain and static geometry: only the land map's ground rises ahead.
        if (CurrentMapKind() == MapLand) {
            Vector3 p;
            own->GetPosition(p);
            groundAhead = Length(*position - p) <= Reach ? 1 : 0;
        }
        return false;
    }
    const Vector3 o = owner->position;
    const Vector3 w = own->GetLinearVelocity();
    Vector3 at;
    hit->GetPosition(at);
    const Vector3 next = at + hit->GetLinearVelocity();
    const float closing = Length(next - o + w);
    if (hit == targetBody) {
        if (closing < 500.0f)
            avoidance.push_back(o - next);
    } else if (Length(at - o) < 1000.0f || closing < 700.0f) {
        avoidance.push_back(o - next);
    }
    return false;
}

} // namespace zk::units
