// The player camera's twelve F-key views of the F16 over the demo world's land zone, on the
// OpenGL device, headless. The contact sheet is written under $ZK_TEST_BINARY_DIR/pictures as
// "views": four tiles a row, F1 to F12: the nose view (sea and sky, the aircraft not in it), the
// three chases from behind, above with the nose up, below, the two level sides, the front
// looking back, the two fly-by views (the aircraft coming in over the shore) and the orbit. The
// aircraft flies low, under the cloud layer, south over the shore.
#include "game/player/PlayerCamera.h"
#include "game/player/PlayerMath.h"
#include "game/units/Fighter.h"
#include "game/units/FighterType.h"
#include "game/world/FireTrail.h"
#include "game/world/tests/WorldDemoSupport.h"

#include "engine/core/Viewport.h"
#include "engine/render/tests/GLTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>

#ifndef ZKDATA_TREE
#error "ZKDATA_TREE names the generated data tree"
#endif

namespace zk {
namespace {

using namespace worlddemo;

constexpr int Width = 800;
constexpr int Height = 600;
constexpr int Tile = 4;  // each view shrunk four times
constexpr int Columns = 4;
constexpr int Rows = 3;

uint32_t Average(const RenderFacility::PixelArray& p, int x0, int y0)
{
    uint32_t sum[3] = {0, 0, 0};
    for (int y = y0; y < y0 + Tile; ++y)
        for (int x = x0; x < x0 + Tile; ++x) {
            const uint32_t c = p[size_t(y) * Width + size_t(x)];
            sum[0] += (c >> 16) & 0xFF;
            sum[1] += (c >> 8) & 0xFF;
            sum[2] += c & 0xFF;
        }
    const uint32_t n = Tile * Tile;
    return 0xFF000000u | (sum[0] / n) << 16 | (sum[1] / n) << 8 | (sum[2] / n);
}

int Channel(uint32_t p, int shift) { return int((p >> shift) & 0xFF); }
bool Differs(uint32_t a, uint32_t b)
{
    for (int shift : {16, 8, 0})
        if (std::abs(Channel(a, shift) - Channel(b, shift)) > 40)
            return true;
    return false;
}

TEST(ViewsInTheDemoWorld, PictureViews)
{
    DemoRig rig;
    const std::string failure = rig.Start(ZKDATA_TREE, Width, Height, false);
    ASSERT_TRUE(failure.empty()) << failure;
    ASSERT_TRUE(rig.LoadAll());
    rig.StartOn(MapLand, 0);
    {
        FighterType type{SharedString("F16.YPF")};
        ASSERT_TRUE(type.IsValid());
        units::Fighter f16(&type);
        // Over the land, flying north-west and climbing a little, wings level.
        Quaternion pose(Vector3(0, 1, 0), 0.6f);
        pose.RotateX(-0.1f);
        // The body and the scene pose together, without a physics step between.
        auto place = [&f16](const Vector3& at, const Quaternion& q) {
            f16.SetPose(at, q);
            f16.position = at;
            f16.position.changed = 1;
            f16.orientation = q;
            f16.orientation.changed = 1;
        };
        place(Vector3(-2000.0f, 550.0f, -18000.0f), pose);
        rig.world->AddObject(&f16);
        rig.fighterManager->player = &f16;

        player::PlayerCamera camera(rig.world.get());
        camera.SetFarDistance(PlayerFarDistance);
        camera.Attach(&f16);
        FocusSphere focus{f16.position, 5000.0f};

        RenderFacility::PixelArray sheet;
        const int tileW = Width / Tile, tileH = Height / Tile;
        sheet.assign(size_t(tileW * Columns) * size_t(tileH * Rows), 0xFF000000u);
        RenderFacility::PixelArray previous;
        for (uint32_t mode = 0; mode < 12; ++mode) {
            SCOPED_TRACE(mode);
            const bool flyBy = mode == player::PlayerCamera::FlyBy || mode == player::PlayerCamera::HighFlyBy;
            // The fly-by camera looks along +z whatever the aircraft does: it is placed ahead of
            // one flying along -z, which then comes up to 400 before it.
            place(Vector3(-2000.0f, 550.0f, -18000.0f), flyBy ? Quaternion() : pose);
            camera.SetMode(mode);
            // A frame of play's slowest step lands every smoothed view on its target.
            camera.Update(1.45f, false);
            camera.Update(1.45f, false);
            if (flyBy) {
                const float below = mode == player::PlayerCamera::FlyBy ? -50.0f : -150.0f;
                place(camera.position + Vector3(0.0f, below, 400.0f), Quaternion());
                camera.Update(1.45f, false);
                EXPECT_EQ(player::PlayerCamera::Frozen, camera.GetMode());
            }
            // One frame of the world for each picture, as the game runs it.
            rig.engine->frameTime = 0.0f;
            ++rig.engine->frameNumber;
            rig.world->Update(&camera, &focus);
            RenderFacility* facility = rig.facility;
            facility->BeginScene();
            facility->PushCamera(&camera);
            facility->Clear(ClearColor | ClearDepth);
            facility->transformStack->LoadIdentity();
            rig.world->Render(&camera);
            facility->PopCamera();
            facility->EndScene();
            RenderFacility::PixelArray shot;
            facility->CaptureFrontBuffer(&shot);
            ASSERT_EQ(shot.size(), size_t(Width) * Height);

            // Where the aircraft is: in front of the camera in every view but the nose view.
            Viewport v;
            v.width = Width;
            v.height = Height;
            Vector3 s;
            Vec3Project(s, f16.position, v, &camera.projection, &camera.view, nullptr);
            const Vector3 toFighter = f16.position - camera.position;
            Quaternion toWorld = camera.orientation;
            toWorld.Conjugate();
            const Vector3 look = player::Rotate(toWorld, Vector3(0.0f, 0.0f, -1.0f));
            if (mode == player::PlayerCamera::Nose) {
                EXPECT_LT(look.Dot(toFighter), 0.0f) << "the nose view is ahead of the aircraft";
            } else {
                EXPECT_GT(look.Dot(toFighter), 0.0f);
                EXPECT_GT(s.x, 0.0f);
                EXPECT_LT(s.x, float(Width));
                EXPECT_GT(s.y, 0.0f);
                EXPECT_LT(s.y, float(Height));
            }
            if (mode >= 1 && mode <= 3) {
                // Chases from behind: the camera looks along the aircraft's nose.
                const Vector3 nose = player::Rotate(f16.orientation, Vector3(0.0f, 0.0f, -1.0f));
                EXPECT_GT(look.Dot(nose), 0.95f);
            }
            if (mode == player::PlayerCamera::Above) {
                // Straight down, the nose at the top of the picture.
                EXPECT_LT(look.y, -0.99f);
                Vector3 nosePoint;
                Vec3Project(nosePoint, f16.position + player::Rotate(f16.orientation, Vector3(0.0f, 0.0f, -20.0f)), v,
                            &camera.projection, &camera.view, nullptr);
                EXPECT_LT(nosePoint.y, s.y - 10.0f);
            }
            if (mode == player::PlayerCamera::SideLeft || mode == player::PlayerCamera::SideRight)
                EXPECT_NEAR(0.0f, look.y, 0.2f) << "level sides";
            if (!previous.empty()) {
                int changed = 0;
                for (size_t i = 0; i < shot.size(); i += 13)
                    changed += Differs(shot[i], previous[i]) ? 1 : 0;
                EXPECT_GT(changed, 200) << "each view differs from the one before";
            }
            previous = shot;

            const int col = int(mode) % Columns, row = int(mode) / Columns;
            for (int y = 0; y < tileH; ++y)
                for (int x = 0; x < tileW; ++x)
                    sheet[size_t(row * tileH + y) * size_t(tileW * Columns) + size_t(col * tileW + x)] =
                        Average(shot, x * Tile, y * Tile);
        }
        zk::testing::SavePpm("pictures", "views", sheet, tileW * Columns, tileH * Rows);
        rig.world->RemoveObject(&f16);
        rig.fighterManager->player = nullptr;
        FireTrail::ReleaseEmitter();
    }
    rig.Stop();
}

}  // namespace
}  // namespace zk
