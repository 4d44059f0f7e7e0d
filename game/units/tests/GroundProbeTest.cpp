#include "game/units/GroundProbe.h"

#include "game/units/tests/FighterTestSupport.h"

#include "engine/physics/CollisionShapes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace zk::units {
namespace {

constexpr float Pi = 3.14159265f;
// One physics step: each ray pair reports exactly one contact.
constexpr float OneStep = 0.01f;

class GroundProbeTest : public testing::FighterWorld {
protected:
    ~GroundProbeTest() override
    {
        probe.reset();
        grounds.clear();
    }

    // Static geometry whose top face passes through `top` (and turns with it).
    CollisionObject* Ground(const Vector3& top, const Quaternion& tilt = Quaternion(),
                            float width = 100000.0f)
    {
        auto box = std::make_unique<CollisionBox>(Vector3(width, 1000.0f, width));
        box->SetRotation(tilt);
        box->SetPosition(top - UpOf(tilt) * 500.0f);
        box->AddToWorld();
        grounds.push_back(std::move(box));
        return grounds.back().get();
    }

    static Vector3 UpOf(const Quaternion& q)
    {
        Matrix r;
        q.ToMatrix(r);
        return Vector3(r.m[1][0], r.m[1][1], r.m[1][2]);
    }

    void MakeProbe(CollisionObject* ignore, const Vector3& at)
    {
        probe = std::make_unique<GroundProbe>(flags, ignore, at);
    }

    // The probe's frame: the probe first, then the world's physics step.
    void Fly(const Vector3& at, float dt = OneStep)
    {
        probe->Update(at);
        Frame(dt);
    }

    void ExpectNear(const Vector3& got, const Vector3& want, float tolerance, const char* what)
    {
        EXPECT_NEAR(got.x, want.x, tolerance) << what;
        EXPECT_NEAR(got.y, want.y, tolerance) << what;
        EXPECT_NEAR(got.z, want.z, tolerance) << what;
    }

    uint8_t flags[2] = {7, 7};
    std::vector<std::unique_ptr<CollisionObject>> grounds;
    std::unique_ptr<GroundProbe> probe;
};

TEST_F(GroundProbeTest, BandModeWarnsWithin900OfEitherEdge)
{
    struct Case {
        float low, high, y;
        uint8_t tooHigh, tooLow;
    };
    const Case cases[] = {
        {200.0f, 15000.0f, 1100.0f, 0, 0},
        {200.0f, 15000.0f, std::nextafter(1100.0f, 0.0f), 0, 1},
        {200.0f, 15000.0f, 14100.0f, 0, 0},
        {200.0f, 15000.0f, std::nextafter(14100.0f, 20000.0f), 1, 0},
        {30.0f, 9000.0f, 930.0f, 0, 0},
        {30.0f, 9000.0f, 929.9f, 0, 1},
        {30.0f, 9000.0f, 8100.0f, 0, 0},
        {30.0f, 9000.0f, 8100.1f, 1, 0},
        {30.0f, 9000.0f, -500.0f, 0, 1},
        // A band too narrow for both margins warns of the ground first.
        {1000.0f, 1500.0f, 1200.0f, 0, 1},
    };
    MakeProbe(nullptr, Vector3());
    for (const Case& c : cases) {
        flags[0] = flags[1] = 7;
        probe->SetAltitudeBand(c.low, c.high);
        probe->Update(Vector3(0.0f, c.y, 0.0f));
        EXPECT_EQ(flags[0], c.tooHigh) << c.low << " " << c.high << " " << c.y;
        EXPECT_EQ(flags[1], c.tooLow) << c.low << " " << c.high << " " << c.y;
    }
}

// Heights over ground at 2000: the band of the air map would read every one of them as fine.
TEST_F(GroundProbeTest, RayModeJudgesTheHeightOverTheGround)
{
    struct Case {
        float height;
        uint8_t tooHigh, tooLow;
    };
    const Case cases[] = {
        {899.0f, 0, 1}, {901.0f, 0, 0}, {8999.0f, 0, 0}, {9001.0f, 1, 0}, {50.0f, 0, 1},
    };
    Ground(Vector3(0.0f, 2000.0f, 0.0f));
    Fighter* player = FlyPlayer(Vector3(0.0f, 5000.0f, 0.0f));
    MakeProbe(player->collisionBox, Vector3());
    for (const Case& c : cases) {
        probe->SetAltitudeBand(200.0f, 15000.0f);
        probe->UseGroundRay();
        EXPECT_EQ(probe->bandLow, 0.0f);
        EXPECT_EQ(probe->bandHigh, 0.0f);
        flags[0] = flags[1] = 7;
        // The player's own hull sits on the ray and must not be taken for the ground.
        const Vector3 at(100.0f, 2000.0f + c.height, -300.0f);
        player->SetPose(at, Quaternion());
        probe->Update(at);
        EXPECT_EQ(flags[0], 7) << "the update itself leaves ray-mode flags alone";
        Frame(OneStep);
        EXPECT_EQ(flags[0], c.tooHigh) << c.height;
        EXPECT_EQ(flags[1], c.tooLow) << c.height;
        ExpectNear(probe->groundPoint, Vector3(100.0f, 2000.0f, -300.0f), 0.01f, "point");
        EXPECT_NEAR(probe->groundDistance, c.height, 0.01f);
    }
}

// Static ground sets the flags; another aircraft below moves the ground point, normal and distance
// but not the flags. Both are tilted so the normal has somewhere to go.
TEST_F(GroundProbeTest, OnlyStaticGeometrySetsTheRayFlags)
{
    const Quaternion tilt(Vector3(0.0f, 0.0f, 1.0f), 20.0f * Pi / 180.0f);
    const Quaternion roll(Vector3(0.0f, 0.0f, 1.0f), -30.0f * Pi / 180.0f);
    FighterType* type = MakeType("Bandit");
    struct Case {
        const char* name;
        bool aircraft;
        uint8_t tooHigh, tooLow;
    };
    const Case cases[] = {{"ground", false, 0, 0}, {"aircraft", true, 1, 0}};
    for (const Case& c : cases) {
        Fighter* player = FlyPlayer(Vector3(0.0f, 5000.0f, 0.0f), type);
        Vector3 surfaceUp = UpOf(tilt);
        Vector3 center(0.0f, 0.0f, 0.0f);
        if (c.aircraft) {
            Fighter* below = MakeFighter(type);
            center = Vector3(0.0f, 3000.0f, 0.0f);
            below->SetPose(center, roll);
            world->AddObject(below);
            surfaceUp = Up(below);
        } else {
            Ground(center, tilt);
        }
        MakeProbe(player->collisionBox, Pos(player));
        flags[0] = 1;
        flags[1] = 0;
        Fly(Vector3(0.0f, 5000.0f, 0.0f));
        EXPECT_EQ(flags[0], c.tooHigh) << c.name;
        EXPECT_EQ(flags[1], c.tooLow) << c.name;
        const Vector3 p = probe->groundPoint;
        EXPECT_NEAR(p.x, 0.0f, 0.01f) << c.name;
        EXPECT_NEAR(p.z, 0.0f, 0.01f) << c.name;
        // On the surface through the centre (the ground) or on the hull's top face, a little above.
        const float above = (p - center).Dot(surfaceUp);
        if (c.aircraft)
            EXPECT_GT(above, 1.0f) << c.name;
        else
            EXPECT_NEAR(above, 0.0f, 0.01f) << c.name;
        EXPECT_NEAR(probe->groundDistance, 5000.0f - p.y, 0.01f) << c.name;
        // One contact of one step blends a tenth of the way from straight up.
        const Vector3 want = Vector3(0.0f, 1.0f, 0.0f) + (surfaceUp - Vector3(0.0f, 1.0f, 0.0f)) * 0.1f;
        ExpectNear(probe->groundNormal, want, 1e-4f, c.name);

        probe.reset();
        grounds.clear();
        for (auto& f : fighters)
            world->RemoveObject(f.get());
        fighters.clear();
    }
}

TEST_F(GroundProbeTest, FlyingOffTheGroundKeepsFlagsAndGround)
{
    const Quaternion tilt(Vector3(0.0f, 0.0f, 1.0f), 20.0f * Pi / 180.0f);
    Ground(Vector3(), tilt, 2000.0f);
    Fighter* player = FlyPlayer(Vector3(0.0f, 500.0f, 0.0f));
    MakeProbe(player->collisionBox, Pos(player));
    Fly(Vector3(0.0f, 500.0f, 0.0f));
    ASSERT_EQ(flags[0], 0);
    ASSERT_EQ(flags[1], 1);
    const Vector3 point = probe->groundPoint;
    const Vector3 normal = probe->groundNormal;
    const float distance = probe->groundDistance;
    ASSERT_NEAR(distance, 500.0f, 0.01f);

    // Past the edge only the player's own hull lies on the ray.
    const Vector3 beyond(5000.0f, 20000.0f, 0.0f);
    player->SetPose(beyond, Quaternion());
    Fly(beyond);
    EXPECT_EQ(flags[0], 0);
    EXPECT_EQ(flags[1], 1);
    ExpectNear(probe->groundPoint, point, 0.0f, "point");
    ExpectNear(probe->groundNormal, normal, 0.0f, "normal");
    EXPECT_EQ(probe->groundDistance, distance);
    ExpectNear(probe->origin, beyond, 0.0f, "origin");
}

// A 1.45 s frame would take the normal 14.5 times the way to the contact's normal; it stops there.
TEST_F(GroundProbeTest, ALongFrameBlendsTheNormalNoFurtherThanTheContact)
{
    const Quaternion tilt(Vector3(1.0f, 0.0f, 0.0f), -25.0f * Pi / 180.0f);
    Ground(Vector3(0.0f, 1000.0f, 0.0f), tilt);
    MakeProbe(nullptr, Vector3());
    Fly(Vector3(0.0f, 4000.0f, 0.0f), 1.45f);
    ExpectNear(probe->groundNormal, UpOf(tilt), 1e-5f, "frame");
    EXPECT_EQ(flags[0], 0);
    EXPECT_EQ(flags[1], 0);
}

// A later mission moves the probe to a new aircraft: the old one is no longer ignored,
// the new one is ignored, and the mode and band stay.
TEST_F(GroundProbeTest, AttachSwapsTheIgnoredHullAndKeepsTheMode)
{
    FighterType* type = MakeType("Bandit");
    Fighter* first = FlyPlayer(Vector3(0.0f, 3000.0f, 0.0f), type);
    MakeProbe(first->collisionBox, Pos(first));
    probe->SetAltitudeBand(30.0f, 9000.0f);
    Fighter* second = MakeFighter(type);
    second->SetPose(Vector3(0.0f, 6000.0f, 0.0f), Quaternion());
    world->AddObject(second);

    uint8_t other[2] = {5, 5};
    probe->Attach(other, second->collisionBox, Pos(second));
    EXPECT_EQ(probe->rayMode, 0);
    EXPECT_EQ(probe->bandLow, 30.0f);
    EXPECT_EQ(probe->bandHigh, 9000.0f);
    Fly(Vector3(0.0f, 6000.0f, 0.0f));
    EXPECT_EQ(other[0], 0);
    EXPECT_EQ(other[1], 0);
    EXPECT_EQ(flags[0], 7) << "the old owner's flags are left alone";
    // The ray passes through the new owner and meets the old one below.
    EXPECT_NEAR(probe->groundPoint.y, 3000.0f, 3.0f * Fighter::DefaultBoxHalf);
    EXPECT_GT(probe->groundPoint.y, 3000.0f);
}

} // namespace
} // namespace zk::units
