// The sea's reflection pass on the recording device: its list (no object twice, emptied by
// Clear), the mirrored camera, clip plane and culling the objects are drawn with, and the camera
// and cull mode as they were afterwards, with or without objects.
#include "game/world/ReflectionPass.h"

#include "engine/base/SceneObject.h"
#include "engine/core/Quaternion.h"
#include "engine/render/Camera.h"
#include "engine/render/D3D8RenderFacility.h"
#include "engine/render/tests/TextureTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace zk {
namespace {

namespace gfx = port::gfx;

struct Seen {
    int id = 0;
    float scaleY = 0.0f;
    Matrix view;
    const Plane* clip = nullptr;
    uint32_t cull = 0;
};

// Records the state of its draw.
class Mirrored final : public SceneObject {
public:
    Mirrored(int id, std::vector<Seen>* seen, D3D8RenderFacility* facility) : id_(id), seen_(seen), facility_(facility) {}
    void Render(WorldBase*, Camera* camera) override
    {
        seen_->push_back(Seen{id_, camera->scale.y, camera->view, camera->clipPlanes[0],
                              facility_->renderCache[size_t(gfx::RenderState::CullMode)]});
    }

private:
    int id_;
    std::vector<Seen>* seen_;
    D3D8RenderFacility* facility_;
};

bool SameBytes(const void* a, const void* b, size_t n) { return std::memcmp(a, b, n) == 0; }

class ReflectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        camera.SetViewport(Rect{0, 0, 800, 600});
        Quaternion down(Vector3(1, 0, 0), 0.3f);
        camera.position = Vector3(40, 120, -300);
        camera.orientation = down;
        // The world's own pass has the camera applied, as in the render pass.
        rig.facility->PushCamera(&camera);
        camera.Update(0.0f);
        rig.facility->SetCullMode(1);
    }
    void TearDown() override { rig.facility->PopCamera(); }

    // The pass, checking that the camera and the cull mode come out as they went in.
    void RenderPass()
    {
        const Camera before = camera;
        const int32_t depth = rig.facility->cameraDepth;
        pass.Render(nullptr, &camera);
        EXPECT_TRUE(SameBytes(&camera.scale, &before.scale, sizeof camera.scale));
        EXPECT_TRUE(SameBytes(&camera.view, &before.view, sizeof camera.view));
        EXPECT_TRUE(SameBytes(camera.frustum, before.frustum, sizeof camera.frustum));
        EXPECT_TRUE(SameBytes(camera.clipPlanes, before.clipPlanes, sizeof camera.clipPlanes));
        EXPECT_EQ(rig.facility->renderCache[size_t(gfx::RenderState::CullMode)], uint32_t(gfx::CullMode::CounterClockwise));
        EXPECT_EQ(rig.facility->cameraDepth, depth);
        EXPECT_EQ(rig.facility->CurrentCamera(), &camera);
    }

    testing::DataDir data;
    testing::EngineRig rig;
    Camera camera;
    ReflectionPass pass;
    std::vector<Seen> seen;
};

TEST_F(ReflectionTest, AnEmptyListStillClipsMirrorsPushesAndRestores)
{
    rig.log->Clear();
    RenderPass();
    EXPECT_TRUE(seen.empty());
    const auto& lines = rig.log->Lines();
    auto find = [&](const std::string& text, size_t from = 0) {
        for (size_t i = from; i < lines.size(); ++i)
            if (lines[i] == text) return i;
        return lines.size();
    };
    // Pushed with the sea plane switched on, popped back to the outer camera without it.
    const size_t plane = find("SetClipPlane 0 0 1 0 0");
    ASSERT_LT(plane, lines.size());
    const size_t on = find("SetRenderState ClipPlaneEnable 1", plane);
    ASSERT_LT(on, lines.size());
    EXPECT_LT(find("SetRenderState ClipPlaneEnable 0", on), lines.size());
    EXPECT_LT(find("SetRenderState CullMode 1"), find("SetRenderState CullMode 2"));
    EXPECT_EQ(rig.log->Count("SetTransform"), 4u) << "the mirrored view and projection, then the outer ones";
}

TEST_F(ReflectionTest, ObjectsAreDrawnInListOrderWithTheMirroredCameraClippedAtTheSeaAndCulledClockwise)
{
    Mirrored a(1, &seen, rig.facility), b(2, &seen, rig.facility);
    pass.AddObject(&a);
    pass.AddObject(&b);
    pass.Update(nullptr, &camera);
    Camera mirrored = camera;
    mirrored.scale.y = -1.0f;
    mirrored.UpdateView();
    RenderPass();
    ASSERT_EQ(seen.size(), 2u);
    for (size_t k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(seen[k].id, int(k) + 1);
        EXPECT_EQ(seen[k].scaleY, -1.0f);
        EXPECT_TRUE(SameBytes(&seen[k].view, &mirrored.view, sizeof(Matrix)));
        ASSERT_NE(seen[k].clip, nullptr);
        EXPECT_EQ(seen[k].clip->normal.y, 1.0f);
        EXPECT_EQ(seen[k].clip->d, 0.0f);
        EXPECT_EQ(seen[k].cull, uint32_t(gfx::CullMode::Clockwise));
    }
}

TEST_F(ReflectionTest, AnObjectIsListedOnceAndClearEmptiesTheList)
{
    Mirrored fighter(1, &seen, rig.facility), ship(2, &seen, rig.facility);
    // Three sea missions in a row each list the player's fighter.
    for (int mission = 0; mission < 3; ++mission) pass.AddObject(&fighter);
    pass.AddObject(&ship);
    pass.AddObject(&fighter);
    EXPECT_EQ(pass.reflected, (std::vector<SceneObject*>{&fighter, &ship}));
    EXPECT_TRUE(pass.visible.empty()) << "drawn only from the next update";
    pass.Update(nullptr, &camera);
    EXPECT_EQ(pass.visible, pass.reflected);
    RenderPass();
    EXPECT_EQ(seen.size(), 2u);

    // The mission reset: nothing of the last mission is mirrored any more.
    pass.Clear();
    EXPECT_TRUE(pass.reflected.empty());
    seen.clear();
    RenderPass();
    EXPECT_TRUE(seen.empty());
    pass.Update(nullptr, &camera);
    RenderPass();
    EXPECT_TRUE(seen.empty());
    pass.AddObject(&fighter);
    pass.Update(nullptr, &camera);
    RenderPass();
    EXPECT_EQ(seen.size(), 1u);
}

}  // namespace
}  // namespace zk
