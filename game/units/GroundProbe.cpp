/*
 * Turns a downward ray and a height test into two warning bytes that live in the owner's memory.
 * Each update re-aims the ray; in band mode it also judges the height at once, while in ray mode
 * the contact callback judges it during the physics step. Contacts refresh the ground point,
 * normal and distance in both modes.
 */
#include "game/units/GroundProbe.h"

#include "engine/base/Engine.h"
#include "engine/physics/CollisionObject.h"
#include "engine/physics/CollisionShapes.h"

#include <algorithm>
#include <cmath>

namespace zk::units {

namespace {

float FrameSeconds()
{
    const Engine* engine = Engine::Instance();
    return engine != nullptr ? engine->frameTime : 0.0f;
}

} // namespace

GroundProbe::GroundProbe(uint8_t* flags_, CollisionObject* ignore, const Vector3& position)
{
    mask = MaskOnContact;
    ray = new CollisionRay(RayLength);
    ray->SetFlag(CollisionFlags::Ghost, true);
    ray->SetFlag(CollisionFlags::AlwaysCollide, true);
    ray->AddListener(this);
    // Needs the ray to exist already, since it fills the ray's filter and aims it before the ray
    // joins the world.
    Attach(flags_, ignore, position);
    ray->AddToWorld();
}

GroundProbe::~GroundProbe()
{
    ray->RemoveFromWorld();
    delete ray;
}

void GroundProbe::Attach(uint8_t* flags_, CollisionObject* ignore, const Vector3& position)
{
    flags = flags_;
    // Drops the previous owner's hull, so that after a move only the new one is ignored.
    ray->filter.clear();
    ray->filter.push_back(ignore);
    origin = position;
    AimRay();
}

void GroundProbe::SetAltitudeBand(float low, float high)
{
    rayMode = 0;
    bandLow = low;
    bandHigh = high;
}

void GroundProbe::UseGroundRay()
{
    rayMode = 1;
    bandLow = 0.0f;
    bandHigh = 0.0f;
}

void GroundProbe::Update(const Vector3& position)
{
    origin = position;
    AimRay();
    if (rayMode != 0)
        return;  // the next physics step's contacts decide
    const float y = position.y;
    // The margin lies inside the band: 1000 to 15000 warns below 1900 and above 14100. The low
    // edge is tested first and wins in a narrow band.
    if (bandLow + Margin > y)
        SetFlags(0, 1);
    else if (bandHigh - Margin < y)
        SetFlags(1, 0);
    else
        SetFlags(0, 0);
}

bool GroundProbe::OnContact(CollisionObject*, CollisionObject* other, Vector3* position,
                            Vector3* normal, float*)
{
    const Vector3 p = *position;
    groundPoint = p;
    // A long frame reaches the contact's normal and goes no further.
    const float blend = std::clamp(NormalRate * FrameSeconds(), 0.0f, 1.0f);
    // At 1/30 s a frame the normal moves a third of the way; from 0.1 s on it takes the contact's
    // normal whole.
    groundNormal = groundNormal + (*normal - groundNormal) * blend;
    const Vector3 d = p - origin;
    groundDistance = std::sqrt(d.Dot(d));
    // Only the ground and other static geometry judge the height, not an aircraft or ship below.
    if (rayMode != 0 && other->GetRigidBody() == nullptr) {
        // Height is measured from the origin of the last update. Without a static contact the
        // flags keep their earlier values.
        const float h = origin.y - p.y;
        if (h < Margin)
            SetFlags(0, 1);
        else if (h > RayCeiling)
            SetFlags(1, 0);
        else
            SetFlags(0, 0);
    }
    return false;
}

void GroundProbe::SetFlags(uint8_t tooHigh, uint8_t tooLow)
{
    flags[0] = tooHigh;
    flags[1] = tooLow;
}

void GroundProbe::AimRay() { ray->Set(origin, Vector3(0.0f, -1.0f, 0.0f)); }

} // namespace zk::units
