// The mesh batch on the OpenGL device, headless: map parts draw with the terrain's shader
// variables whatever the draw before them left, so alpha-tested leaves keep their
// half-transparent texels.
#include "game/world/MeshBatch.h"
#include "game/world/ObjectModel.h"
#include "game/world/WorldObject.h"
#include "game/world/tests/WorldGLTestSupport.h"

#include "engine/render/Material.h"
#include "engine/render/MeshMaterial.h"
#include "tools/writers/ZktWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace zk {
namespace {

using worldgltest::Aim;
using worldgltest::Rgb;

struct BatchVertex {
    float position[3];
    float normal[3];
    float uv[2];
};
static_assert(sizeof(BatchVertex) == MeshBatch::VertexStride);

class MeshBatchOnGL : public worldgltest::WorldOnGL {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(StartDevice(64, 64));
        textures.directories.emplace_back("Textures");
        MeshBatch::ClearFrameLists();
    }
    void TearDown() override
    {
        MeshBatch::ClearFrameLists();
        batch.reset();
        handles.clear();
        textures.loaded.clear();
        StopDevice();
    }

    TextureHandle* Load(const char* name, const ImageRecord& image)
    {
        EXPECT_TRUE(WriteZkt((std::string("Textures/") + name).c_str(), image, false));
        handles.emplace_back(textures.Get(name, true));
        return handles.back().get();
    }

    // One quad filling the view, its left half textured opaque green and its right half green at
    // alpha 100; every part of the batch draws it.
    void BuildQuad()
    {
        const BatchVertex quad[4] = {
            {{-20, -20, 0}, {0, 0, 1}, {0, 1}},
            {{-20, 20, 0}, {0, 0, 1}, {0, 0}},
            {{20, 20, 0}, {0, 0, 1}, {1, 0}},
            {{20, -20, 0}, {0, 0, 1}, {1, 1}},
        };
        std::vector<uint8_t> bytes(sizeof quad);
        std::memcpy(bytes.data(), quad, sizeof quad);
        batch = std::make_unique<MeshBatch>(facility);
        batch->Build(bytes.data(), 4, {0, 1, 2, 0, 2, 3});
        ASSERT_NE(batch->vertices, nullptr);
    }

    ObjectModelPart MakePart(TextureHandle* texture, const ShaderDesc& desc)
    {
        MeshMaterial m;
        m.diffuse.a = 255;
        m.textures[0] = texture;
        ObjectModelPart part;
        part.material = facility->AddMaterial(m);
        part.shader = facility->AddShader(desc);
        part.range = DrawRange{0, 6, 0, 4};
        return part;
    }

    // A frame in which the draw before the batch left texture factor 0 and alpha reference 254.
    RenderFacility::PixelArray DrawAfterHostileState(ObjectModel& model)
    {
        Camera camera;
        camera.SetViewport(Rect{0, 0, 64, 64});
        Color dark;
        dark.Set(0x10, 0x18, 0x30, 1.0f);
        camera.SetBackgroundColour(dark);
        Aim(camera, Vector3(0, 0, 10), 0.0f, 0.0f);
        Project(camera);
        WorldObject object;
        object.model = &model;
        MeshBatch::ClearFrameLists();
        MeshBatch::FileOpaque(&object);
        BeginFrame(camera, 0);
        ShaderVars hostile;
        hostile.textureFactor = 0;
        hostile.alphaRef = 254;
        facility->SetShader(model.parts[0].shader);
        facility->SetShaderVars(&hostile);
        batch->RenderOpaque();
        EndFrame();
        return Capture();
    }

    FileTextureFactory textures;
    std::vector<std::unique_ptr<TextureHandle>> handles;
    std::unique_ptr<MeshBatch> batch;
};

TEST_F(MeshBatchOnGL, MapPartsIgnoreTheShaderVariablesTheDrawBeforeThemLeft)
{
    ASSERT_NO_FATAL_FAILURE(BuildQuad());
    TextureHandle* leaves = Load("Leaves.zkt", testing::MakeImage(8, 8, [](int x, int) {
        return x < 4 ? Rgb(40, 200, 40, 255) : Rgb(40, 200, 40, 100);
    }));

    // Leaves: alpha tested (greater or equal to the reference).
    ShaderDesc tested;
    tested.lighting = 0;
    tested.alphaFunction = 7;
    ObjectModel tree;
    tree.batchKey = 0;
    tree.parts = {MakePart(leaves, tested)};
    const auto leafFrame = DrawAfterHostileState(tree);
    EXPECT_TRUE(testing::Near(At(leafFrame, 12, 32), 0x28C828, 12)) << "opaque texels";
    EXPECT_TRUE(testing::Near(At(leafFrame, 52, 32), 0x28C828, 12)) << "texels below 254 stay";
}

} // namespace
} // namespace zk
