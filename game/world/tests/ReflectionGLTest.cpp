// The reflection pass on the OpenGL device, headless: an object above the sea shows its mirror
// image below the horizon only because the pass culls clockwise, and an object below the sea
// plane leaves nothing in the pass, clipped by the device's user clip plane.
#include "game/world/ReflectionPass.h"
#include "game/world/tests/SkyGLTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace zk {
namespace {

using skytest::ColourObject;
using skytest::ColourVertex;

constexpr uint32_t Red = 0xFFE02020u;
constexpr uint32_t Green = 0xFF20E020u;
constexpr uint32_t Background = 0x101830u;

// An upright quad in the plane z = z0 from (x0, y0) to (x1, y1), wound clockwise as seen from
// the -z side's viewer looking along -z.
std::vector<ColourVertex> Upright(float x0, float x1, float y0, float y1, float z0, uint32_t colour)
{
    const ColourVertex a{Vector3(x0, y0, z0), colour}, b{Vector3(x0, y1, z0), colour};
    const ColourVertex c{Vector3(x1, y1, z0), colour}, d{Vector3(x1, y0, z0), colour};
    return {a, c, b, a, d, c};
}

class ReflectionOnGL : public skytest::SkyOnGL {
protected:
    void Release() override
    {
        red.reset();
        green.reset();
    }

    // One frame: the camera applied, the scene's own draws, then the pass when asked.
    RenderFacility::PixelArray Frame(const std::function<void()>& draw)
    {
        facility->BeginScene();
        facility->PushCamera(&camera);
        facility->Clear(ClearColor | ClearDepth);
        facility->SetCullMode(1);
        facility->transformStack->LoadIdentity();
        draw();
        facility->PopCamera();
        facility->EndScene();
        return Capture();
    }
    int Count(const RenderFacility::PixelArray& p, uint32_t colour) const
    {
        int n = 0;
        for (uint32_t px : p) n += skytest::Close(px, colour, 24) ? 1 : 0;
        return n;
    }

    void Prepare()
    {
        Start(64, 64);
        camera.SetViewport(Rect{0, 0, 64, 64});
        Color dark;
        dark.Set(0x10, 0x18, 0x30, 1.0f);
        camera.SetBackgroundColour(dark);
        // Ten units above the sea, looking level along -z.
        skytest::Aim(camera, Vector3(0, 10, 0), 0.0f, 0.0f);
        facility->PushCamera(&camera);
        facility->PopCamera();
        camera.UpdateFrustum();
        red = std::make_unique<ColourObject>(facility, Upright(-10, 10, 5, 25, -50, Red));
        green = std::make_unique<ColourObject>(facility, ColourObject::TwoSided(Upright(-20, 20, -30, -10, -50, Green)));
    }

    Camera camera;
    ReflectionPass pass;
    std::unique_ptr<ColourObject> red;
    std::unique_ptr<ColourObject> green;
};

TEST_F(ReflectionOnGL, AMirroredObjectShowsBelowTheHorizonWithClockwiseCulling)
{
    Prepare();
    // Row 28 sees the object (y 15), row 52 its mirror image (y -15).
    const auto alone = Frame([&] { red->Render(nullptr, &camera); });
    ASSERT_TRUE(testing::Near(At(alone, 32, 28), Red, 24)) << "the object faces the camera";
    ASSERT_TRUE(testing::Near(At(alone, 32, 52), Background, 8));

    pass.AddObject(red.get());
    pass.Update(nullptr, &camera);
    const auto mirrored = Frame([&] {
        red->Render(nullptr, &camera);
        pass.Render(nullptr, &camera);
    });
    EXPECT_TRUE(testing::Near(At(mirrored, 32, 28), Red, 24));
    EXPECT_TRUE(testing::Near(At(mirrored, 32, 52), Red, 24)) << "the mirror image";
    EXPECT_EQ(facility->renderCache[size_t(port::gfx::RenderState::CullMode)],
              uint32_t(port::gfx::CullMode::CounterClockwise));

    // The same mirrored draw with the default culling loses every triangle.
    const auto wrongCull = Frame([&] {
        ReflectionPass::Mirror(&camera);
        facility->PushCamera(&camera);
        red->Render(nullptr, &camera);
        facility->PopCamera();
        ReflectionPass::Mirror(&camera);
    });
    EXPECT_TRUE(testing::Near(At(wrongCull, 32, 52), Background, 8));
}

TEST_F(ReflectionOnGL, NothingBelowTheSeaPlaneIsDrawnInThePass)
{
    Prepare();
    const auto direct = Frame([&] { green->Render(nullptr, &camera); });
    const int seen = Count(direct, Green);
    ASSERT_GT(seen, 100) << "the object below the sea is in view";

    pass.AddObject(green.get());
    pass.Update(nullptr, &camera);
    const auto inPass = Frame([&] { pass.Render(nullptr, &camera); });
    EXPECT_EQ(Count(inPass, Green), 0);

    // Half above and half below: only the upper half's mirror image shows, below the horizon.
    auto straddle = std::make_unique<ColourObject>(facility, ColourObject::TwoSided(Upright(-20, 20, -15, 15, -50, Green)));
    pass.Clear();
    pass.AddObject(straddle.get());
    pass.Update(nullptr, &camera);
    const auto half = Frame([&] { pass.Render(nullptr, &camera); });
    int above = 0, below = 0;
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            if (!skytest::Close(At(half, x, y), Green, 24)) continue;
            // The sea plane's mirror line is the screen row of y = 0 seen level from 10 up:
            // below the centre row; the image of y 0..15 lies below it.
            (y > 36 ? below : above) += 1;
        }
    }
    EXPECT_GT(below, 50);
    EXPECT_EQ(above, 0);
}

}  // namespace
}  // namespace zk
