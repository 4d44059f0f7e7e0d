// The weapons' meshes as the data tool writes them, drawn on the OpenGL device, headless, over a
// plain sky. The pictures are written under $ZK_TEST_BINARY_DIR/pictures for a reviewer:
// "weapons": from behind and above, as the chase camera sees them; back row side on, left to
//   right: the rocket, the muzzle flash, the bomb; front row flying away from the camera: the
//   rocket, the flash of a gun firing ahead, the bomb;
// "weapons_blast": a bomb's blast shells, nine nested as the bombs draw them, 1, 4 and 8 s after
//   the hit (left to right), shrunk to fit: fading as they swell.
#include "game/world/tests/EffectTestSupport.h"
#include "game/world/tests/WorldGLTestSupport.h"

#include "engine/core/Debugger.h"
#include "engine/render/D3D8LightManager.h"
#include "engine/render/FileMeshFactory.h"
#include "engine/render/Mesh.h"
#include "engine/render/ShaderVars.h"
#include "tools/datagen/WeaponsKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace zk {
namespace {

using worldgltest::Aim;

constexpr int Width = 1024;
constexpr int Height = 640;
constexpr float Pi = 3.14159265f;
const uint32_t Sky = worldgltest::Rgb(0x8C, 0xB4, 0xDC) & 0xFFFFFFu;

Matrix Place(const Vector3& at, float yaw, float scale = 1.0f)
{
    Matrix r;
    r.SetRotationY(yaw);
    Matrix s;
    s.SetScale(scale, scale, scale);
    Matrix t;
    t.SetTranslation(at.x, at.y, at.z);
    Matrix out;
    s.Multiply(out, r);
    out.Multiply(out, t);
    return out;
}

// The box of pixels that differ from the sky, and how many there are.
struct Blob {
    int x0 = Width, y0 = Height, x1 = -1, y1 = -1, count = 0;
    int Wide() const { return x1 - x0 + 1; }
    int High() const { return y1 - y0 + 1; }
};

class WeaponsOnGL : public worldgltest::WorldOnGL {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(StartDevice(Width, Height));
        datagen::DataTree tree(".");
        ASSERT_TRUE(tree.CreateFolders());
        datagen::WeaponsModels(tree);
        ASSERT_TRUE(tree.Ok());
        previousMeshes_ = MeshFactory::instance;
        MeshFactory::instance = &meshes;
        meshes.directories.emplace_back(".");
        meshes.textureSource = &kept;
        Debugger::SetRecorder([this](int level, std::string_view line) {
            if (level <= 2) complaints.emplace_back(line);
        });
        rocket = meshes.Get("Models\\Rocket.ZKM", true);
        bomb = meshes.Get("Models\\bomb.ZKM", true);
        shell = meshes.Get("Models\\Explosion.ZKM", true);
        flash = meshes.Get("Models\\gunmouth.ZKM", true);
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
        camera.nearDistance = 2.0f;
        camera.SetFarDistance(3000.0f);
        Color sky;
        sky.Set(0x8C, 0xB4, 0xDC, 1.0f);
        camera.SetBackgroundColour(sky);
        camera.SetFov(0.8f);
    }

    void TearDown() override
    {
        kept.kept.clear();
        textures.factory.loaded.clear();
        MeshFactory::instance = previousMeshes_;
        StopDevice();
    }

    void Draw(Mesh* mesh, const Matrix& world)
    {
        facility->transformStack->Push();
        facility->transformStack->Load(world);
        mesh->Render();
        facility->transformStack->Pop();
    }

    // A bomb's blast t seconds after the hit, as the bombs draw it: the size swells from 10 by
    // 90000 squared units a second up to 900; nine shells of size / sqrt(i), shell i at alpha
    // i x fade x 25.5 through the "Fader" variables. `shrink` scales it to fit the picture.
    void DrawBlast(const Vector3& at, float t, float shrink)
    {
        const float size = std::min(std::sqrt(100.0f + 90000.0f * t), 900.0f);
        const float fade = std::sqrt(1.0f - size / 900.0f);
        ShaderVars* fader = shell->GetShaderVars("Fader");
        for (int i = 1; i <= 9; ++i) {
            const auto alpha = uint32_t(float(i) * fade * 25.5f);
            fader->textureFactor = (alpha << 24) | 0xFFFFFFu;
            Draw(shell, Place(at, 0.0f, shrink * size / std::sqrt(float(i))));
        }
    }

    RenderFacility::PixelArray Shot(const std::function<void()>& draw)
    {
        BeginFrame(camera, 1);
        draw();
        EndFrame();
        return Capture();
    }

    Blob Find(const RenderFacility::PixelArray& pixels) const
    {
        Blob b;
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x < Width; ++x)
                if (At(pixels, x, y) != Sky) {
                    b.x0 = std::min(b.x0, x);
                    b.x1 = std::max(b.x1, x);
                    b.y0 = std::min(b.y0, y);
                    b.y1 = std::max(b.y1, y);
                    ++b.count;
                }
        return b;
    }

    // Rows covered in the column halfway along the blob: the body's thickness at its middle.
    int MiddleThickness(const RenderFacility::PixelArray& pixels, const Blob& b) const
    {
        const int x = (b.x0 + b.x1) / 2;
        int n = 0;
        for (int y = 0; y < Height; ++y) n += At(pixels, x, y) != Sky ? 1 : 0;
        return n;
    }

    effecttest::ScopedTextures textures;
    worldgltest::KeptTextures kept;
    FileMeshFactory meshes;
    Camera camera;
    Mesh* rocket = nullptr;
    Mesh* bomb = nullptr;
    Mesh* shell = nullptr;
    Mesh* flash = nullptr;
    std::vector<std::string> complaints;

private:
    MeshFactory* previousMeshes_ = nullptr;
};

TEST_F(WeaponsOnGL, RocketIsSlimBombIsFatFlashGlowsAndTheBlastFadesAsItSwells)
{
    ASSERT_TRUE(complaints.empty()) << complaints.front();
    for (Mesh* m : {rocket, bomb, shell, flash}) {
        ASSERT_NE(m, nullptr);
        ASSERT_FALSE(m->frames.empty());
        EXPECT_FALSE(m->frames[0].subsets.empty()) << "not the default mesh";
    }

    // Side on, 70 units away: a rocket is long and slim, a bomb as long and twice as fat.
    Aim(camera, Vector3(0, 0, 0), 0.0f, 0.0f);
    Project(camera);
    struct Side {
        const char* what;
        Mesh* mesh;
        float minRatio, maxRatio;  // length over the thickness at the middle
        float fins;                // how far the fins reach out beside the body, over its thickness
    };
    int middles[2] = {0, 0};
    int k = 0;
    for (const Side& s : {Side{"rocket", rocket, 6.0f, 14.0f, 1.4f}, Side{"bomb", bomb, 3.0f, 6.0f, 1.1f}}) {
        SCOPED_TRACE(s.what);
        const RenderFacility::PixelArray p = Shot([&] { Draw(s.mesh, Place(Vector3(0, 0, -70), Pi / 2)); });
        const Blob b = Find(p);
        ASSERT_GT(b.count, 500);
        EXPECT_GT(b.Wide(), 200) << "some 24 units long";
        const int middle = MiddleThickness(p, b);
        middles[k++] = middle;
        EXPECT_GT(float(b.Wide()) / float(middle), s.minRatio);
        EXPECT_LT(float(b.Wide()) / float(middle), s.maxRatio);
        EXPECT_GT(b.High(), int(s.fins * float(middle))) << "fins stand out of the body";
    }
    EXPECT_GT(middles[1], int(1.6f * float(middles[0])));

    // The flash from behind: a bright star over the sky, brighter than the sky everywhere it shows.
    {
        const RenderFacility::PixelArray p = Shot([&] { Draw(flash, Place(Vector3(0, 0, 20), 0.4f)); });
        const Blob b = Find(p);
        ASSERT_GT(b.count, 200);
        int brightest = 0;
        for (int y = b.y0; y <= b.y1; ++y)
            for (int x = b.x0; x <= b.x1; ++x) brightest = std::max(brightest, worldgltest::Luma(At(p, x, y)));
        EXPECT_GT(brightest, 235);
        EXPECT_GE(worldgltest::Luma(At(p, (b.x0 + b.x1) / 2, (b.y0 + b.y1) / 2)), worldgltest::Luma(Sky));
    }

    // The blast at 1, 4 and 8 s, each alone in the middle of the frame, drawn over black and over
    // white: where the two differ the background shows through. Round its centre it hides the
    // background less as it swells.
    Aim(camera, Vector3(0, 0, 220), 0.0f, 0.0f);
    Project(camera);
    std::vector<double> shown;
    for (const float t : {1.0f, 4.0f, 8.0f}) {
        RenderFacility::PixelArray over[2];
        for (int k = 0; k < 2; ++k) {
            Color background;
            background.Set(k * 255, k * 255, k * 255, 1.0f);
            camera.SetBackgroundColour(background);
            over[k] = Shot([&] { DrawBlast(Vector3(0, 0, 0), t, 0.05f); });
        }
        double through = 0;
        int n = 0;
        // Inside the innermost shell of the smallest: where all nine lie over each other.
        for (int y = Height / 2 - 6; y < Height / 2 + 6; ++y)
            for (int x = Width / 2 - 6; x < Width / 2 + 6; ++x)
                for (int shift : {16, 8, 0}) {
                    const int white = int((At(over[1], x, y) >> shift) & 0xFF);
                    const int black = int((At(over[0], x, y) >> shift) & 0xFF);
                    through += double(white - black) / 255.0;
                    ++n;
                }
        shown.push_back(1.0 - through / n);
    }
    Color sky;
    sky.Set(0x8C, 0xB4, 0xDC, 1.0f);
    camera.SetBackgroundColour(sky);
    EXPECT_GT(shown[0], 0.9) << "a fire ball at first";
    EXPECT_GT(shown[0], shown[1]);
    EXPECT_GT(shown[1], shown[2]);
    EXPECT_GT(shown[2], 0.1) << "still there at 8 s";

    // The pictures.
    Aim(camera, Vector3(0, 32, 85), 0.0f, 0.36f);
    Project(camera);
    const RenderFacility::PixelArray models = Shot([&] {
        Draw(rocket, Place(Vector3(34, 8, -40), -Pi / 2));
        Draw(bomb, Place(Vector3(-34, 8, -40), -Pi / 2));
        Draw(flash, Place(Vector3(-89, 8, -40), -Pi / 2));  // the flame 70 to 108 ahead of its origin
        Draw(rocket, Place(Vector3(26, 0, 20), 0.25f));
        Draw(bomb, Place(Vector3(-26, 0, 20), -0.25f));
        Draw(flash, Place(Vector3(0, 0, 100), 0.0f));
    });
    testing::SavePpm("pictures", "weapons", models, Width, Height);
    Aim(camera, Vector3(0, 20, 220), 0.0f, 0.0f);
    Project(camera);
    const RenderFacility::PixelArray blasts = Shot([&] {
        DrawBlast(Vector3(95, 0, 0), 1.0f, 0.05f);
        DrawBlast(Vector3(0, 0, 0), 4.0f, 0.05f);
        DrawBlast(Vector3(-95, 0, 0), 8.0f, 0.05f);
    });
    testing::SavePpm("pictures", "weapons_blast", blasts, Width, Height);
}

}  // namespace
}  // namespace zk
