// The tracer manager on the recording device: the record pool, the flight and the end of a
// tracer, the two crossed quads, the rotation of tracers fired along a direction (straight up
// too), the ring of the dynamic vertex buffer with its locks sized by the tracers written, and
// one indexed draw for all of them.
#include "game/weapons/TracerManager.h"
#include "game/world/tests/EffectTestSupport.h"

#include "engine/core/Matrix.h"
#include "engine/render/TransformStack.h"
#include "engine/render/VertexBuffer.h"
#include "port/gfx/Types.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

namespace zk {
namespace {

using weapons::TracerManager;
using weapons::TracerRecord;
using weapons::TracerVertex;

class TracerManagerTest : public ::testing::Test {
protected:
    effecttest::RecordingWorld rig;

    // The numbers of a recorded call line after its first `skip` words.
    static std::vector<long long> Numbers(const std::string& line, int skip)
    {
        std::istringstream in(line);
        std::string word;
        std::vector<long long> out;
        for (int i = 0; in >> word; ++i)
            if (i >= skip && !word.empty() && (std::isdigit(static_cast<unsigned char>(word[0])) != 0))
                out.push_back(std::stoll(word));
        return out;
    }
    static void AddMany(TracerManager& m, int n)
    {
        for (int i = 0; i < n; ++i)
            m.Add(Vector3(float(i), 100, 0), Vector3(), Quaternion());
    }
};

TEST_F(TracerManagerTest, RecordsArePooledFlyStraightAndLeaveInTheFirstFrameOlderThanFiveSeconds)
{
    TracerManager m;
    EXPECT_EQ(m.freeList.size(), 500u);
    AddMany(m, 501);
    EXPECT_TRUE(m.freeList.empty());
    EXPECT_EQ(m.active.size(), 501u) << "an empty pool grows";
    const TracerRecord* first = m.active.front();
    const Vector3 start = first->position;
    // At 4 frames a second the age reaches 5.0 exactly in frame 20 and passes it in frame 21.
    for (int frame = 1; frame <= 20; ++frame)
        m.Update(&rig.camera, 0.25f);
    ASSERT_EQ(m.active.size(), 501u);
    EXPECT_FLOAT_EQ(start.z - first->position.z, 35000.0f) << "7000 a second along the nose";
    EXPECT_FLOAT_EQ(first->position.x, start.x);
    m.Update(&rig.camera, 0.25f);
    EXPECT_TRUE(m.active.empty());
    EXPECT_EQ(m.freeList.size(), 501u) << "records go back to the pool, never to the heap";
    m.Add(Vector3(), Vector3(), Quaternion());
    EXPECT_EQ(m.active.front(), first) << "the first free record is taken first";
}

TEST_F(TracerManagerTest, ATracerIsTwoCrossedQuadsEightWideAndAHundredLong)
{
    TracerRecord t;
    t.position = Vector3(10, 20, 30);
    TracerVertex v[8];
    TracerManager::Corners(t, 0xFFFFFFFFu, v);
    const float want[8][3] = {{-4, 0, 50}, {4, 0, 50}, {-4, 0, -50}, {4, 0, -50},
                              {0, -4, 50}, {0, 4, 50}, {0, -4, -50}, {0, 4, -50}};
    const float uv[4][2] = {{0, 1}, {0, 0}, {1, 1}, {1, 0}};
    for (int k = 0; k < 8; ++k) {
        SCOPED_TRACE(k);
        EXPECT_FLOAT_EQ(v[k].x, 10 + want[k][0]);
        EXPECT_FLOAT_EQ(v[k].y, 20 + want[k][1]);
        EXPECT_FLOAT_EQ(v[k].z, 30 + want[k][2]);
        EXPECT_EQ(v[k].u, uv[k % 4][0]);
        EXPECT_EQ(v[k].v, uv[k % 4][1]);
        EXPECT_EQ(v[k].colour, 0xFFFFFFFFu);
    }
}

TEST_F(TracerManagerTest, TracersFiredAlongADirectionLieAlongItStraightUpAndDownToo)
{
    const Vector3 directions[] = {Vector3(0, 0, -1), Vector3(1, 0, 0),  Vector3(0.6f, 0, 0.8f),
                                  Vector3(0, 1, 0),  Vector3(0, -1, 0), Vector3(0, 0.8f, -0.6f)};
    TracerManager m;
    for (const Vector3& d : directions) {
        SCOPED_TRACE(::testing::Message() << d.x << " " << d.y << " " << d.z);
        m.AddAlong(Vector3(1, 2, 3), d, Vector3(0, 100, 0));
        const TracerRecord* t = m.active.back();
        EXPECT_FLOAT_EQ(t->position.y, 102.0f);
        EXPECT_EQ(t->direction.x, d.x);
        Matrix r;
        t->orientation.ToMatrix(r);
        // The local z axis runs along the direction, and the rotation is a proper one.
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(r.m[2][c], (&d.x)[c], 1e-5f);
        for (int row = 0; row < 3; ++row) {
            const Vector3 axis(r.m[row][0], r.m[row][1], r.m[row][2]);
            EXPECT_TRUE(std::isfinite(axis.x) && std::isfinite(axis.y) && std::isfinite(axis.z));
            EXPECT_NEAR(axis.Dot(axis), 1.0f, 1e-5f);
        }
        // Its long edge runs along the flight.
        TracerVertex v[8];
        TracerManager::Corners(*t, 0, v);
        EXPECT_NEAR(v[0].x - v[2].x, 100 * d.x, 1e-3f);
        EXPECT_NEAR(v[0].y - v[2].y, 100 * d.y, 1e-3f);
        EXPECT_NEAR(v[0].z - v[2].z, 100 * d.z, 1e-3f);
    }
}

TEST_F(TracerManagerTest, EachFrameLocksEightVerticesPerTracerAndDiscardsOnlyWhenTheRingWraps)
{
    struct Case {
        int tracers;
        uint32_t cursorBefore;
        const char* mode;
        uint32_t cursorAfter;
        int drawn;
    };
    const Case cases[] = {
        {1, 0, "NoOverwrite", 8, 1},
        {250, 100, "NoOverwrite", 2100, 250},
        {251, 100, "NoOverwrite", 2108, 251},  // past the old 2000-vertex room
        {1000, 0, "NoOverwrite", 8000, 1000},
        {200, 38400, "Discard", 1600, 200},    // 38400 + 1600 reaches the end: wrap
        {5001, 0, "Discard", 40000, 5000},     // more than the ring holds: the first 5000 drawn
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tracers);
        TracerManager m;
        ASSERT_NE(m.cursor.buffer, nullptr);
        EXPECT_EQ(m.cursor.buffer->vertexCount, 40000);
        AddMany(m, c.tracers);
        m.cursor.nextVertex = c.cursorBefore;
        rig.log->Clear();
        m.Update(&rig.camera, 0.01f);
        const auto locks = rig.log->Calls("Lock");
        ASSERT_EQ(locks.size(), 1u);
        EXPECT_NE(locks[0].find(c.mode), std::string::npos) << locks[0];
        const std::vector<long long> n = Numbers(locks[0], 2);
        ASSERT_EQ(n.size(), 2u) << locks[0];
        const long long firstVertex = c.mode[0] == 'D' ? 0 : c.cursorBefore;
        EXPECT_EQ(n[0], firstVertex * 24);
        EXPECT_EQ(n[1], 8LL * c.drawn * 24) << "room for every vertex written, and no more";
        EXPECT_EQ(m.cursor.nextVertex, c.cursorAfter);
        ASSERT_EQ(m.batches.size(), 1u);
        EXPECT_EQ(m.batches[0].quadCount, 2 * c.drawn);
        EXPECT_EQ(m.batches[0].shaderIndex, 0);
    }

    // A frame without tracers locks nothing and leaves nothing to draw.
    TracerManager idle;
    rig.log->Clear();
    idle.Update(&rig.camera, 0.01f);
    idle.Render();
    EXPECT_EQ(rig.log->Count("Lock"), 0u);
    EXPECT_EQ(rig.log->Count("DrawIndexed"), 0u);
    EXPECT_TRUE(idle.batches.empty());
}

TEST_F(TracerManagerTest, AThousandTracersDrawInOneIndexedCallWithCullingOffMeanwhile)
{
    TracerManager m;
    AddMany(m, 1000);
    m.Update(&rig.camera, 0.01f);
    rig.log->Clear();
    m.Render();
    const auto draws = rig.log->Calls("DrawIndexed");
    ASSERT_EQ(draws.size(), 1u);
    // 2000 quads: 8000 vertices and 4000 triangles from the first index.
    EXPECT_EQ(Numbers(draws[0], 2), (std::vector<long long>{0, 8000, 0, 4000})) << draws[0];
    const auto culls = rig.log->Calls("SetRenderState");
    std::vector<std::string> cullLines;
    for (const std::string& line : culls)
        if (line.find("CullMode") != std::string::npos)
            cullLines.push_back(line);
    const std::string cull = "SetRenderState CullMode ";
    const std::vector<std::string> wanted{cull + std::to_string(uint32_t(port::gfx::CullMode::None)),
                                          cull + std::to_string(uint32_t(port::gfx::CullMode::CounterClockwise))};
    EXPECT_EQ(cullLines, wanted);
    EXPECT_EQ(rig.engine->renderFacility->transformStack->depth, 0);
}

} // namespace
} // namespace zk
