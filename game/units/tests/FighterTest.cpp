// The fighter as the world and the manager see it: what construction builds from the type,
// the step listener of a pooled fighter, health as a fraction, respawn and visibility.
#include "game/units/tests/FighterTestSupport.h"

#include "engine/core/Debugger.h"
#include "engine/net/NetClient.h"
#include "engine/base/RenderFacility.h"
#include "engine/core/MathUtil.h"
#include "engine/physics/CollisionObject.h"
#include "engine/physics/RigidBody.h"
#include "engine/render/Mesh.h"
#include "engine/render/TransformStack.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace zk::units {
namespace {

using testing::FighterWorld;

class FighterTest : public FighterWorld {};

// A running mission of a map kind, with no more to it.
class BareMission final : public Mission {
public:
    // Answers land whatever kind a test has set. In the network respawn test the expected zone
    // changes with SetMapKind while this stays the same, so the zone cannot come from here.
    int32_t GetMapKind() const override { return MapLand; }
};

// The type name is the one input of each case. The gun mounts, the gun flag and the side are
// expected to follow from it, and Bandit is the one name here that gives flag 1 and side 1.
TEST_F(FighterTest, GunsAndSideFollowTheTypeName)
{
    struct Case {
        const char* type;
        Vector3 mount;
        int32_t gunFlag;
        int32_t side;
    };
    const Case cases[] = {
        {"Tornado", {50, 5, -20}, 0, 0},
        {"F16", {15, 5, -35}, 0, 0},
        {"F14", {15, 5, -35}, 0, 0},
        {"Bandit", {15, 5, -20}, 1, 1},
    };
    for (const Case& c : cases) {
        Fighter* f = MakeFighter(MakeType(c.type));
        // The guns are a mirrored pair: gun 0 sits at +x and gun 1 at -x with the same y and z.
        // For the Tornado that is 50 and -50.
        for (int k = 0; k < 2; ++k) {
            const FighterGun& gun = *f->guns[size_t(k)];
            EXPECT_EQ(gun.mount.x, k == 0 ? c.mount.x : -c.mount.x) << c.type;
            EXPECT_EQ(gun.mount.y, c.mount.y) << c.type;
            EXPECT_EQ(gun.mount.z, c.mount.z) << c.type;
            EXPECT_EQ(gun.typeFlag, c.gunFlag) << c.type;
            EXPECT_EQ(gun.range, 300.0f) << c.type;
        }
        EXPECT_EQ(f->target->ownerFlag, c.side) << c.type;
        EXPECT_EQ(f->rocketLauncher->side, c.side) << c.type;
        // Reading through at() makes an empty mount list throw instead of reading past its end.
        EXPECT_EQ(f->rocketLauncher->mounts.at(0).x, 30.0f) << c.type;
        // Category bits of a fighter's box, not behaviour flags.
        EXPECT_EQ(f->collisionBox->userValue, 3) << c.type;
        EXPECT_EQ(f->collisionBox->flags & CollisionFlags::Ghost, 0) << c.type;
    }
}

TEST_F(FighterTest, AHullWithoutVerticesGetsASmallBoxAndTheTypeIsCopied)
{
    // No mesh files are written: the hull is the factory's empty mesh.
    Fighter* f = MakeFighter(MakeType("Bandit"));
    const float h = Fighter::DefaultBoxHalf;
    // With no vertices to measure, the camera extents come from the default half size h: 1.5 h for
    // the first and 2 h for the second. The Tornado further down gets 2 h for its first extent as
    // well.
    EXPECT_EQ(f->cameraExtents[0], 2 * 0.75f * h);
    EXPECT_EQ(f->cameraExtents[1], 2 * h);
    EXPECT_GT(f->boundingSphereRadius, 0.0f);
    EXPECT_EQ(f->maxSpeed, 2000.0f);
    EXPECT_EQ(f->minSpeed, 200.0f);
    EXPECT_EQ(f->gunAmmo[0], 100);
    EXPECT_EQ(f->gunAmmo[1], 200);
    EXPECT_EQ(f->rockets[0], 4);
    EXPECT_EQ(f->bombs, 6);
    EXPECT_EQ(f->throttle, 4.0f);
    // Forward is -z, so a forward speed of 760 appears as -760 here and as +760 in the engine
    // value below. The engine maximum equals the type's top speed of 2000.
    EXPECT_EQ(f->localVelocity.z, -760.0f);
    EXPECT_EQ(f->fuel, 2000.0f);
    EXPECT_EQ(f->GetTrail()->trailPoints.size(), 1u);
    EXPECT_EQ(f->GetEngineValue(), 760.0f);
    EXPECT_EQ(f->GetEngineMaximum(), 2000.0f);

    // The Tornado's camera takes its depth for both extents.
    Fighter* tornado = MakeFighter(MakeType("Tornado"));
    EXPECT_EQ(tornado->cameraExtents[0], 2 * h);
}

// The load counter belongs to the process and not to the test, so the result depends on what ran
// earlier. The count taken beforehand tells whether this test's mesh factory should see one
// request or none, which lets the test pass alone as well as after others.
TEST_F(FighterTest, TheShadowMeshIsLoadedOnceForAllFighters)
{
    FighterType* type = MakeType("F16");
    const int before = Fighter::ShadowLoads();
    MakeFighter(type);
    MakeFighter(type);
    // Two fighters were made, yet the count is 1 in either case: they share the one mesh.
    EXPECT_EQ(Fighter::ShadowLoads(), 1);
    // Loaded here unless an earlier case of this process already had it.
    EXPECT_EQ(meshes.requests["Models\\Shadow.ZKM"], before == 0 ? 1 : 0);
    EXPECT_NE(Fighter::ShadowMesh(), nullptr);
}

// Takes one fighter into the world, out of it and in again, with a simulated frame both outside
// and inside. Its height of 50 under a lower limit of 100 makes ditching the visible sign that its
// step code has run.
TEST_F(FighterTest, APooledFighterStaysOneStepListenerAndDoesNothingOutsideTheWorld)
{
    SetMapKind(MapSea);
    Fighter* f = MakeFighter(MakeType("Bandit"));
    // Below the ditching height of a sea map.
    f->SetAltitudeBand(100.0f, 5000.0f);
    f->SetPose(Vector3(0, 50, 0), Quaternion());
    // Held by reference, so the size read later is the current one. The first count is taken after
    // the fighter is made but before it enters the world.
    auto& listeners = world->physicsWorld->stepListeners;
    const size_t before = listeners.size();

    world->AddObject(f);
    world->RemoveObject(f);
    Frame(0.1f);
    // The frame has run with the fighter outside the world. Had its step code acted, the height
    // alone would have wrecked it.
    EXPECT_EQ(f->wrecked, 0) << "a parked fighter must not ditch";
    EXPECT_EQ(f->target->health, 1000.0f);

    world->AddObject(f);
    // Entering the world twice adds one listener and not two. A second entry would run the
    // fighter's step twice in each physics step.
    EXPECT_EQ(listeners.size(), before + 1);
    Frame(0.1f);
    EXPECT_EQ(f->wrecked, 1) << "back in the world it steps again";
    EXPECT_EQ(f->target->health, -10.0f);
}

// The health is divided by the full value of its kind, 5000 for the local player and 1000 for
// others, and held between 0 and 1. So 1000 is 0.2 for the player but full for another aircraft,
// 5000 on another aircraft stays at 1, and negative health reads as 0. The flag chooses between
// the fraction and the same value times 100.
TEST_F(FighterTest, HealthIsAFractionOfTheFullHealthOfItsKind)
{
    struct Case {
        bool player;
        float health;
        float fraction;
        float percent;
    };
    const Case cases[] = {
        {true, 5000.0f, 1.0f, 100.0f}, {false, 1000.0f, 1.0f, 100.0f}, {true, 2500.0f, 0.5f, 50.0f},
        {false, 250.0f, 0.25f, 25.0f}, {true, 1000.0f, 0.2f, 20.0f},   {false, 5000.0f, 1.0f, 100.0f},
        {true, -5.0f, 0.0f, 0.0f},     {false, -10.0f, 0.0f, 0.0f},
    };
    FighterType* type = MakeType("F16");
    Fighter* player = MakeFighter(type);
    Fighter* other = MakeFighter(type);
    // This pointer is what makes one of two otherwise equal fighters the local player, and with it
    // decides which full value applies.
    services.Fighters().player = player;
    world->AddObject(player);
    world->AddObject(other);
    ASSERT_TRUE(player->IsLocalPlayer());
    ASSERT_FALSE(other->IsLocalPlayer());
    for (const Case& c : cases) {
        Fighter* f = c.player ? player : other;
        f->target->health = c.health;
        EXPECT_FLOAT_EQ(f->GetHealth(true), c.fraction) << c.player << " " << c.health;
        EXPECT_FLOAT_EQ(f->GetHealth(false), c.percent) << c.player << " " << c.health;
    }
    // In a network game every aircraft counts out of 1000.
    NetClient client;
    app.gameScreen.netClient = &client;
    // The same 1000 that gave 0.2 in the table now gives 1, because the player is also measured
    // against 1000 once a client is set.
    player->target->health = 1000.0f;
    EXPECT_FLOAT_EQ(player->GetHealth(true), 1.0f);
    app.gameScreen.netClient = nullptr;
}

// Every state checked at the end is first put to something Respawn has to overwrite, so a field it
// forgets shows up as a failure.
TEST_F(FighterTest, RespawnWithoutAMissionEndsALandingAtTheLandOrigin)
{
    Fighter* f = FlyPlayer(Vector3(13000, -6000, -24000));
    Quaternion turned;
    turned.RotateY(1.0f);
    f->SetPose(Vector3(5000, 300, 7000), turned);
    f->landing = f->servicing = 1;
    // A respawn in the middle of a landing finds the body switched off. Unless it is enabled
    // again, the physics would not move the new aircraft.
    f->GetTargetBody()->Disable();
    f->throttle = 9.0f;
    f->fuel = 3.0f;
    f->deathPending = 0;
    f->target->health = -3.0f;

    f->Respawn();

    const Vector3 p = Pos(f);
    EXPECT_EQ(p.x, 0.0f);
    EXPECT_EQ(p.y, 0.0f);
    EXPECT_EQ(p.z, 0.0f);
    Quaternion q;
    f->GetTargetBody()->GetOrientation(q);
    // For a unit quaternion w = 1 means no rotation at all, so the other three parts need no check
    // of their own.
    EXPECT_FLOAT_EQ(q.w, 1.0f);
    EXPECT_EQ(f->landing, 0);
    EXPECT_EQ(f->servicing, 0);
    EXPECT_TRUE(f->GetTargetBody()->IsEnabled());
    EXPECT_EQ(f->throttle, 4.0f);
    EXPECT_EQ(f->fuel, 2000.0f);
    EXPECT_EQ(f->deathPending, 1);
    EXPECT_EQ(f->target->health, 5000.0f);
}

// In flight the aircraft is drawn between its last two steps; respawned it is drawn at its new
// place at once, and from there it flies on, never swept across the map from where it died.
TEST_F(FighterTest, ARespawnedFighterIsDrawnAtItsNewPlaceAtOnce)
{
    SetUpFlightPhysics(*world->physicsWorld);
    Fighter* f = FlyPlayer(Vector3(20000, 3000, 20000));
    RigidBody* body = f->GetTargetBody();
    // Frames that leave part of a step carried: drawn short of where the aircraft stands.
    for (int i = 0; i < 30; ++i)
        Frame(1.45f / 100.0f);
    // With no carried time the aircraft would be drawn exactly at its last step, and the test
    // would show nothing about the drawing between steps.
    ASSERT_GT(world->physicsWorld->CarriedTime(), 0.0f);
    EXPECT_GT(Length(body->GetDrawnPosition() - Pos(f)), 1.0f);
    // The way covered in one physics step, taken before the respawn. It is the most the drawn
    // aircraft may be away from the origin one frame later.
    const float perStep = Length(body->GetLinearVelocity()) * FlightStepSeconds;

    f->Respawn();
    EXPECT_LT(Length(body->GetDrawnPosition() - Vector3(0, 0, 0)), 1e-3f);
    // A quaternion and its negative stand for the same rotation, so the sign of w is left out.
    EXPECT_FLOAT_EQ(std::fabs(body->GetDrawnOrientation().w), 1.0f);
    // The next frame's step starts from the new place.
    Frame(1.45f / 100.0f);
    // Had the position of the step before the respawn been kept, the drawing would blend between
    // the origin and a point some 28000 away and land far outside this limit.
    EXPECT_LT(Length(body->GetDrawnPosition()), perStep);
}

// In a network game the new place is random, so each zone is tried 20 times against its bounds.
// The height is fixed at 800, and x and z lie less than 25000 from the zone's origin: over the sea
// x falls between -115000 and -65000.
TEST_F(FighterTest, NetworkRespawnIsHighAboveTheZoneOriginWithinReach)
{
    BareMission mission;
    Mission::running = &mission;
    NetClient client;
    app.gameScreen.netClient = &client;
    struct Case {
        int32_t kind;
        float originX;
    };
    const Case cases[] = {{MapLand, 0.0f}, {MapAir, 90000.0f}, {MapSea, -90000.0f}};
    Fighter* f = FlyPlayer(Vector3(0, 0, 0));
    for (const Case& c : cases) {
        SetMapKind(c.kind);
        for (int i = 0; i < 20; ++i) {
            f->Respawn();
            const Vector3 p = Pos(f);
            EXPECT_EQ(p.y, 800.0f) << c.kind;
            EXPECT_LT(std::fabs(p.x - c.originX), 25000.0f) << c.kind;
            EXPECT_LT(std::fabs(p.z), 25000.0f) << c.kind;
            // The full health is 1000 here and not the player's usual 5000, in line with how
            // GetHealth counts in a network game.
            EXPECT_EQ(f->target->health, 1000.0f) << c.kind;
        }
    }
    app.gameScreen.netClient = nullptr;
}

// Both aircraft stand at the same point in front of the camera, so the different answers come from
// who they are and not from where they are. Moving the other one behind the camera then shows that
// its answer does depend on the place.
TEST_F(FighterTest, ThePlayersOwnAircraftIsNotInTheVisibleListsOthersAreWhenInFront)
{
    FighterType* type = MakeType("F16");
    Fighter* player = FlyPlayer(Vector3(0, 0, 100), type);
    Fighter* other = MakeFighter(type);
    other->SetPose(Vector3(0, 0, 100), Quaternion());
    world->AddObject(other);
    EXPECT_EQ(player->QueryVisibility(world.get(), &rig.camera), 0);
    EXPECT_EQ(other->QueryVisibility(world.get(), &rig.camera), 2);
    // Far behind the near plane, beyond its sphere.
    other->SetPose(Vector3(0, 0, -5000), Quaternion());
    EXPECT_EQ(other->QueryVisibility(world.get(), &rig.camera), 0);
}

// A mesh that notes the world matrix it is drawn with.
class PoseMesh final : public Mesh {
public:
    PoseMesh(std::vector<std::pair<const Mesh*, Matrix>>* draws, TransformStack* stack)
        : draws_(draws), stack_(stack)
    {
    }
    void Update(float) override {}
    // Stores a copy of the current matrix at the moment of drawing, so later pushes and pops do
    // not change what was noted.
    void Render() override { draws_->emplace_back(this, stack_->current); }
    Mesh* Clone() override { return nullptr; }

private:
    std::vector<std::pair<const Mesh*, Matrix>>* draws_;
    TransformStack* stack_;
};

// Gives each part of a type its own recording mesh. All of them write to one list, which keeps the
// order of drawing, and DrawsOf picks out a single part by the address of its mesh. A mesh used
// for two flaps therefore comes back with two matrices.
class FighterRenderTest : public FighterWorld {
protected:
    FighterRenderTest()
    {
        stack = rig.engine->renderFacility->transformStack;
        for (auto& m : parts)
            m = std::make_unique<PoseMesh>(&draws, stack);
    }

    // The matrices the mesh was drawn with, in order.
    std::vector<Matrix> DrawsOf(int part) const
    {
        std::vector<Matrix> out;
        for (const auto& [mesh, matrix] : draws)
            if (mesh == parts[size_t(part)].get())
                out.push_back(matrix);
        return out;
    }
    void Draw(Fighter* f)
    {
        // The list is emptied and the stack set to identity each time, so the noted matrices
        // belong to this one Render and map straight from the part's own space into the world.
        draws.clear();
        stack->LoadIdentity();
        f->Render(world.get(), &rig.camera);
    }
    static Vector3 Apply(const Matrix& m, const Vector3& p)
    {
        Vector3 out;
        return m.TransformCoord(out, p);
    }

    TransformStack* stack = nullptr;
    std::vector<std::pair<const Mesh*, Matrix>> draws;
    std::array<std::unique_ptr<PoseMesh>, 8> parts;
};

void ExpectPoint(const Vector3& got, const Vector3& want, const char* what)
{
    EXPECT_NEAR(got.x, want.x, 1e-3f) << what;
    EXPECT_NEAR(got.y, want.y, 1e-3f) << what;
    EXPECT_NEAR(got.z, want.z, 1e-3f) << what;
}

// The aircraft stands at the origin without a turn, so points of the model and of the world can be
// compared directly. Each wing is tested with its pivot, which must stay put, and with a point 10
// further out, which must swing back.
TEST_F(FighterRenderTest, SwingWingsSweepBackAboutTheirPivotsWithTheFlapsOnThem)
{
    ASSERT_NE(stack, nullptr);
    FighterType* type = MakeType("Tornado");
    type->hullMesh = parts[0].get();
    type->wingMesh1 = parts[1].get();
    type->wingMesh2 = parts[2].get();
    // Flaps 0 and 1 share one mesh and flaps 2 and 3 another, so two draws are expected of each,
    // in flap order.
    type->frontFlapMeshes = {parts[3].get(), parts[3].get(), parts[4].get(), parts[4].get()};
    type->frontFlapPivots = {Vector3(25, 1, 2), Vector3(30, 1, 3), Vector3(-25, 1, 2), Vector3(-30, 1, 3)};
    Fighter* f = FlyPlayer(Vector3(0, 0, 0), type);
    const Vector3 pivot(20.716f, 0.992f, 1.165f);
    const Vector3 mirrored(-pivot.x, pivot.y, pivot.z);

    Draw(f);
    ASSERT_EQ(DrawsOf(1).size(), 1u);
    ExpectPoint(Apply(DrawsOf(1)[0], pivot + Vector3(10, 0, 0)), pivot + Vector3(10, 0, 0), "unswept at rest");
    ASSERT_EQ(DrawsOf(0).size(), 1u) << "the hull";

    // Above the type's top speed of 2000, where the wings are fully swept. The angle is set in
    // Update and Render only uses it, so Update has to run before the next draw.
    f->speed = 2100.0f;
    rig.engine->frameTime = 1.0f / 30.0f;
    f->Update(world.get(), &rig.camera);
    EXPECT_FLOAT_EQ(f->wingSweep, QuarterPi);
    Draw(f);
    const Matrix wing1 = DrawsOf(1).at(0);
    const Matrix wing2 = DrawsOf(2).at(0);
    ExpectPoint(Apply(wing1, pivot), pivot, "wing 1 turns about its pivot");
    ExpectPoint(Apply(wing2, mirrored), mirrored, "wing 2 turns about its pivot");
    // A point 10 out from the pivot and turned by 45 degrees ends about 7.07 out and 7.07 back,
    // back being +z. Both tips go toward +z, so the two wings turn in opposite directions.
    const float r = 10.0f * std::sqrt(0.5f);
    ExpectPoint(Apply(wing1, pivot + Vector3(10, 0, 0)), pivot + Vector3(r, 0, r), "wing 1 tip goes back");
    ExpectPoint(Apply(wing2, mirrored + Vector3(-10, 0, 0)), mirrored + Vector3(-r, 0, r), "wing 2 tip goes back");
    // The flaps ride on their wings: flaps 0 and 1 on wing 1, the rest on wing 2.
    const std::vector<Matrix> first = DrawsOf(3);
    const std::vector<Matrix> second = DrawsOf(4);
    ASSERT_EQ(first.size(), 2u);
    ASSERT_EQ(second.size(), 2u);
    // A flap mesh is modelled around its own pivot, so its origin must land where the wing's
    // matrix carries that pivot. A flap placed from the hull instead would stay behind when the
    // wing sweeps.
    ExpectPoint(Apply(first[0], Vector3(0, 0, 0)), Apply(wing1, type->frontFlapPivots[0]), "flap 0");
    ExpectPoint(Apply(first[1], Vector3(0, 0, 0)), Apply(wing1, type->frontFlapPivots[1]), "flap 1");
    ExpectPoint(Apply(second[1], Vector3(0, 0, 0)), Apply(wing2, type->frontFlapPivots[3]), "flap 3");
}

// Changes the type between draws and counts what appears. The propeller flag is compared as a
// whole, so "P " with a trailing blank draws no propellers where "P" draws two, one for each
// position. The cockpit is drawn when its reference point differs from zero.
TEST_F(FighterRenderTest, PartsAreDrawnWhereTheTypeSaysAndOnlyWhenItHasThem)
{
    ASSERT_NE(stack, nullptr);
    FighterType* type = MakeType("F16");
    type->hullMesh = parts[0].get();
    type->propellerMesh = parts[1].get();
    type->propellerPositions = {Vector3(5, 0, -40), Vector3(-5, 0, -40)};
    type->cockpitMesh = parts[2].get();
    type->tailFlapMeshes = {parts[3].get(), parts[4].get()};
    type->tailFlapPivots = {Vector3(8, 0, 30), Vector3(-8, 0, 30)};
    Fighter* f = FlyPlayer(Vector3(100, 200, 300), type);

    struct Case {
        const char* propellerFlag;
        Vector3 cockpit;
        size_t propellers;
        size_t cockpits;
    };
    const Case cases[] = {
        {"J", {0, 0, 0}, 0, 0},
        {"P", {0, 0, 0}, 2, 0},
        {"P ", {0, 0, -0.5f}, 0, 1},
    };
    for (const Case& c : cases) {
        // The fighter already exists when its type is changed, so Render has to read the flag and
        // the cockpit point from the type at each draw.
        type->propellerFlag = c.propellerFlag;
        type->referencePoints[2] = c.cockpit;
        Draw(f);
        EXPECT_EQ(DrawsOf(1).size(), c.propellers) << c.propellerFlag;
        EXPECT_EQ(DrawsOf(2).size(), c.cockpits) << c.propellerFlag;
        ASSERT_EQ(DrawsOf(0).size(), 1u);
        ExpectPoint(Apply(DrawsOf(0)[0], Vector3(0, 0, 0)), Vector3(100, 200, 300), "the hull at the body");
    }
    // Tail flaps outside a roll: each half turns about its vertical axis against its deflection.
    f->flapDeflection = {0.3f, -0.3f};
    Draw(f);
    const Vector3 edge(0, 0, 5);
    const Matrix first = DrawsOf(3).at(0);
    const Matrix second = DrawsOf(4).at(0);
    // Subtracting the drawn origin removes the position and leaves the turn alone. An edge 5
    // behind the pivot moves by 5 * sin(-0.3), about -1.48, in x, and the other half, deflected
    // the opposite way, by about +1.48.
    const Vector3 left = Apply(first, edge) - Apply(first, Vector3(0, 0, 0));
    const Vector3 right = Apply(second, edge) - Apply(second, Vector3(0, 0, 0));
    EXPECT_NEAR(left.x, 5.0f * std::sin(-0.3f), 1e-4f);
    EXPECT_NEAR(right.x, -left.x, 1e-4f);
    // The body at (100, 200, 300) plus the flap's pivot (8, 0, 30).
    ExpectPoint(Apply(first, Vector3(0, 0, 0)), Vector3(108, 200, 330), "at its pivot");

    f->wrecked = 1;
    Draw(f);
    EXPECT_TRUE(draws.empty()) << "a wreck is not drawn";
}

} // namespace
} // namespace zk::units
