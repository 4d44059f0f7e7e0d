// The generated aircraft on the OpenGL device, headless, drawn part by part as the fighter draws
// them; the pictures are written under $ZK_TEST_BINARY_DIR/pictures for a reviewer:
// "aircraft": seen from above and behind, the F16, the Tornado and the F14 with their wings spread
//   (back row: F16, Tornado, F14) and the enemy Bandit beside the Tornado and the F14 swept fully
//   back (front row: Bandit, Tornado, F14);
// "aircraft_<F16|TORNADO|F14|BANDIT>": each close up from the front left and above, showing fins,
//   intakes and canopies; "_swept" the Tornado and the F14 with their wings fully back.
#include "game/units/FighterType.h"
#include "game/world/tests/EffectTestSupport.h"
#include "game/world/tests/WorldGLTestSupport.h"

#include "engine/core/Debugger.h"
#include "engine/render/D3D8LightManager.h"
#include "engine/render/FileMeshFactory.h"
#include "engine/render/Mesh.h"
#include "tools/datagen/AircraftKit.h"
#include "tools/datagen/DataTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace zk {
namespace {

using worldgltest::Aim;

constexpr int Width = 1024;
constexpr int Height = 640;
constexpr float Pi = 3.14159265f;
constexpr float Degree = Pi / 180.0f;
const uint32_t Sky = worldgltest::Rgb(0x8C, 0xB4, 0xDC) & 0xFFFFFFu;

Matrix Translation(const Vector3& v)
{
    Matrix m;
    m.SetTranslation(v.x, v.y, v.z);
    return m;
}

Matrix RotationX(float a)
{
    Matrix m;
    m.m[1][1] = std::cos(a);
    m.m[1][2] = std::sin(a);
    m.m[2][1] = -std::sin(a);
    m.m[2][2] = std::cos(a);
    return m;
}

Matrix RotationY(float a)
{
    Matrix m;
    m.SetRotationY(a);
    return m;
}

Matrix RotationZ(float a)
{
    Matrix m;
    m.m[0][0] = std::cos(a);
    m.m[0][1] = std::sin(a);
    m.m[1][0] = -std::sin(a);
    m.m[1][1] = std::cos(a);
    return m;
}

// a followed by b (row vectors: a applied first).
Matrix Then(const Matrix& a, const Matrix& b)
{
    Matrix out;
    a.Multiply(out, b);
    return out;
}

Vector3 Mirror(const Vector3& p) { return Vector3(-p.x, p.y, p.z); }

class AircraftOnGL : public worldgltest::WorldOnGL {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(StartDevice(Width, Height));
        datagen::DataTree tree(".");
        ASSERT_TRUE(tree.CreateFolders());
        datagen::AircraftModels(tree);
        ASSERT_TRUE(tree.Ok());
        previousMeshes_ = MeshFactory::instance;
        MeshFactory::instance = &meshes;
        meshes.directories.emplace_back(".");
        // The test keeps the meshes' texture handles, so that none is left behind.
        meshes.textureSource = &kept;
        Debugger::SetRecorder([this](int level, std::string_view line) {
            if (level <= 2)
                complaints.emplace_back(line);
        });
        for (const char* file : {"F16.YPF", "TORNADO.YPF", "F14.YPF", "BANDIT.YPF"})
            types.push_back(std::make_unique<FighterType>(SharedString(file)));
        Debugger::SetRecorder(nullptr);

        DirectionalLight* sun = facility->lightManager->CreateDirectionalLight();
        ASSERT_NE(sun, nullptr);
        sun->diffuse = {0.85f, 0.83f, 0.78f, 1.0f};
        sun->ambient = {0.35f, 0.36f, 0.4f, 1.0f};
        Quaternion tilt(Vector3(1, 0, 0), 0.95f), turn(Vector3(0, 1, 0), 2.6f), q;
        turn.Multiply(q, tilt);
        sun->orientation = q;
        sun->orientation.changed = 1;
        sun->changed = true;
        sun->Enable();
        facility->SetRenderState(port::gfx::RenderState::Ambient, 0xFF909090u);

        camera.SetViewport(Rect{0, 0, Width, Height});
        camera.nearDistance = 5.0f;
        camera.SetFarDistance(3000.0f);
        Color sky;
        sky.Set(0x8C, 0xB4, 0xDC, 1.0f);
        camera.SetBackgroundColour(sky);
        camera.SetFov(0.8f);
    }

    void TearDown() override
    {
        types.clear();
        kept.kept.clear();
        textures.factory.loaded.clear();
        MeshFactory::instance = previousMeshes_;
        StopDevice();
    }

    void Draw(Mesh* mesh, const Matrix& world)
    {
        if (mesh == nullptr)
            return;
        facility->transformStack->Push();
        facility->transformStack->Load(world);
        mesh->Render();
        facility->transformStack->Pop();
    }

    // The hull and its moving parts at rest, the swing wings at `sweep`, as the fighter draws them.
    void DrawAircraft(const FighterType& t, const Vector3& at, float sweep)
    {
        const Matrix w = Translation(at);
        const std::vector<float> p = t.GetFlightParameters();
        Draw(t.hullMesh, w);
        for (Mesh* m : t.partMeshes)
            Draw(m, w);
        for (size_t i = 0; i < t.steerFlapMeshes.size(); ++i)
            Draw(t.steerFlapMeshes[i],
                 Then(Then(Then(RotationY(0), RotationX(p[24] * Degree)), Translation(t.steerFlapPivots[i])), w));
        const size_t tailHalf = t.tailFlapMeshes.size() / 2;
        for (size_t i = 0; i < t.tailFlapMeshes.size(); ++i) {
            const float mount = (i < tailHalf ? 1.0f : -1.0f) * p[23] * Degree;
            Draw(t.tailFlapMeshes[i], Then(Then(RotationZ(mount), Translation(t.tailFlapPivots[i])), w));
        }
        const bool swing = t.typeName == "Tornado" || t.typeName == "F14";
        if (!swing) {
            const size_t half = t.frontFlapMeshes.size() / 2;
            for (size_t i = 0; i < t.frontFlapMeshes.size(); ++i) {
                const float mount = (i < half ? 1.0f : -1.0f) * p[21] * Degree;
                Draw(t.frontFlapMeshes[i], Then(Then(RotationY(mount), Translation(t.frontFlapPivots[i])), w));
            }
        } else {
            const Vector3 pivot =
                t.typeName == "Tornado" ? Vector3(20.716f, 0.992f, 1.165f) : Vector3(17.548f, 2.216f, 0.532f);
            const Matrix wing1 = Then(Then(Translation(pivot * -1.0f), RotationY(-sweep)), Translation(pivot));
            const Matrix wing2 =
                Then(Then(Translation(Mirror(pivot) * -1.0f), RotationY(sweep)), Translation(Mirror(pivot)));
            Draw(t.wingMesh1, Then(wing1, w));
            Draw(t.wingMesh2, Then(wing2, w));
            for (size_t i = 0; i < t.frontFlapMeshes.size(); ++i) {
                const bool first = i < 2;
                const float angle = (i % 2 == 0 ? p[22] : p[21]) * Degree * (first ? -1.0f : 1.0f);
                Draw(t.frontFlapMeshes[i],
                     Then(Then(Then(RotationY(angle), Translation(t.frontFlapPivots[i])), first ? wing1 : wing2), w));
            }
        }
        const Vector3& cockpit = t.referencePoints[2];
        if (t.cockpitMesh != nullptr)
            Draw(t.cockpitMesh, Then(Translation(cockpit), w));
    }

    // Back row: F16, Tornado and F14 spread; front row: Bandit, Tornado and F14 swept back.
    RenderFacility::PixelArray Scene()
    {
        BeginFrame(camera, 1);
        DrawAircraft(*types[0], Places[0], 0.0f);
        DrawAircraft(*types[1], Places[1], 0.0f);
        DrawAircraft(*types[2], Places[2], 0.0f);
        DrawAircraft(*types[3], Places[3], 0.0f);
        DrawAircraft(*types[1], Places[4], Pi / 4);
        DrawAircraft(*types[2], Places[5], Pi / 4);
        EndFrame();
        return Capture();
    }

    // Columns of pixels that are not sky in the band of rows [y0, y1) and columns [x0, x1).
    int Span(const RenderFacility::PixelArray& pixels, int x0, int x1, int y0, int y1) const
    {
        int lo = x1, hi = x0 - 1;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (At(pixels, x, y) != Sky) {
                    lo = std::min(lo, x);
                    hi = std::max(hi, x);
                }
        return hi - lo + 1;
    }

    // +x is the aircraft's left, so seen from behind it lies on the screen's left.
    static inline const Vector3 Places[6] = {Vector3(170, 0, -120), Vector3(0, 0, -120), Vector3(-170, 0, -120),
                                             Vector3(170, 0, 45),   Vector3(0, 0, 45),   Vector3(-170, 0, 45)};

    // Columns that one aircraft alone covers, seen from straight above.
    int SpanAlone(const FighterType& t, float sweep)
    {
        Aim(camera, Vector3(0, 420, 0.01f), 0.0f, 1.55f);
        Project(camera);
        BeginFrame(camera, 1);
        DrawAircraft(t, Vector3(0, 0, 0), sweep);
        EndFrame();
        return Span(Capture(), 0, Width, 0, Height);
    }

    effecttest::ScopedTextures textures;
    worldgltest::KeptTextures kept;
    FileMeshFactory meshes;
    Camera camera;
    std::vector<std::unique_ptr<FighterType>> types;
    std::vector<std::string> complaints;

private:
    MeshFactory* previousMeshes_ = nullptr;
};

TEST_F(AircraftOnGL, EveryTypeIsDrawnAndTheSweptWingsSpanLess)
{
    EXPECT_TRUE(complaints.empty()) << complaints.front();
    for (const auto& t : types)
        ASSERT_TRUE(t->IsValid());
    // Swept back, the wings span less than spread; the fixed-wing types do not change.
    for (const auto& t : types) {
        SCOPED_TRACE(t->typeName.CStr());
        const int spread = SpanAlone(*t, 0.0f);
        const int swept = SpanAlone(*t, Pi / 4);
        EXPECT_GT(spread, 60);
        if (t->wingMesh1 != nullptr)
            EXPECT_LT(float(swept), 0.8f * float(spread));
        else
            EXPECT_EQ(swept, spread);
    }

    // From above and behind.
    Aim(camera, Vector3(0, 430, 125), 0.0f, 1.2f);
    Project(camera);
    const RenderFacility::PixelArray top = Scene();
    testing::SavePpm("pictures", "aircraft", top, Width, Height);

    // Each type close up from the front left and above, the swing wings swept at speed.
    for (const auto& t : types) {
        const float length = t->typeName == "F14" ? 125.0f : 100.0f;
        const Vector3 eye(0.55f * length, 0.3f * length, -0.78f * length);
        Aim(camera, eye, std::atan2(-eye.x, eye.z), std::atan2(eye.y, std::sqrt(eye.x * eye.x + eye.z * eye.z)));
        Project(camera);
        for (const float sweep : {0.0f, Pi / 4}) {
            if (sweep > 0.0f && t->wingMesh1 == nullptr)
                continue;
            BeginFrame(camera, 1);
            DrawAircraft(*t, Vector3(0, 0, 0), sweep);
            EndFrame();
            const RenderFacility::PixelArray close = Capture();
            std::string name = std::string("aircraft_") + t->baseName.CStr() + (sweep > 0.0f ? "_swept" : "");
            testing::SavePpm("pictures", name, close, Width, Height);
            int drawn = 0;
            for (uint32_t p : close)
                drawn += (p & 0xFFFFFFu) != Sky ? 1 : 0;
            EXPECT_GT(drawn, Width * Height / 20) << name;
        }
    }
}

}  // namespace
}  // namespace zk
