// The generated demo world on the OpenGL device, headless, as the game starts it: the map read by
// the World's loading tasks behind the engine's loading screen (a stand-in in-game screen runs one
// task per step), then the world's share of the mission start, then frames of World::Update and
// World::Render through the fogged player camera under the game's three lights, with a stand-in
// player aircraft. Nothing logged may say that a file is missing or damaged. Each picture is
// written under $ZK_TEST_BINARY_DIR/pictures for a reviewer:
// "world_coast": 300 units over the coast: hills, shore, sea, the village, fog into the sky;
// "world_village": 60 units up among the houses and trees;
// "world_air": 4000 units up on the air map: the dome's layers and the cloud puffs;
// "world_sea": 150 units over the sea map: waves, the aircraft and its mirror image;
// "world_ruins": a house shot down two seconds ago: the smoke over its ruin patch, the blast;
// "world_sky_cut_<case>": land-map views where the sky box is left out under the ground;
// "world_deck_cut_<case>": air-map views where the sky box and puffs are left out over the deck;
// "world_sea_band_<case>": sea views where the water near the bottom is drawn apart;
// "world_dome_cut_<case>": air-map views where sky-dome tiles out of view are left out;
// "world_deck_moved_<view>", "world_deck_own_<view>": the deck's tiles drawn under one matrix and
// each under its own (alone, and "_whole_" with the world).
#include "game/world/CloudField.h"
#include "game/world/GroundMesh.h"
#include "game/world/GroundPatch.h"
#include "game/world/MeshBatch.h"
#include "game/world/ObjectModel.h"
#include "game/world/OceanSurface.h"
#include "game/world/SkyDome.h"
#include "game/world/WorldObjectCollider.h"
#include "game/world/tests/WorldDemoSupport.h"
#include "tools/datagen/World.h"

#include "engine/base/Engine.h"
#include "engine/base/MeshFactory.h"
#include "engine/base/SceneObject.h"
#include "engine/core/Debugger.h"
#include "engine/core/Random.h"
#include "engine/render/HiddenWork.h"
#include "engine/render/Mesh.h"
#include "engine/render/TransformStack.h"
#include "engine/render/tests/GLTestSupport.h"
#include "engine/ui/MenuShared.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#ifndef ZKDATA_TREE
#error "ZKDATA_TREE names the generated data tree"
#endif

namespace zk {
namespace {

using namespace worlddemo;

constexpr int Width = 800;
constexpr int Height = 600;
constexpr float Step = 0.02f;
// The land zone's sea, far under the world's origin.
constexpr float SeaLevel = datagen::world::kSeaLevel;

int Channel(uint32_t p, int shift) { return int((p >> shift) & 0xFF); }
bool Near(uint32_t a, uint32_t b, int tolerance)
{
    for (int shift : {16, 8, 0})
        if (std::abs(Channel(a, shift) - Channel(b, shift)) > tolerance)
            return false;
    return true;
}
uint32_t Rgb(const Color& c) { return (uint32_t(c.r) << 16) | (uint32_t(c.g) << 8) | uint32_t(c.b); }

bool Reddish(uint32_t p) { return Channel(p, 16) > Channel(p, 8) + 50 && Channel(p, 16) > Channel(p, 0) + 50; }
bool Fiery(uint32_t p) { return Channel(p, 16) > 200 && Channel(p, 8) > 90 && Channel(p, 16) > Channel(p, 0) + 80; }
bool Smoky(uint32_t p)
{
    const int r = Channel(p, 16), g = Channel(p, 8), b = Channel(p, 0);
    return std::max({r, g, b}) < 70 && std::max({r, g, b}) - std::min({r, g, b}) < 16;
}
bool Bright(uint32_t p) { return Channel(p, 16) > 200 && Channel(p, 8) > 200 && Channel(p, 0) > 200; }

// Lines that say a file is missing or damaged, or any warning.
bool Complains(const std::string& line)
{
    for (const char* bad : {"arning", "could not be found", "not found", "cannot be", "NOT a QMW", "Failed", "Invalid"})
        if (line.find(bad) != std::string::npos)
            return true;
    return false;
}

// Everything the suite shares: the demo world loaded once (as the game loads it once per run)
// behind the engine's loading screen, and what the log said.
struct Demo {
    DemoRig rig;
    std::vector<std::string> logged;  // errors, warnings and printed lines
    std::unique_ptr<LoadingGameScreen> gameScreen;
    std::unique_ptr<LoadingScreen> loadingScreen;
    int loadingFrames = 0;
    float loadingBarShown = 0.0f;
    size_t loggedWhileLoading = 0;
};

// A model of the data tree held in the world where it is put, drawn with its own draw states in
// the world's opaque or sorted list, as the objects between the clouds and the sky dome are.
class HeldModel final : public SceneObject {
public:
    HeldModel(const char* name, const Vector3& at, int list) : list_(list)
    {
        if (MeshFactory* factory = MeshFactory::Instance())
            mesh_ = factory->Get(SharedString(name), true);
        position = at;
        boundRadius = 100.0f;
        flags = SceneFlags::Drawable | SceneFlags::FixedInRoot;
    }
    int QueryVisibility(WorldBase*, Camera*) override { return list_; }
    void Render(WorldBase*, Camera*) override
    {
        TransformStack* stack = Engine::Instance()->renderFacility->transformStack;
        if (mesh_ == nullptr || stack == nullptr)
            return;
        Matrix m;
        m.SetTranslation(position.x, position.y, position.z);
        stack->Push();
        stack->Load(m);
        mesh_->Render();
        stack->Pop();
    }
    Mesh* mesh_ = nullptr;

private:
    int list_;
};

Demo* demo = nullptr;
std::string setUpFailure;

class WorldDemoOnGL : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        demo = new Demo;
        setUpFailure = Build(*demo);
    }

    static void TearDownTestSuite()
    {
        if (!demo)
            return;
        Debugger::SetRecorder(nullptr);
        demo->loadingScreen.reset();
        demo->gameScreen.reset();
        MenuShared& menus = Menus();
        for (Sprite* s : {menus.loadingFrame, menus.loadingBar, menus.loadingDot})
            delete s;
        ResetMenuSharedForTests();
        demo->rig.Stop();
        delete demo;
        demo = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(demo && setUpFailure.empty()) << setUpFailure;
        firstLine_ = demo->logged.size();
    }

    // Nothing the test did logged a complaint.
    void TearDown() override
    {
        if (!demo)
            return;
        for (size_t i = firstLine_; i < demo->logged.size(); ++i)
            EXPECT_FALSE(Complains(demo->logged[i])) << demo->logged[i];
    }

    // The suite's set-up; an empty answer when all went well, else what failed.
    static std::string Build(Demo& d)
    {
        Debugger::SetRecorder([&d](int level, std::string_view line) {
            if (level <= 2)
                d.logged.emplace_back(line);
        });
        const std::string failure = d.rig.Start(ZKDATA_TREE, Width, Height);
        if (!failure.empty())
            return failure;

        // The mission loading screen: the engine's loading screen over the in-game screen, which
        // runs one loading task whenever the bar has caught up.
        d.gameScreen = std::make_unique<LoadingGameScreen>(d.rig.world.get());
        d.loadingScreen = std::make_unique<LoadingScreen>(d.gameScreen.get(), SharedString());
        d.rig.app.loading.screen = d.loadingScreen.get();
        for (; d.loadingFrames < 20000 && !(d.gameScreen->IsInitialised() && d.loadingScreen->shown >= 1.0f);
             ++d.loadingFrames) {
            d.rig.engine->frameTime = 0.05f;
            d.loadingScreen->Update();
            if (d.loadingFrames % 25 == 0) {
                d.rig.facility->BeginScene();
                d.loadingScreen->Render();
                d.rig.facility->EndScene();
            }
        }
        d.loadingBarShown = d.loadingScreen->shown;
        d.loggedWhileLoading = d.logged.size();
        return "";
    }

    static DemoRig& Rig() { return demo->rig; }

    // The world's share of a mission start on that map under the first or second sky.
    void Start(int32_t mapKind, size_t sky, int32_t missionIndex = 0)
    {
        Rig().StartOn(mapKind, sky, missionIndex);
        skyColour_ = Rgb(Rig().world->skyBox->colour);
    }

    void Look(const Vector3& eye, float yaw, float pitch) { Rig().Look(eye, yaw, pitch); }

    // Frames of the game; the last one is captured.
    RenderFacility::PixelArray Frames(int count)
    {
        for (int i = 0; i < count; ++i)
            Rig().Frame(Step);
        RenderFacility::PixelArray pixels;
        Rig().facility->CaptureFrontBuffer(&pixels);
        return pixels;
    }

    static uint32_t At(const RenderFacility::PixelArray& p, int x, int y) { return p[size_t(y) * Width + size_t(x)] & 0xFFFFFFu; }

    static int Count(const RenderFacility::PixelArray& p, int x0, int y0, int x1, int y1,
                     const std::function<bool(uint32_t)>& test)
    {
        int n = 0;
        for (int y = std::max(y0, 0); y < std::min(y1, Height); ++y)
            for (int x = std::max(x0, 0); x < std::min(x1, Width); ++x)
                n += test(At(p, x, y)) ? 1 : 0;
        return n;
    }
    static int CountAll(const RenderFacility::PixelArray& p, const std::function<bool(uint32_t)>& test)
    {
        return Count(p, 0, 0, Width, Height, test);
    }
    // Distinct colours (to 4 bits a channel): a uniform frame has one.
    static size_t Variety(const RenderFacility::PixelArray& p)
    {
        std::set<uint32_t> seen;
        for (uint32_t v : p)
            seen.insert(v & 0xF0F0F0u);
        return seen.size();
    }

    // The screen row of the horizon for the camera pitched down by pitch.
    static int HorizonRow(float pitch)
    {
        const float half = 0.5f * Rig().camera.fieldOfView;
        const float fy = 0.5f * float(Height) / std::tan(half);
        return int(std::lround(0.5f * float(Height) - std::tan(pitch) * fy));
    }

    // The terrain's height near (x, z): the highest ground vertex within 150 units, else the
    // nearest one's.
    static float GroundHeight(float x, float z)
    {
        float best = -1e9f, nearest = 1e18f, nearestHeight = 0.0f;
        for (const GroundVertex& v : Rig().world->ground.vertices) {
            const float dx = v.position.x - x, dz = v.position.z - z;
            const float d2 = dx * dx + dz * dz;
            if (d2 < nearest) {
                nearest = d2;
                nearestHeight = v.position.y;
            }
            if (d2 < 150.0f * 150.0f)
                best = std::max(best, v.position.y);
        }
        return best > -1e8f ? best : nearestHeight;
    }

    static void Save(const RenderFacility::PixelArray& shot, const char* name)
    {
        ASSERT_EQ(shot.size(), size_t(Width) * Height);
        testing::SavePpm("pictures", name, shot, Width, Height);
    }

    // The sky comes down to where the farthest land or sea is cut off, in the sky's colour
    // there: in each column, going up from the bottom, the first pixel of the sky's colour and
    // the three above it. Answers the average number of rows below that.
    int ExpectSkyAboveTheHorizon(const RenderFacility::PixelArray& shot) const
    {
        int below = 0, columns = 0;
        for (int x = 0; x < Width; x += 8, ++columns) {
            int y = Height - 1;
            while (y > 2 && !Near(At(shot, x, y), skyColour_, 20))
                --y;
            EXPECT_GT(y, 2) << "no sky in column " << x;
            for (int k = 1; k <= 3 && y - k >= 0; ++k)
                EXPECT_TRUE(Near(At(shot, x, y - k), skyColour_, 20))
                    << "column " << x << " row " << y - k << ": " << std::hex << At(shot, x, y - k) << ", sky " << skyColour_;
            below += Height - 1 - y;
        }
        return below / columns;
    }

    // The land ground's extent in x and z, its middle, and its highest vertex.
    struct GroundSpan {
        float minX = 1e30f, maxX = -1e30f, minZ = 1e30f, maxZ = -1e30f;
        Vector3 peak{0, -1e30f, 0};
        float MidX() const { return 0.5f * (minX + maxX); }
        float MidZ() const { return 0.5f * (minZ + maxZ); }
    };
    static GroundSpan SpanOfTheGround()
    {
        GroundSpan span;
        for (const GroundVertex& v : Rig().world->ground.vertices) {
            span.minX = std::min(span.minX, v.position.x);
            span.maxX = std::max(span.maxX, v.position.x);
            span.minZ = std::min(span.minZ, v.position.z);
            span.maxZ = std::max(span.maxZ, v.position.z);
            if (v.position.y > span.peak.y)
                span.peak = v.position;
        }
        return span;
    }

    // The air map's cloud puff (above the deck, higher than 800) whose height is nearest the given
    // one; a point in the sky when the map has none.
    static Vector3 PuffNearest(float height)
    {
        Vector3 puff(100000.0f, 3000.0f, 0.0f);
        float best = 1e30f;
        if (const auto& field = Globals().cloudField)
            for (const CloudQuadrant& quadrant : field->quadrants)
                for (const Cloud& cloud : quadrant.clouds)
                    for (const CloudPuff& p : cloud.puffs)
                        if (p.position.y > 800.0f && std::fabs(p.position.y - height) < best) {
                            best = std::fabs(p.position.y - height);
                            puff = p.position;
                        }
        return puff;
    }

    // Where the houses stand, on average (at height 0).
    static Vector3 Village()
    {
        Vector3 sum(0, 0, 0);
        int n = 0;
        for (WorldObject* h : Rig().Buildings())
            if (std::string(h->name.CStr()).rfind("HOUSE", 0) == 0) {
                sum = sum + Vector3(h->spawnPosition.x, 0, h->spawnPosition.z);
                ++n;
            }
        return n ? sum * (1.0f / float(n)) : Rig().VillageCentre();
    }
    static float SouthernmostHouse()
    {
        float z = 1e9f;
        for (WorldObject* h : Rig().Buildings())
            if (std::string(h->name.CStr()).rfind("HOUSE", 0) == 0)
                z = std::min(z, h->spawnPosition.z);
        return z;
    }
    // Where the ground first drops to the sea going south (-z) from the point.
    static float ShoreSouthOf(const Vector3& from)
    {
        float z = from.z;
        while (z > -40000.0f && GroundHeight(from.x, z) > SeaLevel + 1.0f)
            z -= 50.0f;
        return z;
    }

    // The camera at eye, turned by yaw, pitched down by pitch and rolled to the right by roll.
    static void Aim(const Vector3& eye, float yaw, float pitch, float roll)
    {
        DemoRig& rig = Rig();
        Quaternion qy(Vector3(0, 1, 0), yaw), qp(Vector3(1, 0, 0), pitch), qr(Vector3(0, 0, 1), roll), q1, q;
        qy.Multiply(q1, qp);
        q1.Multiply(q, qr);
        rig.Look(eye, yaw, pitch);
        rig.camera.orientation = q;
        rig.camera.orientation.changed = 1;
        rig.camera.Update(0.0f);
        rig.facility->PushCamera(&rig.camera);
        rig.facility->PopCamera();
        rig.camera.UpdateFrustum();
    }

    // A held view for drawing a moment with hidden work left out and in full.
    struct HeldView {
        const char* name;
        Vector3 eye;
        float yaw, pitch, roll;  // pitch down; roll to the right
        int cut;                 // a band is left out: 1 yes, 0 no, -1 either
        // The camera between the world's update and its render, as the player's follows its
        // aircraft: moved by this and turned by this much more yaw and pitch.
        Vector3 move{0, 0, 0};
        float turn = 0.0f, tilt = 0.0f;
    };

    // The held view (no time passes) drawn from a magenta clear: the world's update from the
    // view's camera, then its render after the camera moved on; beforeRender runs between them,
    // and render, when given, draws instead of the world.
    static RenderFacility::PixelArray HeldMoment(const HeldView& c, const std::function<void()>& beforeRender = {},
                                                 const std::function<void()>& render = {})
    {
        Color magenta;
        magenta.r = 255;
        magenta.g = 0;
        magenta.b = 255;
        magenta.a = 255;
        DemoRig& rig = Rig();
        rig.engine->frameTime = 0.0f;
        ++rig.engine->frameNumber;
        Aim(c.eye, c.yaw, c.pitch, c.roll);
        rig.world->Update(&rig.camera, &rig.focus);
        Aim(c.eye + c.move, c.yaw + c.turn, c.pitch + c.tilt, c.roll);
        if (beforeRender)
            beforeRender();
        rig.facility->BeginScene();
        rig.facility->PushCamera(&rig.camera);
        Camera clearing = rig.camera;
        clearing.SetBackgroundColour(magenta);
        rig.facility->PushCamera(&clearing);
        rig.facility->Clear(ClearColor | ClearDepth);
        rig.facility->PopCamera();
        rig.facility->transformStack->LoadIdentity();
        if (render)
            render();
        else
            rig.world->Render(&rig.camera);
        rig.facility->PopCamera();
        rig.facility->EndScene();
        RenderFacility::PixelArray pixels;
        rig.facility->CaptureFrontBuffer(&pixels);
        return pixels;
    }

    // How many pixels of two whole pictures differ, and where the first one lies (-1 for none).
    static int Differing(const RenderFacility::PixelArray& a, const RenderFacility::PixelArray& b, int& firstX,
                         int& firstY)
    {
        int differ = 0;
        firstX = firstY = -1;
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x < Width; ++x)
                if (At(a, x, y) != At(b, x, y) && differ++ == 0) {
                    firstX = x;
                    firstY = y;
                }
        return differ;
    }

    // Draws the held view with hidden work left out and in full: the pictures must be the same to
    // the pixel, and the band the cut answers (asked between the update and the render) at least
    // a twentieth of the screen when the view expects one, none when it expects none. The cut
    // picture is saved as prefix and the view's name.
    static void ExpectTheCutChangesNoPixel(const HeldView& c, const char* prefix, const std::function<Rect()>& cutBand)
    {
        SCOPED_TRACE(c.name);
        Rect band;
        HeldMoment(c);
        const RenderFacility::PixelArray cut = HeldMoment(c, [&] { band = cutBand(); });
        const int64_t bandPixels = int64_t(band.right - band.left) * (band.bottom - band.top);
        SetSkipHiddenWork(false);
        const RenderFacility::PixelArray whole = HeldMoment(c);
        SetSkipHiddenWork(true);
        ASSERT_EQ(cut.size(), whole.size());
        ASSERT_EQ(cut.size(), size_t(Width) * Height);
        ASSERT_NO_FATAL_FAILURE(Save(cut, (std::string(prefix) + c.name).c_str()));
        int firstX = -1, firstY = -1;
        EXPECT_EQ(Differing(cut, whole, firstX, firstY), 0)
            << "pixels differ from the moment drawn in full, the first at " << firstX << ", " << firstY << "; band "
            << band.left << "," << band.top << " to " << band.right << "," << band.bottom;
        if (c.cut == 1)
            EXPECT_GT(bandPixels, int64_t(Width) * Height / 20) << "a band is left out";
        else if (c.cut == 0)
            EXPECT_EQ(bandPixels, 0);
        std::printf("%s: band %d,%d to %d,%d (%lld pixels)\n", c.name, band.left, band.top, band.right, band.bottom,
                    static_cast<long long>(bandPixels));
    }

    static constexpr float Pi = 3.14159265f;
    static constexpr int RuinFrames = 100;
    uint32_t skyColour_ = 0;
    size_t firstLine_ = 0;
};

// ---------------------------------------------------------------- loading

TEST_F(WorldDemoOnGL, TheGeneratedWorldLoadsThroughItsTasksBehindTheLoadingScreen)
{
    const Demo& d = *demo;
    const DemoRig& rig = d.rig;
    EXPECT_FALSE(rig.world->MapFailed());
    EXPECT_EQ(d.gameScreen->next, World::LoadTasks().size()) << "every task finished";
    // Header, the count, one call per texture, the clouds, then the four single-call tasks.
    EXPECT_EQ(d.gameScreen->calls, int(rig.world->textures.size()) + 7);
    EXPECT_NEAR(rig.app.loading.total, 1.05f, 1e-3f) << "the tasks' shares";
    EXPECT_FLOAT_EQ(rig.app.loading.bar, 1.0f) << "the bar stops at full";
    EXPECT_GE(d.loadingBarShown, 1.0f) << "the bar ran out within " << d.loadingFrames << " frames";
    EXPECT_LT(d.loadingFrames, 20000);

    // What the map brought: textures, a terrain of patches, its collision, placed objects.
    EXPECT_FALSE(rig.world->textures.empty());
    for (const auto& texture : rig.world->textures)
        EXPECT_NE(texture, nullptr);
    EXPECT_NE(rig.world->ground.cloudTexture, nullptr);
    EXPECT_FALSE(rig.world->ground.patches.empty());
    EXPECT_FALSE(rig.world->ground.indices.empty());
    EXPECT_NE(rig.world->groundHandle, nullptr);
    EXPECT_FALSE(rig.world->meshBatch.models.empty());
    EXPECT_FALSE(rig.world->meshBatch.objects.empty());
    EXPECT_FALSE(Rig().Buildings().empty());

    for (size_t i = 0; i < d.loggedWhileLoading; ++i)
        EXPECT_FALSE(Complains(d.logged[i])) << d.logged[i];
    EXPECT_EQ(rig.lights.size(), 3u);
}

// ---------------------------------------------------------------- pictures

TEST_F(WorldDemoOnGL, PictureCoast)
{
    Start(MapLand, 0);
    // Over the sea off the village, looking east-north-east along the coast: the village ahead
    // on the left, the shore and the sea on the right, the hills behind.
    const Vector3 village = Village();
    const float shore = ShoreSouthOf(village);
    const Vector3 eye(village.x - 700.0f, SeaLevel + 300.0f, shore - 250.0f);
    const float yaw = std::atan2(village.x - eye.x, -(village.z - eye.z)) - 0.35f;
    constexpr float Pitch = 0.14f;
    Look(eye, yaw, Pitch);
    const RenderFacility::PixelArray shot = Frames(3);
    ASSERT_NO_FATAL_FAILURE(Save(shot, "world_coast"));

    EXPECT_GT(Variety(shot), 40u) << "not a uniform frame";
    const int landRows = ExpectSkyAboveTheHorizon(shot);
    EXPECT_GT(landRows, Height / 3) << "land and sea fill the lower part";
    EXPECT_LT(std::abs(HorizonRow(Pitch) - (Height - landRows)), 60) << "the land meets the sky near the horizon";
    EXPECT_GT(Rig().fighter->renders, 0) << "the player's aircraft is drawn every frame";
}

TEST_F(WorldDemoOnGL, PictureVillage)
{
    Start(MapLand, 0);
    // 60 units over the ground in the village's street, just south of its first houses,
    // looking north along it.
    const Vector3 village = Village();
    const float z = SouthernmostHouse() - 50.0f;
    Look(Vector3(village.x, GroundHeight(village.x, z) + 60.0f, z), Pi, 0.2f);
    const RenderFacility::PixelArray shot = Frames(3);
    ASSERT_NO_FATAL_FAILURE(Save(shot, "world_village"));
    EXPECT_GT(Variety(shot), 40u);
    EXPECT_GT(CountAll(shot, Reddish), 1500) << "the houses' roofs";
}

TEST_F(WorldDemoOnGL, PictureAir)
{
    Start(MapAir, 1, 0);
    constexpr float Pitch = 0.05f;
    Look(Vector3(90000.0f, 4000.0f, 0.0f), 0.6f, Pitch);
    Rig().fighter->Place(Vector3(90000.0f - 120.0f, 3990.0f, -260.0f), Quaternion(Vector3(0, 1, 0), 2.2f));
    const RenderFacility::PixelArray shot = Frames(3);
    ASSERT_NO_FATAL_FAILURE(Save(shot, "world_air"));
    EXPECT_GT(Variety(shot), 40u);
    EXPECT_GT(CountAll(shot, Bright), 5000) << "clouds";
}

TEST_F(WorldDemoOnGL, PictureSea)
{
    Start(MapSea, 0);
    constexpr float Pitch = 0.3f;
    Look(Vector3(-90000.0f, 150.0f, 0.0f), 0.0f, Pitch);
    // The aircraft ahead, low over the water, flying across the view.
    Rig().fighter->Place(Vector3(-90000.0f, 25.0f, -330.0f), Quaternion(Vector3(0, 1, 0), 1.3f));
    const int before = Rig().fighter->renders;
    const RenderFacility::PixelArray shot = Frames(3);
    ASSERT_NO_FATAL_FAILURE(Save(shot, "world_sea"));
    EXPECT_GT(Variety(shot), 40u);
    EXPECT_EQ(Rig().fighter->renders - before, 6) << "the aircraft and its mirror image, every frame";
    EXPECT_GT(ExpectSkyAboveTheHorizon(shot), Height / 3) << "the sea fills the lower part";
}

TEST_F(WorldDemoOnGL, PictureRuins)
{
    Start(MapLand, 0);
    WorldObject* doomed = nullptr;
    for (WorldObject* h : Rig().Buildings())
        if (h->box && !h->patches.empty() && std::string(h->name.CStr()).rfind("HOUSE", 0) == 0 &&
            (!doomed || h->spawnPosition.z < doomed->spawnPosition.z))
            doomed = h;
    ASSERT_NE(doomed, nullptr) << "no house with a collision box and a ruin patch";
    const Vector3 at(doomed->spawnPosition.x, doomed->spawnPosition.y, doomed->spawnPosition.z);
    // Low, from the south-east, two seconds after the last hit: the smoke over the ruin, the last
    // of the blast at its foot, the neighbours standing.
    Look(Vector3(at.x + 150.0f, at.y + 40.0f, at.z - 150.0f), Pi + 0.78f, 0.1f);
    const RenderFacility::PixelArray before = Frames(1);

    // Machine-gun hits (no other object) until it falls.
    for (int hit = 0; hit < 40 && !doomed->destroyed; ++hit)
        doomed->collider->OnTouch(doomed->box, nullptr);
    ASSERT_TRUE(doomed->destroyed);
    EXPECT_EQ(doomed->alive, 0);
    for (int32_t p : doomed->patches)
        EXPECT_EQ(Rig().world->ground.patches[size_t(p)].shown, 1);

    const RenderFacility::PixelArray shot = Frames(RuinFrames);
    ASSERT_NO_FATAL_FAILURE(Save(shot, "world_ruins"));
    EXPECT_GT(Variety(shot), 40u);
    EXPECT_GT(CountAll(shot, Smoky), CountAll(before, Smoky) + 5000) << "the smoke";
    EXPECT_GT(CountAll(shot, Fiery), CountAll(before, Fiery) + 300) << "the blast";

    // The next mission puts it back.
    Start(MapLand, 0);
    EXPECT_FALSE(doomed->destroyed);
    EXPECT_EQ(doomed->alive, 1);
}

// ---------------------------------------------------------------- the sky under the ground

// On the land map the sky box leaves out a band of the view that the opaque ground is sure to
// cover: every held moment is the same picture with the sky drawn in full. The frames start in
// magenta rather than in the sky's colour, which the sky box shows at the horizon, so that sky
// left out where the ground does not cover shows. The views reach for
// where the ground could fail to cover: low over the hills, pitched down, straight down, rolled,
// upside down, by the map's edge looking out, high up, turned after the world's update (patches
// its frustum left out come into view); the band must be there in most of them, so that the
// comparison tests the cut and not its absence.
TEST_F(WorldDemoOnGL, TheSkyLeftOutUnderTheGroundChangesNoPixel)
{
    Start(MapLand, 0);
    const GroundSpan span = SpanOfTheGround();
    const Vector3 peak = span.peak;
    const float minZ = span.minZ, midX = span.MidX(), midZ = span.MidZ();
    const Vector3 village = Village();

    const HeldView cases[] = {
        // Just over the highest hill, looking level past its flank.
        {"hill", Vector3(peak.x, peak.y + 25.0f, peak.z), 0.7f, 0.15f, 0.0f, 1},
        // Low in the village, pitched down.
        {"village", Vector3(village.x, GroundHeight(village.x, village.z) + 40.0f, village.z), 2.0f, 0.5f, 0.0f, 1},
        {"straight_down", Vector3(midX, GroundHeight(midX, midZ) + 300.0f, midZ), 0.3f, 0.5f * Pi, 0.0f, 1},
        {"rolled", Vector3(midX, GroundHeight(midX, midZ) + 800.0f, midZ), -0.8f, 0.45f, 0.9f, 1},
        {"on_its_side", Vector3(village.x + 400.0f, GroundHeight(village.x + 400.0f, village.z) + 500.0f, village.z),
         1.2f, 0.3f, 0.5f * Pi, 1},
        {"upside_down", Vector3(midX, GroundHeight(midX, midZ) + 600.0f, midZ + 500.0f), 2.6f, -0.4f, Pi, 1},
        // 900 units inside the southern edge, over the sea, looking out over it and down: the
        // ground ends in the upper part of the view.
        {"edge", Vector3(village.x, GroundHeight(village.x, minZ + 900.0f) + 300.0f, minZ + 900.0f), 0.0f, 0.6f, 0.0f,
         1},
        {"high", Vector3(midX, SeaLevel + 9000.0f, midZ), 0.4f, 0.6f, 0.2f, 1},
        // Looking up: nothing to leave out.
        {"sky", Vector3(midX, GroundHeight(midX, midZ) + 300.0f, midZ), 0.0f, -0.6f, 0.0f, 0},
        // Flying on between update and render: forward over the hills (a band), turning,
        // backing off and climbing, rolled while turning (a band or none).
        {"moved_forward", Vector3(peak.x - 300.0f, peak.y + 60.0f, peak.z), 0.5f * Pi, 0.25f, 0.0f, 1,
         Vector3(40.0f, 0.0f, 0.0f)},
        {"moved_turning", Vector3(village.x, GroundHeight(village.x, village.z) + 80.0f, village.z), 2.0f, 0.35f, 0.0f,
         -1, Vector3(-20.0f, -5.0f, 25.0f), 0.03f, 0.02f},
        {"moved_back", Vector3(peak.x, peak.y + 40.0f, peak.z + 400.0f), 0.0f, 0.3f, 0.0f, -1,
         Vector3(0.0f, 10.0f, 50.0f), -0.02f, -0.01f},
        {"moved_rolled", Vector3(midX, GroundHeight(midX, midZ) + 500.0f, midZ), 1.0f, 0.5f, 0.7f, -1,
         Vector3(30.0f, 20.0f, -30.0f), 0.04f, 0.0f},
        // Turned a little, level over the hills: the band's corners reach past the update's
        // frustum, but every patch there was filed (a band).
        {"turned_a_little", Vector3(peak.x - 300.0f, peak.y + 60.0f, peak.z), 0.5f * Pi, 0.1f, 0.0f, 1,
         Vector3(5.0f, 0.0f, 2.0f), 0.01f, 0.005f},
        // Turned far, low and level, and pitched up or down: patches the update's frustum left out
        // come into the view, where the sky shows through (a band or none).
        {"turned_far_right", Vector3(village.x, GroundHeight(village.x, village.z) + 150.0f, village.z), 2.0f, 0.15f,
         0.0f, -1, Vector3(10.0f, 0.0f, 10.0f), 0.8f, 0.0f},
        {"turned_far_left", Vector3(midX, GroundHeight(midX, midZ) + 200.0f, midZ), -0.5f, 0.2f, 0.0f, -1,
         Vector3(0.0f, 0.0f, 0.0f), -0.8f, 0.1f},
        {"turned_down", Vector3(midX, GroundHeight(midX, midZ) + 200.0f, midZ), 0.8f, 0.0f, 0.0f, -1,
         Vector3(0.0f, 0.0f, 0.0f), 0.0f, 0.4f},
    };
    for (const HeldView& c : cases)
        ExpectTheCutChangesNoPixel(c, "world_sky_cut_", [] { return Rig().world->ground.CoveredBand(Rig().camera); });
}

// The ground draws its triangles in runs, with a stage's level choice left out where no pixel of
// a run can leave the stage's first texture level, and the fog left off for runs wholly short of
// its start: every held moment is the same picture with each group drawn whole. The views reach
// for where a bound could fail: low over the sea part of the map (the slopes seen far off and
// edge-on, the fog's start crossing the view), over the hills, looking straight down, rolled,
// high up, moving on between update and render; most must leave the level choice and the fog out
// of some triangles, so that the comparison tests the cut and not its absence.
TEST_F(WorldDemoOnGL, TheGroundDrawnOnItsFirstLevelsChangesNoPixel)
{
    Start(MapLand, 0);
    const GroundMesh& ground = Rig().world->ground;
    const GroundSpan span = SpanOfTheGround();
    const Vector3 peak = span.peak;
    const float midX = span.MidX(), midZ = span.MidZ();
    const Vector3 village = Village();
    const float seaZ = ShoreSouthOf(village) - 1500.0f;
    const HeldView cases[] = {
        {"hill", Vector3(peak.x, peak.y + 25.0f, peak.z), 0.7f, 0.15f, 0.0f, -1},
        {"village", Vector3(village.x, GroundHeight(village.x, village.z) + 40.0f, village.z), 2.0f, 0.5f, 0.0f, 1},
        {"straight_down", Vector3(midX, GroundHeight(midX, midZ) + 300.0f, midZ), 0.3f, 0.5f * Pi, 0.0f, 1},
        {"rolled", Vector3(midX, GroundHeight(midX, midZ) + 800.0f, midZ), -0.8f, 0.45f, 0.9f, 1},
        // Over the sea, level and low, then higher and looking back at the coast's slopes.
        {"low_over_sea", Vector3(village.x, SeaLevel + 30.0f, seaZ), 0.2f, 0.05f, 0.0f, 1},
        {"coast_from_sea", Vector3(village.x, SeaLevel + 2000.0f, seaZ - 8000.0f), Pi, 0.2f, 0.0f, 1},
        {"high", Vector3(midX, SeaLevel + 9000.0f, midZ), 0.4f, 0.6f, 0.2f, 1},
        {"moved_forward", Vector3(peak.x - 300.0f, peak.y + 60.0f, peak.z), 0.5f * Pi, 0.25f, 0.0f, -1,
         Vector3(40.0f, 0.0f, 0.0f)},
        {"moved_turning", Vector3(village.x, GroundHeight(village.x, village.z) + 80.0f, village.z), 2.0f, 0.35f, 0.0f,
         -1, Vector3(-20.0f, -5.0f, 25.0f), 0.03f, 0.02f},
    };
    for (const HeldView& c : cases) {
        SCOPED_TRACE(c.name);
        HeldMoment(c);
        const RenderFacility::PixelArray cut = HeldMoment(c);
        int32_t promised[2] = {0, 0};
        int32_t fogless = 0;
        for (const GroundMesh::Run& run : ground.runs) {
            for (int stage = 0; stage < 2; ++stage)
                if (run.texels[stage] > 0.0f)
                    promised[stage] += run.indexCount / 3;
            if (run.reach > 0.0f)
                fogless += run.indexCount / 3;
        }
        const size_t draws = ground.runs.size();
        SetSkipHiddenWork(false);
        const RenderFacility::PixelArray whole = HeldMoment(c);
        SetSkipHiddenWork(true);
        ASSERT_EQ(cut.size(), whole.size());
        ASSERT_EQ(cut.size(), size_t(Width) * Height);
        ASSERT_NO_FATAL_FAILURE(Save(cut, (std::string("world_ground_levels_") + c.name).c_str()));
        int firstX = -1, firstY = -1;
        EXPECT_EQ(Differing(cut, whole, firstX, firstY), 0)
            << "pixels differ from the ground drawn whole, the first at " << firstX << ", " << firstY;
        if (c.cut == 1) {
            EXPECT_GT(promised[0] + promised[1], 0) << "triangles drawn without a level choice";
            EXPECT_GT(fogless, 0) << "triangles drawn without the fog";
        }
        std::printf("%s: %zu draws, %d triangles without stage 0's level choice, %d without stage 1's, %d without the "
                    "fog\n",
                    c.name, draws, promised[0], promised[1], fogless);
    }
}

// The same on the air map, for the sky box and the cloud puffs the dome's lower layer covers:
// views over the middle of a tile and along its seams (where two tiles' draws meet), low over
// the deck, straight down, rolled, upside down, among the puffs, moving on between update and
// render; looking up with no deck in view leaves nothing out.
TEST_F(WorldDemoOnGL, TheSkyAndCloudsLeftOutOverTheDeckChangeNoPixel)
{
    Start(MapAir, 1, 0);
    // The camera's cell at x = 100000, z = 0 spans 90000 to 110000 and -10000 to 10000.
    const Vector3 puff = PuffNearest(2500.0f);
    const HeldView cases[] = {
        {"mid_tile", Vector3(103000.0f, 1500.0f, 4000.0f), 0.6f, 0.45f, 0.0f, 1},
        {"straight_down", Vector3(100000.0f, 2000.0f, 3000.0f), 0.3f, 0.5f * Pi, 0.0f, 1},
        {"low", Vector3(101000.0f, 600.0f, 1000.0f), 2.0f, 0.4f, 0.0f, 1},
        {"rolled", Vector3(104000.0f, 2500.0f, -3000.0f), -0.8f, 0.7f, 0.9f, 1},
        {"upside_down", Vector3(100000.0f, 2500.0f, 2000.0f), 2.6f, 0.5f, Pi, 1},
        // Along and across the tiles' seams (x = 90000, z = -10000).
        {"along_seam", Vector3(90000.0f, 1500.0f, 0.0f), 0.0f, 0.5f, 0.0f, -1},
        {"over_corner", Vector3(90000.0f, 3000.0f, -10000.0f), 0.7f, 1.2f, 0.0f, -1},
        {"across_seams", Vector3(96000.0f, 4000.0f, 6000.0f), 0.8f, 0.35f, 0.3f, -1},
        {"in_cloud", puff, 1.0f, 0.5f, 0.0f, -1},
        {"sky", Vector3(100000.0f, 1500.0f, 0.0f), 0.0f, -0.9f, 0.0f, 0},
        {"moved_turning", Vector3(102000.0f, 1800.0f, 2000.0f), 2.0f, 0.6f, 0.0f, 1, Vector3(-40.0f, -5.0f, 25.0f),
         0.03f, 0.02f},
    };
    auto DeckBand = [] { return Rig().world->deckCover.CoveredBand(Rig().world->skyDome, Rig().camera); };
    for (const HeldView& c : cases)
        ExpectTheCutChangesNoPixel(c, "world_deck_cut_", DeckBand);

    // Between the puffs and the dome the world draws its objects: an aircraft, the mission's
    // arrow (opaque, writing depth), its sphere (blended), a gun's flash (added) and a blast's
    // shell (blended) in front of the deck, where the sky and puffs are left out beneath them.
    const HeldView inFront{"models_in_front", Vector3(103000.0f, 1500.0f, 4000.0f), 0.6f, 0.45f, 0.0f, 1};
    const Vector3 ahead(std::sin(inFront.yaw) * std::cos(inFront.pitch), -std::sin(inFront.pitch),
                        -std::cos(inFront.yaw) * std::cos(inFront.pitch));
    const Vector3 side(std::cos(inFront.yaw), 0.0f, std::sin(inFront.yaw));
    struct Placed {
        const char* name;
        float distance, across;
        int list;
    };
    const Placed placed[] = {{"Fighters\\F16\\hull.zkm", 120.0f, -30.0f, 2}, {"Models\\PhotoArrow.zkm", 200.0f, 40.0f, 2},
                             {"Models\\Sphere.zkm", 160.0f, 0.0f, 1},          {"Models\\gunmouth.ZKM", 90.0f, 10.0f, 1},
                             {"Models\\Explosion.ZKM", 260.0f, -60.0f, 1}};
    std::vector<std::unique_ptr<HeldModel>> models;
    for (const Placed& p : placed) {
        models.push_back(std::make_unique<HeldModel>(
            p.name, inFront.eye + ahead * p.distance + side * p.across + Vector3(0.0f, -20.0f, 0.0f), p.list));
        EXPECT_NE(models.back()->mesh_, nullptr) << p.name;
        Rig().world->AddObject(models.back().get());
    }
    ExpectTheCutChangesNoPixel(inFront, "world_deck_cut_", DeckBand);
    for (const auto& model : models)
        Rig().world->RemoveObject(model.get());
}

// The fog is left off for the sky box and for each run of puffs whose quads all end short of
// where it begins (it mixes in none of its colour there): held views inside a cloud, among the
// clouds with runs reaching past the fog's start, and high above them looking out to the far
// ones are the same picture as with the fog worked out for every pixel.
TEST_F(WorldDemoOnGL, TheFogLeftOffShortOfItsStartChangesNoPixel)
{
    Start(MapAir, 1, 0);
    const Vector3 puff = PuffNearest(2500.0f);
    const HeldView cases[] = {
        {"in_cloud", puff, 1.0f, 0.1f, 0.0f, -1},
        {"in_cloud_turned", puff + Vector3(300.0f, 0.0f, -200.0f), -2.2f, -0.3f, 0.4f, -1},
        {"among_clouds", puff + Vector3(-6000.0f, 200.0f, 5000.0f), 0.4f, 0.02f, 0.0f, -1},
        {"above_far_clouds", puff + Vector3(0.0f, 4000.0f, 0.0f), 2.0f, 0.15f, 0.0f, -1},
        {"looking_up", puff + Vector3(0.0f, -1500.0f, 0.0f), 0.0f, -0.9f, 0.0f, -1},
    };
    for (const HeldView& c : cases)
        ExpectTheCutChangesNoPixel(c, "world_fog_cut_", [] { return Rect{}; });
}

// ---------------------------------------------------------------- the sea near the bottom

// The sea's surfaces draw a band along the bottom of the view apart, with their textures' level
// choice left out: every held moment is the same picture with each drawn whole. The views reach
// for where a texel bound could fail: low over the waves, looking down, rolled, high up, with the
// aircraft and its mirror image in view; a band must be there in most of them, for each surface,
// so that the comparison tests the cut and not its absence.
TEST_F(WorldDemoOnGL, TheSeaDrawnApartNearTheBottomChangesNoPixel)
{
    Start(MapSea, 0);
    struct Case {
        HeldView view;
        int flatCut, waveCut;   // a band is drawn apart: 1 yes, 0 no, -1 either
        bool aircraft = false;  // the aircraft ahead, low over the water
    };
    const Case cases[] = {
        {{"low_level", Vector3(-90000.0f, 120.0f, 0.0f), 0.4f, 0.1f, 0.0f, -1}, 1, -1},
        {{"aircraft", Vector3(-90000.0f, 150.0f, 0.0f), 0.0f, 0.3f, 0.0f, -1}, 1, -1, true},
        {{"looking_down", Vector3(-89000.0f, 200.0f, 3000.0f), 1.1f, 0.9f, 0.0f, -1}, 1, 1},
        {{"straight_down", Vector3(-92000.0f, 400.0f, -2000.0f), 2.0f, 0.5f * Pi, 0.0f, -1}, 1, 1},
        {{"rolled", Vector3(-90000.0f, 300.0f, 8000.0f), -0.7f, 0.5f, 0.6f, -1}, 1, -1},
        {{"high", Vector3(-95000.0f, 2500.0f, 0.0f), 0.3f, 0.4f, 0.0f, -1}, 1, -1},
        {{"looking_up", Vector3(-90000.0f, 300.0f, 0.0f), 0.0f, -0.8f, 0.0f, -1}, 0, 0},
        {{"upside_down", Vector3(-90000.0f, 300.0f, 0.0f), 0.0f, -0.4f, Pi, -1}, 0, 0},
    };
    DemoRig& rig = Rig();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.view.name);
        const Vector3 away(-90000.0f, 3000.0f, 90000.0f);
        rig.fighter->Place(c.aircraft ? Vector3(c.view.eye.x, 25.0f, c.view.eye.z - 330.0f) : away,
                           Quaternion(Vector3(0, 1, 0), 1.3f));
        HeldMoment(c.view);
        const RenderFacility::PixelArray cut = HeldMoment(c.view);
        int32_t rows[2] = {0, 0};
        for (int k = 0; k < 2; ++k) {
            float texels[2];
            const Rect band = rig.world->oceans[k]->FirstLevelBand(rig.camera, texels);
            rows[k] = band.bottom - band.top;
        }
        SetSkipHiddenWork(false);
        const RenderFacility::PixelArray whole = HeldMoment(c.view);
        SetSkipHiddenWork(true);
        ASSERT_EQ(cut.size(), whole.size());
        ASSERT_EQ(cut.size(), size_t(Width) * Height);
        ASSERT_NO_FATAL_FAILURE(Save(cut, (std::string("world_sea_band_") + c.view.name).c_str()));
        int firstX = -1, firstY = -1;
        EXPECT_EQ(Differing(cut, whole, firstX, firstY), 0)
            << "pixels differ from the sea drawn whole, the first at " << firstX << ", " << firstY << "; bands of "
            << rows[0] << " and " << rows[1] << " rows";
        const int expected[2] = {c.flatCut, c.waveCut};
        for (int k = 0; k < 2; ++k) {
            if (expected[k] == 1)
                EXPECT_GT(rows[k], Height / 10) << (k == 0 ? "the flat surface" : "the waves") << " drawn apart";
            else if (expected[k] == 0)
                EXPECT_EQ(rows[k], 0) << (k == 0 ? "the flat surface" : "the waves");
        }
        std::printf("%s: flat band %d rows, waves %d rows\n", c.view.name, rows[0], rows[1]);
    }
    rig.fighter->Place(Vector3(-90000.0f, 25.0f, -330.0f), Quaternion(Vector3(0, 1, 0), 1.3f));
}

// ---------------------------------------------------------------- the dome's tiles out of view

// On the air map the sky dome leaves out each tile of its deck and its ceiling that lies wholly
// outside the view volume, beside a corner of it or beyond its far side as well as beyond one
// side: every held moment is the same picture with every tile drawn. The views reach for the
// volume's edges: level low over the deck with the ceiling just beyond the far side, climbing
// towards the ceiling, just under it, over it looking down and level, straight down, rolled, at a
// tile corner.
TEST_F(WorldDemoOnGL, TheDomeTilesLeftOutChangeNoPixel)
{
    Start(MapAir, 1, 0);
    const HeldView cases[] = {
        {"level_low", Vector3(90000.0f, 2500.0f, -132.0f), 0.0f, 0.05f, 0.0f, -1},
        {"climbing", Vector3(90000.0f, 6000.0f, 0.0f), 0.6f, -0.45f, 0.0f, -1},
        {"under_ceiling", Vector3(95000.0f, 14200.0f, 4000.0f), 2.0f, -0.15f, 0.0f, -1},
        {"over_ceiling", Vector3(90000.0f, 16000.0f, 0.0f), 1.0f, 0.35f, 0.0f, -1},
        {"over_ceiling_level", Vector3(90000.0f, 15300.0f, 0.0f), -0.5f, 0.0f, 0.0f, -1},
        {"straight_down", Vector3(90000.0f, 3000.0f, 0.0f), 0.3f, 0.5f * Pi, 0.0f, -1},
        {"rolled", Vector3(90000.0f, 7000.0f, 0.0f), 2.5f, -0.1f, 0.8f, -1},
        {"tile_corner", Vector3(100000.0f, 4000.0f, 10000.0f), 0.8f, 0.1f, 0.0f, -1},
    };
    DemoRig& rig = Rig();
    for (const HeldView& c : cases) {
        SCOPED_TRACE(c.name);
        HeldMoment(c);
        const RenderFacility::PixelArray cut = HeldMoment(c);
        const int32_t leftOut = rig.world->skyDome.tilesLeftOut;
        SetSkipHiddenWork(false);
        const RenderFacility::PixelArray whole = HeldMoment(c);
        SetSkipHiddenWork(true);
        ASSERT_EQ(cut.size(), whole.size());
        ASSERT_NO_FATAL_FAILURE(Save(cut, (std::string("world_dome_cut_") + c.name).c_str()));
        int firstX = -1, firstY = -1;
        EXPECT_EQ(Differing(cut, whole, firstX, firstY), 0)
            << "pixels differ from every tile drawn, the first at " << firstX << ", " << firstY;
        EXPECT_GT(leftOut, 0) << "tiles left out";
        std::printf("%s: %d of 50 tiles left out\n", c.name, leftOut);
    }
}

// The dome draws its lower layer's tiles as copies moved into place under the one matrix of the
// camera's cell, so neighbouring tiles' shared corners are the same numbers. Drawn alone from a
// magenta clear beside the same tiles drawn each with its own matrix, a pixel the deck covers in
// both is at most a level apart, and one it covers in one picture alone lies on the deck's far
// edge (rounded a pixel either way) or is a seam the own matrices left open and the moved tiles
// close.
TEST_F(WorldDemoOnGL, TheDecksTilesDrawnWithOneMatrixCloseTheirSeams)
{
    Start(MapAir, 1, 0);
    DemoRig& rig = Rig();
    SkyDome& dome = rig.world->skyDome;
    ASSERT_NE(dome.DeckTile(0, 0), nullptr) << "the lower layer's moved tiles";
    // The dome alone, or the whole world in full, drawn from a magenta clear.
    auto Draw = [&](const HeldView& v, bool ownMatrices, bool world) {
        dome.moveTiles = !ownMatrices;
        const std::function<void()> domeAlone = [&] { dome.Render(&rig.camera); };
        RenderFacility::PixelArray pixels = HeldMoment(v, {}, world ? std::function<void()>{} : domeAlone);
        dome.moveTiles = true;
        return pixels;
    };
    const HeldView views[] = {
        {"mid_tile", Vector3(103000.0f, 1500.0f, 4000.0f), 0.6f, 0.45f, 0.0f, -1},
        {"along_seam", Vector3(90000.0f, 1500.0f, 0.0f), 0.0f, 0.5f, 0.0f, -1},
        {"over_corner", Vector3(90000.0f, 3000.0f, -10000.0f), 0.7f, 1.2f, 0.0f, -1},
        {"across_seams", Vector3(96000.0f, 4000.0f, 6000.0f), 0.8f, 0.35f, 0.0f, -1},
        {"turning", Vector3(101960.0f, 1795.0f, 2025.0f), 2.03f, 0.62f, 0.0f, -1},
        {"low", Vector3(101000.0f, 600.0f, 1000.0f), 2.0f, 0.4f, 0.0f, -1},
    };
    for (const HeldView& v : views) {
        SCOPED_TRACE(v.name);
        const RenderFacility::PixelArray moved = Draw(v, false, false);
        const RenderFacility::PixelArray own = Draw(v, true, false);
        ASSERT_EQ(moved.size(), size_t(Width) * Height);
        ASSERT_EQ(own.size(), moved.size());
        ASSERT_NO_FATAL_FAILURE(Save(moved, (std::string("world_deck_moved_") + v.name).c_str()));
        ASSERT_NO_FATAL_FAILURE(Save(own, (std::string("world_deck_own_") + v.name).c_str()));

        // Magenta in either byte order is the same number.
        auto Clear = [](const RenderFacility::PixelArray& p, int x, int y) { return At(p, x, y) == 0xFF00FFu; };
        // On the deck's far edge: beside a pixel the deck covers in neither picture.
        auto OnEdge = [&](int x, int y) {
            for (int ny = std::max(y - 1, 0); ny <= std::min(y + 1, Height - 1); ++ny)
                for (int nx = std::max(x - 1, 0); nx <= std::min(x + 1, Width - 1); ++nx)
                    if (Clear(moved, nx, ny) && Clear(own, nx, ny))
                        return true;
            return false;
        };
        int onDeck = 0, edge = 0, mended = 0;
        std::string where;
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x < Width; ++x) {
                const uint32_t a = At(moved, x, y), b = At(own, x, y);
                int channel = 0;
                for (int shift : {0, 8, 16})
                    channel = std::max(channel, std::abs(int((a >> shift) & 0xFFu) - int((b >> shift) & 0xFFu)));
                if (!Clear(moved, x, y) && !Clear(own, x, y)) {
                    onDeck = std::max(onDeck, channel);
                    EXPECT_LE(channel, 1) << "pixel " << x << "," << y << " from " << std::hex << b << " to " << a;
                } else if (channel > 1 && OnEdge(x, y)) {
                    ++edge;  // the far edge's outline, rounded a pixel either way
                } else if (channel > 1) {
                    EXPECT_TRUE(Clear(own, x, y)) << "a hole in the deck at " << x << "," << y;
                    if (mended++ < 8)
                        where += " " + std::to_string(x) + "," + std::to_string(y);
                }
            }
        std::printf("%s: on the deck in both at most %d levels apart; %d pixels of the far edge differ; %d seam holes "
                    "closed:%s\n",
                    v.name, onDeck, edge, mended, where.c_str());
        // The whole world in full, for the record: what of the above shows through the sky.
        SetSkipHiddenWork(false);
        const RenderFacility::PixelArray worldMoved = Draw(v, false, true);
        const RenderFacility::PixelArray worldOwn = Draw(v, true, true);
        SetSkipHiddenWork(true);
        ASSERT_NO_FATAL_FAILURE(Save(worldMoved, (std::string("world_deck_moved_whole_") + v.name).c_str()));
        ASSERT_NO_FATAL_FAILURE(Save(worldOwn, (std::string("world_deck_own_whole_") + v.name).c_str()));
        int most = 0, apart = 0;
        std::string at;
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x < Width; ++x) {
                const uint32_t a = At(worldMoved, x, y), b = At(worldOwn, x, y);
                int channel = 0;
                for (int shift : {0, 8, 16})
                    channel = std::max(channel, std::abs(int((a >> shift) & 0xFFu) - int((b >> shift) & 0xFFu)));
                most = std::max(most, channel);
                if (channel > 1 && apart++ < 6) {
                    char text[64];
                    std::snprintf(text, sizeof text, " %d,%d %06x/%06x", x, y, unsigned(a), unsigned(b));
                    at += text;
                }
            }
        std::printf("%s, the whole world: largest channel difference %d, %d pixels more than a level apart:%s\n", v.name,
                    most, apart, at.c_str());
    }
}

} // namespace
} // namespace zk
