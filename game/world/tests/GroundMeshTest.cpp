// The terrain on the recording device: which patches the visibility pass files and in what
// order, what a frame's fill writes into the two rings and how it locks them, and the draws that
// follow. Written vertices and indices are read back from the device's buffers and decoded the
// way the device reads them (base vertex + index), so a fill that writes past its lock, or a
// draw range that does not cover the vertices its indices use, shows up as wrong triangles or a
// refused draw.
#include "game/world/GroundMesh.h"
#include "game/world/GroundPatch.h"
#include "game/world/tests/GroundTestSupport.h"

#include "engine/base/Engine.h"
#include "engine/render/Camera.h"
#include "engine/render/IndexBuffer.h"
#include "engine/render/Material.h"
#include "engine/render/Texture.h"
#include "engine/render/VertexBuffer.h"
#include "engine/render/tests/TextureTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace zk {
namespace {

using groundtest::BuildGrid;
using groundtest::Grid;
using groundtest::QueryAll;

// A camera whose frustum lets everything through, so that only the distance rule and the
// back-face test decide.
void OpenCamera(Camera& camera, const Vector3& eye, float far = 1e6f)
{
    camera.position = eye;
    camera.farDistance = far;
    for (Plane& p : camera.frustum) {
        p.normal = Vector3(0, 1, 0);
        p.d = -1e9f;
    }
}

using Triangle = std::array<Vector3, 3>;

bool Same(const Vector3& a, const Vector3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
bool Same(const Triangle& a, const Triangle& b) { return Same(a[0], b[0]) && Same(a[1], b[1]) && Same(a[2], b[2]); }

std::vector<std::string> Split(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

class GroundMeshTest : public ::testing::Test {
protected:
    void SetUp() override { OpenCamera(camera, Vector3(0, 100, 0)); }

    // Materials and render objects for n ground materials without textures.
    static void Materials(GroundMesh& mesh, int n)
    {
        mesh.meshMaterials.resize(size_t(n));
        mesh.shaderDescs.resize(size_t(n));
        for (MeshMaterial& m : mesh.meshMaterials) m.diffuse.a = 255;
        mesh.CreateRenderObjects();
    }

    // One land-map frame: begin, the visibility pass, fill, render.
    void Frame(GroundMesh& mesh)
    {
        ++rig.engine->frameNumber;
        mesh.BeginFrame(&camera);
        QueryAll(mesh, camera);
        mesh.FillBuffers(&camera);
        mesh.Render();
    }

    // The triangles of group g as the device reads them after the last fill.
    std::vector<Triangle> Drawn(GroundMesh& mesh, size_t g)
    {
        std::vector<Triangle> out;
        const auto* vb = rig.Device().Contents(*mesh.vertexRing->deviceVertices);
        const auto* ib = rig.Device().Contents(*mesh.indexRing->deviceIndices);
        if (vb == nullptr || ib == nullptr) return out;
        const DrawRange& r = mesh.drawRanges[g];
        for (int32_t i = 0; i + 2 < r.indexCount; i += 3) {
            Triangle t;
            for (int k = 0; k < 3; ++k) {
                const size_t at = size_t(mesh.indexRing->base + r.startIndex + i + k) * 2;
                const uint16_t slot = uint16_t((*ib)[at] | ((*ib)[at + 1] << 8));
                EXPECT_GE(slot, r.firstVertex);
                EXPECT_LT(slot, r.firstVertex + r.vertexCount) << "an index outside its draw's vertex range";
                GroundVertex v;
                std::memcpy(&v, vb->data() + size_t(mesh.vertexRing->base + slot) * sizeof(GroundVertex), sizeof v);
                t[size_t(k)] = v.position;
            }
            out.push_back(t);
        }
        return out;
    }

    // What a fill must write for the patches in the given order: their triangles that face the
    // eye, in index order.
    static std::vector<Triangle> Facing(const GroundMesh& mesh, const std::vector<const GroundPatch*>& order,
                                        const Vector3& eye)
    {
        std::vector<Triangle> out;
        for (const GroundPatch* p : order) {
            for (int32_t i = p->firstIndex; i < p->firstIndex + p->indexCount; i += 3) {
                const Vector3& a = mesh.vertices[size_t(mesh.indices[size_t(i)])].position;
                const Vector3& b = mesh.vertices[size_t(mesh.indices[size_t(i) + 1])].position;
                const Vector3& c = mesh.vertices[size_t(mesh.indices[size_t(i) + 2])].position;
                const Vector3 u = b - a, w = c - a;
                const Vector3 n(u.y * w.z - u.z * w.y, u.z * w.x - u.x * w.z, u.x * w.y - u.y * w.x);
                if ((eye - a).Dot(n) > 0.0f) out.push_back({a, b, c});
            }
        }
        return out;
    }

    std::vector<std::string> Locks() const { return rig.log->Calls("Lock"); }
    std::vector<std::string> Draws() const { return rig.log->Calls("DrawIndexed"); }
    size_t Failures() const
    {
        size_t n = 0;
        for (const auto& l : rig.log->Lines()) n += l.find("!failed") != std::string::npos ? 1 : 0;
        return n;
    }

    testing::EngineRig rig;
    Camera camera;
};

// ---------------------------------------------------------------- preparing the triangles

TEST_F(GroundMeshTest, PreparationGivesUnitFaceNormalsAndSpreadsTextureSetOneOverTheExtent)
{
    struct Case {
        const char* name;
        Grid grid;
        Vector3 low, high;  // expected extent in x and z
    };
    Grid small;
    small.cells = 2;
    small.cellSize = 0.5f;
    small.origin = Vector3(-0.75f, 0, -0.5f);
    Grid large;
    large.cells = 4;
    large.cellSize = 10.0f;
    large.origin = Vector3(-10.0f, 0, 5.0f);
    const Case cases[] = {
        {"inside [-1, 1] keeps the fixed square", small, Vector3(-1, 0, -1), Vector3(1, 0, 1)},
        {"a larger terrain widens it", large, Vector3(-10, 0, -1), Vector3(30, 0, 45)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GroundMesh mesh(rig.facility);
        BuildGrid(mesh, c.grid, groundtest::Hills(0.3f, 2.0f));
        EXPECT_EQ(mesh.boundsMin.x, c.low.x);
        EXPECT_EQ(mesh.boundsMin.z, c.low.z);
        EXPECT_EQ(mesh.boundsMax.x, c.high.x);
        EXPECT_EQ(mesh.boundsMax.z, c.high.z);
        for (const GroundVertex& v : mesh.vertices) {
            EXPECT_FLOAT_EQ(v.u1, (v.position.x - c.low.x) / (c.high.x - c.low.x));
            EXPECT_FLOAT_EQ(v.v1, (v.position.z - c.low.z) / (c.high.z - c.low.z));
        }
        ASSERT_EQ(mesh.faceNormals.size(), mesh.indices.size() / 3);
        for (const Vector3& n : mesh.faceNormals) {
            EXPECT_NEAR(n.Dot(n), 1.0f, 1e-5f);
            EXPECT_GT(n.y, 0.0f) << "the grid is wound to face up";
        }
        ASSERT_EQ(mesh.vertexStamps.size(), mesh.vertices.size());
        EXPECT_EQ(mesh.vertexStamps[0].frame, 0xFFFFFFFFu);
    }
}

// ---------------------------------------------------------------- visibility

TEST_F(GroundMeshTest, VisibilityKeepsThePatchAtFarPlusRadiusAndCullsASphereTouchingAPlaneFromOutside)
{
    GroundMesh mesh(rig.facility);
    PatchGroup* group = mesh.GroupFor(0);
    const Plane wall{Vector3(1, 0, 0), 0.0f};  // keeps x >= 0
    struct Case {
        const char* name;
        Vector3 centre;
        float radius;
        bool shown;
        int plane;  // -1 none, 0 as frustum plane Left, 1 as clip plane
        bool filed;
    };
    const Case cases[] = {
        {"exactly far + radius away", Vector3(0, 500, 110), 10, true, -1, true},
        {"just beyond far + radius", Vector3(0, 0, 110.01f), 10, true, -1, false},
        {"height does not count", Vector3(0, -5000, 100), 1, true, -1, true},
        {"hidden", Vector3(0, 0, 10), 1, false, -1, false},
        {"touching a frustum plane from outside", Vector3(-10, 0, 0), 10, true, 0, false},
        {"crossing a frustum plane", Vector3(-9.5f, 0, 0), 10, true, 0, true},
        {"touching a clip plane from outside", Vector3(-10, 0, 0), 10, true, 1, false},
        {"crossing a clip plane", Vector3(-9.5f, 0, 0), 10, true, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Camera eye;
        OpenCamera(eye, Vector3(0, 0, 0), 100.0f);
        if (c.plane == 0) eye.frustum[Camera::Left] = wall;
        if (c.plane == 1) eye.AddClipPlane(&wall);
        GroundPatch patch;
        patch.group = group;
        patch.boundCentre = c.centre;
        patch.boundRadius = c.radius;
        patch.shown = c.shown ? 1 : 0;
        group->visible.clear();
        EXPECT_EQ(patch.QueryVisibility(nullptr, &eye), 0) << "patches never enter the world's lists";
        EXPECT_EQ(group->visible.size(), c.filed ? 1u : 0u);
        if (c.filed) {
            EXPECT_EQ(group->visible[0].patch, &patch);
            EXPECT_EQ(group->visible[0].distance2, c.centre.x * c.centre.x + c.centre.z * c.centre.z);
        }
    }
    EXPECT_EQ(GroundPatch().flags, uint32_t(SceneFlags::Drawable));
}

TEST_F(GroundMeshTest, PatchesAreListedFarthestFirstAndOfEqualDistancesTheLaterInsertedIsFilledLast)
{
    // Four patches in a row along x; the eye stands over the middle of the second and third.
    GroundMesh mesh(rig.facility);
    Grid g;
    g.cells = 16;
    g.patchCells = 4;  // 4 x 4 patches
    BuildGrid(mesh, g, groundtest::Flat);
    Materials(mesh, 1);
    OpenCamera(camera, Vector3(8, 10, 2));
    ++rig.engine->frameNumber;
    mesh.BeginFrame(&camera);
    // Patches 1 and 2 of the first row are at equal distance (centres x = 6 and 10).
    GroundPatch* first = &mesh.patches[1];
    GroundPatch* second = &mesh.patches[2];
    GroundPatch* far = &mesh.patches[15];
    for (GroundPatch* p : {first, far, second}) p->QueryVisibility(nullptr, &camera);
    const auto& list = mesh.groups[0]->visible;
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].patch, far);
    EXPECT_EQ(list[1].patch, second) << "the later-inserted of equal distances goes first";
    EXPECT_EQ(list[2].patch, first);
    mesh.FillBuffers(&camera);
    const auto drawn = Drawn(mesh, 0);
    const auto expected = Facing(mesh, {first, second, far}, camera.position);
    ASSERT_EQ(drawn.size(), expected.size());
    for (size_t i = 0; i < drawn.size(); ++i) EXPECT_TRUE(Same(drawn[i], expected[i])) << i;
}

// ---------------------------------------------------------------- filling and drawing

TEST_F(GroundMeshTest, NoVisiblePatchLocksNothingAndDrawsNothing)
{
    GroundMesh mesh(rig.facility);
    Grid g;
    g.cells = 16;
    BuildGrid(mesh, g, groundtest::Hills(1.0f, 8.0f));
    Materials(mesh, 1);
    OpenCamera(camera, Vector3(5000, 30, 8), 1000.0f);  // every patch beyond the far distance
    rig.log->Clear();
    Frame(mesh);
    EXPECT_EQ(rig.log->Count("Lock"), 0u);
    EXPECT_EQ(rig.log->Count("DrawIndexed"), 0u);

    // After a frame that drew, one that sees nothing draws nothing either.
    OpenCamera(camera, Vector3(8, 30, 8));
    Frame(mesh);
    EXPECT_EQ(rig.log->Count("DrawIndexed"), 1u);
    rig.log->Clear();
    for (GroundPatch& p : mesh.patches) p.shown = 0;
    Frame(mesh);
    EXPECT_EQ(rig.log->Count("Lock"), 0u);
    EXPECT_EQ(rig.log->Count("DrawIndexed"), 0u);
}

TEST_F(GroundMeshTest, ATriangleSeenEdgeOnIsSkipped)
{
    struct Case {
        float eyeHeight;
        bool drawn;
    };
    for (const Case c : {Case{0.0f, false}, Case{0.01f, true}, Case{-0.01f, false}}) {
        SCOPED_TRACE(c.eyeHeight);
        GroundMesh mesh(rig.facility);
        Grid g;
        g.cells = 8;
        BuildGrid(mesh, g, groundtest::Flat);
        Materials(mesh, 1);
        OpenCamera(camera, Vector3(-3, c.eyeHeight, -3));
        rig.log->Clear();
        Frame(mesh);
        EXPECT_EQ(mesh.indicesWritten, c.drawn ? 8 * 8 * 6 : 0);
        EXPECT_EQ(mesh.verticesWritten, c.drawn ? 81 : 0) << "each shared vertex once";
        EXPECT_EQ(rig.log->Count("DrawIndexed"), c.drawn ? 1u : 0u);
    }
}

// Over several frames and two materials: each frame's draws show exactly the facing triangles
// of the visible patches, nearest patch first within each material, every group drawn with the
// vertex range {0, vertices written this frame} even where its indices reach back into vertices
// an earlier group wrote.
TEST_F(GroundMeshTest, EachFrameDrawsTheFacingTrianglesNearestFirstWithTheWholeFramesVertexRange)
{
    GroundMesh mesh(rig.facility);
    Grid g;
    g.cells = 32;
    g.cellSize = 4.0f;
    g.patchCells = 8;
    BuildGrid(mesh, g, groundtest::Hills(12.0f, 40.0f), [](int px, int pz) { return (px + pz) % 2; });
    Materials(mesh, 2);
    ASSERT_EQ(mesh.groups.size(), 2u);
    const Vector3 eyes[] = {Vector3(20, 40, 30), Vector3(100, 15, 60), Vector3(-20, 8, 140), Vector3(64, 200, 64)};
    bool reachedBack = false;
    for (const Vector3& eye : eyes) {
        SCOPED_TRACE(::testing::Message() << "eye " << eye.x << ", " << eye.y << ", " << eye.z);
        OpenCamera(camera, eye);
        rig.log->Clear();
        Frame(mesh);
        ASSERT_EQ(Failures(), 0u);
        std::set<int32_t> used;
        size_t drawnGroups = 0;
        for (size_t gi = 0; gi < mesh.groups.size(); ++gi) {
            std::vector<const GroundPatch*> order;
            for (const GroundPatch& p : mesh.patches)
                if (p.group == mesh.groups[gi].get()) order.push_back(&p);
            std::stable_sort(order.begin(), order.end(), [&](const GroundPatch* a, const GroundPatch* b) {
                auto d = [&](const GroundPatch* p) {
                    const float dx = p->boundCentre.x - eye.x, dz = p->boundCentre.z - eye.z;
                    return dx * dx + dz * dz;
                };
                return d(a) < d(b);
            });
            const auto expected = Facing(mesh, order, eye);
            const auto drawn = Drawn(mesh, gi);
            ASSERT_EQ(drawn.size(), expected.size()) << "group " << gi;
            for (size_t i = 0; i < drawn.size(); ++i) ASSERT_TRUE(Same(drawn[i], expected[i])) << "group " << gi << " triangle " << i;
            const DrawRange& r = mesh.drawRanges[gi];
            EXPECT_EQ(r.firstVertex, 0);
            EXPECT_EQ(r.vertexCount, mesh.verticesWritten);
            if (r.indexCount > 0) ++drawnGroups;
            // Group 0 fills first, so slots up to its highest are vertices it copied; a later
            // group using one of them reaches below its own first vertex.
            if (gi == 1 && r.indexCount > 0 && mesh.drawRanges[0].indexCount > 0) {
                auto slots = [&](const DrawRange& range) {
                    const auto* ib = rig.Device().Contents(*mesh.indexRing->deviceIndices);
                    std::vector<int32_t> out;
                    for (int32_t i = 0; i < range.indexCount; ++i) {
                        const size_t at = size_t(mesh.indexRing->base + range.startIndex + i) * 2;
                        out.push_back((*ib)[at] | ((*ib)[at + 1] << 8));
                    }
                    return out;
                };
                const auto own = slots(mesh.drawRanges[0]);
                const auto later = slots(r);
                reachedBack = reachedBack || *std::min_element(later.begin(), later.end()) <=
                                                 *std::max_element(own.begin(), own.end());
            }
            for (const Triangle& t : drawn)
                for (const Vector3& p : t) used.insert(int32_t(std::lround(p.x)) * 100000 + int32_t(std::lround(p.z)));
        }
        EXPECT_EQ(mesh.verticesWritten, int32_t(used.size())) << "each vertex copied once a frame";
        const auto draws = Draws();
        ASSERT_EQ(draws.size(), drawnGroups);
        for (const auto& d : draws) {
            const auto w = Split(d);
            ASSERT_GE(w.size(), 6u);
            EXPECT_EQ(w[2], "0");
            EXPECT_EQ(w[3], std::to_string(mesh.verticesWritten));
        }
    }
    EXPECT_TRUE(reachedBack) << "no frame had a group reaching back into an earlier group's vertices";
}

// A terrain whose triangles share no vertex brings one new vertex per index: the vertex lock
// holds as many vertices as the estimate, and a frame never goes past 65536 of either.
TEST_F(GroundMeshTest, TheVertexLockHoldsOneVertexPerEstimatedIndexUpTo65536)
{
    struct Case {
        int triangles;   // per patch, three patches
        int written;     // triangles a frame takes
        int vertexLock;  // vertices locked
    };
    for (const Case c : {Case{1000, 3000, 9000}, Case{8000, 21845, 65536}}) {
        SCOPED_TRACE(c.triangles);
        GroundMesh mesh(rig.facility);
        for (int t = 0; t < 3 * c.triangles; ++t) {
            const float x = float(t % 300), z = float(t / 300);
            for (const Vector3& p : {Vector3(x, 0, z), Vector3(x, 0, z + 0.5f), Vector3(x + 0.5f, 0, z)}) {
                mesh.indices.push_back(int32_t(mesh.vertices.size()));
                GroundVertex v;
                v.position = p;
                mesh.vertices.push_back(v);
            }
        }
        mesh.patches.resize(3);
        for (int k = 0; k < 3; ++k) {
            mesh.patches[size_t(k)].firstIndex = 3 * k * c.triangles;
            mesh.patches[size_t(k)].indexCount = 3 * c.triangles;
            mesh.patches[size_t(k)].group = mesh.GroupFor(0);
            // Nearest first: patch 0, then 1, then 2.
            mesh.patches[size_t(k)].boundCentre = Vector3(0, 0, float(k) * 1000.0f);
        }
        mesh.PrepareTriangles();
        Materials(mesh, 1);
        OpenCamera(camera, Vector3(0, 10, -1));
        rig.log->Clear();
        Frame(mesh);
        EXPECT_EQ(Failures(), 0u);
        const auto locks = Locks();
        ASSERT_EQ(locks.size(), 2u);
        const auto vertexLock = Split(locks[0]);
        EXPECT_EQ(vertexLock[3], std::to_string(c.vertexLock * 40));
        EXPECT_EQ(mesh.indicesWritten, 3 * c.written);
        EXPECT_EQ(mesh.verticesWritten, 3 * c.written);
        const auto drawn = Drawn(mesh, 0);
        ASSERT_EQ(drawn.size(), size_t(c.written));
        for (int t = 0; t < c.written; ++t) {
            const Triangle want{mesh.vertices[size_t(3 * t)].position, mesh.vertices[size_t(3 * t + 1)].position,
                                mesh.vertices[size_t(3 * t + 2)].position};
            ASSERT_TRUE(Same(drawn[size_t(t)], want)) << t;
        }
        EXPECT_EQ(Draws().size(), 1u);
    }
}

TEST_F(GroundMeshTest, FortyThousandIndicesAFrameDiscardTheIndexRingOnTheFourthFrame)
{
    // One patch of 40000 indices that all face up.
    GroundMesh mesh(rig.facility);
    Grid g;
    g.cells = 82;
    g.patchCells = 82;
    BuildGrid(mesh, g, groundtest::Flat);
    ASSERT_GE(mesh.patches[0].indexCount, 40000);
    mesh.patches[0].indexCount = 40000;
    Materials(mesh, 1);
    OpenCamera(camera, Vector3(41, 50, 41));
    std::vector<std::string> modes;
    std::vector<std::string> offsets;
    for (int frame = 0; frame < 5; ++frame) {
        rig.log->Clear();
        Frame(mesh);
        const auto locks = Locks();
        ASSERT_EQ(locks.size(), 2u);
        const auto w = Split(locks[1]);
        offsets.push_back(w[2]);
        modes.push_back(w[4]);
        EXPECT_EQ(w[3], std::to_string(40000 * 2));
        EXPECT_EQ(mesh.indicesWritten, 39999) << "whole triangles only";
        EXPECT_EQ(Failures(), 0u);
    }
    const std::vector<std::string> wantModes = {"NoOverwrite", "NoOverwrite", "NoOverwrite", "Discard", "NoOverwrite"};
    const std::vector<std::string> wantOffsets = {"0", std::to_string(39999 * 2), std::to_string(2 * 39999 * 2), "0",
                                                  std::to_string(39999 * 2)};
    EXPECT_EQ(modes, wantModes);
    EXPECT_EQ(offsets, wantOffsets);
}

// ---------------------------------------------------------------- render objects

TEST_F(GroundMeshTest, MaterialsWithoutASecondTextureShowTheCloudsModulatedTwiceOnStageOne)
{
    GroundMesh mesh(rig.facility);
    mesh.cloudTexture = new TextureHandle();
    TextureHandle own;
    mesh.meshMaterials.resize(3);
    mesh.shaderDescs.resize(3);
    mesh.meshMaterials[1].textures[1] = mesh.cloudTexture;
    mesh.meshMaterials[2].textures[1] = &own;
    mesh.shaderDescs[2].stages[1].texCoord = 9;  // brings its own second texture
    mesh.shaderDescs[2].stages[1].colorOp = 3;
    mesh.shaderDescs[0].stages[1].textureMatrix = 1;
    mesh.CreateRenderObjects();
    ASSERT_EQ(mesh.materials.size(), 3u);
    ASSERT_EQ(mesh.shaders.size(), 3u);
    EXPECT_EQ(mesh.materials[0]->textures[1], mesh.cloudTexture);
    EXPECT_EQ(mesh.materials[1]->textures[1], mesh.cloudTexture);
    EXPECT_EQ(mesh.materials[2]->textures[1], &own);
    for (int m : {0, 1}) {
        const ShaderStageDesc& s = mesh.shaderDescs[size_t(m)].stages[1];
        EXPECT_EQ(mesh.shaderDescs[size_t(m)].stageMask & 2, 2);
        EXPECT_EQ(s.colorOp, 4);
        EXPECT_EQ(s.alphaOp, 2);
        EXPECT_EQ(s.textureMatrix, 0);
        EXPECT_EQ(s.texCoord, 1) << "read with texture set 1";
    }
    EXPECT_EQ(mesh.shaderDescs[2].stageMask & 2, 0);
    EXPECT_EQ(mesh.shaderDescs[2].stages[1].colorOp, 3);
    EXPECT_NE(mesh.shaders[0], mesh.shaders[2]);

    // Rebuilding makes them again and sizes the draw ranges to the groups.
    mesh.GroupFor(0);
    mesh.GroupFor(2);
    mesh.drawRanges.clear();
    mesh.RebuildRenderObjects();
    ASSERT_EQ(mesh.drawRanges.size(), 2u);
    EXPECT_EQ(mesh.drawRanges[1].indexCount, 0);
    EXPECT_EQ(mesh.materials[0]->textures[1], mesh.cloudTexture);
    EXPECT_EQ(mesh.materials[2]->textures[1], &own);
    mesh.meshMaterials[2].textures[1] = nullptr;  // `own` goes before the mesh
    mesh.RebuildRenderObjects();
}

}  // namespace
}  // namespace zk
