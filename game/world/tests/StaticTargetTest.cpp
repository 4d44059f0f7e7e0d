/*
 * Spawns static targets through fake or file-backed meshes and checks their bounds, physics body,
 * pooling, destruction and radar marks. The fixture installs a mesh factory and a kill reporter
 * before anything is spawned, and takes them away only after the targets are destroyed.
 * Destruction takes two steps: SetHealth lowers the hit points, and the next contact sent through
 * the body's listeners notices it and reports the kill. The active list and the pool are static
 * state shared by the tests, so each one has to leave them empty.
 */
#include "game/world/StaticTarget.h"

#include "engine/base/MeshFactory.h"
#include "engine/base/SpriteRenderer.h"
#include "engine/physics/CollisionShapes.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/render/Camera.h"
#include "engine/render/Mesh.h"
#include "game/world/interfaces/FighterInterface.h"
#include "game/world/interfaces/FighterManagerInterface.h"
#include "game/world/GameServices.h"
#include "game/world/Target.h"
#include "game/world/tests/EffectTestSupport.h"

#include "engine/render/FileMeshFactory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace zk {
namespace {

// A mesh that holds points and nothing to draw or animate, which is enough for a target to work
// out its bounding box.
class PointMesh final : public Mesh {
public:
    explicit PointMesh(std::vector<Vector3> points)
    {
        // The single frame is made even for an empty point list, because Clone reads frames[0]
        // without checking.
        frames.resize(1);
        frames[0].points = std::move(points);
    }
    void Update(float) override {}
    void Render() override {}
    Mesh* Clone() override { return new PointMesh(frames[0].points); }
};

// Hands out a box-shaped model for every name but "Missing", which gets a mesh without points
// (what the real factory answers a missing file with).
class ModelFactory final : public MeshFactory {
public:
    Mesh* Load(const SharedString& name, const int32_t*, bool) override
    {
        // Logged before the name is looked at, so requests for a missing model are recorded too,
        // as are those that arrive through Get.
        requested.emplace_back(name.CStr());
        if (name == "Models\\Missing.ZKM") {
            return new PointMesh({});
        }
        // The box runs from (-2, 0, -1) to (2, 6, 1): centre (0, 3, 0), half sizes 2, 3 and 1. The
        // third point is that centre and does not widen it.
        return new PointMesh({Vector3(-2.0f, 0.0f, -1.0f), Vector3(2.0f, 6.0f, 1.0f), Vector3(0.0f, 3.0f, 0.0f)});
    }
    Mesh* Get(const SharedString& name, bool cache) override { return Load(name, nullptr, cache); }
    Mesh* CreateDefault(const void*) override { return new PointMesh({}); }
    Mesh* CreateDefault() override { return new PointMesh({}); }
    void Release(const SharedString&) override {}
    // Each Load returns a fresh mesh and nothing is cached, so the mesh handed back can simply be
    // deleted.
    void ReleaseResource(Mesh* mesh) override { delete mesh; }
    std::vector<std::string> requested;
};

class StubFighter final : public Fighter {
public:
    RigidBody* GetTargetBody() override { return body; }
    bool IsHealthRemote() override { return false; }
    float GetThrottle() const override { return 4.0f; }
    const FighterTrail* GetTrail() const override { return nullptr; }
    float GetEngineValue() const override { return 0.0f; }
    float GetEngineMaximum() const override { return 0.0f; }
    // Not owned; the radar test points it at a body of its own.
    RigidBody* body = nullptr;
};

class PlayerOnlyManager final : public FighterManager {
public:
    void Update(World*, Camera*, float) override {}
    void ReleaseAllFighters() override {}
    // The fighter is a member of the manager, so this pointer holds only as long as the manager
    // does.
    Fighter* GetPlayerFighter() override { return &player; }
    Fighter* FindFighter(Target*) override { return nullptr; }
    StubFighter player;
};

// Keeps where the aligned textures went and how.
class MarkRecorder final : public SpriteRenderer {
public:
    void DrawTexture(TextureHandle*, const Rect*, const float*, const uint8_t*, int) override {}
    void DrawTextureStretched(TextureHandle*, const Rect*, const FloatRect*, const uint8_t*, int) override {}
    void DrawTextureTransformed(TextureHandle*, const Rect*, const float*, const float*, const uint8_t*,
                                int) override {}
    void FillRectF(const FloatRect*, const uint8_t*, Shader*) override {}
    void FillRect(const FloatRect*, const uint8_t*) override {}
    void DrawTextureFullScreen(TextureHandle*, const uint8_t*, int) override {}
    void DrawSprite(Sprite*, const Rect*, const float*, const uint8_t*, int) override {}
    void DrawTextureAligned(TextureHandle*, const Rect* source, int imageAlign, const float* at, int screenAlign,
                            const uint8_t* colour, int blend) override
    {
        // The two coordinates are copied because the pointer need only be valid during the call.
        // The checks below run inside the draw call, so they cover each mark drawn.
        marks.push_back({at[0], at[1]});
        EXPECT_EQ(source, nullptr);
        EXPECT_EQ(imageAlign, 9);
        EXPECT_EQ(screenAlign, 9);
        EXPECT_EQ(colour, nullptr);
        EXPECT_EQ(blend, 1);
    }
    void DrawSpriteAligned(Sprite*, const Rect*, int, const float*, int, const uint8_t*, int) override {}
    void DrawTextureTransformedAligned(TextureHandle*, const Rect*, const float*, const float*, int,
                                       const uint8_t*, int) override {}
    void FillRectAligned(const FloatRect*, int, const uint8_t*) override {}
    void DrawText(const SharedString&, const float*, int, const uint8_t*, Font*, bool) override {}
    void DrawTextRange(const SharedString&, const Range*, const float*, int, const uint8_t*, Font*,
                       bool) override {}
    std::vector<std::vector<float>> marks;
};

class StaticTargetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MeshFactory::instance = &meshes;
        GameServices services;
        // Flattens a kill to "side name kind", so one string comparison checks all three. The
        // lambda captures the fixture, which is why TearDown has to replace the services.
        services.reportKill = [this](int32_t side, const SharedString& name, int32_t kind) {
            kills.push_back(std::to_string(side) + " " + name.CStr() + " " + std::to_string(kind));
        };
        InstallGameServices(std::move(services));
    }
    void TearDown() override
    {
        // Goes first, while the mesh factory and the physics world the targets were built with
        // still exist.
        StaticTarget::DestroyAllForTests();
        MeshFactory::instance = nullptr;
        InstallGameServices(GameServices{});
        // Drops the fighter manager that the radar test leaves in the globals.
        ResetGameGlobals();
    }

    // One contact reported through the target's own listener.
    static bool Contact(StaticTarget* target)
    {
        CollisionObject* shape = target->body->collisionObject;
        Vector3 at, normal;
        float depth = 0.0f;
        bool made = true;
        for (CollisionListener* listener : shape->listeners) {
            if (listener->mask & CollisionListener::MaskOnContact) {
                // The listener is called before made is looked at. With the operands swapped, one
                // refusal would keep the remaining listeners from hearing of the contact.
                made = listener->OnContact(shape, nullptr, &at, &normal, &depth) && made;
            }
        }
        return made;
    }

    PhysicsWorld world;
    ModelFactory meshes;
    std::vector<std::string> kills;
};

TEST_F(StaticTargetTest, IsBuiltAroundItsModelsBox)
{
    const Vector3 offset(10.0f, 0.0f, 0.0f);
    StaticTarget* target = StaticTarget::Spawn("Depot", "Tank", &offset);
    EXPECT_EQ(meshes.requested, std::vector<std::string>{"Models\\Tank.ZKM"});
    EXPECT_FLOAT_EQ(target->boundCentre.y, 3.0f);
    // Five times the half diagonal of the box: 5 * sqrt(2 * 2 + 3 * 3 + 1 * 1), about 18.7.
    EXPECT_FLOAT_EQ(target->boundRadius, 5.0f * std::sqrt(4.0f + 9.0f + 1.0f));
    EXPECT_EQ(target->flags, 15u);
    Target* own = target->GetTarget();
    EXPECT_EQ(own->kind, TargetKind::Static);
    EXPECT_EQ(own->ownerFlag, 1);
    EXPECT_FLOAT_EQ(own->GetHealth(nullptr), 400.0f);
    CollisionObject* shape = target->body->collisionObject;
    EXPECT_EQ(shape->userValue, 0x10);
    EXPECT_TRUE(shape->HasFlag(CollisionFlags::Heavy));
    EXPECT_EQ(Target::FromBody(shape->GetRigidBody()), own);
    RigidBody* out = nullptr;
    EXPECT_EQ(target->GetBodyCount(), 1);
    EXPECT_TRUE(target->GetBody(0, out));
    EXPECT_EQ(out, target->body);

    // Drawn in the opaque pass while standing; its update carries the scene position to the body.
    Camera camera;
    for (Plane& plane : camera.frustum) {
        plane = Plane();
    }
    // The same default planes are used for a destroyed target further down, where the answer is 0,
    // so the difference comes from the target's state and not from the camera.
    EXPECT_EQ(target->QueryVisibility(nullptr, &camera), 2);
    // Writing the position moves only the scene side; the body follows at the next Update.
    target->position = Vector3(3.0f, 4.0f, 5.0f);
    EXPECT_EQ(target->Update(nullptr, nullptr), 0u);
    Vector3 bodyAt;
    target->body->GetPosition(bodyAt);
    EXPECT_FLOAT_EQ(bodyAt.x, 3.0f);
    EXPECT_FLOAT_EQ(bodyAt.z, 5.0f);

    // A missing model gives a zero box.
    StaticTarget* missing = StaticTarget::Spawn("Ghost", "Missing", &offset);
    // A mesh without points must come out as zeros, not as whatever limits a search for the
    // smallest and largest point starts from.
    EXPECT_FLOAT_EQ(missing->boundRadius, 0.0f);
    EXPECT_FLOAT_EQ(missing->boundCentre.x, 0.0f);
}

// A building stays where the mission put it: the world's gravity does not pull its body down
// between the updates that place it.
TEST_F(StaticTargetTest, StandsWhereItWasPutWhileTheWorldSteps)
{
    world.SetGravity(Vector3(0.0f, -98.0f, 0.0f));
    const Vector3 offset(100.0f, 40.0f, -30.0f);
    StaticTarget* target = StaticTarget::Spawn("Depot", "Tank", &offset);
    // Ten seconds of gravity. Placing the body again each frame would not hide a fall, because its
    // speed would keep building up: step n would drop it by about n * 0.11, past the tolerance
    // after a few frames.
    for (int frame = 0; frame < 300; ++frame) {
        target->Update(nullptr, nullptr);
        // The step follows the update, so the position read after the loop has been through a step
        // with nothing to put it back.
        world.Step(1.0f / 30.0f);
    }
    Vector3 at;
    target->body->GetPosition(at);
    EXPECT_NEAR(at.y, 40.0f, 0.5f) << "the body sank";
    EXPECT_NEAR(at.x, 100.0f, 0.5f);
}

// Anything that touches it (a rocket's blast, a tracer) wakes its body. It still stays where it was
// put, and its box with it: an awake body falls faster with every step between the updates that
// place it, and rockets and guns would meet its box ever deeper under the ground.
TEST_F(StaticTargetTest, StaysWhereItWasPutAfterSomethingTouchedIt)
{
    world.SetGravity(Vector3(0.0f, -171.675f, 0.0f));
    const Vector3 offset(100.0f, 40.0f, -30.0f);
    StaticTarget* target = StaticTarget::Spawn("Depot", "Tank", &offset);
    target->body->AddToWorld();
    // A blast's sphere, for a few frames, in the middle of the box.
    RigidBody blast(new CollisionSphere(1.0f));
    // The box's centre is the position plus boundCentre, so the sphere overlaps it from the first
    // step.
    blast.SetPosition(target->position + target->boundCentre);
    blast.AddToWorld();
    blast.Enable();
    bool woken = false;
    for (int frame = 0; frame < 200; ++frame) {
        target->Update(nullptr, nullptr);
        world.Step(1.0f / 20.0f);
        // Remembered across frames, since the body may no longer be awake when the loop ends.
        woken = woken || target->body->IsEnabled();
        // The sphere takes part in six steps, frames 0 to 5. The other 194 show whether the woken
        // body sinks on its own.
        if (frame == 5) {
            blast.RemoveFromWorld();
        }
    }
    // Without a wake-up the checks below would pass without having tested anything.
    ASSERT_TRUE(woken) << "the blast never touched it";
    Vector3 box;
    // Read from the collision object and not the body, because the box is what rockets and guns
    // meet.
    target->body->collisionObject->GetPosition(box);
    EXPECT_NEAR(box.y, target->position.y + target->boundCentre.y, 0.5f) << "its box sank";
    EXPECT_NEAR(box.x, target->position.x + target->boundCentre.x, 0.5f);
}

TEST_F(StaticTargetTest, SpawnReusesThePooledTargetOfItsModel)
{
    const Vector3 offset(1.0f, 2.0f, 3.0f);
    StaticTarget* first = StaticTarget::Spawn("Alpha", "Tank", &offset);
    // The target goes into the pool destroyed and with health below zero, so reuse has to restore
    // both, not just the name.
    first->GetTarget()->SetHealth(-5.0f, nullptr, false);
    Contact(first);
    ASSERT_TRUE(first->destroyed);
    StaticTarget::ReleaseAll();
    EXPECT_EQ(StaticTarget::Find("Alpha"), nullptr);
    EXPECT_TRUE(StaticTarget::Active().empty());

    StaticTarget* reused = StaticTarget::Spawn("Bravo", "Tank", &offset);
    EXPECT_EQ(reused, first);
    EXPECT_EQ(reused->name, "Bravo");
    EXPECT_FALSE(reused->destroyed);
    EXPECT_FLOAT_EQ(reused->GetTarget()->GetHealth(nullptr), 400.0f);
    // Reuse takes the target out of the pool; one left there could be handed out twice.
    EXPECT_TRUE(StaticTarget::Pool().empty());

    StaticTarget* other = StaticTarget::Spawn("Charlie", "Truck", &offset);
    EXPECT_NE(other, first);
    // Active targets stay in spawn order, which lookups by name and the order of the radar marks
    // rely on.
    EXPECT_EQ(StaticTarget::Active(), (std::vector<StaticTarget*>{reused, other}));
}

TEST_F(StaticTargetTest, ReportsKindFiveOnceAtTheNextContactAfterHealthRunsOut)
{
    const Vector3 offset(0.0f, 0.0f, 50.0f);
    StaticTarget* target = StaticTarget::Spawn("Radar", "Tank", &offset);
    EXPECT_TRUE(Contact(target));
    EXPECT_TRUE(kills.empty());

    target->GetTarget()->SetHealth(0.0f, nullptr, false);
    // Lowering the health reports nothing by itself; the kill waits for a contact.
    EXPECT_TRUE(kills.empty());
    EXPECT_TRUE(Contact(target));
    // The second contact finds the target already destroyed and must not report it again.
    EXPECT_TRUE(Contact(target));
    EXPECT_EQ(kills, std::vector<std::string>{"1 Radar 5"});
    EXPECT_TRUE(target->destroyed);
    // A destroyed target is moved far below the ground, and its x and z go to 0, so the 50 it was
    // spawned with is lost.
    EXPECT_FLOAT_EQ(target->position.y, -100000.0f);
    EXPECT_FLOAT_EQ(target->position.x, 0.0f);
    EXPECT_FLOAT_EQ(target->position.z, 0.0f);
    EXPECT_FALSE(StaticTarget::IsAlive("Radar"));

    Camera camera;
    for (Plane& plane : camera.frustum) {
        plane = Plane();
    }
    EXPECT_EQ(target->QueryVisibility(nullptr, &camera), 0);
}

TEST_F(StaticTargetTest, FirstOfTwoWithOneNameAnswers)
{
    const Vector3 offset(0.0f, 0.0f, 0.0f);
    StaticTarget* first = StaticTarget::Spawn("Twin", "Tank", &offset);
    StaticTarget* second = StaticTarget::Spawn("Twin", "Truck", &offset);
    EXPECT_EQ(StaticTarget::Find("Twin"), first);
    EXPECT_EQ(StaticTarget::Active().size(), 2u);
    EXPECT_TRUE(StaticTarget::IsAlive("Twin"));

    first->GetTarget()->SetHealth(0.0f, nullptr, false);
    Contact(first);
    // IsAlive answers for the first target of that name, so the destroyed one hides its standing
    // twin. Names have to differ if each target is to be asked about separately.
    EXPECT_FALSE(StaticTarget::IsAlive("Twin"));
    EXPECT_FALSE(second->destroyed);

    EXPECT_EQ(StaticTarget::Find("Nobody"), nullptr);
    EXPECT_FALSE(StaticTarget::IsAlive("Nobody"));
}

TEST_F(StaticTargetTest, RadarMarksSitAroundThePlayerAndStopAtTheRim)
{
    auto manager = std::make_unique<PlayerOnlyManager>();
    RigidBody playerBody(nullptr);
    playerBody.SetPosition(Vector3(0.0f, 0.0f, 0.0f));
    manager->player.body = &playerBody;
    Globals().fighterManager = std::move(manager);

    // The zone origin is added to every offset; the marks are relative to the player.
    const struct {
        Vector3 offset;
        // World x is mirrored on the radar and z is not: an offset of -20 in x gives 100 + 2,
        // while -500 in z gives 200 - 50.
        float x;
        float y;
    } cases[] = {
        {Vector3(-20.0f, 0.0f, 0.0f), 102.0f, 200.0f}, // inside: 20 / 10 = 2
        {Vector3(0.0f, 0.0f, -500.0f), 100.0f, 150.0f}, // exactly at the radius: on the rim
        {Vector3(0.0f, 0.0f, -900.0f), 100.0f, 150.0f}, // beyond: pulled to the rim
    };
    for (const auto& c : cases) {
        StaticTarget::Spawn("Mark", "Tank", &c.offset);
    }
    // Put the player at the zone origin so only the offsets count.
    Vector3 origin = StaticTarget::Active().front()->position;
    // Undoes the first case's own offset of -20, which leaves the zone origin.
    origin.x += 20.0f;
    playerBody.SetPosition(origin);

    MarkRecorder recorder;
    // The centre is (100, 200), the rim is 50 away and 10 world units make one unit on the radar.
    // An offset of 900 would land 90 out and is held at 50.
    StaticTarget::DrawRadarDots(&recorder, 100.0f, 200.0f, 50.0f, 10.0f);
    ASSERT_EQ(recorder.marks.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(recorder.marks[i][0], cases[i].x) << i;
        EXPECT_FLOAT_EQ(recorder.marks[i][1], cases[i].y) << i;
    }
}

// The models come from files through the mesh factory; a missing file gets its "Invalid mesh",
// whose box is zero.
TEST(StaticTargetFileTest, ModelsComeFromTheirFilesAndAMissingOneGivesAZeroBox)
{
    effecttest::RecordingWorld scene;
    std::filesystem::create_directories("Models");
    // Written with a forward slash although Spawn asks for the name with a backslash, so the
    // factory has to find the file under either form.
    WriteZkm(SharedString("Models/Bunker.ZKM"), effecttest::ChunkMesh(4.0f, 90, 90, 80));
    FileMeshFactory meshes;
    meshes.directories.emplace_back(".");
    // This test runs without the fixture, so it saves the installed factory and puts it back
    // itself.
    MeshFactory* previous = MeshFactory::instance;
    MeshFactory::instance = &meshes;
    {
        PhysicsWorld world;
        const Vector3 offset(0.0f, 0.0f, 0.0f);
        StaticTarget* bunker = StaticTarget::Spawn("Bunker 1", "Bunker", &offset);
        // Half sizes of 2 on each axis give 5 * sqrt(4 + 4 + 4), about 17.3.
        EXPECT_NEAR(bunker->boundRadius, 5.0f * std::sqrt(12.0f), 1e-4f);
        EXPECT_NEAR(bunker->boundCentre.y, 0.0f, 1e-5f);
        StaticTarget* missing = StaticTarget::Spawn("Nothing", "NoSuchModel", &offset);
        ASSERT_NE(missing->mesh, nullptr);
        EXPECT_EQ(missing->boundRadius, 0.0f);
        // Has to come before the end of the block, while the physics world and the file factory
        // are still there.
        StaticTarget::DestroyAllForTests();
    }
    MeshFactory::instance = previous;
}

} // namespace
} // namespace zk
