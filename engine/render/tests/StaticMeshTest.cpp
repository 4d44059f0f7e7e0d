/*
 * Builds small meshes out of unit quads, draws them through a facility and a renderer that record
 * instead of drawing, and checks the records. A builder fills the mesh data, the facility turns it
 * into batches and a device mesh, and a render leaves a list of state calls and a list of draws.
 * The tests follow that path from batching and draw order through face sorting, shader variables,
 * clones and bounds to meshes with nothing to draw. Source meshes belong to the facility and are
 * held by raw pointer, while the test owns its clones.
 */
#include "engine/render/D3D8Mesh.h"
#include "engine/render/IndexedMesh.h"
#include "engine/render/tests/MeshTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace zk {
namespace {

using meshtest::LogLines;
using meshtest::MeshTestFacility;
using meshtest::QuadMeshBuilder;
using meshtest::RecordingMeshRenderer;

// The renderer and the facility point at each other. The facility takes the renderer's address
// when it is constructed, and the constructor body sets the way back once both members exist.
struct Rig {
    Rig() { renderer.facility = &facility; }

    D3D8Mesh* Build(QuadMeshBuilder& b) { return facility.CreateStaticMesh(&b.data); }
    // The state calls and draws made by one Render.
    std::vector<meshtest::StateCall> RenderCalls(Mesh* mesh)
    {
        // Both lists are emptied first, so a second render in the same test is not counted with
        // the first. The renderer's counters, such as primitives, are not reset here.
        facility.calls.clear();
        renderer.draws.clear();
        mesh->Render();
        return facility.calls;
    }

    // Declared before the facility so that it is destroyed after it; the facility keeps a pointer
    // to it.
    RecordingMeshRenderer renderer;
    MeshTestFacility facility{&renderer};
};

TEST(StaticMesh, SubsetsWithTheSameStateShareOneDrawAndAnotherSetMakesASecond)
{
    struct Case {
        bool sameSet;
        size_t batches;
    };
    for (const Case c : {Case{true, 1}, Case{false, 2}}) {
        Rig rig;
        QuadMeshBuilder b;
        // Two equal materials and two equal descriptions: the facility shares them.
        const int m0 = b.Material(10), m1 = b.Material(10);
        const int s0 = b.Shader(false), s1 = b.Shader(false);
        // Both sets are made in either case, so the data differs only in the set the second subset
        // names.
        const int set0 = b.Set("Modulate"), set1 = b.Set("Fader");
        b.Subset(m0, s0, set0);
        b.Subset(m1, s1, c.sameSet ? set0 : set1);
        D3D8Mesh* mesh = rig.Build(b);

        ASSERT_EQ(mesh->batches.size(), c.batches);
        rig.RenderCalls(mesh);
        ASSERT_EQ(rig.renderer.draws.size(), c.batches);
        int faces = 0;
        // Three indices make a face. Two subsets of one quad give 2 x 2 = 4 faces and 2 x 4 = 8
        // vertices, whether they go out in one draw or two.
        for (const auto& d : rig.renderer.draws) faces += d.range.indexCount / 3;
        EXPECT_EQ(faces, 4);
        EXPECT_EQ(rig.renderer.primitives, 4);
        EXPECT_EQ(rig.renderer.vertices, 8);
        // Prepare and forget happen once for the whole render, not once for each batch.
        EXPECT_EQ(rig.renderer.prepares, 1);
        EXPECT_EQ(rig.renderer.forgets, 1);
    }
}

TEST(StaticMesh, OpaqueBatchesDrawBeforeBlendedOnes)
{
    Rig rig;
    QuadMeshBuilder b;
    const int m = b.Material(1);
    const int blended = b.Shader(true), opaque = b.Shader(false);
    // The blended subset comes first and is twice as large, so file order would fail the test and
    // the index counts tell the two draws apart.
    b.Subset(m, blended, -1, 2);  // first in the file: faces 0..3
    b.Subset(m, opaque, -1, 1);   // faces 4..5
    D3D8Mesh* mesh = rig.Build(b);
    ASSERT_EQ(mesh->batches.size(), 2u);

    const auto calls = rig.RenderCalls(mesh);
    std::vector<std::string> ops;
    std::vector<bool> shaderBlends;
    for (const auto& call : calls) {
        ops.push_back(call.op);
        if (call.op == "SetShader") {
            shaderBlends.push_back(MeshTestFacility::DescOf(static_cast<const Shader*>(call.arg)).blendEnable != 0);
        }
    }
    // Both batches use the same material, yet it is set again for the second one.
    const std::vector<std::string> expected{"SetMaterial", "SetShader", "SetShaderVars", "Draw",
                                            "SetMaterial", "SetShader", "SetShaderVars", "Draw"};
    EXPECT_EQ(ops, expected);
    EXPECT_EQ(shaderBlends, (std::vector<bool>{false, true}));
    ASSERT_EQ(rig.renderer.draws.size(), 2u);
    EXPECT_EQ(rig.renderer.draws[0].range.indexCount, 6);   // the opaque quad
    EXPECT_EQ(rig.renderer.draws[1].range.indexCount, 12);  // the two blended quads
}

TEST(StaticMesh, FacesAreSortedByBatchAndUnusedVerticesDropped)
{
    Rig rig;
    QuadMeshBuilder b;
    // Three quads at x = 0, 1 and 2 use materials m0, m1, m0. The first and third merge, which
    // leaves two batches and forces the middle quad's faces to the end.
    const int m0 = b.Material(1), m1 = b.Material(2);
    const int s = b.Shader(false);
    b.Subset(m0, s, -1);
    b.Subset(m1, s, -1);
    b.Subset(m0, s, -1);
    MeshVertex stray;  // no face uses it
    b.data.vertices.push_back(stray);
    D3D8Mesh* mesh = rig.Build(b);

    ASSERT_TRUE(mesh->indexedMesh);
    const auto& table = mesh->indexedMesh->AttributeTable();
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(table[0].attribute, 0u);
    EXPECT_EQ(table[0].faceCount, 4);
    EXPECT_EQ(table[1].faceStart, 4);
    EXPECT_EQ(table[1].faceCount, 2);
    // Three quads of four vertices are 12; the stray one is left out of the device mesh.
    EXPECT_EQ(mesh->indexedMesh->VertexCount(), 12);
    EXPECT_EQ(mesh->vertexCount, 13);  // the record's count, as the statistics show it
    // The first batch's faces are the first and third quads, in that order.
    const auto& v = mesh->indexedMesh->vertices;
    const auto& idx = mesh->indexedMesh->indices;
    // Each quad takes six indices, so 0, 6 and 12 are where the quads start after sorting: x = 0,
    // then 2, then 1.
    EXPECT_FLOAT_EQ(v[idx[0]].position.x, 0.0f);
    EXPECT_FLOAT_EQ(v[idx[6]].position.x, 2.0f);
    EXPECT_FLOAT_EQ(v[idx[12]].position.x, 1.0f);
}

TEST(StaticMesh, EnvironmentMapStagesUseReflectionVectorsWithoutTextureMatrix)
{
    for (const bool mapExists : {true, false}) {
        Rig rig;
        QuadMeshBuilder b;
        const int m = b.Material(1);
        const int s = b.Shader(false);
        // Marks stage 1 of this material as an environment map. For the bound pointer only null or
        // not null matters, as the mesh is built but not rendered.
        b.data.materialTextureRefs[static_cast<size_t>(m)][1] = TextureRefEnvironment | 3;
        // The loader binds the map's handle; without a map in the process the stage stays empty.
        b.data.materials[static_cast<size_t>(m)].textures[1] =
            mapExists ? reinterpret_cast<TextureHandle*>(&rig) : nullptr;
        b.data.shaders[static_cast<size_t>(s)].stages[1].texCoord = 0x08 | 1;
        b.data.shaders[static_cast<size_t>(s)].stages[1].textureMatrix = 1;
        b.Subset(m, s, -1);
        D3D8Mesh* mesh = rig.Build(b);

        // With a map, 0x08 gives way to 0x20, the low value 1 is kept and the texture matrix is
        // switched off. Without one, stage 1 keeps what the data said.
        const ShaderDesc& made = MeshTestFacility::DescOf(mesh->frames[0].subsets[0].shader);
        EXPECT_EQ(made.stages[1].texCoord, mapExists ? 0x20 | 1 : 0x08 | 1);
        EXPECT_EQ(made.stages[1].textureMatrix, mapExists ? 0 : 1);
        EXPECT_EQ(made.stages[0].texCoord, 0);
    }
}

TEST(StaticMesh, MissingSetGivesASubstituteThatNoSubsetUses)
{
    Rig rig;
    QuadMeshBuilder b;
    const int set = b.Set("Fader");
    b.Subset(b.Material(1), b.Shader(false), set);
    // Taken before the build: the mesh must hand out this very object, not a copy.
    ShaderVars* fader = b.data.shaderVarSets[0].vars.get();
    D3D8Mesh* mesh = rig.Build(b);

    LogLines log;
    EXPECT_EQ(mesh->GetShaderVars("Fader"), fader);
    EXPECT_TRUE(log.lines.empty());
    // Names are matched by case, so "fader" misses "Fader". Each miss makes a new substitute and
    // logs again, hence two lines and two different pointers.
    ShaderVars* first = mesh->GetShaderVars("fader");
    ShaderVars* second = mesh->GetShaderVars("fader");
    EXPECT_EQ(log.Count("MESH: Creating substitute shadervars for 'fader' to prevent crash. NOT FUNCTIONAL!"), 2);
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first, second);
    EXPECT_NE(first, fader);
    EXPECT_EQ(first->textureFactor, 0xFFFFFFFFu);
    // Changing the substitute must not reach the drawing, which still passes the set from the
    // data.
    first->textureFactor = 0x10101010u;
    for (const auto& call : rig.RenderCalls(mesh)) {
        if (call.op == "SetShaderVars") EXPECT_EQ(call.arg, fader);
    }
}

TEST(StaticMesh, ACloneHasItsOwnVariablesAndSharesTheDeviceMesh)
{
    Rig rig;
    QuadMeshBuilder b;
    const int modulate = b.Set("Modulate");
    b.Subset(b.Material(1), b.Shader(false), modulate);
    b.Subset(b.Material(2), b.Shader(true), -1);
    D3D8Mesh* source = rig.Build(b);
    ShaderVars* sourceVars = source->GetShaderVars("Modulate");

    std::unique_ptr<Mesh> cloneA(source->Clone());
    std::unique_ptr<Mesh> cloneB(source->Clone());
    auto* a = static_cast<D3D8Mesh*>(cloneA.get());
    EXPECT_EQ(a->indexedMesh, source->indexedMesh);
    ShaderVars* varsA = a->GetShaderVars("Modulate");
    ASSERT_NE(varsA, sourceVars);
    // The clone's subsets must point at the clone's own variables. If they kept the source's
    // pointers, changing one clone would recolour the others.
    EXPECT_EQ(a->frames[0].subsets[0].vars, varsA);
    EXPECT_EQ(a->frames[0].subsets[1].vars, nullptr);
    varsA->textureFactor = 0x80FF0000u;

    auto varsUsedBy = [&rig](Mesh* mesh) {
        std::vector<const void*> used;
        for (const auto& call : rig.RenderCalls(mesh)) {
            if (call.op == "SetShaderVars") used.push_back(call.arg);
        }
        return used;
    };
    // The opaque subset draws first with its set, then the blended one, which has no set and
    // passes null.
    EXPECT_EQ(varsUsedBy(a), (std::vector<const void*>{varsA, nullptr}));
    EXPECT_EQ(varsUsedBy(source), (std::vector<const void*>{sourceVars, nullptr}));
    EXPECT_EQ(sourceVars->textureFactor, 0xFFFFFFFFu);
    EXPECT_EQ(cloneB->GetShaderVars("Modulate")->textureFactor, 0xFFFFFFFFu);

    // Deleting a clone leaves the source and the other clone drawing.
    cloneA.reset();
    rig.RenderCalls(source);
    EXPECT_EQ(rig.renderer.draws.size(), 2u);
    rig.RenderCalls(cloneB.get());
    EXPECT_EQ(rig.renderer.draws.size(), 2u);
}

TEST(StaticMesh, TheDrawnBoxHoldsEveryVertexItDrawsAndAnEmptyMeshHasNone)
{
    Rig rig;
    QuadMeshBuilder b;
    const int m = b.Material(1), s = b.Shader(false);
    b.Subset(m, s, -1, 3);  // unit quads from x = 0 to 3
    b.Quad(-2.0f, 5.0f, 1.0f, -4.0f);
    // The three unit quads hold vertices 0 to 11, so the added one is 12 to 15. The subset's range
    // must grow by its six indices and four vertices, or the box would not cover it.
    b.data.indices.insert(b.data.indices.end(), {12, 13, 14, 12, 14, 15});
    b.data.frames[0].subsets[0].ranges[0].indexCount += 6;
    b.data.frames[0].subsets[0].ranges[0].vertexCount += 4;
    D3D8Mesh* mesh = rig.Build(b);
    Vector3 low, high;
    ASSERT_TRUE(mesh->DrawnBox(low, high));
    EXPECT_FLOAT_EQ(low.x, -2.0f);
    EXPECT_FLOAT_EQ(low.y, 0.0f);
    EXPECT_FLOAT_EQ(low.z, -4.0f);
    EXPECT_FLOAT_EQ(high.x, 3.0f);
    EXPECT_FLOAT_EQ(high.y, 6.0f);
    EXPECT_FLOAT_EQ(high.z, 0.0f);

    MeshData empty;
    empty.frames.resize(1);
    EXPECT_FALSE(rig.facility.CreateMesh(&empty)->DrawnBox(low, high));
}

TEST(StaticMesh, EmptyAndOversizedMeshesDrawNothingAndClone)
{
    Rig rig;
    MeshData invalid;  // the factory's default: one empty frame
    invalid.frames.resize(1);
    QuadMeshBuilder big;
    const int m = big.Material(1), s = big.Shader(false);
    big.Subset(m, s, -1);
    // One more than 65535, the largest count 16 bits can hold.
    big.data.vertices.resize(65536);

    for (MeshData* d : {&invalid, &big.data}) {
        Mesh* mesh = rig.facility.CreateMesh(d);
        // The factory still returns a mesh with its one frame, so callers can render and clone it
        // without a special case.
        ASSERT_NE(mesh, nullptr);
        EXPECT_TRUE(rig.RenderCalls(mesh).empty());
        EXPECT_EQ(rig.renderer.primitives, 0);
        std::unique_ptr<Mesh> clone(mesh->Clone());
        EXPECT_TRUE(rig.RenderCalls(clone.get()).empty());
        EXPECT_EQ(clone->frames.size(), 1u);
    }
}

TEST(StaticMesh, TheRegistryFreesSourcesAndDetachesClonesThatOutliveIt)
{
    // Made outside the inner scope because the clone renders after the facility has been
    // destroyed.
    RecordingMeshRenderer renderer;
    std::unique_ptr<Mesh> clone;
    {
        MeshTestFacility facility(&renderer);
        QuadMeshBuilder b;
        b.Subset(b.Material(1), b.Shader(false), -1);
        Mesh* source = facility.CreateMesh(&b.data);
        clone.reset(source->Clone());
        // The clone adds no buffers of its own, and the registry's list of static meshes counts
        // the source alone.
        EXPECT_EQ(facility.liveBuffers, 2);
        EXPECT_EQ(facility.registry.StaticMeshes().size(), 1u);
    }
    // The facility is gone: the clone has given its device data back and draws nothing.
    renderer.draws.clear();
    clone->Render();
    EXPECT_TRUE(renderer.draws.empty());
    EXPECT_EQ(clone->frames.size(), 1u);
}

}  // namespace
}  // namespace zk
