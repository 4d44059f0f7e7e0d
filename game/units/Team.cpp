// The AI of a side: each member's goal every frame, flown by its pilot.
#include "game/units/Team.h"

#include "game/units/AIPilot.h"
#include "game/units/Fighter.h"
#include "game/units/UnitContext.h"
#include "game/units/GroundProbe.h"
#include "game/world/MapKind.h"
#include "game/world/Target.h"

#include "engine/core/Matrix.h"
#include "engine/core/Quaternion.h"
#include "engine/physics/RigidBody.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zk::units {

namespace {

float Length(const Vector3& v) { return std::sqrt(v.Dot(v)); }

Vector3 BodyPosition(Fighter* f)
{
    Vector3 p;
    f->GetTargetBody()->GetPosition(p);
    return p;
}

// The body's rotation: its rows are the body's right, up and back axes in the world.
Matrix BodyRotation(Fighter* f)
{
    Quaternion q;
    f->GetTargetBody()->GetOrientation(q);
    Matrix r;
    q.ToMatrix(r);
    return r;
}

Vector3 Row(const Matrix& r, int i) { return Vector3(r.m[i][0], r.m[i][1], r.m[i][2]); }

// AimAhead along the nose (the body's -z axis), from the body position.
Vector3 PointAhead(Fighter* f)
{
    return BodyPosition(f) + Row(BodyRotation(f), 2) * -Team::AimAhead;
}

} // namespace

Team::Team(int32_t id_, uint8_t ownSide_, SideLists* sides) : owner(sides), id(id_), ownSide(ownSide_) {}

Team::~Team() = default;

std::vector<Fighter*>& Team::OwnList() const { return owner->side[ownSide != 0 ? 0 : 1]; }

const std::vector<Fighter*>& Team::EnemyList() const { return owner->side[ownSide != 0 ? 1 : 0]; }

void Team::AddMember(const Vector3& home)
{
    Fighter* f = OwnList().back();
    auto* m = new TeamMember;
    m->pilot = new AIPilot(f);
    m->targetIndices = {0, 0};
    members.push_back(m);
    m->sensor = new LookAheadSensor(f);
    m->probe = new GroundProbe(m->heightFlags.data(), f->collisionBox, BodyPosition(f));
    switch (CurrentMapKind()) {
    case MapAir: m->probe->SetAltitudeBand(1000.0f, 15000.0f); break;
    case MapLand: m->probe->UseGroundRay(); break;
    case MapSea: m->probe->SetAltitudeBand(500.0f, 9000.0f); break;
    default: break;
    }
    m->state = TeamMember::StateAdded;
    m->home = home;
    m->order = nullptr;
    memberByFighter[f] = m;
}

void Team::RemoveMember(int32_t index)
{
    TeamMember* m = members[static_cast<size_t>(index)];
    memberByFighter.erase(m->pilot->fighter);
    // Its fighter, kept in the pool, must not ask it for the rest of the frame's steps.
    if (m->pilot->fighter->GetStepPilot() == m->pilot)
        m->pilot->fighter->SetStepPilot(nullptr);
    members.erase(members.begin() + index);
    delete m->sensor;
    delete m->probe;
    delete m->pilot;
    delete m;
}

Fighter* Team::GetMemberFighter(int32_t index) const { return members[static_cast<size_t>(index)]->pilot->fighter; }

Target* Team::FindEnemy(const Vector3& position, float range) const
{
    return NearestEnemy(position, range, nullptr, 0.0f);
}

Target* Team::FindEnemyNear(const Vector3& position, const Vector3& guarded, float guardRange) const
{
    return NearestEnemy(position, std::numeric_limits<float>::infinity(), &guarded, guardRange);
}

Target* Team::NearestEnemy(const Vector3& position, float range, const Vector3* guarded, float guardRange) const
{
    Target* found = nullptr;
    float best = range;
    for (Fighter* f : EnemyList()) {
        const float d = Length(f->position - position);
        if (d < best && (guarded == nullptr || Length(f->position - *guarded) < guardRange) &&
            f->target->GetHealth(nullptr) > 0.0f) {
            best = d;
            found = f->target.get();
        }
    }
    return found;
}

Fighter* Team::Leader() const
{
    if (id < 0 || static_cast<size_t>(id) >= members.size())
        return nullptr;
    Fighter* f = members[static_cast<size_t>(id)]->pilot->fighter;
    return f->target->GetHealth(nullptr) > 0.0f ? f : nullptr;
}

void Team::Update()
{
    for (TeamMember* m : members)
        m->sensor->targetBody = nullptr;
    Fighter* leader = Leader();
    for (size_t i = 0; i < members.size(); ++i) {
        TeamMember* m = members[i];
        // Whatever a mission recorded, the member hunts.
        m->state = TeamMember::StateHunting;
        if (static_cast<int32_t>(i) == id)
            continue;  // flown on this machine
        Drive(m, leader);
    }
    for (TeamMember* m : members)
        m->sensor->Tick();
}

void Team::Drive(TeamMember* m, Fighter* leader)
{
    Fighter* f = m->pilot->fighter;
    LookAheadSensor* sensor = m->sensor;
    if (m->state == TeamMember::StateHunting) {
        Target* t = leader != nullptr ? FindEnemyNear(f->position, leader->position, GuardRange)
                                      : FindEnemy(f->position, HuntRange);
        if (t == nullptr && leader != nullptr) {
            // To the wingman's place, faster the farther behind, the leader's speed close by.
            const Matrix r = BodyRotation(leader);
            const Vector3 slot = BodyPosition(leader) + Row(r, 0) * WingRight + Row(r, 1) * WingUp + Row(r, 2) * WingBack;
            const float s = Length(leader->GetTargetBody()->GetLinearVelocity());
            const float pace = std::clamp(Length(slot - f->position) / PaceDistance, 1.0f, MaxPace);
            m->pilot->SetOrder(slot, pace * s, AIPilot::ModeGoTo, nullptr);
            sensor->targetBody = nullptr;
        } else if (t == nullptr) {
            m->pilot->SetOrder(m->home, HomeSpeed, AIPilot::ModeGoTo, nullptr);
            sensor->targetBody = nullptr;
        } else {
            const float s = Length(t->body.GetLinearVelocity());
            Vector3 at;
            t->body.GetPosition(at);
            const float pace = std::clamp(Length(at - f->position) / PaceDistance, MinPace, MaxPace);
            m->pilot->SetOrder(at, pace * s, AIPilot::ModeAttack, t->body.collisionObject);
            sensor->targetBody = &t->body;
        }
    }

    m->probe->Update(BodyPosition(f));

    // The first override that applies wins.
    bool overridden = false;
    if (sensor->groundAhead != 0 || m->TooLow() != 0) {
        Vector3 point = PointAhead(f);
        point.y = ClimbHeight;
        m->pilot->SetOrder(point, AvoidSpeed, AIPilot::ModeClimb, nullptr);
        sensor->groundAhead = 0;  // the avoidance list waits for the next frame
        overridden = true;
    }
    if (!overridden && !sensor->avoidance.empty())
        overridden = Avoid(m);
    if (!overridden && m->TooHigh() != 0) {
        Vector3 point = PointAhead(f);
        point.y = BodyPosition(f).y;
        m->pilot->SetOrder(point, AvoidSpeed, AIPilot::ModeClimb, nullptr);
    }

    m->pilot->Update();
}

bool Team::Avoid(TeamMember* m)
{
    Fighter* f = m->pilot->fighter;
    std::vector<Vector3>& vectors = m->sensor->avoidance;
    // Nearer things push harder: each vector counts by 1 / |v|. One of no length has no direction
    // and would divide by zero; a sum that cancels out points nowhere.
    Vector3 sum(0.0f, 0.0f, 0.0f);
    for (const Vector3& v : vectors) {
        const float l = Length(v);
        if (l > MinAvoidLength)
            sum = sum + v * (1.0f / (l * l));
    }
    vectors.clear();
    const float l = Length(sum);
    if (!(l > MinAvoidSum))
        return false;
    // A point well along the way out: the pilot steers towards it from wherever each physics
    // step finds the aircraft, and one a unit off the frame's start would soon lie behind it.
    m->pilot->SetOrder(f->position + sum * (AimAhead / l), AvoidSpeed, AIPilot::ModeGoTo, nullptr);
    return true;
}

void Team::AssignOrder(Fighter* key, OrderTarget* order)
{
    const auto it = memberByFighter.find(key);
    if (it == memberByFighter.end())
        return;
    it->second->state = TeamMember::StateOrdered;
    it->second->targetIndices = {-1, -1};
    it->second->order = order;
}

void Team::ClearOrder(Fighter* key)
{
    const auto it = memberByFighter.find(key);
    if (it == memberByFighter.end())
        return;
    it->second->state = TeamMember::StateHunting;
    it->second->targetIndices = {-1, -1};
    it->second->order = nullptr;
}

} // namespace zk::units
