/*
 * Checks how map models are filed into the opaque and transparent lists, which state changes and
 * draws the two passes issue, which collision pairs are ignored, and how the list of focus points
 * is kept, without a graphics device. A facility stands in for the renderer: it hands out buffers
 * that keep their bytes in memory and writes state changes and draws into a shared log as short
 * strings. A test files objects, runs a pass and compares the log with the expected sequence. The
 * lists and focus points are static in MeshBatch, so each test has to leave them free of its own
 * objects.
 */
#include "game/world/MeshBatch.h"

#include "engine/base/testing/RecordingRenderFacility.h"
#include "engine/render/D3D8GeomRenderer.h"
#include "engine/render/IndexBuffer.h"
#include "engine/render/TransformStack.h"
#include "engine/render/VertexBuffer.h"
#include "engine/physics/CollisionShapes.h"
#include "engine/physics/PhysicsWorld.h"
#include "game/world/MapKind.h"
#include "game/world/ObjectModel.h"
#include "game/world/WorldObject.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zk {
namespace {


// Buffers that keep their copies and upload nowhere.
class CopyOnlyVertexBuffer final : public VertexBuffer {
public:
    CopyOnlyVertexBuffer(int stride, int count) : VertexBuffer(nullptr, 0, stride, count) {}
    // Keeps just the latest range, so a test sees what the last upload covered. The range is
    // dereferenced unchecked and must not be null.
    void Upload(const Range* r) override { uploaded = *r; }
    Range uploaded{0, 0};
};

class CopyOnlyIndexBuffer final : public IndexBuffer {
public:
    explicit CopyOnlyIndexBuffer(int count) : IndexBuffer(nullptr, port::gfx::IndexFormat::Index16, count) {}
    void Upload(const Range* r) override { uploaded = *r; }
    Range uploaded{0, 0};
};

// Writes the state changes and draws of the passes into one log: "M<id>", "S<id>", "V<id>" with
// the id the test gave the material, shader or shader variables ("V*" for the map's shared set),
// and "D<startIndex>" for a draw.
class PassLog {
public:
    std::vector<std::string> entries;
};

class LoggingGeomRenderer final : public D3D8GeomRenderer {
public:
    explicit LoggingGeomRenderer(PassLog* log) : D3D8GeomRenderer(nullptr), log_(log) {}
    void DrawIndexedRange(DeviceResource*, DeviceResource*, const DrawRange* range) override
    {
        // The buffers and the rest of the range are left out of the log, so the start index alone
        // identifies a draw. Tests give parts different start indices to tell them apart.
        log_->entries.push_back("D" + std::to_string(range->startIndex));
    }

private:
    PassLog* log_;
};

class LoggingFacility final : public testing::RecordingRenderFacility {
public:
    // The base's pointers are aimed at members of this object, so it must stay where it was built;
    // a copy or move would leave them pointing into the old one.
    explicit LoggingFacility(PassLog* log) : log_(log), geom_(log)
    {
        geomRenderer = &geom_;
        transformStack = &stack_;
    }
    VertexBuffer* CreateVertexBuffer(int format, int stride, int count) override
    {
        lastFormat = format;
        // The facility owns the buffer and the caller gets a bare pointer. A second call destroys
        // the first buffer, so one facility serves one built batch.
        vertexBuffer = std::make_unique<CopyOnlyVertexBuffer>(stride, count);
        return vertexBuffer.get();
    }
    IndexBuffer* CreateIndexBuffer(int count, int vertexCount) override
    {
        lastIndexVertexCount = vertexCount;
        indexBuffer = std::make_unique<CopyOnlyIndexBuffer>(count);
        return indexBuffer.get();
    }
    // The ids are small integers posing as pointers; the log only prints them.
    void SetMaterial(Material* m) override { log_->entries.push_back("M" + Id(m)); }
    void SetShader(Shader* s) override { log_->entries.push_back("S" + Id(s)); }
    void SetShaderVars(ShaderVars* v) override
    {
        // The shared set is recognised by its address, not its contents: another ShaderVars with
        // equal values would be logged as "V" and a number.
        log_->entries.push_back(v == &MeshBatch::MapShaderVars() ? std::string("V*") : "V" + Id(v));
    }

    std::unique_ptr<CopyOnlyVertexBuffer> vertexBuffer;
    std::unique_ptr<CopyOnlyIndexBuffer> indexBuffer;
    int lastFormat = 0;
    int lastIndexVertexCount = 0;

private:
    // Prints the address as a decimal number, so a material made with Fake from 41 comes out as
    // "M41".
    static std::string Id(const void* p) { return std::to_string(reinterpret_cast<uintptr_t>(p)); }
    PassLog* log_;
    LoggingGeomRenderer geom_;
    TransformStack stack_;
};

// The result points at no object. It may be stored, compared and printed, but reading through it
// would be undefined.
template <class T>
T* Fake(uintptr_t id)
{
    return reinterpret_cast<T*>(id);
}

// A part whose log entries can be read off its arguments: Part(41, 42, 0) drawn with the map's
// variables gives M41, S42, V*, D0.
ObjectModelPart Part(uintptr_t material, uintptr_t shader, int32_t start)
{
    ObjectModelPart part;
    part.material = Fake<Material>(material);
    part.shader = Fake<Shader>(shader);
    part.range.startIndex = start;
    part.range.indexCount = 3;
    return part;
}

// A batch over one triangle, built through the logging facility.
struct BuiltBatch {
    // Members are built in the order they are declared, and each takes the address of the one
    // before, so log, facility and batch must keep this order.
    PassLog log;
    LoggingFacility facility{&log};
    MeshBatch batch{&facility};
    BuiltBatch()
    {
        // A non-zero fill, so that a buffer left zeroed cannot pass for a copied one.
        const std::vector<uint8_t> vertices(3 * MeshBatch::VertexStride, 7);
        batch.Build(vertices.data(), 3, {0, 1, 2});
    }
};

class MeshBatchTest : public ::testing::Test {
protected:
    // The lists hold bare pointers to objects on a test's stack. Clearing on both sides keeps one
    // test's leftovers out of the next.
    void SetUp() override { MeshBatch::ClearFrameLists(); }
    void TearDown() override { MeshBatch::ClearFrameLists(); }
};

TEST_F(MeshBatchTest, OpaqueObjectsOfOneKeyStandTogether)
{
    ObjectModel key4;
    key4.batchKey = 4;
    ObjectModel key7;
    key7.batchKey = 7;
    ObjectModel multiPart;
    multiPart.batchKey = -1;
    WorldObject a, b, c, d, e;
    a.model = &key4;
    b.model = &key7;
    c.model = &key4;
    d.model = &multiPart;
    e.model = &multiPart;

    MeshBatch::FileOpaque(&a);
    MeshBatch::FileOpaque(&b);
    MeshBatch::FileOpaque(&c);
    // c shares key 4 with a and goes in front of it, not behind b, so the two can be drawn with
    // one state change.
    EXPECT_EQ(MeshBatch::opaqueList, (std::vector<WorldObject*>{&c, &a, &b}));

    // Key -1 never joins a run: it is appended.
    MeshBatch::FileOpaque(&d);
    MeshBatch::FileOpaque(&e);
    EXPECT_EQ(MeshBatch::opaqueList, (std::vector<WorldObject*>{&c, &a, &b, &d, &e}));

    MeshBatch::ClearFrameLists();
    EXPECT_TRUE(MeshBatch::opaqueList.empty());
}

TEST_F(MeshBatchTest, TransparentObjectsRunFromFarToNear)
{
    WorldObject near, far, mid, sameAsMid;
    // Filed out of order on purpose, so that neither appending nor prepending alone would give the
    // expected order.
    MeshBatch::FileTransparent(&near, 100.0f);
    MeshBatch::FileTransparent(&far, 400.0f);
    MeshBatch::FileTransparent(&mid, 225.0f);
    // At a distance equal to one filed earlier it goes before that one.
    MeshBatch::FileTransparent(&sameAsMid, 225.0f);
    std::vector<WorldObject*> order;
    for (const auto& entry : MeshBatch::transparentList) {
        order.push_back(entry.object);
    }
    EXPECT_EQ(order, (std::vector<WorldObject*>{&far, &sameAsMid, &mid, &near}));
    MeshBatch::ClearFrameLists();
    EXPECT_TRUE(MeshBatch::transparentList.empty());
}

TEST_F(MeshBatchTest, OnlyBitZeroOfTheOtherUserValueLetsAPairCollide)
{
    PhysicsWorld world;
    MeshBatch batch(nullptr);
    EXPECT_EQ(batch.mask, CollisionListener::MaskIgnoreCollision);
    CollisionBox mapBox(Vector3(1.0f, 1.0f, 1.0f));
    CollisionBox other(Vector3(1.0f, 1.0f, 1.0f));
    // Bit 0 decides alone: 0x21 has it set beside a higher bit and collides, while 0x10 and 0x80
    // are non-zero without it and are ignored.
    const struct {
        int32_t userValue;
        bool ignored;
    } cases[] = {{0, true}, {1, false}, {3, false}, {0x21, false}, {0x10, true}, {0x80, true}};
    for (const auto& c : cases) {
        other.userValue = c.userValue;
        EXPECT_EQ(batch.IgnoreCollision(&mapBox, &other), c.ignored) << c.userValue;
    }
}

TEST_F(MeshBatchTest, BuildUploadsOneStaticBufferOfEachKind)
{
    BuiltBatch built;
    ASSERT_NE(built.batch.vertices, nullptr);
    ASSERT_NE(built.batch.indices, nullptr);
    EXPECT_EQ(built.facility.lastFormat, MeshBatch::VertexFormat);
    // The facility is told 0x10000 vertices although the batch has 3; that is as many as 16-bit
    // indices, 0 to 0xFFFF, can address.
    EXPECT_EQ(built.facility.lastIndexVertexCount, 0x10000);
    EXPECT_EQ(built.facility.vertexBuffer->uploaded.count, 3);
    EXPECT_EQ(built.facility.indexBuffer->uploaded.count, 3);
    EXPECT_EQ(built.facility.vertexBuffer->vertices, std::vector<uint8_t>(3 * MeshBatch::VertexStride, 7));
    EXPECT_EQ(built.facility.indexBuffer->indices, (std::vector<int32_t>{0, 1, 2}));
}

TEST_F(MeshBatchTest, OpaquePassChangesStatePerKeyRunAndPerPartOfMultiPartModels)
{
    BuiltBatch built;
    ObjectModel key4;
    key4.batchKey = 4;
    key4.parts = {Part(41, 42, 0)};
    ObjectModel key7;
    key7.batchKey = 7;
    key7.parts = {Part(71, 72, 3)};
    ObjectModel multi;
    // The batch key keeps its default here, and the expected log shows such objects being treated
    // as key -1 is: appended and given their own state.
    multi.parts = {Part(91, 92, 6), Part(93, 94, 9)};
    WorldObject a, b, c, m1, m2, last;
    a.model = &key4;
    b.model = &key7;
    c.model = &key4;
    m1.model = &multi;
    m2.model = &multi;
    last.model = &key7;
    // The list grows to c, a, last, b, m1, m2. Objects of one model log the same draw, so the log
    // proves the grouping but not the order inside a run.
    for (WorldObject* o : {&a, &b, &c, &m1, &m2, &last}) {
        MeshBatch::FileOpaque(o);
    }
    // "last" (key 7) joins b's run ahead of it; the multi-part objects keep their order.
    built.batch.RenderOpaque();
    const std::vector<std::string> expected = {
        "M41", "S42", "V*", "D0", "D0",              // c, a: one change for key 4
        "M71", "S72", "V*", "D3", "D3",              // last, b: one change for key 7
        "M91", "S92", "V*", "D6", "M93", "S94", "V*", "D9", // m1, every part
        "M91", "S92", "V*", "D6", "M93", "S94", "V*", "D9", // m2, every part
    };
    EXPECT_EQ(built.log.entries, expected);

    // A single-part object after multi-part ones sets its state again, even with the key drawn before.
    MeshBatch::ClearFrameLists();
    built.log.entries.clear();
    MeshBatch::FileOpaque(&a);
    MeshBatch::FileOpaque(&m1);
    // Pushed by hand, because FileOpaque would put c in front of a and key 4 would then not return
    // after the multi-part object.
    MeshBatch::opaqueList.push_back(&c);
    built.batch.RenderOpaque();
    // If the pass still took key 4 as current after m1, the last object would log D0 alone and be
    // drawn with material 93 and shader 94.
    const std::vector<std::string> again = {"M41", "S42", "V*", "D0", "M91", "S92", "V*", "D6",
                                            "M93", "S94", "V*", "D9", "M41", "S42", "V*", "D0"};
    EXPECT_EQ(built.log.entries, again);
}

TEST_F(MeshBatchTest, TransparentPassDrawsFarToNearWithEveryPartsState)
{
    BuiltBatch built;
    ObjectModel leaves;
    leaves.modelFlags = ObjectModel::Transparent;
    leaves.parts = {Part(11, 12, 0), Part(13, 14, 3)};
    ObjectModel glass;
    glass.modelFlags = ObjectModel::Transparent;
    glass.parts = {Part(21, 22, 6)};
    WorldObject d100, d400, d225;
    d100.model = &glass;
    d400.model = &leaves;
    d225.model = &glass;
    MeshBatch::FileTransparent(&d100, 100.0f);
    MeshBatch::FileTransparent(&d400, 400.0f);
    MeshBatch::FileTransparent(&d225, 225.0f);
    built.batch.RenderTransparent();
    // The order is d400, d225, d100. The last two share a model, yet the state is set for both:
    // this pass does not merge neighbours.
    const std::vector<std::string> expected = {"M11", "S12", "V*", "D0", "M13", "S14", "V*", "D3",
                                               "M21", "S22", "V*", "D6", "M21", "S22", "V*", "D6"};
    EXPECT_EQ(built.log.entries, expected);
}

TEST_F(MeshBatchTest, WithoutIndicesNothingIsBuiltAndThePassesDrawNothing)
{
    PassLog log;
    LoggingFacility facility(&log);
    MeshBatch batch(&facility);
    const std::vector<uint8_t> vertices(3 * MeshBatch::VertexStride, 0);
    // An empty index list stops Build before it asks for even the vertex buffer, which is why the
    // facility's pointer stays null too.
    batch.Build(vertices.data(), 3, {});
    EXPECT_EQ(batch.vertices, nullptr);
    EXPECT_EQ(batch.indices, nullptr);
    EXPECT_EQ(facility.vertexBuffer, nullptr);

    ObjectModel model;
    model.batchKey = 2;
    model.parts = {Part(1, 2, 0)};
    WorldObject object;
    object.model = &model;
    MeshBatch::FileOpaque(&object);
    MeshBatch::FileTransparent(&object, 4.0f);
    batch.RenderOpaque();
    batch.RenderTransparent();
    // With buffers the opaque pass would log M1, S2, V*, D0 for this object. An empty log means
    // that not even state was set.
    EXPECT_TRUE(log.entries.empty());
}

TEST_F(MeshBatchTest, MapPartsShareTheTerrainsShaderVariables)
{
    const ShaderVars& vars = MeshBatch::MapShaderVars();
    EXPECT_EQ(vars.textureFactor, 0xFFFFFFFFu);
    EXPECT_EQ(vars.alphaRef, 0);
    // Every call must return the same object, since the logging facility knows the shared set by
    // its address.
    EXPECT_EQ(&vars, &MeshBatch::MapShaderVars());
}

// Each script starts from the viewer entry alone; "+n" registers position n, "-n" takes it out
// again, "v" runs a frame start with the focus sphere.
TEST(MeshBatchFocusPoints, ViewerFirstThenRegisteredPositionsInOrder)
{
    // The list stores addresses, and the test compares those, so the values of the positions do
    // not matter.
    Vector3 positions[3];
    FocusSphere focus{Vector3(1, 2, 3), 5000.0f};
    MeshBatch batch(nullptr);
    auto clear = [] {
        // Entry 0 belongs to the viewer and cannot be removed, so entry 1 is taken out until it
        // stands alone. The loop ends only because each removal shortens the list.
        while (MeshBatch::FocusPoints().size() > 1) {
            MeshBatch::RemoveFocusPoint(MeshBatch::FocusPoints()[1]);
        }
    };

    struct Case {
        const char* script;
        std::vector<int> expected; // -1 the focus centre, n position n
    };
    const Case cases[] = {
        {"+0 +1 +2", {-1, 0, 1, 2}},
        {"+0 +1 +2 -1", {-1, 0, 2}},
        {"+0 -2", {-1, 0}},                 // not listed: nothing changes
        {"+0 +1 +0 -0", {-1, 1, 0}},        // a second registration stays after the first goes
        {"+0 v +1", {-1, 0, 1}},            // the frame start touches entry 0 only
        {"+0 -0 -0", {-1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        batch.BeginFrame(nullptr, &focus);
        // Taking out the viewer's address never empties entry 0.
        MeshBatch::RemoveFocusPoint(&focus.centre);
        // A step is a sign and one digit, which must be 0 to 2 to stay inside positions. Spaces
        // match no branch and are passed over.
        for (const char* at = c.script; *at != 0; ++at) {
            if (*at == 'v') {
                batch.BeginFrame(nullptr, &focus);
            } else if (*at == '+' || *at == '-') {
                const Vector3* point = &positions[at[1] - '0'];
                if (*at == '+') {
                    MeshBatch::AddFocusPoint(point);
                } else {
                    // Takes out the first match after the viewer: "+0 +1 +0 -0" goes from viewer,
                    // 0, 1, 0 to viewer, 1, 0.
                    MeshBatch::RemoveFocusPoint(point);
                }
                // Skips the digit, which the step has already used.
                ++at;
            }
        }
        std::vector<const Vector3*> expected;
        for (int n : c.expected) {
            expected.push_back(n < 0 ? &focus.centre : &positions[n]);
        }
        EXPECT_EQ(MeshBatch::FocusPoints(), expected);
        // The list outlives the loop's turn, so points left here would show up in the next
        // script's result.
        clear();
    }
    // The entry follows the focus of the latest frame; a frame without one leaves no viewer.
    FocusSphere other;
    batch.BeginFrame(nullptr, &other);
    EXPECT_EQ(MeshBatch::FocusPoints()[0], &other.centre);
    batch.BeginFrame(nullptr, nullptr);
    // The viewer's entry stays in the list as null, so code that walks the focus points has to
    // expect a null first entry. It also leaves no pointer to this test's locals behind.
    EXPECT_EQ(MeshBatch::FocusPoints(), std::vector<const Vector3*>{nullptr});
}

} // namespace
} // namespace zk
