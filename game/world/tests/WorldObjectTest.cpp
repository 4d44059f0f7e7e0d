/*
 * Drives placed world objects through hits, destruction, reset, visibility queries and a simulated
 * fall, and checks the state each step leaves behind. Hits enter through the collider's OnTouch,
 * which lowers the object's strength; once that drops below zero the object counts as destroyed,
 * and Reset stands it up again. The tests also use process-wide state (game services, mesh batch
 * frame lists, effect pointers, the mesh factory), so they clear or restore it around their
 * checks.
 */
#include "game/world/WorldObject.h"
#include "game/world/WorldObjectCollider.h"

#include "engine/physics/CollisionShapes.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"
#include "engine/render/Camera.h"
#include "game/world/GameServices.h"
#include "game/world/GroundPatch.h"
#include "game/world/MeshBatch.h"
#include "game/world/ObjectModel.h"
#include "game/world/Debris.h"
#include "game/world/GroundExplosion.h"
#include "game/world/SmokeTrail.h"
#include "game/world/SpriteExplosionEmitter.h"
#include "game/world/tests/EffectTestSupport.h"

#include "engine/render/FileMeshFactory.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace zk {
namespace {

// Owns the boxes and colliders, to which the objects hold plain pointers. The objects are locals
// of the test bodies, so they are gone before these members are destroyed.
class WorldObjectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GameServices services;
        // The callback captures the fixture, so TearDown has to replace the services before the
        // fixture goes away.
        services.reportObjectHit = [this](const SharedString& name) { reports.emplace_back(name.CStr()); };
        InstallGameServices(std::move(services));
        model.sphereRadius = 2.0f;
        model.modelFlags = ObjectModel::Hittable;
    }
    void TearDown() override { InstallGameServices(GameServices{}); }

    // A placed object with a map box, its collider and the given ruin patches, reset.
    std::unique_ptr<WorldObject> Place(const char* name, std::vector<GroundPatch*> ruins = {})
    {
        auto object = std::make_unique<WorldObject>();
        object->name = name;
        object->model = &model;
        object->spawnPosition = Vector3(10.0f, 0.0f, 20.0f);
        // Each box sits behind its own unique_ptr, so a later Place may grow the vector without
        // moving a box that an earlier object points to. The colliders rely on the same.
        boxes.push_back(std::make_unique<CollisionBox>(Vector3(4.0f, 4.0f, 4.0f)));
        boxes.back()->userValue = 0x01;
        object->AttachBox(boxes.back().get());
        colliders.push_back(std::make_unique<WorldObjectCollider>(object.get(), ruins.empty()));
        for (size_t i = 0; i < ruins.size(); ++i) {
            // The same index goes to the object's list and to the collider's slot; the two must
            // agree for destruction to find the right patch.
            object->patches.push_back(static_cast<int32_t>(i));
            colliders.back()->SetPatch(ruins[i], static_cast<int32_t>(i));
        }
        object->collider = colliders.back().get();
        boxes.back()->AddListener(object->collider);
        // Reset runs last because it derives the starting state from what was set above: the
        // strength follows from the name and the position from spawnPosition.
        object->Reset();
        return object;
    }

    // A null other body stands for a bullet, which costs 50 strength.
    static void Bullet(WorldObject& object) { object.collider->OnTouch(object.box, nullptr); }
    // A non-null other body counts as a collision and costs 800 strength, whatever the body is.
    void Touch(WorldObject& object) { object.collider->OnTouch(object.box, &other); }

    PhysicsWorld world;
    ObjectModel model;
    CollisionBox other{Vector3(1.0f, 1.0f, 1.0f)};
    std::vector<std::unique_ptr<CollisionBox>> boxes;
    std::vector<std::unique_ptr<WorldObjectCollider>> colliders;
    std::vector<std::string> reports;
};

TEST_F(WorldObjectTest, StrengthFallsByHitUntilTheDestroyingOne)
{
    struct Step {
        bool bullet;
        float strengthAfter;
        bool destroyedAfter;
    };
    // Trees start at 180 and everything else at 800. Four bullets take a tree through 130, 80 and
    // 30 to -20, while a single collision takes it to 180 - 800 = -620. A house survives its first
    // collision because exactly 0 is not yet destroyed; the second brings it to -800.
    const struct {
        const char* name;
        std::vector<Step> hits;
    } cases[] = {
        {"TREE_OAK", {{true, 130.0f, false}, {true, 80.0f, false}, {true, 30.0f, false}, {true, -20.0f, true}}},
        {"TREE", {{false, -620.0f, true}}},
        {"HOUSE", {{false, 0.0f, false}, {false, -800.0f, true}}},
        {"HOUSE", {{true, 750.0f, false}, {true, 700.0f, false}, {true, 650.0f, false},
                   {true, 600.0f, false}, {true, 550.0f, false}, {true, 500.0f, false}}},
        // Destroyed: further touches change nothing.
        {"BIGTREE", {{false, 0.0f, false}, {false, -800.0f, true}, {false, -800.0f, true}, {true, -800.0f, true}}},
    };
    for (const auto& c : cases) {
        auto object = Place(c.name);
        for (const Step& step : c.hits) {
            if (step.bullet) {
                Bullet(*object);
            } else {
                Touch(*object);
            }
            EXPECT_FLOAT_EQ(object->strength, step.strengthAfter) << c.name;
            EXPECT_EQ(object->destroyed, step.destroyedAfter) << c.name;
        }
    }
}

TEST_F(WorldObjectTest, OnlyNamesBeginningWithTreeAreTrees)
{
    // The prefix match is case-sensitive and must start at the first character, so BIGTREE and
    // tree_pine get the ordinary 800. Names shorter than the prefix, the empty one included, do
    // too.
    const struct {
        const char* name;
        bool tree;
        float strength;
    } cases[] = {
        {"TREE", true, 180.0f},       {"TREE_PINE", true, 180.0f}, {"BIGTREE", false, 800.0f},
        {"tree_pine", false, 800.0f}, {"TRE", false, 800.0f},      {"", false, 800.0f},
    };
    for (const auto& c : cases) {
        auto object = Place(c.name);
        EXPECT_EQ(object->IsTree(), c.tree) << c.name;
        EXPECT_FLOAT_EQ(object->strength, c.strength) << c.name;
    }
}

TEST_F(WorldObjectTest, DestructionHidesShowsRuinsReportsOnceAndResetStandsItAgain)
{
    GroundPatch ruinA;
    GroundPatch ruinB;
    ruinA.shown = 0;
    ruinB.shown = 0;
    auto house = Place("HOUSE_1", {&ruinA, &ruinB});
    auto tree = Place("TREE_1");

    // Leaves the house at exactly 0, still standing, so nothing may be reported yet. The next
    // touch destroys it, and the third must not add a second report.
    Touch(*house);
    EXPECT_TRUE(reports.empty());
    Touch(*house);
    Touch(*house);
    Touch(*tree);
    // The tree fell as well, yet only the house is reported.
    EXPECT_EQ(reports, std::vector<std::string>{"HOUSE_1"});
    EXPECT_EQ(house->alive, 0);
    EXPECT_EQ(tree->alive, 0);
    EXPECT_EQ(ruinA.shown, 1);
    EXPECT_EQ(ruinB.shown, 1);
    // Destruction adds bit 0x80 and keeps bit 0, giving 0x01 | 0x80 = 0x81; Reset has to take the
    // added bit off again.
    EXPECT_EQ(house->box->userValue, 0x81);
    EXPECT_TRUE(house->box->HasFlag(CollisionFlags::Ghost));

    // The world's reset hides the listed patches first, then resets each object.
    ruinA.shown = 0;
    ruinB.shown = 0;
    house->Reset();
    EXPECT_EQ(house->alive, 1);
    EXPECT_FALSE(house->destroyed);
    EXPECT_FLOAT_EQ(house->strength, 800.0f);
    EXPECT_EQ(house->box->userValue, 0x01);
    EXPECT_FALSE(house->box->HasFlag(CollisionFlags::Ghost));
    // Reset must not bring the ruins back into view after they have been hidden.
    EXPECT_EQ(ruinA.shown, 0);
    EXPECT_FLOAT_EQ(house->position.x, 10.0f);
    EXPECT_FLOAT_EQ(house->worldCentre.z, 20.0f);
    // The model's radius of 2 is expected to become a world radius of 10, the figure the range
    // test builds on.
    EXPECT_FLOAT_EQ(house->worldRadius, 10.0f);
}

TEST_F(WorldObjectTest, RangeLimitIsInclusiveAndFilesByModelKind)
{
    Camera camera;
    camera.position = Vector3(0.0f, 0.0f, 0.0f);
    // No frustum plane cuts anything: every plane faces away from nothing.
    for (Plane& plane : camera.frustum) {
        // With a zero normal and zero d, the plane distance of any centre is 0, which is not below
        // minus the radius, so the sphere is not culled.
        plane.normal = Vector3(0.0f, 0.0f, 0.0f);
        plane.d = 0.0f;
    }
    float margin = 90.0f;
    auto object = Place("HOUSE");
    object->visibilityMargin = &margin;
    object->worldCentre = Vector3(100.0f, 0.0f, 0.0f); // radius 10: the limit is exactly 100
    // The frame lists are static and could still hold entries from elsewhere, which would upset
    // the exact comparison below.
    MeshBatch::ClearFrameLists();

    // The query returns 0 whether or not the object is filed, so the outcome has to be read from
    // the flags and the list.
    EXPECT_EQ(object->QueryVisibility(nullptr, &camera), 0);
    EXPECT_EQ(object->visibilityFlags, WorldObject::InsideView);
    EXPECT_EQ(MeshBatch::opaqueList, std::vector<WorldObject*>{object.get()});

    object->worldCentre = Vector3(100.01f, 0.0f, 0.0f);
    EXPECT_EQ(object->QueryVisibility(nullptr, &camera), 0);
    EXPECT_EQ(object->visibilityFlags & WorldObject::OutOfRange, WorldObject::OutOfRange);
    // The list was not cleared in between, so a size of 1 means the first entry is still there and
    // this query added none.
    EXPECT_EQ(MeshBatch::opaqueList.size(), 1u);

    // A plane with the sphere wholly behind it keeps it out.
    object->worldCentre = Vector3(50.0f, 0.0f, 0.0f);
    // The centre at x = 50 now lies at distance -50, beyond the radius of 10 on the negative side.
    camera.frustum[0].normal = Vector3(-1.0f, 0.0f, 0.0f);
    camera.frustum[0].d = 0.0f;
    EXPECT_EQ(object->QueryVisibility(nullptr, &camera), 0);
    // In range but out of view leaves both flags unset, which tells this case apart from the
    // out-of-range one.
    EXPECT_EQ(object->visibilityFlags, 0);
    EXPECT_EQ(MeshBatch::opaqueList.size(), 1u);

    // A destroyed object is not filed.
    camera.frustum[0].normal = Vector3(0.0f, 0.0f, 0.0f);
    // The centre is still in range and the plane is neutral again, so destruction alone can keep
    // the object out. Two touches are needed, as the first only brings the strength to 0.
    Touch(*object);
    Touch(*object);
    object->QueryVisibility(nullptr, &camera);
    EXPECT_EQ(MeshBatch::opaqueList.size(), 1u);
    // The list holds a plain pointer to the object, which is destroyed when this test returns.
    MeshBatch::ClearFrameLists();
}

// A sphere dropped onto a map box: it falls through unless its user value has bit 0.
TEST_F(WorldObjectTest, OnlyBodiesWithBitZeroHitThePlacedObjects)
{
    for (int32_t userValue : {0, 1}) {
        auto object = Place("HOUSE");
        MeshBatch batch(nullptr);
        object->box->AddListener(&batch);
        object->box->SetPosition(Vector3(0.0f, 0.0f, 0.0f));
        object->box->AddToWorld();
        // Strong enough to outlast every touch of the fall, so it stays solid.
        const float strong = 1.0e6f;
        // Set after Place, whose Reset would put the strength back to 800. At 800 a touch it lasts
        // 1250 touches.
        object->strength = strong;

        auto* sphere = new CollisionSphere(1.0f);
        sphere->userValue = userValue;
        RigidBody body(sphere);
        body.SetPosition(Vector3(0.0f, 4.0f, 0.0f));
        body.Enable();
        body.AddToWorld();
        world.SetGravity(Vector3(0.0f, -275.0f, 0.0f));
        // Thirty steps of 0.02 make 0.6 seconds. A free fall covers about 0.5 * 275 * 0.36 = 49.5
        // units in that time, far past the -2 tested below.
        for (int i = 0; i < 30; ++i) {
            world.Step(0.02f);
        }
        Vector3 at;
        body.GetPosition(at);
        if (userValue == 0) {
            EXPECT_LT(at.y, -2.0f);
            // Passing through must not count as a touch either, so the strength stays exactly as
            // set.
            EXPECT_FLOAT_EQ(object->strength, strong);
        } else {
            EXPECT_GT(at.y, 1.5f);
            EXPECT_LT(object->strength, strong);
        }
        // The fixture keeps the box and the world for the second pass, so the box must leave the
        // world or the next sphere would meet it too.
        object->box->RemoveFromWorld();
        body.RemoveFromWorld();
    }
}

// Destruction starts the effects: smoke, blast, building debris and a sprite explosion for a
// building; wood debris alone for a tree.
TEST(WorldObjectEffectsTest, DestructionStartsTheEffectsOfItsKind)
{
    effecttest::RecordingWorld scene;
    effecttest::WriteChunks("Building", 1, 4, 150, 150, 150);
    effecttest::WriteChunks("Wood", 1, 4, 120, 80, 40);
    FileMeshFactory meshes;
    meshes.directories.emplace_back(".");
    MeshFactory* previous = MeshFactory::instance;
    MeshFactory::instance = &meshes;
    {
        PhysicsWorld world;
        SmokeTrail smoke(8, 0.3f);
        GroundExplosion blasts(10);
        Debris debris(30);
        SpriteExplosionEmitter sprites;
        // These pointers are shared by all world objects and refer to locals of this block, so
        // they are cleared before the block ends.
        WorldObject::effects = WorldObjectEffects{&smoke, &blasts, &debris, &sprites};

        ObjectModel model;
        const struct {
            const char* name;
            size_t smoke;
            size_t blasts;
            int debrisKind;
            size_t sprites;
        } cases[] = {{"HOUSE", 1, 1, 1, 1}, {"TREE_FIR", 0, 0, 2, 0}};
        for (const auto& c : cases) {
            // Emptied for each case so that the counts below belong to one destruction.
            smoke.sources.clear();
            blasts.explosions.clear();
            debris.bursts.clear();
            sprites.FreeAll();
            WorldObject object;
            object.name = c.name;
            object.model = &model;
            object.spawnPosition = Vector3(5.0f, 6.0f, 7.0f);
            CollisionBox box(Vector3(1.0f, 1.0f, 1.0f));
            object.AttachBox(&box);
            WorldObjectCollider collider(&object, true);
            object.collider = &collider;
            object.Reset();
            // The box serves as its own opponent; any non-null body makes this a collision instead
            // of a bullet.
            collider.OnTouch(&box, &box);
            // The tree is already down after one touch, while the house stands at 0 and needs a
            // second.
            if (!object.destroyed) {
                collider.OnTouch(&box, &box);
            }
            ASSERT_TRUE(object.destroyed) << c.name;
            EXPECT_EQ(smoke.sources.size(), c.smoke) << c.name;
            EXPECT_EQ(blasts.explosions.size(), c.blasts) << c.name;
            // A fatal assertion, because the next check indexes the first burst.
            ASSERT_EQ(debris.bursts.size(), 1u) << c.name;
            EXPECT_EQ(debris.bursts[0].kind, c.debrisKind) << c.name;
            EXPECT_EQ(sprites.GetActive().size(), c.sprites) << c.name;
            if (c.sprites == 1) {
                // The sprite explosion takes its height from the object's spawn position, y = 6.
                EXPECT_FLOAT_EQ(sprites.GetActive()[0]->position.y, 6.0f);
            }
        }
        WorldObject::effects = WorldObjectEffects{};
    }
    // Restored only after the block has ended, so the effect objects are destroyed while the
    // test's factory is still installed.
    MeshFactory::instance = previous;
}

} // namespace
} // namespace zk
