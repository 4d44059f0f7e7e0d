/*
 * Checks that a mesh written as ZKM reads back unchanged, and that damaged or foreign input is
 * refused with one log line. The bytes come from two sources: FullMesh goes through the project's
 * own writer, while TinyZkm lays a small file out by hand, so that one bad value can be placed in
 * an otherwise valid file. Parse runs the reader over bytes in memory; tests that need a real path
 * write a scratch file and call ZkmReader::Read, which finds the file through the record's name.
 * ExpectSameMesh then compares the records section by section. The last test turns to the writer
 * and the records it refuses.
 */
#include "engine/render/ZkmReader.h"

#include "engine/core/MathUtil.h"
#include "engine/render/fuzz/MemoryInputStream.h"
#include "engine/render/tests/FormatsTestSupport.h"
#include "tools/writers/ByteBuilder.h"
#include "tools/writers/ZkmWriter.h"
#include "tools/writers/ZktWriter.h"

#include <gtest/gtest.h>

#include <cstring>

namespace zk {
namespace {

using formats_test::LogCapture;
using formats_test::ScratchDir;

MeshVertex Vertex(float x, float y, float z, float nx, float ny, float nz, float u, float v)
{
    MeshVertex vertex;
    vertex.position = Vector3(x, y, z);
    vertex.normal = Vector3(nx, ny, nz);
    vertex.u = u;
    vertex.v = v;
    return vertex;
}

// Assigns by member name, so callers can think in r, g, b, a order whatever order Color stores its
// bytes in.
Color Rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    Color c;
    c.r = r;
    c.g = g;
    c.b = b;
    c.a = a;
    return c;
}

// The subset points into the mesh's own arrays, so materials, shaders and sets must have their
// final size before the first call; a later resize could move the elements and leave the pointers
// dangling. The indices are not checked here.
MeshSubset Subset(MeshData& m, int material, int shader, int set, int32_t value, std::vector<DrawRange> ranges)
{
    MeshSubset s;
    s.material = &m.materials[static_cast<size_t>(material)];
    s.shader = &m.shaders[static_cast<size_t>(shader)];
    // A negative set means the subset has no variables, which is a null pointer in memory and -1
    // in the file.
    s.vars = set < 0 ? nullptr : m.shaderVarSets[static_cast<size_t>(set)].vars.get();
    s.value = value;
    s.ranges = std::move(ranges);
    return s;
}

std::unique_ptr<BoneNode> Bone(const char* name, std::vector<int32_t> vertices)
{
    auto bone = std::make_unique<BoneNode>();
    bone->name = name;
    bone->vertexIndices = std::move(vertices);
    return bone;
}

// Everything the format holds: textures, two materials, a default and a busy shader, two sets,
// a grouped frame and a direct frame with a bone tree, and markers.
MeshData FullMesh()
{
    MeshData m;
    // Three shapes of name for the binding test: a directory with an upper-case double extension,
    // a lower-case double extension, and a plain name.
    m.textureNames = {"Models\\Parts\\Hull.TGA.ZKT", "Hull.tga.zkt", "Plain.ZKT"};
    m.materials.resize(2);
    // The ambient bytes matter to the test of a frame without triangles, which expects emissive to
    // be derived from them: 255 and 3 divide evenly by three, 128 leaves a remainder.
    m.materials[0].ambient = Rgba(255, 128, 3, 255);
    m.materials[0].emissive = Rgba(9, 8, 7, 6);
    m.materials[0].power = 12.5f;
    m.materials[0].diffuse = Rgba(1, 2, 3, 200);
    m.materials[0].specular = Rgba(5, 6, 7, 4);
    m.materials[1].ambient = Rgba(10, 20, 30, 40);
    // Six references per material: an index into textureNames, -1 for none, or a value such as
    // 0x10003 that asks for the environment map. Material 0 mixes all three kinds and uses the
    // textures out of order, so a mix-up of slot and index shows.
    m.materialTextureRefs = {{{0, 0x10003, -1, 2, -1, 1}}, {{-1, -1, -1, -1, -1, -1}}};

    m.shaders.resize(2);
    ShaderDesc& s = m.shaders[1];
    s.lighting = 0;
    s.specular = 1;
    s.depthWrite = 0;
    s.depthFunction = 8;
    // 200 does not fit a signed byte; reading it as one would give -56 and fail the comparison.
    s.depthOffset = 200;
    s.stencilFail = 1;
    s.stencilDepthFail = 2;
    s.stencilPass = 3;
    s.stencilFunction = 4;
    s.alphaFunction = 7;
    s.blendEnable = 1;
    s.sourceBlend = 2;
    s.destBlend = 10;
    // 0x85 sets bits 0, 2 and 7. Stages 2 and 7 also get unusual values below, including the
    // lowest signed byte, -128, so a shifted stage or a lost sign is noticed.
    s.stageMask = 0x85;
    s.stages[2].colorOp = -1;
    s.stages[2].texCoord = 0x21;
    s.stages[2].textureMatrix = 1;
    s.stages[7].alphaArg2 = -128;

    // The variables must exist before the subsets are built, because Subset copies the raw
    // pointer; taken earlier it would be null and read as "no set".
    m.shaderVarSets.resize(2);
    m.shaderVarSets[0].name = "Fader";
    m.shaderVarSets[0].vars = std::make_unique<ShaderVars>();
    m.shaderVarSets[1].name = "Modulate";
    m.shaderVarSets[1].vars = std::make_unique<ShaderVars>();

    for (int i = 0; i < 6; ++i) {
        const float f = static_cast<float>(i);
        // Vertex i lies at (i, i + 0.5, -i), so each is distinct and the transform tests can work
        // out results by hand: vertex 1 is (1, 1.5, -1).
        m.vertices.push_back(Vertex(f, f + 0.5f, -f, 0, 1, 0, f * 0.25f, 1 - f * 0.25f));
    }
    m.indices = {0, 1, 2, 3, 4, 5};

    // Sized once before the references body and rig are taken, since growing the vector later
    // could invalidate them.
    m.frames.resize(2);
    MeshFrame& body = m.frames[0];
    body.name = "Body";
    body.position = Vector3(1, 2, 3);
    body.rotation = Quaternion(0.1f, 0.2f, 0.3f, 0.9f);
    body.flags = 0x40;  // an unknown bit is kept
    body.bounds = {0.5f, 0.25f, -1.0f, 42.0f};
    body.matrixBlock.matrix.m[3][1] = 7.0f;
    body.matrixBlock.extra[0] = 0xDEADBEEFu;
    body.matrixBlock.extra[2] = 3;
    body.points = {Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0)};
    body.triangles = {0, 1, 2};
    // A range reads startIndex, indexCount, firstVertex, vertexCount. This subset covers the first
    // triangle; the next has two ranges and no set, with the later triangle listed first, so the
    // order of ranges is tested too.
    body.subsets.push_back(Subset(m, 0, 1, 0, 123456, {{0, 3, 0, 3}}));
    body.subsets.push_back(Subset(m, 1, 0, -1, -7, {{3, 3, 3, 3}, {0, 3, 0, 3}}));

    MeshFrame& rig = m.frames[1];
    rig.name = "Rig";
    // This frame lists its subsets directly, without groups, and carries a bone tree, so both
    // optional layouts are covered by the one mesh.
    rig.flags = FrameDirectSubsets | FrameHasBones;
    rig.points = {Vector3(5, 5, 5)};
    rig.triangles = {0, 0, 0};
    rig.subsets.push_back(Subset(m, 1, 1, 1, -1, {{0, 6, 0, 6}}));
    // Roots are held by shared pointers and children by unique ones, which is why the root is made
    // here and not through Bone.
    auto root = std::make_shared<BoneNode>();
    root->name = "Root";
    root->vertexIndices = {0, 1};
    auto arm = Bone("Arm", {2});
    arm->children.push_back(Bone("Hand", {5}));
    root->children.push_back(std::move(arm));
    rig.bones.push_back(std::move(root));
    rig.bones.push_back(std::shared_ptr<BoneNode>(Bone("Tail", {})));

    m.markers.push_back({"Gun", Vector3(1, 2, 3), Vector3(4, 5, 6)});
    m.markers.push_back({"Exhaust", Vector3(-1, 0, 0), Vector3(0, 0, -1)});
    return m;
}

// Hands the reader the exact byte count as the file length. On failure the log line uses the name
// already in out, so tests that check the line set the name first.
bool Parse(const std::vector<uint8_t>& bytes, MeshData& out)
{
    MemoryInputStream in(bytes.data(), bytes.size());
    return ZkmReader::Parse(in, static_cast<int32_t>(bytes.size()), out);
}

void ExpectColor(const Color& a, const Color& b)
{
    EXPECT_EQ(a.a, b.a);
    EXPECT_EQ(a.r, b.r);
    EXPECT_EQ(a.g, b.g);
    EXPECT_EQ(a.b, b.b);
}

// With the default tolerance of zero the values must be equal; rotated or moved vectors pass 1e-5
// to allow for float rounding.
void ExpectVec(const Vector3& a, const Vector3& b, float tolerance = 0.0f)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// Walks both trees in step, so the order of children counts. The assertion on the child counts
// ends this call before the loop can index past the shorter list; the callers carry on.
void ExpectBone(const BoneNode& a, const BoneNode& b)
{
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.vertexIndices, b.vertexIndices);
    ASSERT_EQ(a.children.size(), b.children.size());
    for (size_t i = 0; i < a.children.size(); ++i) ExpectBone(*a.children[i], *b.children[i]);
}

// Subsets compare by the positions their pointers resolve to.
void ExpectSameMesh(const MeshData& a, const MeshData& b)
{
    // Sizes are asserted before each loop so that no index runs past the second mesh. An assertion
    // returns from this helper only, not from the test that called it.
    EXPECT_EQ(a.textureNames, b.textureNames);
    EXPECT_EQ(a.materialTextureRefs, b.materialTextureRefs);
    ASSERT_EQ(a.materials.size(), b.materials.size());
    for (size_t i = 0; i < a.materials.size(); ++i) {
        ExpectColor(a.materials[i].ambient, b.materials[i].ambient);
        ExpectColor(a.materials[i].emissive, b.materials[i].emissive);
        ExpectColor(a.materials[i].diffuse, b.materials[i].diffuse);
        ExpectColor(a.materials[i].specular, b.materials[i].specular);
        EXPECT_EQ(a.materials[i].power, b.materials[i].power);
    }
    ASSERT_EQ(a.shaders.size(), b.shaders.size());
    for (size_t i = 0; i < a.shaders.size(); ++i) {
        // Every field is a whole byte or int32 with no padding-sensitive content read here.
        const ShaderDesc& x = a.shaders[i];
        const ShaderDesc& y = b.shaders[i];
        EXPECT_EQ(x.lighting, y.lighting);
        EXPECT_EQ(x.specular, y.specular);
        EXPECT_EQ(x.depthWrite, y.depthWrite);
        EXPECT_EQ(x.depthFunction, y.depthFunction);
        EXPECT_EQ(x.depthOffset, y.depthOffset);
        EXPECT_EQ(x.stencilFail, y.stencilFail);
        EXPECT_EQ(x.stencilDepthFail, y.stencilDepthFail);
        EXPECT_EQ(x.stencilPass, y.stencilPass);
        EXPECT_EQ(x.stencilFunction, y.stencilFunction);
        EXPECT_EQ(x.alphaFunction, y.alphaFunction);
        EXPECT_EQ(x.blendEnable, y.blendEnable);
        EXPECT_EQ(x.sourceBlend, y.sourceBlend);
        EXPECT_EQ(x.destBlend, y.destBlend);
        EXPECT_EQ(x.stageMask, y.stageMask);
        for (int k = 0; k < 8; ++k) {
            SCOPED_TRACE(k);
            EXPECT_EQ(x.stages[k].colorOp, y.stages[k].colorOp);
            EXPECT_EQ(x.stages[k].colorArg1, y.stages[k].colorArg1);
            EXPECT_EQ(x.stages[k].colorArg2, y.stages[k].colorArg2);
            EXPECT_EQ(x.stages[k].alphaOp, y.stages[k].alphaOp);
            EXPECT_EQ(x.stages[k].alphaArg1, y.stages[k].alphaArg1);
            EXPECT_EQ(x.stages[k].alphaArg2, y.stages[k].alphaArg2);
            EXPECT_EQ(x.stages[k].texCoord, y.stages[k].texCoord);
            EXPECT_EQ(x.stages[k].textureMatrix, y.stages[k].textureMatrix);
        }
    }
    ASSERT_EQ(a.shaderVarSets.size(), b.shaderVarSets.size());
    for (size_t i = 0; i < a.shaderVarSets.size(); ++i) {
        EXPECT_EQ(a.shaderVarSets[i].name, b.shaderVarSets[i].name);
        // Only the presence of the variables is checked, as the file stores a set's name and the
        // reader supplies the values.
        ASSERT_NE(b.shaderVarSets[i].vars, nullptr);
    }
    ASSERT_EQ(a.vertices.size(), b.vertices.size());
    for (size_t i = 0; i < a.vertices.size(); ++i) {
        ExpectVec(a.vertices[i].position, b.vertices[i].position);
        ExpectVec(a.vertices[i].normal, b.vertices[i].normal);
        EXPECT_EQ(a.vertices[i].u, b.vertices[i].u);
        EXPECT_EQ(a.vertices[i].v, b.vertices[i].v);
    }
    EXPECT_EQ(a.indices, b.indices);
    ASSERT_EQ(a.frames.size(), b.frames.size());
    for (size_t f = 0; f < a.frames.size(); ++f) {
        SCOPED_TRACE(testing::Message() << "frame " << f);
        const MeshFrame& x = a.frames[f];
        const MeshFrame& y = b.frames[f];
        EXPECT_EQ(x.name, y.name);
        ExpectVec(x.position, y.position);
        // Compared byte for byte, so even a change from 0 to -0 would count as a difference.
        EXPECT_EQ(std::memcmp(&x.rotation, &y.rotation, sizeof x.rotation), 0);
        EXPECT_EQ(x.flags, y.flags);
        EXPECT_EQ(std::memcmp(&x.bounds, &y.bounds, sizeof x.bounds), 0);
        EXPECT_EQ(std::memcmp(&x.matrixBlock, &y.matrixBlock, sizeof x.matrixBlock), 0);
        ASSERT_EQ(x.points.size(), y.points.size());
        for (size_t i = 0; i < x.points.size(); ++i) ExpectVec(x.points[i], y.points[i]);
        EXPECT_EQ(x.triangles, y.triangles);
        ASSERT_EQ(x.subsets.size(), y.subsets.size());
        for (size_t i = 0; i < x.subsets.size(); ++i) {
            EXPECT_EQ(a.MaterialIndex(x.subsets[i].material), b.MaterialIndex(y.subsets[i].material));
            EXPECT_EQ(a.ShaderIndex(x.subsets[i].shader), b.ShaderIndex(y.subsets[i].shader));
            EXPECT_EQ(a.SetIndex(x.subsets[i].vars), b.SetIndex(y.subsets[i].vars));
            // Without this, two pointers that both failed to resolve could yield the same negative
            // index and pass as equal.
            EXPECT_GE(b.MaterialIndex(y.subsets[i].material), 0);
            EXPECT_EQ(x.subsets[i].value, y.subsets[i].value);
            ASSERT_EQ(x.subsets[i].ranges.size(), y.subsets[i].ranges.size());
            for (size_t r = 0; r < x.subsets[i].ranges.size(); ++r) {
                EXPECT_EQ(std::memcmp(&x.subsets[i].ranges[r], &y.subsets[i].ranges[r], sizeof(DrawRange)), 0);
            }
        }
        ASSERT_EQ(x.bones.size(), y.bones.size());
        for (size_t i = 0; i < x.bones.size(); ++i) ExpectBone(*x.bones[i], *y.bones[i]);
    }
    ASSERT_EQ(a.markers.size(), b.markers.size());
    for (size_t i = 0; i < a.markers.size(); ++i) {
        EXPECT_EQ(a.markers[i].name, b.markers[i].name);
        ExpectVec(a.markers[i].first, b.markers[i].first);
        ExpectVec(a.markers[i].second, b.markers[i].second);
    }
}

TEST(ZkmReader, RoundTripsEverySection)
{
    ScratchDir dir;
    const MeshData written = FullMesh();
    const std::string path = dir.Path("Full.ZKM");
    ASSERT_TRUE(WriteZkm(path.c_str(), written));

    MeshData read;
    // Name and useCache are inputs to Read; the checks below make sure that the parsed content
    // does not replace them.
    read.name = path.c_str();
    read.useCache = true;
    LogCapture log;
    ASSERT_TRUE(ZkmReader::Read(read));
    EXPECT_TRUE(log.lines.empty());
    EXPECT_EQ(read.name, path.c_str());
    EXPECT_TRUE(read.useCache);
    ExpectSameMesh(written, read);
    // The direct form stores the value in one signed byte.
    EXPECT_EQ(read.frames[1].subsets[0].value, -1);
    // Sets start from the defaults that change nothing on screen.
    const ShaderVars& vars = *read.shaderVarSets[0].vars;
    EXPECT_EQ(vars.textureFactor, 0xFFFFFFFFu);
    EXPECT_EQ(vars.alphaRef, 0);
    EXPECT_EQ(vars.textureMatrices[7].m[2][2], 1.0f);
    // Materials hold no textures until a loader binds them.
    EXPECT_EQ(read.materials[0].textures[0], nullptr);
}

TEST(ZkmReader, SetNamesLoseTrailingBlanksAndNuls)
{
    MeshData written = FullMesh();
    // The explicit length keeps the embedded NULs, where a plain literal would end at the first.
    // The ten characters are five letters, two blanks, two NULs and a blank, so the trimming has
    // to handle both kinds mixed.
    written.shaderVarSets[0].name = SharedString(std::string_view("Fader  \0\0 ", 10));
    MeshData read;
    ASSERT_TRUE(Parse(EncodeZkm(written), read));
    EXPECT_EQ(read.shaderVarSets[0].name, "Fader");
}

TEST(ZkmReader, GroupsBakeTheirTransformIntoTheirRangesVertices)
{
    MeshData written = FullMesh();
    // Subset 0 (vertices 0-2) moves by 10 along x, vertex 0 twice through a second range;
    // subset 1's ranges (vertices 3-5, then 0-2 again) turn by 90 degrees about y.
    written.frames[0].subsets[0].ranges = {{0, 3, 0, 3}, {0, 3, 0, 1}};
    // Replaces both of FullMesh's ranges with one over vertices 3-5, so the turn does not reach
    // vertices 0-2 and their expected positions are pure translations.
    written.frames[0].subsets[1].ranges = {{3, 3, 3, 3}};
    written.vertices[4] = Vertex(1, 2, 0, 1, 0, 0, 0, 0);
    ZkmLayout layout;
    ZkmGroup moved;
    moved.name = "Moved";
    moved.position = Vector3(10, 0, 0);
    // Groups take the frame's subsets in order by count: this one gets subset 0 and the next gets
    // subset 1. The counts must add up to the frame's two subsets or the writer refuses the
    // layout.
    moved.subsetCount = 1;
    ZkmGroup turned;
    turned.rotation = Quaternion(Vector3(0, 1, 0), HalfPi);
    turned.subsetCount = 1;
    layout.frameGroups = {{moved, turned}};

    MeshData read;
    ASSERT_TRUE(Parse(EncodeZkm(written, layout), read));
    // Vertex 0 starts at (0, 0.5, 0) and lies in both ranges of its subset, so it moves by 10
    // twice and ends at x = 20. Vertices 1 and 2 lie in one range and move once.
    ExpectVec(read.vertices[0].position, Vector3(20, 0.5f, 0), 1e-5f);
    ExpectVec(read.vertices[1].position, Vector3(11, 1.5f, -1), 1e-5f);
    ExpectVec(read.vertices[2].position, Vector3(12, 2.5f, -2), 1e-5f);
    // A translation must leave the normal alone, hence the exact comparison.
    ExpectVec(read.vertices[1].normal, Vector3(0, 1, 0));
    // Row vectors, left-handed: +x turns to -z, y stays.
    ExpectVec(read.vertices[4].position, Vector3(0, 2, -1), 1e-5f);
    ExpectVec(read.vertices[4].normal, Vector3(0, 0, -1), 1e-5f);
    // The group's subsets are appended to the frame's list; the group names are not kept.
    ASSERT_EQ(read.frames[0].subsets.size(), 2u);
    EXPECT_EQ(read.frames[0].subsets[1].value, -7);
}

TEST(ZkmReader, FrameWithoutTrianglesStandsForTheWholeMesh)
{
    MeshData written = FullMesh();
    // An empty triangle list is what makes the reader fill the frame from the mesh's own indices
    // and vertices. It also makes it derive the emissive colours, as checked at the end.
    written.frames[0].triangles.clear();
    written.frames[0].points.clear();
    ZkmLayout layout;
    ZkmGroup moved;
    moved.position = Vector3(10, 0, 0);
    moved.subsetCount = 2;
    layout.frameGroups = {{moved}};

    MeshData read;
    ASSERT_TRUE(Parse(EncodeZkm(written, layout), read));
    const MeshFrame& f = read.frames[0];
    EXPECT_EQ(f.triangles, written.indices);
    ASSERT_EQ(f.points.size(), written.vertices.size());
    // The points are taken before this frame's groups move the vertices.
    for (size_t i = 0; i < f.points.size(); ++i) ExpectVec(f.points[i], written.vertices[i].position);
    // Vertex 3 lies in one range and moves from x = 3 to 13, while the frame's copy of it stays at
    // 3.
    EXPECT_NE(read.vertices[3].position.x, written.vertices[3].position.x);
    // Emissive = ambient / 3 per byte: (255, 128, 3, 255) gives (85, 42, 1, 85).
    ExpectColor(read.materials[0].emissive, Rgba(85, 42, 1, 85));
    // The division rounds down: 10, 20, 30 and 40 give 3, 6, 10 and 13. For material 0 the result
    // replaces the stored emissive of (9, 8, 7, 6).
    ExpectColor(read.materials[1].emissive, Rgba(3, 6, 10, 13));
}

TEST(ZkmReader, MarkerTrailerIsOptional)
{
    MeshData written = FullMesh();
    written.markers.clear();
    // Without markers the writer ends the file after the last frame, so this is the form with no
    // trailer at all.
    std::vector<uint8_t> bytes = EncodeZkm(written);

    MeshData none;
    ASSERT_TRUE(Parse(bytes, none));
    EXPECT_TRUE(none.markers.empty());

    // Four zero bytes are a marker count of zero, which must read the same as a missing trailer.
    bytes.insert(bytes.end(), {0, 0, 0, 0});
    MeshData empty;
    ASSERT_TRUE(Parse(bytes, empty));
    EXPECT_TRUE(empty.markers.empty());
}

// Distinct addresses that stand for texture handles.
char handleSlots[128] = {};

TEST(ZkmReader, BindingRequestsRewrittenNamesAndTheSharedEnvironmentMap)
{
    class FakeSource : public MeshTextureSource {
    public:
        // The name is recorded first, so the first request yields handle 1, the second handle 2,
        // and texture index i ends up as handle i + 1.
        TextureHandle* GetTexture(const SharedString& name, bool useCache) override
        {
            requests.emplace_back(name.CStr());
            caches.push_back(useCache);
            return Handle(requests.size());
        }
        // Handle 100 lies far from the request numbers, so the map cannot be mistaken for a loaded
        // texture.
        TextureHandle* EnvironmentMap() override { return Handle(100); }
        // The test compares these pointers without reading through them. The index must stay below
        // 128, the size of handleSlots.
        static TextureHandle* Handle(size_t i) { return reinterpret_cast<TextureHandle*>(&handleSlots[i]); }

        std::vector<std::string> requests;
        std::vector<bool> caches;
    };

    MeshData mesh;
    ASSERT_TRUE(Parse(EncodeZkm(FullMesh()), mesh));
    mesh.useCache = true;
    // A leftover handle in a slot beyond the six stored references; binding has to clear it to
    // null.
    mesh.materials[0].textures[7] = FakeSource::Handle(50);
    FakeSource source;
    BindMeshTextures(mesh, source);
    // ".TGA.ZKT" is cut only in that exact case; the directory goes in every case.
    EXPECT_EQ(source.requests, (std::vector<std::string>{"Hull.ZKT", "Hull.tga.zkt", "Plain.ZKT"}));
    EXPECT_EQ(source.caches, (std::vector<bool>{true, true, true}));
    TextureHandle* const* t = mesh.materials[0].textures;
    EXPECT_EQ(t[0], FakeSource::Handle(1));
    EXPECT_EQ(t[1], FakeSource::Handle(100));  // 0x10003: the map, texture 3 ignored
    EXPECT_EQ(t[2], nullptr);
    // Slot 3 refers to texture 2, the third request, and slot 5 to texture 1, the second.
    EXPECT_EQ(t[3], FakeSource::Handle(3));
    EXPECT_EQ(t[5], FakeSource::Handle(2));
    EXPECT_EQ(t[6], nullptr);
    EXPECT_EQ(t[7], nullptr);

    EXPECT_EQ(MeshTextureRequestName("NoSlash.TGA.ZKT"), "NoSlash.ZKT");
    // A name that ends in a backslash has nothing after its directory, so the request is empty.
    EXPECT_EQ(MeshTextureRequestName("A\\B\\"), "");
}

// A one-frame mesh written by hand, with every field that the checks look at adjustable.
struct Tiny {
    // The defaults describe a valid file, so a test case needs to change just the value it is
    // about. Loops over a negative count write nothing, which lets the count itself be wrong.
    int32_t textureCount = 1;
    int32_t textureRef = 0;
    int32_t vertexCount = 3;
    std::vector<int32_t> indices = {0, 1, 2};
    int32_t pointCount = 3;
    std::vector<int32_t> triangles = {0, 1, 2};
    int32_t frameCount = 1;
    bool direct = false;
    int32_t material = 0;
    int32_t shader = 0;
    int32_t set = 0;
    DrawRange range = {0, 3, 0, 3};
    int32_t boneDepth = 0;  // 0 = no bones
    // Written into every bone of the chain; valid values run from 0 to vertexCount - 1.
    int32_t boneVertex = 0;
};

// Writes a chain in which each bone has one vertex and at most one child. Depth starts at 1: with
// boneDepth 2, the first bone announces one child and the second announces none.
void TinyBone(ByteBuilder& b, const Tiny& t, int32_t depth)
{
    b.String("B");
    b.Int(1);
    b.Int(t.boneVertex);
    b.Int(depth < t.boneDepth ? 1 : 0);
    if (depth < t.boneDepth) TinyBone(b, t, depth + 1);
}

// Writes the fields in file order without checking them against each other, which is how
// inconsistent files are made.
std::vector<uint8_t> TinyZkm(const Tiny& t)
{
    ByteBuilder b;
    // The magic takes bytes 0-2, the version 3-6 and the texture count 7-10. Later tests patch
    // bytes at these offsets, so a change to this header must be carried over to them.
    b.Raw("ZK2", 3);
    b.Int(80);
    b.Int(t.textureCount);
    for (int32_t i = 0; i < t.textureCount; ++i) b.String("T.ZKT");
    b.Int(1);  // material: ambient, power, emissive, references, diffuse, specular
    for (int i = 0; i < 12; ++i) b.Byte(0);
    b.Int(t.textureRef);
    for (int i = 0; i < 5; ++i) b.Int(-1);
    for (int i = 0; i < 8; ++i) b.Byte(0);
    b.Int(1);  // shader
    // One byte for each of the 14 shader fields plus 8 stages of 8 fields: 14 + 64 = 78.
    for (int i = 0; i < 78; ++i) b.Byte(0);
    b.Int(1);
    b.String("Set");
    b.Int(t.vertexCount);
    // Ten floats per vertex are stored, more than the eight values that the Vertex helper fills.
    for (int32_t i = 0; i < t.vertexCount * 10; ++i) b.Float(0.0f);
    b.Int(static_cast<int32_t>(t.indices.size()));
    for (int32_t index : t.indices) b.Int(index);
    b.Int(t.frameCount);
    for (int32_t f = 0; f < t.frameCount; ++f) {
        b.String("F");
        // Three floats of position and four of rotation. The last one is 1, which makes the
        // rotation the identity instead of an all-zero quaternion.
        for (int i = 0; i < 7; ++i) b.Float(i == 6 ? 1.0f : 0.0f);
        b.Int((t.direct ? FrameDirectSubsets : 0) | (t.boneDepth > 0 ? FrameHasBones : 0));
        // Four words of bounds, then nineteen words of matrix block.
        for (int i = 0; i < 4 + 19; ++i) b.Int(0);
        b.Int(t.pointCount);
        for (int32_t i = 0; i < t.pointCount * 3; ++i) b.Float(0.0f);
        b.Int(static_cast<int32_t>(t.triangles.size()));
        for (int32_t index : t.triangles) b.Int(index);
        // In the direct form this counts the subsets. Otherwise it counts the groups, and a group
        // header with its own name, transform and subset count comes first.
        b.Int(1);
        if (!t.direct) {
            b.String("G");
            for (int i = 0; i < 7; ++i) b.Float(i == 6 ? 1.0f : 0.0f);
            b.Int(1);
        }
        b.Int(t.material);
        b.Int(t.shader);
        b.Int(t.set);
        // The value takes one byte in the direct form and four in a group; writing the wrong width
        // would shift all that follows.
        if (t.direct) {
            b.Byte(0);
        } else {
            b.Int(0);
        }
        b.Int(1);
        b.Int(t.range.startIndex);
        b.Int(t.range.indexCount);
        b.Int(t.range.firstVertex);
        b.Int(t.range.vertexCount);
        if (t.boneDepth > 0) {
            b.Int(1);
            TinyBone(b, t, 1);
        }
    }
    // The bytes are a member of a local object, so without the move they would be copied on
    // return.
    return std::move(b.bytes);
}

TEST(ZkmReader, AcceptsTheLimitsOfEveryCheck)
{
    std::vector<std::pair<const char*, Tiny>> cases;
    cases.emplace_back("plain", Tiny{});
    Tiny t;
    t.textureRef = 0x10005;  // the map: the index is not looked at
    cases.emplace_back("environment map", t);
    t = Tiny{};
    t.textureRef = -1;
    // An empty texture list is valid as long as no material refers to it.
    t.textureCount = 0;
    cases.emplace_back("no texture", t);
    t = Tiny{};
    t.set = -1;
    cases.emplace_back("no set", t);
    t = Tiny{};
    t.direct = true;
    cases.emplace_back("direct form", t);
    t = Tiny{};
    // Start 3 with count 0 touches the end of the three indices and the three vertices: 3 + 0 is
    // still within 3.
    t.range = {3, 0, 3, 0};
    cases.emplace_back("empty range at the ends", t);
    t = Tiny{};
    // The deepest chain the reader accepts, with each bone naming the last vertex; one level more
    // is refused in the next test.
    t.boneDepth = ZkmMaxBoneDepth;
    t.boneVertex = 2;
    cases.emplace_back("deepest bone tree", t);
    for (const auto& [what, tiny] : cases) {
        SCOPED_TRACE(what);
        MeshData read;
        LogCapture log;
        EXPECT_TRUE(Parse(TinyZkm(tiny), read));
        EXPECT_TRUE(log.lines.empty());
    }
}

TEST(ZkmReader, RejectsCountsAndIndicesBeyondTheirArrays)
{
    std::vector<std::pair<const char*, Tiny>> cases;
    // Each case starts from a fresh valid Tiny, so changes do not pile up from one case to the
    // next.
    auto add = [&](const char* what, auto change) {
        Tiny t;
        change(t);
        cases.emplace_back(what, t);
    };
    // The reference is set to none as well, so that the negative count is the one thing wrong with
    // the file.
    add("negative texture count", [](Tiny& t) { t.textureCount = -1; t.textureRef = -1; });
    add("texture index beyond the list", [](Tiny& t) { t.textureRef = 1; });
    // Indices and range are emptied too, since they would otherwise be refused for pointing past
    // the vertices.
    add("negative vertex count", [](Tiny& t) { t.vertexCount = -3; t.indices = {}; t.range = {0, 0, 0, 0}; });
    add("index beyond the vertices", [](Tiny& t) { t.indices = {0, 1, 3}; });
    add("negative index", [](Tiny& t) { t.indices = {0, -1, 2}; });
    add("triangle beyond the points", [](Tiny& t) { t.triangles = {0, 1, 3}; });
    add("no frames", [](Tiny& t) { t.frameCount = 0; });
    add("negative frame count", [](Tiny& t) { t.frameCount = -1; });
    add("material beyond the list", [](Tiny& t) { t.material = 1; });
    add("negative material", [](Tiny& t) { t.material = -1; });
    add("shader beyond the list", [](Tiny& t) { t.shader = 1; });
    add("set beyond the list", [](Tiny& t) { t.set = 1; });
    // -1 is the one negative value that means "no set".
    add("set -2", [](Tiny& t) { t.set = -2; });
    // 1 + 3 gives 4, one past the three indices.
    add("range beyond the indices", [](Tiny& t) { t.range.startIndex = 1; });
    add("negative start index", [](Tiny& t) { t.range.startIndex = -3; });
    add("negative index count", [](Tiny& t) { t.range.indexCount = -3; });
    add("range beyond the vertices", [](Tiny& t) { t.range.firstVertex = 1; });
    add("range far beyond the vertices", [](Tiny& t) { t.range.vertexCount = 100000; });
    add("negative vertex range", [](Tiny& t) { t.range.firstVertex = -1; });
    // In 32 bits this sum wraps to -2, which would pass a plain "sum <= count" test.
    add("range sum overflows", [](Tiny& t) { t.range.firstVertex = 0x7FFFFFFF; t.range.vertexCount = 0x7FFFFFFF; });
    add("direct range beyond the vertices", [](Tiny& t) { t.direct = true; t.range.vertexCount = 4; });
    add("bone vertex beyond the list", [](Tiny& t) { t.boneDepth = 1; t.boneVertex = 3; });
    add("bone tree too deep", [](Tiny& t) { t.boneDepth = ZkmMaxBoneDepth + 1; });
    for (const auto& [what, tiny] : cases) {
        SCOPED_TRACE(what);
        MeshData read;
        read.name = "Models\\Bad.ZKM";
        LogCapture log;
        EXPECT_FALSE(Parse(TinyZkm(tiny), read));
        // Exactly one line is expected whichever check fails, and it names the record.
        EXPECT_EQ(log.lines, std::vector<std::string>{"Models\\Bad.ZKM is NOT a ZKM file"});
        EXPECT_TRUE(read.frames.empty());
    }

    // Counts far beyond the bytes left are refused before anything is allocated.
    std::vector<uint8_t> huge = TinyZkm(Tiny{});
    // Turns the texture count at bytes 7-10 into 0x7F7F7F7F, over two thousand million entries.
    std::memset(huge.data() + 7, 0x7F, 4);
    MeshData read;
    EXPECT_FALSE(Parse(huge, read));
}

TEST(ZkmReader, EveryTruncationIsRejectedAndLeavesTheRecordAlone)
{
    const std::vector<uint8_t> full = EncodeZkm(FullMesh());
    MeshData noMarkers = FullMesh();
    noMarkers.markers.clear();
    // Markers come last, so the mesh encoded without them gives the length at which a cut file is
    // still complete.
    const size_t framesEnd = EncodeZkm(noMarkers).size();
    for (size_t length = 0; length < full.size(); ++length) {
        if (length == framesEnd) continue;  // a complete file without its trailer
        SCOPED_TRACE(length);
        MeshData read;
        read.name = "Cut.ZKM";
        // A preset vertex shows whether a failed parse touched the record: it must still be there
        // afterwards.
        read.vertices.resize(1);
        LogCapture log;
        EXPECT_FALSE(Parse(std::vector<uint8_t>(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(length)), read));
        ASSERT_EQ(log.lines, std::vector<std::string>{"Cut.ZKM is NOT a ZKM file"});
        EXPECT_EQ(read.vertices.size(), 1u);
    }
}

TEST(ZkmReader, RejectsForeignAndObsoleteFilesWithTheirLines)
{
    ScratchDir dir;
    const std::string path = dir.Path("Old.ZKM");
    const std::vector<uint8_t> good = TinyZkm(Tiny{});
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* line;
    };
    // Nine bytes end in the middle of the texture count, although magic and version are intact.
    std::vector<Case> cases = {{"9 bytes", std::vector<uint8_t>(good.begin(), good.begin() + 9), " is NOT a ZKM file"}};
    for (size_t i = 0; i < 3; ++i) {
        std::vector<uint8_t> bytes = good;
        // Flips one bit in each magic byte in turn; for the letters that changes only their case,
        // so a match that ignores case would fail here.
        bytes[i] ^= 0x20;
        cases.push_back({"magic byte", bytes, " is NOT a ZKM file"});
    }
    // The direct neighbours of version 80, and zero. The magic is right, so the reader must give
    // the line about the version instead.
    for (uint8_t version : {79, 81, 0}) {
        std::vector<uint8_t> bytes = good;
        bytes[3] = version;
        cases.push_back({"version", bytes, " is obsolete! Only 5th generation ZKM files are supported."});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(WriteFileBytes(path.c_str(), c.bytes));
        MeshData read;
        read.name = path.c_str();
        LogCapture log;
        EXPECT_FALSE(ZkmReader::Read(read));
        EXPECT_EQ(log.lines, std::vector<std::string>{path + c.line});
    }

    // A file that cannot be found is reported with the same line as one of a foreign format.
    MeshData missing;
    missing.name = dir.Path("Missing.ZKM").c_str();
    LogCapture log;
    EXPECT_FALSE(ZkmReader::Read(missing));
    EXPECT_EQ(log.lines, std::vector<std::string>{dir.Path("Missing.ZKM") + " is NOT a ZKM file"});
}

TEST(ZkmWriter, RefusesRecordsItCannotWrite)
{
    // A refusal shows as an empty byte vector. Here the shader lies outside the mesh's own array,
    // so there is no index that could be written for it.
    MeshData foreign = FullMesh();
    ShaderDesc elsewhere;
    foreign.frames[0].subsets[0].shader = &elsewhere;
    EXPECT_TRUE(EncodeZkm(foreign).empty());

    MeshData bigValue = FullMesh();
    // 200 is above 127, the largest signed byte. Frame 0 could hold it, as values in groups take
    // four bytes.
    bigValue.frames[1].subsets[0].value = 200;  // the direct form holds one signed byte
    EXPECT_TRUE(EncodeZkm(bigValue).empty());

    ZkmLayout layout;
    ZkmGroup one;
    one.subsetCount = 1;
    layout.frameGroups = {{one}};  // frame 0 has two subsets
    EXPECT_TRUE(EncodeZkm(FullMesh(), layout).empty());
}

}  // namespace
}  // namespace zk
