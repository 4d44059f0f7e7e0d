// What the hunt over the demo world showed of the look-ahead sphere: once another aircraft has
// touched it, the physics steps must not carry it off the place its tick puts it.
#include "game/units/AIPilot.h"
#include "game/units/tests/FighterTestSupport.h"

#include "engine/physics/RigidBody.h"

#include <algorithm>
#include <cmath>

namespace zk::units {
namespace {

using testing::FighterWorld;

constexpr float Frame30 = 1.0f / 30.0f;

class HuntSensorTest : public FighterWorld {};

TEST_F(HuntSensorTest, AWokenSphereStaysWhereItIsPutAndGathersNoSpeed)
{
    Fighter* f = FlyPlayer(Vector3(0, 5000, 0));
    f->GetTargetBody()->AddToWorld();
    LookAheadSensor s(f);
    // A wingman inside the sphere: its contacts wake the sphere's body.
    Fighter* near = MakeFighter(types.back().get());
    Vector3 p;
    f->GetTargetBody()->GetPosition(p);
    near->SetPose(p + Vector3(150, 0, 0), Quaternion());
    world->AddObject(near);
    near->GetTargetBody()->AddToWorld();
    near->GetTargetBody()->Enable();

    // Three seconds with the sphere kept on the fighter (phase 0); after each frame it is still
    // where the tick put it. Left to fall, it would have dropped some 27 units in the last frame
    // alone, and gathered 825 a second of speed.
    float worstDrop = 0.0f;
    for (int i = 0; i < 90; ++i) {
        s.phase = 0.0f;
        rig.engine->frameTime = Frame30;
        s.Tick();
        Vector3 placed;
        s.body->GetPosition(placed);
        Frame(Frame30);
        Vector3 after;
        s.body->GetPosition(after);
        worstDrop = std::max(worstDrop, placed.y - after.y);
    }
    ASSERT_TRUE(s.body->IsEnabled()) << "nothing woke the sphere";
    EXPECT_LT(worstDrop, 1.0f);
    const Vector3 v = s.body->GetLinearVelocity();
    EXPECT_LT(std::sqrt(v.Dot(v)), 20.0f);
}

} // namespace
} // namespace zk::units
