// What the hunt over the demo world showed of the look-ahead sphere: the physics steps must not
// carry it off the place its tick puts it, and it notices the ground only once a body has woken it.
#include "game/units/AIPilot.h"
#include "game/units/tests/FighterTestSupport.h"
#include "game/world/MapKind.h"

#include "engine/physics/CollisionShapes.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"

namespace zk::units {
namespace {

using testing::FighterWorld;

constexpr float Frame30 = 1.0f / 30.0f;

class HuntSensorTest : public FighterWorld {
protected:
    // A wingman 150 to the side of f, inside its sphere: its contacts wake the sphere.
    void WingmanBeside(Fighter* f)
    {
        Fighter* near = MakeFighter(types.back().get());
        near->SetPose(Pos(f) + Vector3(150, 0, 0), Quaternion());
        world->AddObject(near);
        near->GetTargetBody()->AddToWorld();
        near->GetTargetBody()->Enable();
    }
};

TEST_F(HuntSensorTest, AWokenSphereStaysExactlyWhereItIsPut)
{
    Fighter* f = FlyPlayer(Vector3(0, 5000, 0));
    f->GetTargetBody()->AddToWorld();
    const size_t bodies = PhysicsWorld::Global()->bodies.size();
    LookAheadSensor s(f);
    EXPECT_EQ(PhysicsWorld::Global()->bodies.size(), bodies) << "the sphere has a body to integrate";
    WingmanBeside(f);

    // Three seconds with the sphere kept on the fighter (phase 0); after each frame it is exactly
    // where the tick put it. A body would have sunk under gravity in the steps of each frame, and
    // left to fall dropped some 27 units in the last frame alone.
    int moved = 0;
    for (int i = 0; i < 90; ++i) {
        s.phase = 0.0f;
        rig.engine->frameTime = Frame30;
        s.Tick();
        Vector3 placed;
        s.sphere->GetPosition(placed);
        Frame(Frame30);
        Vector3 after;
        s.sphere->GetPosition(after);
        moved += placed.x == after.x && placed.y == after.y && placed.z == after.z ? 0 : 1;
    }
    EXPECT_TRUE(s.IsAwake()) << "nothing woke the sphere";
    EXPECT_EQ(moved, 0);
}

// As an asleep body would, the sphere meets bodiless things (the ground) only once a body has
// touched it, and from then on for good.
TEST_F(HuntSensorTest, TheSphereNoticesTheGroundOnlyOnceABodyHasWokenIt)
{
    SetMapKind(MapLand);
    CollisionBox ground(Vector3(40000, 200, 40000));  // no rigid body, as terrain
    ground.SetPosition(Vector3(0, 4700, 0));
    CollisionHandle handle(&ground);
    Fighter* f = FlyPlayer(Vector3(0, 5000, 0));
    f->GetTargetBody()->AddToWorld();
    LookAheadSensor s(f);
    auto fly = [&](int frames) {
        int noticed = 0;
        for (int i = 0; i < frames; ++i) {
            s.phase = 0.0f;  // on the fighter, 200 above the ground's top
            s.groundAhead = 0;
            rig.engine->frameTime = Frame30;
            s.Tick();
            Frame(Frame30);
            noticed += s.groundAhead;
        }
        return noticed;
    };
    EXPECT_EQ(fly(10), 0) << "the asleep sphere noticed the ground";
    EXPECT_FALSE(s.IsAwake());
    WingmanBeside(f);
    EXPECT_GT(fly(10), 0) << "the woken sphere did not notice the ground";
    EXPECT_TRUE(s.IsAwake());
    ground.RemoveFromWorld();
}

} // namespace
} // namespace zk::units
