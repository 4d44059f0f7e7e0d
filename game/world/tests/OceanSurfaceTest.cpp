// The two sea surfaces on the recording device: opacity by camera height, the flat surface that
// never moves, the wave grid's seeds, colours, drift and normals (the last row and column lean as
// the first), the vertex ring's locks, the static tile index list, the 25 tiles around the
// camera's tile and the culling below the surface. Vertices are read back from the device's
// buffer where the frame's base vertex says they are.
#include "game/world/OceanSurface.h"

#include "engine/render/Camera.h"
#include "engine/render/D3D8RenderFacility.h"
#include "engine/render/IndexBuffer.h"
#include "engine/render/VertexBuffer.h"
#include "engine/render/tests/TextureTestSupport.h"

#include "engine/render/HiddenWork.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace zk {
namespace {

namespace gfx = port::gfx;

// Each test builds its own surfaces as locals, so they are destroyed before the rig and its
// device. The camera has only a position here; no view or lens is ever set up.
class OceanTest : public ::testing::Test {
protected:
    // The vertices the last update wrote, as the device holds them.
    std::vector<OceanBufferVertex> Written(const OceanSurface& sea)
    {
        std::vector<OceanBufferVertex> out;
        // The buffer's base counts vertices, so it is multiplied by the vertex size to reach a
        // byte offset. Without device contents the result is empty, and each caller asserts the
        // size before indexing.
        const auto* bytes = rig.Device().Contents(*sea.vertexBuffer->deviceVertices);
        if (bytes == nullptr) return out;
        // The grid is square: 4 vertices for the flat surface and 400 for the wave grid.
        const int32_t n = sea.GridSize() * sea.GridSize();
        out.resize(size_t(n));
        std::memcpy(out.data(), bytes->data() + size_t(sea.vertexBuffer->base) * sizeof(OceanBufferVertex),
                    out.size() * sizeof(OceanBufferVertex));
        return out;
    }
    void At(float x, float y, float z)
    {
        camera.position = Vector3(x, y, z);
    }
    // The translations of the world matrices sent in the log, in order.
    std::vector<Vector3> WorldTranslations() const
    {
        std::vector<Vector3> out;
        // A logged line reads as the call's name, the matrix kind and then sixteen numbers. The
        // translation sits in elements 12 to 14, the last row of a row-vector matrix. View and
        // projection matrices go through the same call and are skipped by their kind.
        for (const std::string& line : rig.log->Calls("SetTransform")) {
            std::istringstream in(line);
            std::string op, kind;
            in >> op >> kind;
            if (kind != "World") continue;
            float m[16] = {};
            for (float& v : m) in >> v;
            out.emplace_back(m[12], m[13], m[14]);
        }
        return out;
    }
    // This reads the facility's cached state and not the log, so it gives the mode in force even
    // when a frame sent no cull call.
    uint32_t Cull() const { return rig.facility->renderCache[size_t(gfx::RenderState::CullMode)]; }

    testing::DataDir data;
    testing::EngineRig rig;
    Camera camera;
};

TEST_F(OceanTest, OpacityFollowsTheCameraHeight)
{
    OceanSurface flat("Water01.zkt", "envmap.zkt", true);
    OceanSurface wave("Water01.zkt", "envmap.zkt", false);
    struct Case {
        float height, flat, wave;
    };
    // The figures fit t = (height - 500) / 2500. The flat surface takes t and the wave grid 1 - t,
    // both held between 0.4 and 1. At 1000, t is 0.2, so flat is raised to 0.4 and wave is 0.8; at
    // 1750 both are 0.5. The heights are out of order on purpose of coverage: 1000 after 9000
    // shows that the opacity depends on the present height and not on earlier updates.
    for (const Case c : {Case{-100, 0.4f, 1.0f}, Case{500, 0.4f, 1.0f}, Case{1750, 0.5f, 0.5f}, Case{3000, 1.0f, 0.4f},
                         Case{9000, 1.0f, 0.4f}, Case{1000, 0.4f, 0.8f}}) {
        SCOPED_TRACE(c.height);
        At(0, c.height, 0);
        flat.Update(&camera, 0.02f);
        wave.Update(&camera, 0.02f);
        EXPECT_NEAR(flat.opacity, c.flat, 1e-5f);
        EXPECT_NEAR(wave.opacity, c.wave, 1e-5f);
    }
}

TEST_F(OceanTest, TheFlatSurfaceNeverMovesAndIsWhiteWithTheOpacityAsAlpha)
{
    OceanSurface flat("Water01.zkt", "envmap.zkt", true);
    ASSERT_EQ(flat.GridSize(), 2);
    for (float h : {600.0f, 1750.0f, 2500.0f}) {
        At(100, h, 100);
        // The step is well above zero, so any drift of the texture coordinates or movement of the
        // vertices would show in the exact comparisons below.
        flat.Update(&camera, 0.37f);
        const auto written = Written(flat);
        ASSERT_EQ(written.size(), 4u);
        // The product is cut off, not rounded: at height 1750 the opacity 0.5 gives 127.5 and so
        // an alpha of 127.
        const uint32_t alpha = uint32_t(flat.opacity * 255.0f);
        for (size_t k = 0; k < 4; ++k) {
            SCOPED_TRACE(k);
            // Vertices run along z first and then along x: k = 1 is (0, TileSize) in x and z, and
            // k = 2 is (TileSize, 0).
            const float x = float(k / 2) * OceanSurface::TileSize, z = float(k % 2) * OceanSurface::TileSize;
            EXPECT_EQ(written[k].position.x, x);
            EXPECT_EQ(written[k].position.y, 0.0f);
            EXPECT_EQ(written[k].position.z, z);
            EXPECT_EQ(written[k].colour, (alpha << 24) | 0xFFFFFFu);
            EXPECT_EQ(written[k].u, float(k / 2));  // no drift
            EXPECT_EQ(written[k].v, float(k % 2));
            EXPECT_NEAR(written[k].normal.y, 1.0f, 1e-6f);
        }
    }
}

TEST_F(OceanTest, TheWaveGridJoinsItsNeighbourTilesWithoutSeams)
{
    OceanSurface wave("Water01.zkt", "envmap.zkt", false);
    const int32_t n = wave.GridSize();
    ASSERT_EQ(n, 20);
    // Row i runs along x and column j along z. The lambda returns a reference into the surface's
    // own vector, so the addresses taken below stay valid through the loop.
    auto at = [&](int i, int j) -> const OceanVertex& { return wave.vertices[size_t(i * n + j)]; };
    // Opposite edges carry the same wave.
    for (int k = 0; k < n; ++k) {
        // The first pair compares the last column with the first, the second pair the last row
        // with the first. Phase, amplitude and frequency decide a vertex's height, so they must be
        // exactly equal: any difference would open a gap between two tiles that share the edge.
        for (const auto& [edge, first] : {std::pair{&at(k, n - 1), &at(k, 0)}, std::pair{&at(n - 1, k), &at(0, k)}}) {
            EXPECT_EQ(edge->phase, first->phase);
            EXPECT_EQ(edge->amplitude, first->amplitude);
            EXPECT_EQ(edge->frequency, first->frequency);
        }
    }
    // The lower bound on the amplitude matters beyond the look of the sea: the colour expectation
    // in WaveColoursAndDrift divides by it.
    for (const OceanVertex& v : wave.vertices) {
        EXPECT_GE(v.amplitude, 1.0f);
        EXPECT_LE(v.amplitude, 81.0f);
        EXPECT_GE(v.frequency, 1.0f);
        EXPECT_LE(v.frequency, 6.0f);
    }
    EXPECT_FLOAT_EQ(at(n - 1, n - 1).u, 7.5f);
    // The last row lies exactly one tile size from the first, so it falls on the first row of the
    // next tile drawn.
    EXPECT_FLOAT_EQ(at(n - 1, n - 1).position.x, OceanSurface::TileSize);

    At(0, 100, 0);
    for (int frame = 0; frame < 5; ++frame) wave.Update(&camera, 0.1f);
    const auto written = Written(wave);
    ASSERT_EQ(written.size(), size_t(n * n));
    // For k = 0 the pairs are vertices 19 and 0, then 380 and 0. The normals must match exactly,
    // as the seeds do, or the lighting would show a line along each tile border even though the
    // heights meet.
    for (int k = 0; k < n; ++k) {
        SCOPED_TRACE(k);
        // The last column's and row's normals are the first's (a tile further on they are).
        for (const auto& [edge, first] : {std::pair{k * n + n - 1, k * n}, std::pair{(n - 1) * n + k, k}}) {
            EXPECT_EQ(written[size_t(edge)].normal.x, written[size_t(first)].normal.x);
            EXPECT_EQ(written[size_t(edge)].normal.y, written[size_t(first)].normal.y);
            EXPECT_EQ(written[size_t(edge)].normal.z, written[size_t(first)].normal.z);
        }
    }
    for (const OceanBufferVertex& v : written) {
        // For a unit normal, y above 0.5 means a lean of less than 60 degrees from straight up.
        // The length is checked on the next line.
        EXPECT_GT(v.normal.y, 0.5f) << "a normal pointing away from the sky";
        EXPECT_NEAR(v.normal.Dot(v.normal), 1.0f, 1e-4f);
    }
}

TEST_F(OceanTest, WaveColoursAndDrift)
{
    OceanSurface wave("Water01.zkt", "envmap.zkt", false);
    At(0, 1750, 0);
    // A copy, so that the expectations start from the state before the step, whatever the update
    // does to the surface's own vertices.
    const std::vector<OceanVertex> before = wave.vertices;
    const float dt = 0.25f;
    wave.Update(&camera, dt);
    const auto written = Written(wave);
    ASSERT_EQ(written.size(), before.size());
    int troughs = 0, crests = 0;
    for (size_t k = 0; k < written.size(); ++k) {
        SCOPED_TRACE(k);
        const OceanVertex& v = before[k];
        // The time is added to the phase before the frequency multiplies the sum, so a vertex with
        // a higher frequency also swings faster.
        const float y = std::sin((v.phase + dt) * v.frequency) * v.amplitude;
        EXPECT_FLOAT_EQ(written[k].position.y, y);
        EXPECT_EQ(written[k].colour >> 24, 127u);  // opacity 0.5
        const uint32_t c = written[k].colour & 0xFFu;
        EXPECT_EQ((written[k].colour >> 16) & 0xFFu, c);
        EXPECT_EQ((written[k].colour >> 8) & 0xFFu, c);
        // Crests are pure white; only vertices below the rest height darken. At y = -amplitude / 2
        // the factor is 0.875, which gives about 223; at y = -amplitude it is 0.75, or 191.25,
        // hence the lower bound of 191. The tolerance of 1 allows for the cut to a whole number.
        if (y >= 0.0f) {
            ++crests;
            EXPECT_EQ(c, 255u);
        } else {
            ++troughs;
            // From full brightness at the surface to three quarters at the deepest point.
            EXPECT_NEAR(float(c), (0.75f + 0.25f * (y + v.amplitude) / v.amplitude) * 255.0f, 1.0f);
            EXPECT_GE(c, 191u);
        }
        // The drift is a rate per second: a step of 0.25 moves u by 0.005 and v by about 0.0033.
        EXPECT_FLOAT_EQ(written[k].u, v.u + dt * 0.02f);
        EXPECT_FLOAT_EQ(written[k].v, v.v + dt * 0.013333334f);
    }
    // Both branches above must have run, or half of the colour rule would go unchecked.
    EXPECT_GT(troughs, 0);
    EXPECT_GT(crests, 0);
}

TEST_F(OceanTest, TheRingTakesFourHundredVerticesAFrameAndWrapsOnTheHundredAndSixtyFourthWithDiscard)
{
    OceanSurface wave("Water01.zkt", "envmap.zkt", false);
    At(0, 100, 0);
    rig.log->Clear();
    const size_t stride = sizeof(OceanBufferVertex);
    for (int frame = 0; frame < 165; ++frame) {
        SCOPED_TRACE(frame);
        // Clearing the log in each frame makes the count below mean exactly one lock per update.
        rig.log->Clear();
        wave.Update(&camera, 0.016f);
        const auto locks = rig.log->Calls("Lock");
        ASSERT_EQ(locks.size(), 1u);
        // Frames 0 to 162 fill slots 0 to 162. Frame 163 goes back to slot 0, and frame 164 takes
        // slot 1 to show that the ring carries on as before.
        const int32_t slot = frame < 163 ? frame : frame - 163;
        // NoOverwrite promises the device that vertices still being drawn are left alone, which
        // holds while the slots move forward. Going back to the start breaks that promise, so that
        // one lock must be Discard, which hands out fresh memory.
        const std::string mode = frame == 163 ? "Discard" : "NoOverwrite";
        // Offset and size are in bytes: frame 2 locks at 800 strides for 400 strides. The leading
        // space keeps the offset from matching the tail of a longer number.
        EXPECT_NE(locks[0].find(" " + std::to_string(size_t(slot) * 400 * stride) + " " + std::to_string(400 * stride) +
                                " " + mode),
                  std::string::npos)
            << locks[0];
        // The base is where this frame's vertices begin and the write position is one past their
        // end, so after frame 2 they are 800 and 1200.
        EXPECT_EQ(wave.vertexBuffer->base, slot * 400);
        EXPECT_EQ(wave.writePosition, (slot + 1) * 400);
    }
}

TEST_F(OceanTest, TheIndexListHoldsTwoTrianglesPerGridQuad)
{
    for (const bool flat : {true, false}) {
        SCOPED_TRACE(flat);
        OceanSurface sea("Water01.zkt", "envmap.zkt", flat);
        const int32_t n = sea.GridSize();
        const std::vector<int32_t>& indices = sea.indexBuffer->indices;
        // That is 6 indices for the flat surface and 6 * 19 * 19 = 2166 for the wave grid.
        ASSERT_EQ(indices.size(), size_t(6 * (n - 1) * (n - 1)));
        EXPECT_EQ(sea.indexBuffer->Format(), gfx::IndexFormat::Index16);
        // The two triangles share the diagonal from vertex 1 to vertex n.
        const std::vector<int32_t> firstQuad{0, 1, n, 1, n + 1, n};
        EXPECT_EQ(std::vector<int32_t>(indices.begin(), indices.begin() + 6), firstQuad);
        // For the wave grid the last quad starts at 378 and ends at vertex 399, the last of the
        // grid. For the flat surface it is vertex 0, so the first and the last quad are the same
        // one.
        const int32_t last = (n - 2) * n + (n - 2);
        const std::vector<int32_t> lastQuad{last, last + 1, last + n, last + 1, last + n + 1, last + n};
        EXPECT_EQ(std::vector<int32_t>(indices.end() - 6, indices.end()), lastQuad);
    }
}

TEST(OceanTile, TheTileBaseIsTheNearestMultipleOfTheTileSize)
{
    struct Case {
        float x, base;
    };
    // Halfway values go away from zero: 8750 gives 17500 and -8750 gives -17500, while 26250, one
    // and a half tiles, gives 35000. -90000 is about -5.14 tiles and gives -5 * 17500.
    for (const Case c : {Case{0, 0}, Case{8749, 0}, Case{8750, 17500}, Case{-8749, 0}, Case{-8750, -17500},
                         Case{26250, 35000}, Case{-90000, -87500}}) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(OceanSurface::TileBase(c.x), c.base);
    }
}

TEST_F(OceanTest, TwentyFiveTilesAroundTheCameraTileAndClockwiseCullingOnlyBelowTheSurface)
{
    OceanSurface flat("Water01.zkt", "envmap.zkt", true);
    OceanSurface wave("Water01.zkt", "envmap.zkt", false);
    rig.facility->SetCullMode(1);
    // This camera has no view or lens: every tile is drawn as when nothing is left out (the
    // tiles outside a real view are left out in the sea picture's test).
    SetSkipHiddenWork(false);
    struct Case {
        float y;
        bool below;
    };
    // Height 0 counts as above the surface, so the culling changes only for a camera strictly
    // below it.
    for (const Case c : {Case{100, false}, Case{0, false}, Case{-0.5f, true}}) {
        for (OceanSurface* sea : {&flat, &wave}) {
            SCOPED_TRACE(std::to_string(c.y) + (sea->flat ? " flat" : " wave"));
            // By TileBase, x = 8750 belongs to tile 1 and z = -8749 to tile 0. This is why the
            // expected x below is centred on 1 + i and the expected z on j.
            At(8750, c.y, -8749);
            sea->Update(&camera, 0.02f);
            // Cleared after the update, so that only what Render sends is counted.
            rig.log->Clear();
            sea->Render(&camera);
            const auto& lines = rig.log->Lines();
            const auto draws = rig.log->Calls("DrawIndexed");
            ASSERT_EQ(draws.size(), 25u);
            const int32_t n = sea->GridSize();
            EXPECT_EQ(draws[0], "DrawIndexed TriangleList 0 " + std::to_string(n * n) + " 0 " +
                                    std::to_string(2 * (n - 1) * (n - 1)));
            const auto tiles = WorldTranslations();
            ASSERT_EQ(tiles.size(), 25u);
            size_t k = 0;
            // The tiles are compared in drawing order, x outside and z inside: x runs from -17500
            // to 52500 and z from -35000 to 35000. The flat surface is drawn 50 units lower,
            // though its vertices are at height 0.
            for (int i = -2; i <= 2; ++i) {
                for (int j = -2; j <= 2; ++j, ++k) {
                    EXPECT_EQ(tiles[k].x, 17500.0f * float(1 + i));
                    EXPECT_EQ(tiles[k].y, sea->flat ? -50.0f : 0.0f);
                    EXPECT_EQ(tiles[k].z, 17500.0f * float(j));
                }
            }
            // The cull state around the draws.
            size_t firstDraw = 0, lastDraw = 0;
            for (size_t l = 0; l < lines.size(); ++l) {
                if (lines[l].rfind("DrawIndexed", 0) == 0) {
                    // Index 0 stands for no draw found yet.
                    if (firstDraw == 0) firstDraw = l;
                    lastDraw = l;
                }
            }
            std::vector<std::string> before, after;
            for (size_t l = 0; l < lines.size(); ++l) {
                // Cull changes are split at the first draw. One that falls between two tiles lands
                // in the second list, and the check on its position reports it.
                if (lines[l].rfind("SetRenderState CullMode", 0) != 0) continue;
                (l < firstDraw ? before : after).push_back(lines[l]);
                EXPECT_TRUE(l < firstDraw || l > lastDraw) << "the cull mode changed between tiles";
            }
            if (c.below) {
                EXPECT_EQ(before, std::vector<std::string>{"SetRenderState CullMode 1"});  // clockwise
                EXPECT_EQ(after, std::vector<std::string>{"SetRenderState CullMode 2"});
            } else {
                EXPECT_TRUE(before.empty());
                EXPECT_TRUE(after.empty());
            }
            // Whatever Render did, the mode it found must be in force again, or later draws would
            // show their back faces.
            EXPECT_EQ(Cull(), uint32_t(gfx::CullMode::CounterClockwise));
        }
    }
    // The switch belongs to no object of the fixture, so the test itself has to turn it on again
    // for those that follow.
    SetSkipHiddenWork(true);
}

}  // namespace
}  // namespace zk
