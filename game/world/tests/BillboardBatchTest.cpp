// The billboard batch on the recording device: grouping by texture and shader, the vertex rule,
// colour packing, the shared buffer's wrap, culling and the buffers' fixed size.
#include "game/world/BillboardBatch.h"
#include "game/world/ParticleEmitter.h"
#include "game/world/tests/EffectTestSupport.h"

#include "engine/render/Texture.h"
#include "engine/render/VertexBuffer.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zk {
namespace {

using effecttest::RecordingWorld;

class BillboardBatchTest : public ::testing::Test {
protected:
    RecordingWorld rig;
};

// A group ends where texture or shader changes and isn't joined with an earlier one of the same
// kind. Textures a, a, b, a and then a with shader 1 give groups of 2, 1, 1 and 1 quads.
TEST_F(BillboardBatchTest, ConsecutiveTexturesAndShadersFormGroupsInActiveOrder)
{
    ParticleEmitter e(10, 10000);
    TextureHandle a, b;
    for (TextureHandle* t : {&a, &a, &b, &a}) {
        Particle* p = e.Acquire(1);
        p->AddCentredQuad(2, 2);
        p->texture = t;
    }
    Particle* other = e.Acquire(1);
    other->AddCentredQuad(2, 2);
    other->texture = &a;
    other->shaderIndex = 1;
    // Two entries, one for each shader index used here, 0 and 1.
    e.batch->SetBlendModes({AddBlend(), ModulateBlend()});
    e.batch->SetContext(&rig.camera, &e);
    e.Render();
    const auto& g = e.batch->groups;
    ASSERT_EQ(g.size(), 4u);
    EXPECT_EQ(g[0].texture, &a);
    EXPECT_EQ(g[0].quadCount, 2);
    EXPECT_EQ(g[1].texture, &b);
    EXPECT_EQ(g[1].quadCount, 1);
    EXPECT_EQ(g[2].texture, &a);
    EXPECT_EQ(g[2].quadCount, 1);
    EXPECT_EQ(g[3].shaderIndex, 1);
    // One draw per group, each over its own run of quads.
    const auto draws = rig.log->Calls("DrawIndexed");
    // Four draws for five quads: only the two neighbours with the same texture and shader share
    // one.
    ASSERT_EQ(draws.size(), 4u);
}

TEST_F(BillboardBatchTest, VertexRuleSpansTwiceTheStoredSizeAndRotatesWithTheAngle)
{
    Particle p;
    p.Reset();
    p.position = Vector3(100, 200, 300);
    // The quad starts at -10 and is 20 wide and high, so it spans -10 to 10; doubled, its corners
    // lie at -20 and 20 around the position.
    BillboardQuad q{0, 0, 1, 1, -10, -10, 20, 20};
    Matrix identity;
    BillboardVertex v[4];
    BillboardBatch::Corners(p, q, identity, v);
    // With B the identity the local offset (0, 2r1, 2r2) lands on y and z.
    const float want[4][2] = {{-20, -20}, {20, -20}, {-20, 20}, {20, 20}};
    const float uv[4][2] = {{0, 1}, {0, 0}, {1, 1}, {1, 0}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_FLOAT_EQ(v[k].x, 100.0f) << k;
        EXPECT_FLOAT_EQ(v[k].y, 200.0f + want[k][0]) << k;
        EXPECT_FLOAT_EQ(v[k].z, 300.0f + want[k][1]) << k;
        EXPECT_EQ(v[k].u, uv[k][0]);
        EXPECT_EQ(v[k].v, uv[k][1]);
    }
    p.angle = 1.5707964f;  // a quarter turn: (w, h) -> (-h, w)
    // A quad with one side of 10 and the other of 0, so only one direction is tested. Unturned,
    // corner 2 would lie 20 along z; the quarter turn carries it to -20 along y and leaves z at
    // the centre.
    BillboardQuad strip{0, 0, 1, 1, 0, 0, 10, 0};
    BillboardBatch::Corners(p, strip, identity, v);
    EXPECT_NEAR(v[2].y, 200.0f - 20.0f, 1e-4f);
    EXPECT_NEAR(v[2].z, 300.0f, 1e-4f);
}

// Each channel is multiplied by 255 and cut, not rounded: 0.25 gives 63.75 and so 0x3F, where
// rounding would give 0x40. With 1, 0.5 and 0 for red, green and blue, the whole is 0x3FFF7F00.
TEST(BillboardColour, PacksTruncatedChannelsAlphaFirst)
{
    struct Case {
        float r, g, b, a;
        uint32_t want;
    };
    for (const Case& c : {Case{1, 0.5f, 0, 0.25f, 0x3FFF7F00u}, Case{0, 0, 0, 1, 0xFF000000u},
                          Case{1, 1, 1, 0, 0x00FFFFFFu}, Case{0.999f, 0.004f, 0.5f, 0.5f, 0x7FFE017Fu}})
        EXPECT_EQ(BillboardBatch::PackColour(c.r, c.g, c.b, c.a), c.want) << c.r << " " << c.a;
}

// The buffer holds 40000 vertices, four per quad. From 39000, 300 quads would reach 40200, so
// writing restarts at 0 with Discard and ends at 1200; 200 quads end at 39800 and fit behind the
// data already there.
TEST_F(BillboardBatchTest, SharedBufferWrapsWithDiscardOnlyWhenTheFrameDoesNotFit)
{
    struct Case {
        int quads;
        uint32_t cursorAfter;
        const char* mode;
    };
    for (const Case& c : {Case{300, 1200, "Discard"}, Case{200, 39800, "NoOverwrite"}}) {
        ParticleEmitter e(1000, 10000);
        for (int i = 0; i < c.quads; ++i)
            e.Acquire(1)->AddCentredQuad(2, 2);
        // The cursor is shared by the batches and carries over between builds, so each case sets
        // its own start.
        BillboardBatch::SharedCursor().nextVertex = 39000;
        rig.log->Clear();
        e.batch->Build(&rig.camera, &e);
        EXPECT_EQ(BillboardBatch::SharedCursor().nextVertex, c.cursorAfter) << c.quads;
        const auto locks = rig.log->Calls("Lock");
        ASSERT_FALSE(locks.empty());
        // Looks at the last lock, the one made by this Build, since the log was cleared just
        // before.
        EXPECT_NE(locks.back().find(c.mode), std::string::npos) << locks.back();
    }
}

TEST_F(BillboardBatchTest, BuffersHoldTenThousandQuadsWhicheverBatchCameFirstAndExtraQuadsAreDropped)
{
    ParticleEmitter flares(50, 100);  // the small batch made first
    ASSERT_NE(BillboardBatch::SharedCursor().buffer, nullptr);
    EXPECT_EQ(BillboardBatch::SharedCursor().buffer->vertexCount, 40000);
    // One particle more than the buffers hold quads, so the limit is met in Build and not in the
    // emitter.
    ParticleEmitter big(10001, 10000);
    TextureHandle a, b;
    for (int i = 0; i < 10001; ++i) {
        Particle* p = big.Acquire(1);
        p->AddCentredQuad(2, 2);
        // The texture changes at index 9999, so the second group would have two quads. The limit
        // of 10000 leaves it one, which shows the drop happens inside a group.
        p->texture = i < 9999 ? &a : &b;
    }
    big.batch->Build(&rig.camera, &big);
    ASSERT_EQ(big.batch->groups.size(), 2u);
    EXPECT_EQ(big.batch->groups[0].quadCount, 9999);
    EXPECT_EQ(big.batch->groups[1].quadCount, 1);
    EXPECT_EQ(BillboardBatch::SharedCursor().nextVertex, 40000u);
}

TEST_F(BillboardBatchTest, CulledHiddenAndDrawOnceParticles)
{
    ParticleEmitter e(10, 10000);
    Particle* front = e.Acquire(1);
    front->AddCentredQuad(2, 2);
    front->position = Vector3(0, 0, 100);  // the camera looks along +z
    Particle* behind = e.Acquire(1);
    behind->AddCentredQuad(2, 2);
    behind->position = Vector3(0, 0, -100);
    Particle* once = e.Acquire(1);
    once->AddCentredQuad(2, 2);
    once->position = Vector3(0, 0, -100);
    // Placed behind the camera like the culled one but without the frustum test, so only DrawOnce
    // decides. The cast is needed because the bit operations yield int.
    once->flags = uint16_t((once->flags | Particle::DrawOnce) & ~Particle::FrustumTest);

    e.batch->Build(&rig.camera, &e);
    EXPECT_TRUE(front->flags & Particle::Visible);
    EXPECT_FALSE(behind->flags & Particle::Visible);
    EXPECT_TRUE(once->flags & Particle::Visible);
    EXPECT_FALSE(once->flags & Particle::Drawn);
    // The second build is what ends the draw-once particle: it was visible in the first and is
    // hidden from now on.
    e.batch->Build(&rig.camera, &e);
    EXPECT_FALSE(once->flags & Particle::Visible);

    // All culled: nothing drawn, the cursor stays.
    front->position = Vector3(0, 0, -100);
    // Read after the two builds above, so that any move by the coming Render would show.
    const uint32_t cursor = BillboardBatch::SharedCursor().nextVertex;
    e.batch->SetContext(&rig.camera, &e);
    rig.log->Clear();
    e.Render();
    EXPECT_TRUE(e.batch->groups.empty());
    EXPECT_EQ(BillboardBatch::SharedCursor().nextVertex, cursor);
    EXPECT_EQ(rig.log->Count("DrawIndexed"), 0u);
}

} // namespace
} // namespace zk
