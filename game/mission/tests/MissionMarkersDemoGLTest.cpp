// The mission's markers over the generated land zone, headless through OpenGL. The picture
// "mission_markers" is written under $ZK_TEST_BINARY_DIR/pictures: the photo arrow floating over
// the village church tower, seen from a little way off; bottom right a radar ring of radius 50
// with one blip inside it and one on its rim.
#include "game/mission/MissionMarkers.h"
#include "game/world/tests/WorldDemoSupport.h"

#include "engine/base/FloatRect.h"
#include "engine/base/SpriteRenderer.h"
#include "engine/base/TextureFactory.h"
#include "engine/core/Viewport.h"
#include "engine/render/Texture.h"
#include "engine/render/tests/GLTestSupport.h"

#include <gtest/gtest.h>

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

TEST(MissionMarkersDemoGLTest, APhotoArrowInViewAndRadarBlipsInsideAndOnTheRim)
{
    DemoRig rig;
    const std::string failure = rig.Start(ZKDATA_TREE, Width, Height, false);
    ASSERT_TRUE(failure.empty()) << failure;
    ASSERT_TRUE(rig.LoadAll());
    rig.StartOn(1, 0);

    WorldObject* tower = nullptr;
    for (const auto& object : rig.world->meshBatch.objects)
        if (object->name.View() == "CHURCHTOWER")
            tower = object.get();
    ASSERT_NE(tower, nullptr);
    const Vector3 anchor(tower->spawnPosition.x, tower->spawnPosition.y + 50.0f, tower->spawnPosition.z);
    mission::PhotoArrowMarker arrow(anchor);
    rig.world->AddObject(&arrow);

    const Vector3 eye(anchor.x + 250.0f, anchor.y + 220.0f, anchor.z + 650.0f);
    const Vector3 look(anchor.x - eye.x, anchor.y + 100.0f - eye.y, anchor.z - eye.z);
    rig.Look(eye, std::atan2(look.x, -look.z), std::atan2(-look.y, std::hypot(look.x, look.z)));
    rig.Frame(1.0f / 30.0f);

    RenderFacility* facility = rig.facility;
    facility->BeginScene();
    facility->PushCamera(&rig.camera);
    facility->Clear(ClearColor | ClearDepth);
    facility->transformStack->LoadIdentity();
    rig.world->Render(&rig.camera);
    facility->PopCamera();

    // The radar: a ring of dots of radius 50, a blip 20 right and 10 up inside it, one far off to
    // the east of the player drawn on the rim to its left.
    const float cx = 700.0f, cy = 500.0f;
    facility->Begin2D();
    SpriteRenderer* sprites = facility->spriteRenderer;
    const uint8_t ring[4] = {255, 40, 255, 40};
    for (int i = 0; i < 72; ++i) {
        const float a = 6.2831853f * static_cast<float>(i) / 72.0f;
        const FloatRect dot{cx + 50.0f * std::cos(a) - 1.0f, cy + 50.0f * std::sin(a) - 1.0f,
                            cx + 50.0f * std::cos(a) + 1.0f, cy + 50.0f * std::sin(a) + 1.0f};
        sprites->FillRect(&dot, ring);
    }
    // The handle is the caller's.
    const std::unique_ptr<TextureHandle> blipHandle(
        TextureFactory::Instance()->Load(SharedString("Textures\\target.zkt"), nullptr, true));
    TextureHandle* blip = blipHandle.get();
    ASSERT_NE(blip, nullptr);
    const Vector3 player(0, 0, 0);
    mission::DrawRadarBlip(sprites, blip, player, Vector3(-6000, 0, 3000), cx, cy, 50.0f, 300.0f);
    mission::DrawRadarBlip(sprites, blip, player, Vector3(60000, 0, 0), cx, cy, 50.0f, 300.0f);
    facility->End2D();
    facility->EndScene();

    RenderFacility::PixelArray shot;
    facility->CaptureFrontBuffer(&shot);
    ASSERT_EQ(shot.size(), size_t(Width) * Height);
    zk::testing::SavePpm("pictures", "mission_markers", shot, Width, Height);

    // The arrow's bounding sphere is in view and projects inside the picture.
    EXPECT_EQ(arrow.QueryVisibility(rig.world.get(), &rig.camera), 2);
    Viewport v;
    v.width = Width;
    v.height = Height;
    Vector3 at;
    Vec3Project(at, arrow.Top(), v, &rig.camera.projection, &rig.camera.view, nullptr);
    EXPECT_GT(at.x, 0.0f);
    EXPECT_LT(at.x, float(Width));
    EXPECT_GT(at.y, 0.0f);
    EXPECT_LT(at.y, float(Height));
    rig.world->RemoveObject(&arrow);
}

} // namespace
} // namespace zk
