// Bombs in the generated demo world on the OpenGL device, headless: the map loaded by the World's
// tasks, a land mission started, and frames of World::Update and World::Render with real physics
// and the game's bomb manager. The picture is written under $ZK_TEST_BINARY_DIR/pictures:
// "bombs": from over the village, looking north over the land, three bombs' explosion shells side
// by side, 1, 4 and 8 s after their hits from left to right: each larger and fainter than the last.
#include "game/weapons/BombManager.h"
#include "game/world/tests/WorldDemoSupport.h"

#include "engine/core/Viewport.h"
#include "engine/render/tests/GLTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cmath>
#include <memory>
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
constexpr float Pi = 3.14159265f;

int Channel(uint32_t p, int shift) { return int((p >> shift) & 0xFF); }
// The largest channel difference.
int Difference(uint32_t a, uint32_t b)
{
    int d = 0;
    for (int shift : {16, 8, 0})
        d = std::max(d, std::abs(Channel(a, shift) - Channel(b, shift)));
    return d;
}

class BombsInTheDemoWorld : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        rig = new DemoRig;
        setUpFailure = rig->Start(ZKDATA_TREE, Width, Height, false);
        if (setUpFailure.empty() && !rig->LoadAll())
            setUpFailure = "the demo map did not load";
    }
    static void TearDownTestSuite()
    {
        delete rig;
        rig = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(rig && setUpFailure.empty()) << setUpFailure;
        rig->StartOn(MapLand, 0);
        // The game's bombs in place of the demo's idle stand-in.
        auto made = std::make_unique<weapons::BombManager>(30);
        bombs = made.get();
        Globals().bombManager = std::move(made);
    }
    void TearDown() override
    {
        if (bombs != nullptr)
            bombs->ClearAll();
    }

    // The world's update alone: the picture is drawn once, at the end.
    static void Update(float dt)
    {
        rig->engine->frameTime = dt;
        ++rig->engine->frameNumber;
        rig->camera.Update(dt);
        rig->world->Update(&rig->camera, &rig->focus);
    }

    static RenderFacility::PixelArray RenderOnly()
    {
        RenderFacility* facility = rig->facility;
        facility->BeginScene();
        facility->PushCamera(&rig->camera);
        facility->Clear(ClearColor | ClearDepth);
        facility->transformStack->LoadIdentity();
        rig->world->Render(&rig->camera);
        facility->PopCamera();
        facility->EndScene();
        RenderFacility::PixelArray pixels;
        facility->CaptureFrontBuffer(&pixels);
        return pixels;
    }

    // Where a world point lands in the picture.
    static Vector3 Screen(const Vector3& p)
    {
        Camera& c = rig->camera;
        Viewport v;
        v.width = Width;
        v.height = Height;
        Vector3 out;
        Vec3Project(out, p, v, &c.projection, &c.view, nullptr);
        return out;
    }

    static DemoRig* rig;
    static std::string setUpFailure;
    weapons::BombManager* bombs = nullptr;
};

DemoRig* BombsInTheDemoWorld::rig = nullptr;
std::string BombsInTheDemoWorld::setUpFailure;

TEST_F(BombsInTheDemoWorld, PictureBombs)
{
    // Three drops inland behind the village, 1800 apart from east to west, each from 2500 up and thrown down at
    // 800 a second, so that each falls for about the same time: dropped 0, 4 and 7 s into the
    // run, they have burst 8, 4 and 1 s before the picture, taken 8 s after the first burst.
    // Short frames keep the falling sphere from passing through the ground in one step.
    const Vector3 village = rig->VillageCentre();
    const std::vector<WorldObject*> houses = rig->Buildings();
    ASSERT_FALSE(houses.empty());
    const float ground = houses.front()->spawnPosition.y;
    const float z = village.z + 2500.0f;
    // From the village, 3500 south of the drops and 300 over the ground, looking north and a
    // little down; the ground is made for this view while the world runs.
    rig->Look(Vector3(village.x, ground + 300.0f, z - 3500.0f), Pi, 0.03f);
    const std::array<float, 3> xs = {village.x + 1800.0f, village.x, village.x - 1800.0f};
    const std::array<float, 3> dropAt = {0.0f, 4.0f, 7.0f};
    constexpr float Dt = 0.02f;
    int dropped = 0;
    float clock = 0.0f, firstBurst = -1.0f;
    for (int frame = 0; frame < 1000; ++frame) {
        while (dropped < 3 && clock >= dropAt[size_t(dropped)]) {
            bombs->Launch(nullptr, nullptr, 0, Vector3(0, -800, 0), Vector3(xs[size_t(dropped)], ground + 2500.0f, z),
                          Quaternion(), Vector3(0, 0, 0), 8.0f, 3);
            ++dropped;
        }
        Update(Dt);
        clock += Dt;
        if (firstBurst < 0.0f && !bombs->activeExplosions.empty())
            firstBurst = clock;
        if (firstBurst >= 0.0f && clock - firstBurst >= 8.0f - 0.5f * Dt)
            break;
    }
    ASSERT_GE(firstBurst, 0.0f) << "the first bomb never reached the ground";
    ASSERT_EQ(dropped, 3);
    ASSERT_TRUE(bombs->activeBombs.empty()) << "every bomb has burst on the ground";
    ASSERT_EQ(bombs->activeExplosions.size(), 3u);
    EXPECT_TRUE(bombs->activeBlasts.size() <= 1u) << "the blasts last a second";

    // Oldest first; the age from the size (its square grows 90000 a second from 100).
    std::vector<weapons::BombManager::Explosion*> shells = bombs->activeExplosions;
    std::sort(shells.begin(), shells.end(),
              [](auto* a, auto* b) { return a->size > b->size; });
    const float expectedAge[3] = {8.0f, 4.0f, 1.0f};
    for (size_t i = 0; i < 3; ++i) {
        const float age = (shells[i]->size * shells[i]->size - 100.0f) / 90000.0f;
        EXPECT_NEAR(age, expectedAge[i], 0.3f) << i;
        EXPECT_NEAR(shells[i]->position.x, xs[i], 1.0f) << "burst under its drop";
    }

    rig->engine->frameTime = 0.0f;
    const RenderFacility::PixelArray shot = RenderOnly();
    ASSERT_EQ(shot.size(), size_t(Width) * Height);
    zk::testing::SavePpm("pictures", "bombs", shot, Width, Height);
    // The same frame without the shells.
    std::vector<weapons::BombManager::Explosion*> held;
    held.swap(bombs->activeExplosions);
    const RenderFacility::PixelArray bare = RenderOnly();
    held.swap(bombs->activeExplosions);

    // Each explosion shows as a dome of its size over the terrain, and the older ones are larger
    // and fainter: its core, where all nine shells overlap, changes the picture less.
    float lastRadius = 1.0e9f, lastCore = 0.0f;
    for (int i = 2; i >= 0; --i) {
        SCOPED_TRACE(i);
        const weapons::BombManager::Explosion* e = shells[size_t(i)];
        const Vector3 centre = Screen(e->position);
        const Vector3 rim = Screen(e->position + Vector3(e->size, 0, 0));
        const float radius = std::abs(rim.x - centre.x);
        ASSERT_GT(centre.x, radius);
        ASSERT_LT(centre.x + radius, float(Width));
        ASSERT_GT(centre.y, radius);
        ASSERT_LT(centre.y, float(Height));
        // The mean change over the part of a disc above the burst (the rest is underground).
        auto meanChange = [&](float within) {
            long sum = 0;
            int inside = 0;
            for (int y = int(centre.y - within); y <= int(centre.y); ++y)
                for (int x = int(centre.x - within); x <= int(centre.x + within); ++x) {
                    const float dx = float(x) - centre.x, dy = float(y) - centre.y;
                    if (dx * dx + dy * dy > within * within)
                        continue;
                    const size_t k = size_t(y) * Width + size_t(x);
                    sum += Difference(shot[k] & 0xFFFFFF, bare[k] & 0xFFFFFF);
                    ++inside;
                }
            return inside > 0 ? float(sum) / float(inside) : 0.0f;
        };
        const float dome = meanChange(radius);
        const float core = meanChange(radius / 3.0f);
        std::printf("explosion %.0f s after its hit: size %.0f, %.0f px across, mean change %.1f over the dome, "
                    "%.1f over its core\n",
                    double(expectedAge[i]), double(e->size), double(2 * radius), double(dome), double(core));
        EXPECT_GT(dome, 5.0f) << "it shows";
        if (i < 2) {
            EXPECT_GT(radius, lastRadius) << "older is larger";
            EXPECT_LT(core, lastCore) << "older is fainter";
        }
        lastRadius = radius;
        lastCore = core;
    }
    EXPECT_EQ(std::count_if(houses.begin(), houses.end(), [](WorldObject* h) { return h->destroyed != 0; }), 0)
        << "the village stands";
}

} // namespace
} // namespace zk
