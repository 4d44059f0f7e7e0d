#include "game/world/CloudField.h"
#include "game/world/Debris.h"
#include "game/world/ExplosionFireEmitter.h"
#include "game/world/ExplosionSmokeEmitter.h"
#include "game/world/FireEmitter.h"
#include "game/world/FireTrail.h"
#include "game/world/FlareEmitter.h"
#include "game/world/GroundExplosion.h"
#include "game/world/GroundHitEmitter.h"
#include "game/world/MapKind.h"
#include "game/world/MeshBatch.h"
#include "game/world/OceanSurface.h"
#include "game/world/ReflectionPass.h"
#include "game/world/SkyBox.h"
#include "game/world/SmokeEmitter.h"
#include "game/world/SmokeTrail.h"
#include "game/world/SpriteExplosionEmitter.h"
#include "game/world/StaticTarget.h"
#include "game/world/World.h"
#include "game/world/WorldObject.h"
#include "game/world/WorldSmokeEmitter.h"
#include "game/world/testing/RecordingServices.h"
#include "game/world/tests/EffectTestSupport.h"

#include "engine/base/MeshFactory.h"
#include "engine/base/SpriteRenderer.h"
#include "engine/base/TextureFactory.h"
#include "engine/core/Debugger.h"
#include "engine/net/NetClient.h"
#include "engine/render/Texture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace zk {
namespace {

using testing::RecordingFighter;
using testing::RecordingGameApp;
using testing::RecordingSamSite;
using testing::RecordingShip;
using testing::ScopedRecordingServices;
using Lines = std::vector<std::string>;

// Draws in the scene at a fixed place; the sorted list is where the visibility pass files it.
class Marker final : public SceneObject {
public:
    // Listed makes the visibility pass file the marker in the sorted list, and the radius decides
    // where the tree stores it: with the 4000-unit bounds used below, radius 10 sinks to a leaf
    // and radius 6000 stays in the root.
    Marker(const Vector3& at, float radius)
    {
        position = at;
        boundRadius = radius;
        flags = SceneFlags::Drawable | SceneFlags::Listed;
    }
    // Answers visible whatever the camera sees, so a marker's absence from the sorted list means
    // that its tree node was not walked, not that it was culled.
    int QueryVisibility(WorldBase*, Camera*) override { return 1; }
};

// An engine over the recording device, the recording units with a player fighter and a ship
// pool, and the world's step log lines in the same call log as the units' calls.
class WorldCase : public ::testing::Test {
protected:
    // The recorder is global to the process and captures this, so it must not outlive the fixture.
    // Only lines that begin with UPDATE are kept; other debug output would break the exact log
    // comparisons.
    WorldCase()
    {
        services.InstallShips();
        Debugger::SetRecorder([this](int, std::string_view line) {
            if (line.starts_with("UPDATE"))
                services.log.emplace_back(line);
        });
    }
    // The recorder goes first because its lambda writes into this fixture's log. The fire trail
    // emitter, the mesh batch's frame lists and the waypoint line states are static, so without
    // the calls here they would carry over into the next test.
    ~WorldCase() override
    {
        Debugger::SetRecorder(nullptr);
        FireTrail::ReleaseEmitter();
        player.reset();
        world.reset();
        MeshBatch::ClearFrameLists();
        WaypointSet::ForgetLineStates();
    }

    // Building the world also creates the shared managers when they do not exist yet, which is why
    // the player can be handed to the fighter manager only afterwards. The final clear drops what
    // construction logged, so a test's log starts with its own actions.
    void MakeWorld()
    {
        world = std::make_unique<World>();
        world->skyBox = std::make_unique<SkyBox>("Clear");
        player = std::make_unique<RecordingFighter>(&services.log);
        // The manager is null when the installed services have no creator for it, as in the test
        // that runs without units; the player then exists but is not registered.
        if (Globals().fighterManager)
            services.Fighters().player = player.get();
        services.log.clear();
    }
    void SetMapKind(int32_t kind) { services.Runner().mapKind = kind; }
    // The frame time is set on the engine before the update because the steps read it from there;
    // it is not passed as an argument. A test that calls Render directly has to set it itself.
    void Frame(float dt = 0.5f)
    {
        rig.engine->frameTime = dt;
        world->Update(&rig.camera, &focus);
    }
    // The calls of the log whose text contains what.
    Lines Only(const std::string& what) const
    {
        // Matches a substring anywhere in the line and keeps the log's order, so the result can be
        // compared with an ordered list as well as counted.
        Lines out;
        for (const std::string& line : services.log)
            if (line.find(what) != std::string::npos)
                out.push_back(line);
        return out;
    }

    effecttest::RecordingWorld rig;
    RecordingGameApp app;
    // Holds a pointer to app and is therefore declared after it: members are destroyed in reverse
    // order, so app is still alive when the services go.
    ScopedRecordingServices services{&app};
    std::unique_ptr<World> world;
    std::unique_ptr<RecordingFighter> player;
    FocusSphere focus;
};

// The sixteen steps with the units' calls between them, in a frame where every map runs the
// same unit steps.
Lines StepLog(bool missionStep)
{
    // The list has 21 lines, sixteen steps and five manager calls, and 22 with the mission
    // runner's call, which sits between UPDATE1 and UPDATE2. A step or manager call added to the
    // world's update has to be added here in the same place.
    Lines lines;
    for (int k = 1; k <= 16; ++k) {
        lines.push_back("UPDATE" + std::to_string(k));
        if (k == 1 && missionStep)
            lines.push_back("MissionRunner::Update");
        if (k == 12)
            lines.push_back("TracerManager::Update");
        if (k == 13)
            for (const char* call : {"FighterManager::Update", "RocketManager::Update", "SamRocketManager::Update",
                                     "BombManager::Update"})
                lines.push_back(call);
    }
    return lines;
}

// Comparing the whole log in both halves shows that a network client removes the mission runner's
// call and leaves every other call and its position unchanged.
TEST_F(WorldCase, MissionStepRunsFirstInSinglePlayerAndNotWithANetworkClient)
{
    MakeWorld();
    Frame();
    EXPECT_EQ(services.log, StepLog(true));

    NetClient client;
    app.gameScreen.netClient = &client;
    services.log.clear();
    Frame();
    EXPECT_EQ(services.log, StepLog(false));
}

// Runs one frame per map kind on the same world. Before each frame the observed state is set to a
// value that the step under test would change, so both a step that ran and a step that was skipped
// leave a visible result.
TEST_F(WorldCase, ZoneStepsFollowTheMapKind)
{
    struct Case {
        int32_t kind;
        bool sea;
        bool air;
        bool land;
    };
    // Each flag names the one kind whose zone-specific step should run; what has to happen on all
    // three kinds is checked without a flag.
    const Case cases[] = {{MapAir, false, true, false}, {MapLand, false, false, true}, {MapSea, true, false, false}};
    MakeWorld();
    // A tree over the map: one marker down in a leaf, one too large to leave the root.
    const Vector3 corners[] = {{-4000, -10, -4000}, {4000, 10, 4000}};
    world->SetBounds(corners, 500.0f);
    Marker leaf({3000, 0, 3000}, 10.0f);
    Marker root({0, 0, 0}, 6000.0f);
    world->AddObject(&leaf);
    world->AddObject(&root);
    // The step 8 check means something only if the two markers really sit in different nodes, so
    // the test stops here when the tree places them otherwise.
    ASSERT_NE(leaf.block, &world->collisionWorld.root);
    ASSERT_EQ(root.block, &world->collisionWorld.root);
    Marker mirrored({0, 100, 0}, 1.0f);
    world->reflection->AddObject(&mirrored);

    for (const Case& c : cases) {
        SetMapKind(c.kind);
        // The reflection list is emptied because the same world serves all three cases and a sea
        // frame would leave its entry behind. The ground group and the opaque list get one entry
        // each for the opposite reason: they must be seen to become empty.
        world->reflection->visible.clear();
        world->ground.GroupFor(0)->visible.assign(1, PatchGroup::Entry{});
        world->ground.frameStamp = 0;
        // The stamp starts at 0 and the frame number is 77, so a stamp of 77 afterwards shows that
        // the ground's buffer step ran in this frame, and 0 shows that it did not.
        rig.engine->frameNumber = 77;
        MeshBatch::opaqueList.assign(1, nullptr);
        // Reuses a particle the cloud field already has active; at() throws if there is none. At
        // speed 10 for half a second it should reach x = 5 on the air map and stay at 0 on the
        // others.
        Particle* puff = Globals().cloudField->emitter->active.at(0);
        puff->position = Vector3(0, 0, 0);
        puff->velocity = Vector3(10, 0, 0);

        Frame(0.5f);

        // Step 2: the reflection takes this frame's objects.
        EXPECT_EQ(world->reflection->visible.size(), c.sea ? 1u : 0u) << c.kind;
        // Step 4: the clouds move by the frame time.
        EXPECT_EQ(puff->position.x, c.air ? 5.0f : 0.0f) << c.kind;
        // Steps 5, 6 and 10: the ground's and the batch's frame lists start empty on every map
        // (left alone off land, root objects refill them every frame without end); the ground's
        // buffers are land only.
        EXPECT_TRUE(world->ground.GroupFor(0)->visible.empty()) << c.kind;
        EXPECT_TRUE(MeshBatch::opaqueList.empty()) << c.kind;
        EXPECT_EQ(world->ground.frameStamp, c.land ? 77u : 0u) << c.kind;
        // Step 8: the whole tree on land, only the root elsewhere.
        std::vector<SceneObject*> expected{&root};
        if (c.land)
            expected.push_back(&leaf);
        // The comparison is ordered: on land the root's object has to come before the leaf's, as
        // the tree is walked from the top.
        EXPECT_EQ(world->sortedList, expected) << c.kind;
    }
    // The markers are locals, while the world lives until the fixture is torn down, so they leave
    // its tree before they go out of scope.
    world->RemoveObject(&leaf);
    world->RemoveObject(&root);
}

// Every ship updates in every frame, but just one ship per frame checks its engage range, and the
// turn moves along the list and wraps around.
TEST_F(WorldCase, ShipsCheckTheirEngageRangeInTurnAndAfreshAfterRelease)
{
    MakeWorld();
    const Vector3 from(0, 0, 0), to(0, 0, 1000);
    for (const char* name : {"A", "B", "C"})
        world->SpawnShip("Cruiser", name, 1, &from, &to, 20.0f);
    services.log.clear();
    Frame();
    EXPECT_EQ(Only("Ship "), (Lines{"Ship A Update", "Ship B Update", "Ship C Update", "Ship A CheckEngageRange"}));
    for (int i = 0; i < 3; ++i)
        Frame();
    // The log still holds the first frame, so this covers four frames over three ships: A, B, C
    // and then A again.
    EXPECT_EQ(Only("CheckEngageRange"), (Lines{"Ship A CheckEngageRange", "Ship B CheckEngageRange",
                                               "Ship C CheckEngageRange", "Ship A CheckEngageRange"}));

    // The pool owns the ships and the world only borrows them, so this pointer remains usable
    // after the release and can be compared with what the pool hands out next.
    RecordingShip* first = services.ships.made[0].get();
    services.log.clear();
    world->ReleaseShips();
    // A ship has to be told of its removal before it goes back to the pool, where it may be handed
    // out again under another name.
    EXPECT_EQ(Only("Ship A"), (Lines{"Ship A OnRemoved", "Ship A ReturnToPool"}));
    EXPECT_FALSE(first->guns[0].active || first->guns[1].active);
    EXPECT_TRUE(world->ships.empty() && world->shipsByName.empty());
    // After four frames the turn stands at the second ship. Without this reset the first check
    // after the respawn below would go to E instead of D.
    EXPECT_EQ(world->shipCheckIndex, 0);

    // The pool gives the released ships again; the check starts over with the first.
    for (const char* name : {"D", "E"})
        world->SpawnShip("Cruiser", name, 1, &from, &to, 20.0f);
    EXPECT_EQ(world->ships[0], first);
    services.log.clear();
    Frame();
    EXPECT_EQ(Only("CheckEngageRange"), (Lines{"Ship D CheckEngageRange"}));
}

// Positions are given relative to the zone. On the sea map the origin lies 90000 units down the x
// axis, so 100 becomes -89900 and 200 becomes -89800, while y and z stay as they are.
TEST_F(WorldCase, SpawnShipStartsFromTheZoneOriginAndTheFirstShipKeepsItsName)
{
    MakeWorld();
    SetMapKind(MapSea);
    const Vector3 from(100, 0, 10), to(200, 0, 20);
    world->SpawnShip("Cruiser", "Alpha", 1, &from, &to, 30.0f);
    // The order matters as well: the ship is placed on its course and given its speed before
    // OnAdded tells it that it is in the world.
    EXPECT_EQ(services.log, (Lines{"Ship Alpha PlaceOnCourse (-89900, 0, 10) (-89800, 0, 20)", "Ship Alpha SetSpeed 30",
                                   "Ship Alpha OnAdded"}));
    RecordingShip* first = services.ships.made[0].get();
    EXPECT_TRUE(first->guns[0].active && first->guns[1].active);

    // A second ship with a name already in use still joins the list and gets its OnAdded call, but
    // it does not replace the first in the name lookup. Searching for Alpha on side 2 therefore
    // finds nothing, although such a ship is in the list.
    world->SpawnShip("Frigate", "Alpha", 2, &from, &to, 30.0f);
    RecordingShip* second = services.ships.made[1].get();
    EXPECT_EQ(world->ships, (std::vector<Ship*>{first, second}));
    EXPECT_EQ(Only("OnAdded").size(), 2u);

    struct Find {
        const char* name;
        int32_t side;
        Ship* found;
    };
    // The name finds the first ship only, and only on its side.
    for (const Find& f : {Find{"Alpha", 1, first}, Find{"Alpha", 2, nullptr}, Find{"Beta", 1, nullptr}})
        EXPECT_EQ(world->FindShip(f.name, f.side), f.found) << f.name << " " << f.side;
}

// Checks the order of the unit calls, and also the state that no call reveals: hidden patches,
// destroyed objects, mirrored objects and the crosshair flag are each put out of their starting
// state first.
TEST_F(WorldCase, ResetPutsTheMissionStateBackInOrder)
{
    MakeWorld();
    world->gunTurrets.push_back(std::make_unique<testing::RecordingGunTurret>(&services.log, "GunTurret", "G",
                                                                               Vector3()));
    world->samSites.push_back(std::make_unique<RecordingSamSite>(&services.log, "SamSite", "S", Vector3()));
    const Vector3 from(0, 0, 0), to(0, 0, 1000);
    world->SpawnShip("Cruiser", "A", 1, &from, &to, 20.0f);
    // Patches 0 and 2 hidden, patch 2 under a placed object.
    world->ground.patches.resize(3);
    world->ground.patches[0].shown = 0;
    world->ground.patches[2].shown = 0;
    auto house = std::make_unique<WorldObject>();
    house->patches = {2};
    house->destroyed = true;
    // Ownership moves into the mesh batch two lines down, so a plain pointer is kept to look at
    // the object after the reset.
    WorldObject* placed = house.get();
    world->meshBatch.objects.push_back(std::move(house));
    Marker mirrored({0, 100, 0}, 1.0f);
    world->reflection->AddObject(&mirrored);
    world->crosshairEnabled = false;
    services.log.clear();

    world->ResetForMission();

    EXPECT_EQ(services.log, (Lines{"GunTurret::Reset G", "SamSite::Reset S", "FighterManager::ReleaseAllFighters",
                                   "Ship A OnRemoved", "Ship A ReturnToPool", "RocketManager::ClearAll",
                                   "SamRocketManager::ClearAll", "BombManager::ClearAll"}));
    EXPECT_TRUE(world->crosshairEnabled);
    EXPECT_FALSE(placed->destroyed);
    // Patch 0 was hidden with nothing on it and comes back. Patch 2 started out just as hidden but
    // stays so, because the house placed on it still covers it after being restored.
    EXPECT_EQ(world->ground.patches[0].shown, 1);
    EXPECT_EQ(world->ground.patches[1].shown, 1);
    EXPECT_EQ(world->ground.patches[2].shown, 0);
    EXPECT_TRUE(world->reflection->reflected.empty());
    EXPECT_TRUE(world->ships.empty());
}

// The emitters are global and outlive a mission, so the reset has to empty them without destroying
// them. The ones outside the list are filled too, to show that the reset leaves them alone.
TEST_F(WorldCase, ResetFreesEveryWorldEmittersParticlesOnceWhileTracersDebrisCloudsAndFlamesGoOn)
{
    MakeWorld();
    GameGlobals& g = Globals();
    const std::vector<ParticleEmitter*> cleared = {
        g.fireEmitter.get(),         g.smokeEmitter.get(),           g.worldSmokeEmitter.get(),
        g.spriteExplosionEmitter.get(), g.flareEmitter.get(),       g.groundHitEmitter.get(),
        g.smokeTrail->emitter.get(),  g.smallSmokeTrail->emitter.get(), g.groundExplosion->smoke.get(),
        g.groundExplosion->fire.get()};
    std::vector<std::vector<Particle*>> taken;
    // A call activates a single particle and the 2 is not a count, as the size of 1 expected for
    // the fire trail's emitter below shows. Two calls give each emitter two particles to return.
    for (ParticleEmitter* e : cleared)
        taken.push_back({e->Acquire(2), e->Acquire(2)});
    g.smokeTrail->AddSource(0, 0, 0, 10.0f);
    g.smallSmokeTrail->AddSource(0, 0, 0, 10.0f);
    g.debris->bursts.push_back(DebrisBurst{5.0f, 0, {}});
    FireTrail trail(player.get());
    ASSERT_NE(FireTrail::Emitter(), nullptr);
    FireTrail::Emitter()->Acquire(2);
    // The number of clouds is taken before the reset, so the check does not depend on how many the
    // field starts with.
    const size_t clouds = g.cloudField->emitter->active.size();
    services.log.clear();

    world->ResetForMission();

    for (size_t i = 0; i < cleared.size(); ++i) {
        EXPECT_TRUE(cleared[i]->active.empty()) << i;
        // Each particle must be in the free list exactly once. Missing, it would be lost to the
        // emitter; listed twice, it could be handed out to two users at the same time.
        for (Particle* p : taken[i])
            EXPECT_EQ(std::count(cleared[i]->freeList.begin(), cleared[i]->freeList.end(), p), 1) << i;
    }
    EXPECT_TRUE(g.smokeTrail->sources.empty());
    EXPECT_TRUE(g.smallSmokeTrail->sources.empty());
    EXPECT_EQ(g.debris->bursts.size(), 1u);
    EXPECT_EQ(FireTrail::Emitter()->active.size(), 1u);
    EXPECT_EQ(g.cloudField->emitter->active.size(), clouds);
    EXPECT_TRUE(Only("TracerManager").empty());
}

// Keeps which image went where; the fixed arguments of every mark are checked as it comes.
class MarkRecorder final : public SpriteRenderer {
public:
    // The default comparison is exact on the floats, which works here because the expected marks
    // are whole pixel positions.
    struct Mark {
        TextureHandle* image;
        float x, y;
        bool operator==(const Mark&) const = default;
    };
    // The empty overrides only complete the interface. A mark drawn through one of them is not
    // recorded and shows up as missing in the comparison.
    void DrawTexture(TextureHandle*, const Rect*, const float*, const uint8_t*, int) override {}
    void DrawTextureStretched(TextureHandle*, const Rect*, const FloatRect*, const uint8_t*, int) override {}
    void DrawTextureTransformed(TextureHandle*, const Rect*, const float*, const float*, const uint8_t*,
                                int) override {}
    void FillRectF(const FloatRect*, const uint8_t*, Shader*) override {}
    void FillRect(const FloatRect*, const uint8_t*) override {}
    void DrawSprite(Sprite*, const Rect*, const float*, const uint8_t*, int) override {}
    void DrawTextureAligned(TextureHandle* image, const Rect* source, int imageAlign, const float* at,
                            int screenAlign, const uint8_t* colour, int blend) override
    {
        marks.push_back({image, at[0], at[1]});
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
    std::vector<Mark> marks;
};

// The radar centre is (100, 100), the radius 50 and the scale 10. A unit goes to x = 100 + dx / 10
// and y = 100 - dz / 10, with the offset taken as player minus unit, so {100, 0, 200} lands at
// (110, 80).
TEST_F(WorldCase, DefenceRadarShowsLivingUnitsInsideAsDotsAndOthersOnTheRim)
{
    MakeWorld();
    TextureHandle dot, edge;
    const Vector3 P(1000, 50, 2000);
    player->target.body.SetPosition(P);
    auto sam = std::make_unique<RecordingSamSite>(&services.log, "SamSite", "S", Vector3());
    RecordingSamSite* unit = sam.get();
    world->samSites.push_back(std::move(sam));

    struct Case {
        const char* what;
        float health;
        Vector3 offset;  // player minus unit, before the scale of 10
        std::vector<MarkRecorder::Mark> marks;
    };
    // An offset of (300, 400) scales to (30, 40), whose length is exactly 50, and already counts
    // as the rim. One of -1000 scales to 100 and is pulled back to 50, giving y = 150. In the last
    // case 101.5 and 97.5 become 101 and 97: the final position is truncated, not the offset,
    // which would give 98.
    const Case cases[] = {
        {"dead", 0.0f, {100, 0, 200}, {}},
        {"below zero", -5.0f, {100, 0, 200}, {}},
        {"inside", 1.0f, {100, 0, 200}, {{&dot, 110, 80}}},
        {"exactly the radius", 1.0f, {300, 0, 400}, {{&edge, 130, 60}}},
        {"outside", 1.0f, {0, 0, -1000}, {{&edge, 100, 150}}},
        {"fractions truncated", 1.0f, {15, 0, 25}, {{&dot, 101, 97}}},
    };
    for (const Case& c : cases) {
        // Only health above zero is shown, so both 0 and -5 must leave no mark.
        unit->target.health = c.health;
        unit->position = P - c.offset;
        // A fresh recorder for each case keeps the marks of earlier cases out of the comparison.
        MarkRecorder recorder;
        world->DrawDefenceRadar(&recorder, &dot, &edge, 100, 100, 50, 10);
        EXPECT_EQ(recorder.marks, c.marks) << c.what;
    }

    // SAM sites first, then gun turrets.
    auto gun = std::make_unique<testing::RecordingGunTurret>(&services.log, "GunTurret", "G", Vector3());
    gun->position = P - Vector3(0, 0, 100);
    world->gunTurrets.push_back(std::move(gun));
    // The site still has the health of 1 from the last case, so both units are drawn and the order
    // of the two marks can be seen.
    unit->position = P - Vector3(100, 0, 0);
    MarkRecorder recorder;
    world->DrawDefenceRadar(&recorder, &dot, &edge, 100, 100, 50, 10);
    EXPECT_EQ(recorder.marks, (std::vector<MarkRecorder::Mark>{{&dot, 110, 100}, {&dot, 100, 90}}));
}

// The crosshair needs both its enable flag and its view flag. The two cases with just one of them
// set catch a check that tests either alone.
TEST_F(WorldCase, RenderDrawsTheWeaponsThenTheCrosshairOnlyInItsViewsThenThePlayer)
{
    MakeWorld();
    struct Case {
        bool enabled;
        bool view;
        bool crosshair;
    };
    for (const Case c : {Case{true, true, true}, Case{true, false, false}, Case{false, true, false}}) {
        world->crosshairEnabled = c.enabled;
        world->crosshairView = c.view;
        // The position is set anew in each round because the crosshair's log line carries it.
        player->target.body.SetPosition(Vector3(1, 2, 3));
        services.log.clear();
        world->Render(&rig.camera);
        Lines expected{"TracerManager::Render", "RocketManager::Render", "SamRocketManager::Render",
                       "BombManager::Render"};
        if (c.crosshair)
            expected.push_back("Crosshair::Render (1, 2, 3)");
        expected.push_back("Fighter::Render");
        EXPECT_EQ(services.log, expected) << c.enabled << c.view;
    }

    // The fire trail's flames move on in the render, by the frame time.
    FireTrail trail(player.get());
    // Rising at 4 units per second for the half second set below, the flame should end at y = 2.
    Particle* flame = FireTrail::Emitter()->Acquire(2);
    flame->velocity = Vector3(0, 4, 0);
    rig.engine->frameTime = 0.5f;
    world->Render(&rig.camera);
    EXPECT_EQ(flame->position.y, 2.0f);
}

// The empty services have to be installed before the world is built, since it is the world's
// construction that asks the creators for the managers. Emitters need no creator and are made all
// the same.
TEST_F(WorldCase, WithoutTheUnitsCreatorsTheFrameAndTheResetSkipThem)
{
    InstallGameServices(GameServices{});
    MakeWorld();
    EXPECT_EQ(Globals().fighterManager, nullptr);
    EXPECT_NE(Globals().flareEmitter, nullptr);
    const Vector3 from(0, 0, 0), to(0, 0, 1);
    world->SpawnShip("Cruiser", "A", 1, &from, &to, 1.0f);
    EXPECT_TRUE(world->ships.empty());
    world->crosshairView = true;
    // Without a mission runner the world plays as land.
    for (int i = 0; i < 3; ++i) {
        Frame();
        world->Render(&rig.camera);
        world->ResetForMission();
    }
    MarkRecorder recorder;
    // With no sites or turrets there is nothing to mark, so the null images are never passed on to
    // the recorder.
    world->DrawDefenceRadar(&recorder, nullptr, nullptr, 0, 0, 10, 1);
    EXPECT_TRUE(recorder.marks.empty());
    // Three frames of sixteen steps make 48 lines: missing units shorten no frame.
    EXPECT_EQ(Only("UPDATE").size(), 48u);
}

// Texture and mesh factories that log each name asked for and load nothing.
class NameLogTextures final : public TextureFactory {
public:
    explicit NameLogTextures(Lines* log) : log_(log) {}
    TextureHandle* Load(const SharedString& name, const uint32_t*, bool) override { return Log(name); }
    TextureHandle* Get(const SharedString& name, bool) override { return Log(name); }
    void Release(const SharedString&) override {}
    void ListLoaded() override {}
    void ListUnused() override {}

private:
    // Load and Get share this, so the log shows that a name was asked for but not by which route.
    // The null result leaves the callers without a texture.
    TextureHandle* Log(const SharedString& name)
    {
        log_->push_back("texture " + std::string(name.View()));
        return nullptr;
    }
    Lines* log_;
};

class NameLogMeshes final : public MeshFactory {
public:
    explicit NameLogMeshes(Lines* log) : log_(log) {}
    Mesh* Load(const SharedString& name, const int32_t*, bool) override { return Get(name, false); }
    Mesh* Get(const SharedString& name, bool) override
    {
        log_->push_back("mesh " + std::string(name.View()));
        return nullptr;
    }
    Mesh* CreateDefault(const void*) override { return nullptr; }
    Mesh* CreateDefault() override { return nullptr; }
    void Release(const SharedString&) override {}
    void ReleaseResource(Mesh*) override {}

private:
    Lines* log_;
};

// Follows the creation order through the first resource name each maker asks for, as not every
// maker has a creator line of its own, and then checks the static links into the new world and its
// effects.
TEST_F(WorldCase, GlobalsAreMadeOnceInTheirOrderAndWiredForTargetsAndMapObjects)
{
    // One plane debris model, so that the debris manager asks for a mesh.
    std::filesystem::create_directories("Models");
    // The temporary stream closes at the end of the statement, so the file exists before the world
    // is built. Its content is irrelevant because the mesh factory below loads nothing.
    std::ofstream("Models/plane_mesh1.zkm") << "x";
    NameLogTextures textures(&services.log);
    NameLogMeshes meshes(&services.log);
    // The factories are locals behind static pointers; the previous ones are kept so that the last
    // lines can put them back before these go out of scope.
    TextureFactory* previousTextures = std::exchange(TextureFactory::instance, &textures);
    MeshFactory* previousMeshes = std::exchange(MeshFactory::instance, &meshes);
    // The first request of each maker, and every creator.
    const std::set<std::string> firsts = {
        "mesh Models\\SkyTop.zkm", "texture envmap.zkt",      "texture fire.zkt",     "texture smoke.zkt",
        "texture Exp2_1.ZKT",      "texture dropflare.zkt",   "texture GrHit1.zkt",   "texture Smoke.ZKT",
        "texture Clouds0.ZKT",     "texture expl_smoke.zkt", "mesh models\\plane_mesh1.zkm"};
    // Returns the relevant lines since its last call and then clears the log, which lets the
    // second world be checked by itself. Names are matched with their case, so smoke.zkt and
    // Smoke.ZKT count as different requests, and repeats are kept.
    const auto made = [&] {
        Lines out;
        for (const std::string& line : services.log)
            if (line.starts_with("create ") || firsts.count(line) != 0)
                out.push_back(line);
        services.log.clear();
        return out;
    };

    // Built directly, because MakeWorld would clear the log lines that are checked here.
    auto first = std::make_unique<World>();
    EXPECT_EQ(made(), (Lines{"mesh Models\\SkyTop.zkm",   // the members
                             "create MissionRunner",
                             "texture envmap.zkt",        // the second sea surface
                             "create FighterManager 10",
                             "texture fire.zkt",          // fire, smoke and world smoke
                             "texture smoke.zkt",
                             "texture smoke.zkt",
                             "create TracerManager",
                             "create RocketManager 30",
                             "create BombManager 30",
                             "texture Exp2_1.ZKT",
                             "create SamRocketManager 30",
                             "texture dropflare.zkt",
                             "texture GrHit1.zkt",
                             "texture Smoke.ZKT",         // the smoke trail and the small one
                             "texture Smoke.ZKT",
                             "texture Clouds0.ZKT",
                             "texture expl_smoke.zkt",    // the ground explosion
                             "create Crosshair",
                             "mesh models\\plane_mesh1.zkm"}));
    GameGlobals& g = Globals();
    EXPECT_EQ(g.worldSmokeEmitter->acceleration.y, -50.0f);
    EXPECT_EQ(StaticTarget::scene, first.get());
    EXPECT_EQ(StaticTarget::explosions, g.groundExplosion.get());
    EXPECT_EQ(WorldObject::effects.smokeTrail, g.smokeTrail.get());
    EXPECT_EQ(WorldObject::effects.groundExplosion, g.groundExplosion.get());
    EXPECT_EQ(WorldObject::effects.debris, g.debris.get());
    EXPECT_EQ(WorldObject::effects.spriteExplosion, g.spriteExplosionEmitter.get());
    dVector3 gravity;
    dWorldGetGravity(first->physicsWorld->world, gravity);
    EXPECT_EQ(gravity[1], -275.0);
    EXPECT_TRUE(first->oceans[0]->flat);
    EXPECT_FALSE(first->oceans[1]->flat);

    // A second world makes only its own members and takes the scene over.
    FlareEmitter* flares = g.flareEmitter.get();
    auto second = std::make_unique<World>();
    EXPECT_EQ(made(), (Lines{"mesh Models\\SkyTop.zkm", "texture envmap.zkt"}));
    EXPECT_EQ(g.flareEmitter.get(), flares);
    EXPECT_EQ(StaticTarget::scene, second.get());
    // The scene pointer belongs to the newest world. Destroying the older one must leave it alone,
    // and only the end of the world it points to sets it to null.
    first.reset();
    EXPECT_EQ(StaticTarget::scene, second.get());
    second.reset();
    EXPECT_EQ(StaticTarget::scene, nullptr);

    TextureFactory::instance = previousTextures;
    MeshFactory::instance = previousMeshes;
}

} // namespace
} // namespace zk
