// A village of placed objects on the OpenGL device, headless; each picture is written under
// $ZK_TEST_BINARY_DIR/pictures for a reviewer and checks a few pixels, so that an empty frame fails:
// "village": houses and trees from the mesh batch on a test terrain seen from 200 units, walls and
//   roofs lit by the sun, the crowns' leaves cut out by the alpha test (their cut texels are black,
//   so a failed test shows dark squares), a blended pond and a static target's model;
// "village_hit": the same a second after one house's destruction: the house gone, its scorched
//   ruin patch in its place, a smoke column and a blast.
#include "game/world/BillboardBatch.h"
#include "game/world/Debris.h"
#include "game/world/GroundExplosion.h"
#include "game/world/GroundMesh.h"
#include "game/world/MeshBatch.h"
#include "game/world/ObjectModel.h"
#include "game/world/SmokeTrail.h"
#include "game/world/SpriteExplosionEmitter.h"
#include "game/world/StaticTarget.h"
#include "game/world/WorldObject.h"
#include "game/world/WorldObjectCollider.h"
#include "game/world/tests/EffectTestSupport.h"
#include "game/world/tests/GroundTestSupport.h"
#include "game/world/tests/WorldGLTestSupport.h"

#include "engine/core/MathUtil.h"
#include "engine/core/Random.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/render/D3D8LightManager.h"
#include "engine/render/FileMeshFactory.h"
#include "engine/render/Material.h"
#include "engine/render/MeshMaterial.h"
#include "tools/writers/ZkmWriter.h"
#include "tools/writers/ZktWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zk {
namespace {

using worldgltest::Aim;
using worldgltest::Luma;
using worldgltest::MipChain;
using worldgltest::Rgb;

constexpr int Width = 640;
constexpr int Height = 480;
constexpr float Step = 0.02f;
constexpr float Scale = 2.5f;

uint32_t Hash(int x, int y)
{
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}

int Noise(int x, int y, int span) { return int(Hash(x, y) % uint32_t(span)) - span / 2; }

struct BatchVertex {
    float position[3];
    float normal[3];
    float uv[2];
};
static_assert(sizeof(BatchVertex) == MeshBatch::VertexStride);

// The batch's vertex and index lists as the models are added, each part a slice of them.
struct BatchBuilder {
    std::vector<BatchVertex> vertices;
    std::vector<int32_t> indices;
    DrawRange open;

    void BeginPart()
    {
        open = DrawRange{int32_t(indices.size()), 0, int32_t(vertices.size()), 0};
    }
    DrawRange EndPart()
    {
        open.indexCount = int32_t(indices.size()) - open.startIndex;
        open.vertexCount = int32_t(vertices.size()) - open.firstVertex;
        return open;
    }
    void Vertex(const Vector3& p, const Vector3& n, float u, float v)
    {
        vertices.push_back(BatchVertex{{p.x, p.y, p.z}, {n.x, n.y, n.z}, {u, v}});
    }
    // A quad a, b, c, d with its texture repeating every tile units; both faces draw (no culling).
    void Quad(const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& d, const Vector3& n, float tile)
    {
        const auto first = int32_t(vertices.size());
        const float across = std::sqrt((b - a).Dot(b - a)) / tile;
        const float up = std::sqrt((d - a).Dot(d - a)) / tile;
        Vertex(a, n, 0, up);
        Vertex(b, n, across, up);
        Vertex(c, n, across, 0);
        Vertex(d, n, 0, 0);
        for (int32_t i : {0, 1, 2, 0, 2, 3})
            indices.push_back(first + i);
    }
    void Triangle(const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& n, float tile)
    {
        const auto first = int32_t(vertices.size());
        Vertex(a, n, 0, 0);
        Vertex(b, n, std::sqrt((b - a).Dot(b - a)) / tile, 0);
        Vertex(c, n, 0.5f * std::sqrt((b - a).Dot(b - a)) / tile, std::sqrt((c - a).Dot(c - a)) / tile);
        for (int32_t i : {0, 1, 2})
            indices.push_back(first + i);
    }
};

Vector3 Unit(const Vector3& v) { return v * (1.0f / std::sqrt(v.Dot(v))); }

// The village: a terrain with one ruin patch, five houses, twelve trees and a pond in one mesh
// batch, a static target, and the sun.
class VillageOnGL : public worldgltest::WorldOnGL {
protected:
    void SetUp() override
    {
        Random::Seed(23);
        ASSERT_NO_FATAL_FAILURE(StartDevice(Width, Height));
        engine->frameTime = Step;
        previousMeshes_ = MeshFactory::instance;
        MeshFactory::instance = &meshes;
        meshes.directories.emplace_back(".");
        MeshBatch::ClearFrameLists();
        ASSERT_NO_FATAL_FAILURE(WriteData());
        ASSERT_NO_FATAL_FAILURE(MakeLight());
        ASSERT_NO_FATAL_FAILURE(MakeTerrain());
        ASSERT_NO_FATAL_FAILURE(MakeBatch());
        ASSERT_NO_FATAL_FAILURE(PlaceObjects());

        camera.SetViewport(Rect{0, 0, Width, Height});
        camera.nearDistance = 2.0f;
        camera.SetFarDistance(1500.0f);
        Color sky;
        sky.Set(0x8C, 0xB4, 0xDC, 1.0f);
        camera.SetBackgroundColour(sky);
        // From 200 units south of the doomed house and above it, looking north (+z) and down.
        camera.SetFov(0.9f);
        const Vector3 eye(doomedAt.x, Height_(doomedAt.x, doomedAt.z) + 100.0f, doomedAt.z - 173.0f);
        Aim(camera, eye, Pi, 0.52f);
        Project(camera);
    }

    void TearDown() override
    {
        WorldObject::effects = WorldObjectEffects{};
        StaticTarget::DestroyAllForTests();
        MeshBatch::ClearFrameLists();
        colliders.clear();
        objects.clear();
        batch.reset();
        ground.reset();
        handles.clear();
        textures.factory.loaded.clear();
        MeshFactory::instance = previousMeshes_;
        BillboardBatch::ReleaseShared();
        StopDevice();
    }

    static float Height_(float x, float z) { return groundtest::Hills(6.0f, 500.0f)(x, z); }

    std::unique_ptr<TextureHandle> Load(const char* name, const ImageRecord& image)
    {
        EXPECT_TRUE(WriteZkt((std::string("Textures/") + name).c_str(), image, image.levels.size() > 1));
        std::unique_ptr<TextureHandle> handle(textures.factory.Get(name, true));
        EXPECT_NE(handle, nullptr);
        return handle;
    }
    // A texture the test keeps for the materials.
    TextureHandle* Keep(std::unique_ptr<TextureHandle> handle)
    {
        handles.push_back(std::move(handle));
        return handles.back().get();
    }

    // The effects' textures and models, the static target's model and its radar mark.
    void WriteData()
    {
        std::filesystem::create_directories("Textures");
        auto disc = [](float r, float g, float b, float hardness, float opacity = 1.0f) {
            ImageRecord image = testing::MakeImage(64, 64, [=](int x, int y) {
                const float dx = (float(x) + 0.5f - 32.0f) / 32.0f;
                const float dy = (float(y) + 0.5f - 32.0f) / 32.0f;
                const float a =
                    opacity * std::pow(std::clamp(1.0f - std::sqrt(dx * dx + dy * dy), 0.0f, 1.0f), hardness);
                auto c = [](float v) { return int(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
                return Rgb(c(r), c(g), c(b), c(a));
            });
            image.allowCompression = 0;
            return image;
        };
        auto write = [](const std::string& name, const ImageRecord& image) {
            ASSERT_TRUE(WriteZkt(SharedString(("Textures/" + name).c_str()), image, false));
        };
        ASSERT_NO_FATAL_FAILURE(write("Smoke.ZKT", disc(1, 1, 1, 1.2f)));
        ASSERT_NO_FATAL_FAILURE(write("expl_smoke.zkt", disc(0.45f, 0.45f, 0.45f, 1.5f, 0.5f)));
        ASSERT_NO_FATAL_FAILURE(write("expl_fire.zkt", disc(1.0f, 0.6f, 0.2f, 4.0f, 0.8f)));
        for (int i = 1; i <= 16; ++i)
            ASSERT_NO_FATAL_FAILURE(write("Exp2_" + std::to_string(i) + ".ZKT", disc(1.0f, 0.85f - 0.03f * float(i), 0.3f, 3.0f)));
        effecttest::WriteChunks("Building", 3, 3, 170, 165, 150);
        effecttest::WriteChunks("Wood", 2, 2, 120, 80, 40);
        ASSERT_TRUE(WriteZkm(SharedString("Models/Tank.ZKM"), effecttest::ChunkMesh(20.0f, 95, 110, 60)));
    }

    void MakeLight()
    {
        DirectionalLight* sun = facility->lightManager->CreateDirectionalLight();
        ASSERT_NE(sun, nullptr);
        sun->diffuse = {0.9f, 0.86f, 0.78f, 1.0f};
        sun->ambient = {0.38f, 0.4f, 0.45f, 1.0f};
        Quaternion tilt(Vector3(1, 0, 0), 0.9f), turn(Vector3(0, 1, 0), 2.4f), q;
        turn.Multiply(q, tilt);
        sun->orientation = q;
        sun->orientation.changed = 1;
        sun->changed = true;
        sun->Enable();
        facility->SetRenderState(port::gfx::RenderState::Ambient, 0xFFB0B0B0u);
    }

    // Gentle hills of grass; the ruin patch is a separate scorched square just above the ground
    // where the doomed house stands, hidden while it stands.
    void MakeTerrain()
    {
        ground = std::make_unique<GroundMesh>(facility);
        // The ground mesh owns its clouds texture.
        ground->cloudTexture = Load("Clouds.ZKT", MipChain(16, [](int, int) { return 0xFF808080u; })).release();
        groundtest::Grid g;
        g.cells = 60;
        g.cellSize = 40.0f;
        g.patchCells = 6;
        g.origin = Vector3(-1200, 0, -1200);
        g.textureCells = 2.0f;
        groundtest::BuildGrid(*ground, g, Height_);

        // The ruin: 4 x 4 cells of 18 units centred on the doomed house, 1 above the terrain.
        const auto first = int32_t(ground->vertices.size());
        constexpr int Cells = 4;
        constexpr float Cell = 18.0f;
        for (int k = 0; k <= Cells; ++k) {
            for (int i = 0; i <= Cells; ++i) {
                const float x = doomedAt.x + (float(i) - Cells / 2.0f) * Cell;
                const float z = doomedAt.z + (float(k) - Cells / 2.0f) * Cell;
                GroundVertex v;
                v.position = Vector3(x, Height_(x, z) + 1.0f, z);
                v.normal = Vector3(0, 1, 0);
                v.u0 = float(i) / float(Cells);  // the scorch mark once across the patch
                v.v0 = float(k) / float(Cells);
                ground->vertices.push_back(v);
            }
        }
        GroundPatch ruin;
        ruin.firstIndex = int32_t(ground->indices.size());
        for (int k = 0; k < Cells; ++k) {
            for (int i = 0; i < Cells; ++i) {
                const int32_t a = first + k * (Cells + 1) + i, row = Cells + 1;
                for (int32_t index : {a, a + row, a + 1, a + 1, a + row, a + row + 1})
                    ground->indices.push_back(index);
            }
        }
        ruin.indexCount = int32_t(ground->indices.size()) - ruin.firstIndex;
        ruin.boundCentre = Vector3(doomedAt.x, Height_(doomedAt.x, doomedAt.z), doomedAt.z);
        ruin.boundRadius = Cells * Cell;
        ruin.group = ground->GroupFor(1);
        ruin.shown = 0;
        ground->patches.push_back(ruin);
        ruinIndex = ground->patches.size() - 1;
        ground->PrepareTriangles();

        auto grass = [](int x, int y) {
            const int n = Noise(x, y, 40);
            return Rgb(78 + n / 2, 132 + n, 50 + n / 3);
        };
        auto scorched = [](int x, int y) {
            const float dx = (float(x) - 32.0f) / 32.0f, dy = (float(y) - 32.0f) / 32.0f;
            const float d = std::sqrt(dx * dx + dy * dy);
            const int n = Noise(x + 77, y, 24);
            // Black in the middle, brown ash to the rim.
            const int base = int(18.0f + 60.0f * std::clamp(d - 0.2f, 0.0f, 1.0f));
            return Rgb(base + 10 + n, base + n, base - 6 + n / 2);
        };
        TextureHandle* stage0[2] = {Keep(Load("Grass.zkt", MipChain(64, grass))), Keep(Load("Ruin.zkt", MipChain(64, scorched)))};
        ground->meshMaterials.resize(2);
        ground->shaderDescs.resize(2);
        for (size_t m = 0; m < 2; ++m) {
            MeshMaterial& mm = ground->meshMaterials[m];
            mm.diffuse.a = 255;
            mm.ambient.Set(255, 255, 255, 1.0f);
            mm.textures[0] = stage0[m];
            ground->shaderDescs[m].stages[0].colorOp = 3;  // the texture lit by the sun
            ground->shaderDescs[m].stages[0].colorArg1 = 2;
            ground->shaderDescs[m].stages[0].colorArg2 = 0;
        }
        ground->CreateRenderObjects();
    }

    ObjectModelPart Part(TextureHandle* texture, const ShaderDesc& desc, const DrawRange& range)
    {
        MeshMaterial m;
        m.diffuse.a = 255;
        m.ambient.Set(255, 255, 255, 1.0f);
        m.textures[0] = texture;
        ObjectModelPart part;
        part.material = facility->AddMaterial(m);
        part.shader = facility->AddShader(desc);
        part.range = range;
        return part;
    }

    // A house (plaster walls with gables, a pitched tiled roof), a tree (bark trunk, three crossed
    // planes of alpha-tested leaves) and a pond (blended water), in one batch.
    void MakeBatch()
    {
        auto plaster = [](int x, int y) {
            const int n = Noise(x, y, 24);
            return Rgb(228 + n, 214 + n, 182 + n);
        };
        auto tiles = [](int x, int y) {
            const int n = Noise(x + 13, y, 30);
            const int row = (y % 8 < 1) ? -40 : 0;
            return Rgb(140 + n + row, 52 + n / 2 + row / 2, 38 + n / 3 + row / 2);
        };
        auto bark = [](int x, int y) {
            const int n = Noise(x, y + 5, 30) + ((x % 6 < 2) ? -20 : 0);
            return Rgb(105 + n, 72 + n, 44 + n / 2);
        };
        // Leaf clusters inside a disc; between them, and outside it, texels at alpha 0 whose
        // colour is black: any that the alpha test lets through are dark squares.
        // Cut texels next to a leaf take the leaf colour, so that filtering leaves no dark rim.
        auto isLeaf = [](int x, int y) {
            if (x < 0 || y < 0 || x >= 64 || y >= 64)
                return false;
            const float dx = (float(x) + 0.5f - 32.0f) / 32.0f, dy = (float(y) + 0.5f - 32.0f) / 32.0f;
            const float d = std::sqrt(dx * dx + dy * dy);
            return d < 0.95f && (Hash(x / 3, y / 3) % 100) < (d < 0.6f ? 88u : 55u);
        };
        auto leaves = [&](int x, int y) {
            const int n = Noise(x, y, 50);
            if (isLeaf(x, y))
                return Rgb(52 + n / 2, 128 + n, 40 + n / 3, 255);
            for (int k = -1; k <= 1; ++k)
                for (int i = -1; i <= 1; ++i)
                    if (isLeaf(x + i, y + k))
                        return Rgb(52, 128, 40, 0);
            return Rgb(0, 0, 0, 0);
        };
        auto water = [](int x, int y) {
            const int n = Noise(x, y + 9, 20);
            return Rgb(60 + n, 110 + n, 190 + n, 150);
        };
        TextureHandle* wallTexture = Keep(Load("Plaster.zkt", MipChain(64, plaster)));
        TextureHandle* roofTexture = Keep(Load("Tiles.zkt", MipChain(64, tiles)));
        TextureHandle* barkTexture = Keep(Load("Bark.zkt", MipChain(32, bark)));
        ImageRecord leafImage = testing::MakeImage(64, 64, leaves);
        leafImage.allowCompression = 0;
        TextureHandle* leafTexture = Keep(Load("Leaves.zkt", leafImage));
        ImageRecord waterImage = testing::MakeImage(32, 32, water);
        waterImage.allowCompression = 0;
        TextureHandle* waterTexture = Keep(Load("Water.zkt", waterImage));

        ShaderDesc lit;  // the texture modulated by the lit vertex colour
        lit.stages[0].colorOp = 3;
        ShaderDesc cut = lit;
        cut.alphaFunction = 5;  // greater than the map's reference 0: alpha-0 texels are cut
        ShaderDesc blended = lit;
        blended.blendEnable = 1;
        blended.depthWrite = 0;

        BatchBuilder b;
        // The house: 16 x 12, walls 8 high (down to -3 to stand on a slope), ridge 13 along x.
        constexpr float A = 8, B = 6, Wall = 8, Ridge = 13, Foot = -3;
        b.BeginPart();
        b.Quad({-A, Foot, -B}, {A, Foot, -B}, {A, Wall, -B}, {-A, Wall, -B}, {0, 0, -1}, 4);
        b.Quad({A, Foot, B}, {-A, Foot, B}, {-A, Wall, B}, {A, Wall, B}, {0, 0, 1}, 4);
        b.Quad({-A, Foot, B}, {-A, Foot, -B}, {-A, Wall, -B}, {-A, Wall, B}, {-1, 0, 0}, 4);
        b.Quad({A, Foot, -B}, {A, Foot, B}, {A, Wall, B}, {A, Wall, -B}, {1, 0, 0}, 4);
        b.Triangle({-A, Wall, B}, {-A, Wall, -B}, {-A, Ridge, 0}, {-1, 0, 0}, 4);
        b.Triangle({A, Wall, -B}, {A, Wall, B}, {A, Ridge, 0}, {1, 0, 0}, 4);
        const DrawRange walls = b.EndPart();
        b.BeginPart();
        constexpr float Eave = Wall - 0.8f, Over = 1.2f;
        const Vector3 frontNormal = Unit(Vector3(0, B + Over, -(Ridge - Eave)));
        const Vector3 backNormal = Unit(Vector3(0, B + Over, Ridge - Eave));
        b.Quad({-A - Over, Eave, -B - Over}, {A + Over, Eave, -B - Over}, {A + Over, Ridge, 0}, {-A - Over, Ridge, 0},
               frontNormal, 4);
        b.Quad({A + Over, Eave, B + Over}, {-A - Over, Eave, B + Over}, {-A - Over, Ridge, 0}, {A + Over, Ridge, 0},
               backNormal, 4);
        const DrawRange roof = b.EndPart();

        // The tree: a trunk 1.6 across and 8 high, a crown from 4 to 20 across 16.
        b.BeginPart();
        constexpr float T = 0.8f, Top = 8.0f;
        b.Quad({-T, -2, -T}, {T, -2, -T}, {T, Top, -T}, {-T, Top, -T}, {0, 0, -1}, 2);
        b.Quad({T, -2, T}, {-T, -2, T}, {-T, Top, T}, {T, Top, T}, {0, 0, 1}, 2);
        b.Quad({-T, -2, T}, {-T, -2, -T}, {-T, Top, -T}, {-T, Top, T}, {-1, 0, 0}, 2);
        b.Quad({T, -2, -T}, {T, -2, T}, {T, Top, T}, {T, Top, -T}, {1, 0, 0}, 2);
        const DrawRange trunk = b.EndPart();
        b.BeginPart();
        // Crown planes lit as if facing up, so both faces shade alike.
        for (int k = 0; k < 3; ++k) {
            const float angle = float(k) * Pi / 3.0f;
            const Vector3 across(8.0f * std::cos(angle), 0, 8.0f * std::sin(angle));
            const Vector3 low(0, 4, 0), high(0, 20, 0);
            b.Quad(low - across, low + across, high + across, high - across, {0, 1, 0}, 16);
        }
        const DrawRange crown = b.EndPart();

        // The pond: 30 x 20, a little above the ground.
        b.BeginPart();
        b.Quad({-15, 0.5f, -10}, {15, 0.5f, -10}, {15, 0.5f, 10}, {-15, 0.5f, 10}, {0, 1, 0}, 10);
        const DrawRange pond = b.EndPart();

        // Everything was drawn up at 1:2.5.
        for (BatchVertex& v : b.vertices)
            for (float& c : v.position)
                c *= Scale;
        batch = std::make_unique<MeshBatch>(facility);
        std::vector<uint8_t> bytes(b.vertices.size() * sizeof(BatchVertex));
        std::memcpy(bytes.data(), b.vertices.data(), bytes.size());
        batch->Build(bytes.data(), int32_t(b.vertices.size()), b.indices);
        ASSERT_NE(batch->vertices, nullptr);
        ASSERT_NE(batch->indices, nullptr);

        house.parts = {Part(wallTexture, lit, walls), Part(roofTexture, lit, roof)};
        house.sphereCentre = Vector3(0, 5 * Scale, 0);
        house.sphereRadius = 12.0f * Scale;
        house.modelFlags = ObjectModel::Hittable;
        tree.parts = {Part(barkTexture, lit, trunk), Part(leafTexture, cut, crown)};
        tree.sphereCentre = Vector3(0, 10 * Scale, 0);
        tree.sphereRadius = 11.0f * Scale;
        tree.modelFlags = ObjectModel::Hittable;
        pondModel.parts = {Part(waterTexture, blended, pond)};
        pondModel.sphereCentre = Vector3(0, 0, 0);
        pondModel.sphereRadius = 18.0f * Scale;
        pondModel.modelFlags = ObjectModel::Transparent;
    }

    WorldObject& Place(const char* name, ObjectModel& model, float x, float z, float yaw)
    {
        auto object = std::make_unique<WorldObject>();
        object->name = name;
        object->model = &model;
        x *= Scale;
        z *= Scale;
        object->spawnPosition = Vector3(x, Height_(x, z), z);
        object->spawnOrientation = Quaternion(Vector3(0, 1, 0), yaw);
        object->visibilityMargin = &margin;
        auto collider = std::make_unique<WorldObjectCollider>(object.get(), false);
        object->collider = collider.get();
        object->Reset();
        colliders.push_back(std::move(collider));
        objects.push_back(std::move(object));
        return *objects.back();
    }

    void PlaceObjects()
    {
        doomed = &Place("HOUSE_DOOMED", house, doomedAt.x / Scale, doomedAt.z / Scale, 0.0f);
        doomed->collider->SetPatch(&ground->patches[ruinIndex], 0);
        Place("HOUSE_2", house, -48, 40, 0.5f);
        Place("HOUSE_3", house, 40, 58, -0.3f);
        Place("HOUSE_4", house, -20, 95, 1.4f);
        Place("HOUSE_5", house, 62, 110, 0.2f);
        const float trees[][2] = {{-62, -5}, {-30, 8},  {28, 20},  {58, 30},  {-75, 70}, {-5, 62},
                                  {18, 90},  {85, 75},  {-55, 120}, {100, 20}, {-95, 20}, {35, -20}};
        for (const auto& t : trees)
            Place("TREE_OAK", tree, t[0], t[1], t[0] * 0.1f);
        Place("POND", pondModel, -12, 17, 0.2f);
        // The static target: a tank beside the village, through the mesh factory. Its radar mark
        // is left unloaded: dropping the targets for the next test would leak it.
        const Vector3 offset(90, Height_(90, 60) + 10.0f, 60);
        TextureFactory* kept = TextureFactory::instance;
        TextureFactory::instance = nullptr;
        tank = StaticTarget::Spawn("Tank 1", "Tank", &offset);
        TextureFactory::instance = kept;
        ASSERT_NE(tank, nullptr);
        ASSERT_NE(tank->mesh, nullptr);
    }

    // One frame: the terrain, the placed objects through the visibility pass and the batch's two
    // passes, the static target, then the effects.
    RenderFacility::PixelArray Frame(const std::function<void()>& effects = {})
    {
        ++engine->frameNumber;
        ground->BeginFrame(&camera);
        groundtest::QueryAll(*ground, camera);
        ground->FillBuffers(&camera);
        batch->BeginFrame(nullptr, nullptr);
        for (auto& object : objects)
            object->QueryVisibility(nullptr, &camera);
        BeginFrame(camera, 1);
        ground->Render();
        facility->SetCullMode(0);
        facility->transformStack->LoadIdentity();
        batch->RenderOpaque();
        tank->Render(nullptr, &camera);
        batch->RenderTransparent();
        facility->transformStack->LoadIdentity();
        if (effects)
            effects();
        EndFrame();
        return Capture();
    }

    static int Count(const RenderFacility::PixelArray& pixels, int x0, int y0, int x1, int y1,
                     const std::function<bool(uint32_t)>& test)
    {
        int n = 0;
        for (int y = std::max(y0, 0); y < std::min(y1, Height); ++y)
            for (int x = std::max(x0, 0); x < std::min(x1, Width); ++x)
                n += test(pixels[size_t(y) * Width + size_t(x)] & 0xFFFFFFu) ? 1 : 0;
        return n;
    }
    static int CountAll(const RenderFacility::PixelArray& pixels, const std::function<bool(uint32_t)>& test)
    {
        return Count(pixels, 0, 0, Width, Height, test);
    }

    effecttest::ScopedTextures textures;
    FileMeshFactory meshes;
    Camera camera;
    std::unique_ptr<GroundMesh> ground;
    std::unique_ptr<MeshBatch> batch;
    std::vector<std::unique_ptr<TextureHandle>> handles;
    ObjectModel house, tree, pondModel;
    std::vector<std::unique_ptr<WorldObject>> objects;
    std::vector<std::unique_ptr<WorldObjectCollider>> colliders;
    WorldObject* doomed = nullptr;
    StaticTarget* tank = nullptr;
    PhysicsWorld physics;
    float margin = 2000.0f;
    Vector3 doomedAt{20, 0, 75};
    size_t ruinIndex = 0;

private:
    MeshFactory* previousMeshes_ = nullptr;
};

bool Greenish(uint32_t p)
{
    const int r = int((p >> 16) & 0xFF), g = int((p >> 8) & 0xFF), b = int(p & 0xFF);
    return g > r + 20 && g > b + 30;
}
bool Reddish(uint32_t p)
{
    const int r = int((p >> 16) & 0xFF), g = int((p >> 8) & 0xFF), b = int(p & 0xFF);
    return r > g + 40 && r > b + 40 && r < 200;
}
bool Plaster(uint32_t p)
{
    const int r = int((p >> 16) & 0xFF), g = int((p >> 8) & 0xFF), b = int(p & 0xFF);
    return Luma(p) > 110 && r >= g && g > b && r - b > 15 && r - b < 90;
}
bool Black(uint32_t p) { return Luma(p) < 12; }

TEST_F(VillageOnGL, PictureVillage)
{
    const RenderFacility::PixelArray shot = Frame();
    ASSERT_EQ(shot.size(), size_t(Width) * Height);
    testing::SavePpm("pictures", "village", shot, Width, Height);
    EXPECT_GT(CountAll(shot, Plaster), 1500) << "lit walls";
    EXPECT_GT(CountAll(shot, Reddish), 800) << "roofs";
    EXPECT_GT(CountAll(shot, Greenish), 20000) << "grass and leaves";
    EXPECT_LT(CountAll(shot, Black), 20) << "no dark squares from cut leaf texels";
    // The pond's half-transparent water over the grass: bluish, the grass tinting it.
    EXPECT_GT(CountAll(shot, [](uint32_t p) { return (p & 0xFF) > ((p >> 16) & 0xFF) + 30; }), 1000) << "the pond";
}

// One house destroyed a second ago: gone, its ruin patch shown, smoke rising and a blast.
TEST_F(VillageOnGL, PictureVillageHit)
{
    const RenderFacility::PixelArray before = Frame();
    {
        SmokeTrail smoke(10, 0.3f);
        GroundExplosion blasts(10);
        Debris debris(30);
        SpriteExplosionEmitter sprites;
        WorldObject::effects = WorldObjectEffects{&smoke, &blasts, &debris, &sprites};
        doomed->strength = 0.0f;
        doomed->collider->OnTouch(nullptr, nullptr);  // a bullet finishes it
        ASSERT_TRUE(doomed->destroyed);
        ASSERT_EQ(ground->patches[ruinIndex].shown, 1);

        const RenderFacility::PixelArray ruins = Frame();
        for (int i = 0; i < 50; ++i) {  // 1 s
            smoke.Update(&camera, Step);
            blasts.Update(&camera, Step);
            debris.Update(nullptr, Step);
            sprites.Update(&camera, Step);
        }
        const RenderFacility::PixelArray shot = Frame([&] {
            debris.Render();
            smoke.Render();
            blasts.Render();
            sprites.Render();
        });
        ASSERT_EQ(shot.size(), size_t(Width) * Height);
        testing::SavePpm("pictures", "village_hit", shot, Width, Height);
        WorldObject::effects = WorldObjectEffects{};

        auto scorched = [](uint32_t p) { return Luma(p) < 55 && !Greenish(p); };
        auto house = [](uint32_t p) { return Plaster(p) || Reddish(p); };
        EXPECT_LT(CountAll(ruins, house), CountAll(before, house) - 300) << "the house is gone";
        EXPECT_GT(CountAll(ruins, scorched), CountAll(before, scorched) + 300) << "its ruin patch shows";
        // Against the frame without effects: the blast lights pixels up in fire colours, the smoke
        // darkens others.
        int lit = 0, darkened = 0;
        for (size_t i = 0; i < shot.size(); ++i) {
            const uint32_t p = shot[i] & 0xFFFFFFu;
            const int change = Luma(p) - Luma(ruins[i] & 0xFFFFFFu);
            lit += change > 60 && ((p >> 16) & 0xFF) > (p & 0xFF) + 40 ? 1 : 0;
            darkened += change < -30 ? 1 : 0;
        }
        EXPECT_GT(lit, 500) << "the blast";
        EXPECT_GT(darkened, 300) << "the smoke";
    }
}

} // namespace
} // namespace zk
