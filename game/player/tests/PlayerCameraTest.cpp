// The mission camera's views, its orbit limits and its ground ray.

#include "game/player/tests/PlayerTestSupport.h"

#include "game/player/PlayerMath.h"

#include "engine/core/MathUtil.h"

#include <cmath>

namespace zk::player::testing {
namespace {

using CameraTest = PlayerWorld;

// One NaN or infinite component is enough to fail, so a bad division can't hide behind the
// components that stayed good.
bool Finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool Finite(const Quaternion& q)
{
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}
// Angle in radians of the turn from a to b, both of unit length: twice the arc cosine of their dot
// product, so a dot of 0.5 gives about 2.09 (120 degrees). q and -q are the same rotation, hence
// the fabs; rounding can lift the dot just above 1, where acos gives NaN, hence the min.
float Angle(const Quaternion& a, const Quaternion& b)
{
    const float d = std::fabs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w);
    return 2.0f * std::acos(std::min(d, 1.0f));
}

TEST_F(CameraTest, DyingSwitchesTheFighterViewsToTheOrbit)
{
    Player& p = StartMission();
    fighter->target->health = -10.0f;
    for (uint32_t mode : {0u, 1u, 4u, 8u, 9u, 11u, 12u, 14u}) {
        // Set again on each pass, because Update replaces a fighter view with Orbit (11). Modes 12
        // and 14 must come through unchanged even with the fighter dead.
        p.camera->SetMode(mode);
        p.camera->Update(Frame60, false);
        const uint32_t expected = mode < 12 ? PlayerCamera::Orbit : mode;
        EXPECT_EQ(expected, p.camera->GetMode()) << mode;
    }
}

TEST_F(CameraTest, SetModeKeepsTheTopBits)
{
    PlayerCamera camera(world.get());
    // The top three bits are set above mode 3. SetMode has to swap the 3 for 11 (0xB) and leave
    // them alone, and GetMode has to mask them out.
    camera.modeWord = 0xE0000003u;
    camera.SetMode(PlayerCamera::Orbit);
    EXPECT_EQ(0xE000000Bu, camera.modeWord);
    EXPECT_EQ(PlayerCamera::Orbit, camera.GetMode());
}

TEST_F(CameraTest, FlyByIsPlacedOnEachPress)
{
    Player& p = StartMission();
    // The second press comes about 510 units from the first, so a camera that kept its old placing
    // would fail: the spots are (0, 3050, -4000) and (100, 3050, -3500).
    for (int press = 0; press < 2; ++press) {
        const Vector3 at(100.0f * static_cast<float>(press), 3000.0f, 500.0f * static_cast<float>(press));
        fighter->SetPose(at, Quaternion());
        Key(Key::F10, true);
        Keys(p);
        Key(Key::F10, false);
        p.camera->Update(Frame60, false);
        EXPECT_EQ(PlayerCamera::Frozen, p.camera->GetMode());
        // The camera follows the aircraft as drawn: put in place, it is drawn there at once.
        const Vector3 expected = at + Vector3(0.0f, 50.0f, -4000.0f);
        EXPECT_NEAR(0.0f, Length(p.camera->position - expected), 0.01f) << press;
        // Frozen: the fighter flies on, the camera stays.
        fighter->SetPose(at + Vector3(0.0f, 0.0f, -300.0f), Quaternion());
        p.camera->Update(Frame60, false);
        EXPECT_NEAR(0.0f, Length(p.camera->position - expected), 0.01f);
    }
}

TEST_F(CameraTest, OrbitStaysWithinItsLimits)
{
    struct Case {
        int dy;
        int notches;
        float height;
        float distance;
    };
    const Case cases[] = {
        {400, 5, 300.0f, 300.0f},
        {-400, -5, -300.0f, 2000.0f},
    };
    Player& p = StartMission(Vector3(0.0f, 5000.0f, 0.0f));
    for (const Case& c : cases) {
        p.camera->SetMode(PlayerCamera::Orbit);
        // The limits are asserted on every frame, so a value that passes a limit and is brought
        // back a frame later still fails.
        for (int i = 0; i < 60; ++i) {
            Motion(0, c.dy);
            Wheel(c.notches);
            Input();
            p.camera->Update(Frame60, true);
            ASSERT_LE(std::fabs(p.camera->orbitHeight), 300.0f);
            ASSERT_GE(p.camera->orbitDistance, 300.0f);
            ASSERT_LE(p.camera->orbitDistance, 2000.0f);
        }
        EXPECT_EQ(c.height, p.camera->orbitHeight) << c.dy;
        EXPECT_EQ(c.distance, p.camera->orbitDistance) << c.notches;
    }
}

TEST_F(CameraTest, OrbitKeepsAboveTheSeaOnTheSeaMap)
{
    SetMapKind(MapSea);
    Player& p = StartMission(Vector3(0.0f, 150.0f, 0.0f));
    p.camera->SetMode(PlayerCamera::Orbit);
    // At 280 down and 75 sideways, even the shortest orbit of 300 would put the camera near y =
    // 150 - 290 = -140, so the floor of 100 has to act.
    p.camera->orbitHeight = -300.0f;
    for (int i = 0; i < 30; ++i) {
        Key(Key::Numpad2, true);
        Input();
        p.camera->Update(0.1f, false);
        EXPECT_GE(p.camera->position.y, 100.0f - 0.01f) << i;
    }
}

// A flat ground at height 0: an orbit camera below it is pulled in front of it, then glides back
// out at a rate of 25 a second of game time once the ground no longer blocks.
TEST_F(CameraTest, GroundHitPullsTheOrbitInThenGlidesBack)
{
    // A square split into two triangles, both wound so that (b - a) x (c - a) points up, towards
    // the aircraft.
    world->groundCollision.Vertices() = {Vector3(-50000, 0, -50000), Vector3(50000, 0, -50000), Vector3(-50000, 0, 50000),
                                         Vector3(50000, 0, 50000)};
    world->groundCollision.Indices() = {0, 2, 1, 1, 2, 3};
    ASSERT_TRUE(world->groundCollision.Build());
    Player& p = StartMission(Vector3(0.0f, 200.0f, 0.0f));
    PlayerCamera& cam = *p.camera;
    cam.SetMode(PlayerCamera::Orbit);
    cam.orbitHeight = -300.0f;
    cam.orbitDistance = 2000.0f;
    // Starting fully out shows that the pull-in is a jump: a glide at rate 25 over 1/60 s would
    // still leave at least 2000 x e^(-25/60), about 1318, well above the 1000 checked below.
    cam.easedDistance = 2000.0f;
    cam.Update(Frame60, false);
    EXPECT_GT(cam.position.y, 0.0f) << "in front of the ground";
    EXPECT_LT(cam.easedDistance, 1000.0f);

    // The ground no longer blocks: one frame of the glide is eased + (L - eased) x (1 - e^(-25 dt)),
    // L the distance from the ray's origin to the wanted spot.
    cam.orbitHeight = 300.0f;
    const float dt = 0.01f;
    const float eased = cam.easedDistance;
    cam.Update(dt, false);
    // The angle and the ray's origin are read after Update, so the expected spot is built from the
    // values this frame ended with.
    const float c = std::cos(cam.orbitAngle), s = std::sin(cam.orbitAngle);
    const Vector3 o(-75.0f * s, cam.orbitHeight + 20.0f, 75.0f * c);
    // The offset gives just a direction: its length, about 329 at height 300, is scaled to
    // orbitDistance.
    const Vector3 wanted = fighter->GetTargetBody()->GetDrawnPosition() + o * (cam.orbitDistance / Length(o));
    const float l = Length(wanted - cam.rayOrigin);
    // With dt at 0.01 the frame closes 1 - e^(-0.25), about 22%, of the gap.
    EXPECT_NEAR(eased + (l - eased) * (1.0f - std::exp(-25.0f * dt)), cam.easedDistance, 0.05f);
    EXPECT_NEAR(cam.easedDistance, Length(cam.position - cam.rayOrigin), 0.05f);
    // Two more seconds shrink the gap by e^(-50), leaving nothing but rounding.
    for (int i = 0; i < 200; ++i)
        cam.Update(dt, false);
    EXPECT_NEAR(l, cam.easedDistance, 0.5f);
}

TEST_F(CameraTest, RayAlongTheHitPlaneKeepsThePosition)
{
    PlayerCamera camera(world.get());
    camera.rayOrigin = Vector3(0.0f, 0.0f, 0.0f);
    camera.rayDirection = Vector3(1.0f, 0.0f, 0.0f);
    camera.position = Vector3(500.0f, 0.0f, 0.0f);
    Vector3 point(100.0f, 0.0f, 0.0f);
    Vector3 up(0.0f, 1.0f, 0.0f);
    float depth = 0.0f;
    // The normal is at right angles to the ray, so the distance to the plane would be a division
    // by zero; the position must stay as it was.
    EXPECT_FALSE(camera.OnContact(nullptr, nullptr, &point, &up, &depth));
    EXPECT_EQ(500.0f, camera.position.x);
    Vector3 facing(-1.0f, 0.0f, 0.0f);
    // Now the plane faces the ray at x = 100, and the camera stops one unit short of it, at 99.
    camera.OnContact(nullptr, nullptr, &point, &facing, &depth);
    EXPECT_FLOAT_EQ(99.0f, camera.position.x);
    EXPECT_FLOAT_EQ(99.0f, camera.easedDistance);
}

// A frame of 1.45 s (one second at play's time scalar) in every view: nothing diverges, and the
// smoothed views close on their targets as a second of game time at their rate does (the nose
// view's 5.5, the chase's 3.5 a second), never overshooting.
TEST_F(CameraTest, SlowFramesStayFinite)
{
    Player& p = StartMission();
    Quaternion pitched;
    pitched.RotateX(0.3f);
    pitched.RotateY(0.7f);
    fighter->SetPose(Vector3(0.0f, 3000.0f, 0.0f), pitched);
    for (uint32_t mode : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 11u, 16u}) {
        p.camera->SetMode(mode);
        // A unit quaternion well away from the target, put back for each mode so that one view's
        // result doesn't feed the next.
        const Quaternion start(0.5f, 0.5f, 0.5f, 0.5f);
        p.camera->orientation = start;
        p.camera->Update(1.45f, false);
        EXPECT_TRUE(Finite(p.camera->position)) << mode;
        EXPECT_TRUE(Finite(p.camera->orientation)) << mode;
        if (mode == PlayerCamera::Nose || mode == PlayerCamera::ChaseNear) {
            Quaternion target = pitched;
            // The camera's orientation is the inverse of the aircraft's, so the target is the
            // conjugate.
            target.Conjugate();
            const float rate = mode == PlayerCamera::Nose ? 5.5f : 3.5f;
            const float left = Angle(target, p.camera->orientation);
            // The share of the angle left is e^(-7.975), about 0.0003, for the nose and
            // e^(-5.075), about 0.006, for the chase. A plain step of rate x dt would be 7.975
            // times the gap and swing far past the target.
            EXPECT_NEAR(left, Angle(target, start) * std::exp(-rate * 1.45f), 1e-3f) << mode;
        }
    }
}

TEST_F(CameraTest, ViewsFromAboveAndBelowKeepTheirHeadingWithTheNoseVertical)
{
    Player& p = StartMission();
    p.camera->SetMode(PlayerCamera::Above);
    p.camera->Update(Frame60, false);
    const Quaternion level = p.camera->orientation;
    Quaternion up;
    up.RotateX(-HalfPi);
    // With the nose vertical its direction has no horizontal part to take a heading from, so the
    // view has to hold the level one.
    fighter->SetPose(Vector3(0.0f, 3000.0f, 0.0f), up);
    p.camera->Update(Frame60, false);
    EXPECT_TRUE(Finite(p.camera->orientation));
    EXPECT_NEAR(0.0f, Angle(level, p.camera->orientation), 1e-4f);
    p.camera->SetMode(PlayerCamera::Below);
    p.camera->Update(Frame60, false);
    EXPECT_TRUE(Finite(p.camera->orientation));
    EXPECT_FLOAT_EQ(3000.0f - 4.0f * fighter->cameraExtents[0], p.camera->position.y);
}

TEST_F(CameraTest, ListenerFollowsTheCamera)
{
    Player& p = StartMission();
    p.camera->SetMode(PlayerCamera::ChaseMid);
    p.camera->Update(Frame60, false);
    // Compared exactly: the listener must get the camera's own values from the same Update.
    EXPECT_EQ(p.camera->position.x, audio->ears.position.x);
    EXPECT_EQ(p.camera->position.z, audio->ears.position.z);
    EXPECT_EQ(p.camera->orientation.w, audio->ears.orientation.w);
    EXPECT_EQ(0.0f, Length(audio->ears.velocity));
}

}  // namespace
}  // namespace zk::player::testing
