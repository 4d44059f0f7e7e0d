#pragma once
// Headless OpenGL set-up for the sky, sea and reflection tests: the facility on the GL device,
// the file texture and mesh factories installed over a scratch data root, images for fixtures,
// and a scene object of flat-coloured triangles.

#include "game/world/SkyBox.h"
#include "game/world/tests/WorldGLTestSupport.h"

#include "engine/base/Engine.h"
#include "engine/base/SceneObject.h"
#include "engine/core/Quaternion.h"
#include "engine/render/Camera.h"
#include "engine/render/D3D8GeomRenderer.h"
#include "engine/render/D3D8RenderFacility.h"
#include "engine/render/FileMeshFactory.h"
#include "engine/render/IndexBuffer.h"
#include "engine/render/MeshMaterial.h"
#include "engine/render/ResourceFactories.h"
#include "engine/render/ShaderDesc.h"
#include "engine/render/Texture.h"
#include "engine/render/TransformStack.h"
#include "engine/render/MeshData.h"
#include "engine/render/VertexBuffer.h"
#include "engine/render/tests/GLTestSupport.h"
#include "engine/render/tests/TextureTestSupport.h"
#include "tools/writers/SkyFileWriter.h"
#include "tools/writers/ZkmWriter.h"
#include "tools/writers/ZktWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <memory>
#include <vector>

namespace zk::skytest {

using worldgltest::Aim;
using worldgltest::KeptTextures;
using worldgltest::Rgb;

// Each colour channel within tolerance: testing::Near without its message, for pixel loops.
inline bool Close(uint32_t a, uint32_t b, int tolerance)
{
    for (int shift : {16, 8, 0})
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance) return false;
    return true;
}

// A square image with a full mip chain, each level the box average of the one above; eight bits
// per channel on the device.
template <typename Fn>
ImageRecord MipChain(int size, Fn fn)
{
    ImageRecord image = worldgltest::MipChain(size, fn);
    image.fullAlpha = 1;
    return image;
}

constexpr float TwoPiF = 6.2831853f;
constexpr uint32_t FogColour = 0xB0C8DC;

// The sky's texture: deep blue overhead, faint cloud streaks lower down, the fog colour at the
// horizon (v = 0.5) and dark sea blue below it. Repeats across u, so the box's faces join.
inline uint32_t SkyTexel(int x, int y)
{
    const float u = float(x) / 256.0f, v = (float(y) + 0.5f) / 256.0f;
    auto mix = [](float a, float b, float t) { return a + (b - a) * t; };
    if (v < 0.5f) {
        const float t = std::pow(v / 0.5f, 1.6f);
        float r = mix(55, 176, t), g = mix(100, 200, t), b = mix(185, 220, t);
        const float band = std::sin(3.14159f * std::clamp((t - 0.35f) / 0.6f, 0.0f, 1.0f));
        const float streak = std::max(0.0f, std::sin(TwoPiF * (2.0f * u + 0.15f * std::sin(TwoPiF * 3.0f * u)) + 9.0f * t));
        const float white = 0.45f * band * streak * streak;
        return Rgb(int(mix(r, 245, white)), int(mix(g, 248, white)), int(mix(b, 250, white)));
    }
    // Just below the horizon still the fog colour, where a high camera sees past the sea's end.
    const float t = std::pow((v - 0.5f) / 0.5f, 1.5f);
    return Rgb(int(mix(176, 25, t)), int(mix(200, 55, t)), int(mix(220, 85, t)));
}

// One frame, material and shader showing `texture`, unlit and leaving the depth buffer alone:
// the start of a sky model.
inline MeshData UnlitMesh(const char* texture)
{
    MeshData d;
    d.frames.resize(1);
    d.materials.resize(1);
    d.materialTextureRefs.push_back({0, -1, -1, -1, -1, -1});
    d.textureNames.emplace_back(texture);
    d.shaders.resize(1);
    d.shaders[0].lighting = 0;
    d.shaders[0].depthWrite = 0;
    return d;
}

// Frame 0's one subset: every index and vertex of the mesh, in its one material and shader.
inline void DrawAll(MeshData& d)
{
    MeshSubset s;
    s.material = &d.materials[0];
    s.shader = &d.shaders[0];
    s.ranges.push_back(DrawRange{0, int32_t(d.indices.size()), 0, int32_t(d.vertices.size())});
    d.frames[0].subsets.push_back(std::move(s));
}

// A cube around the origin seen from inside (both windings), sides mapped once each across u
// and from the top (v 0) to the bottom (v 1), the top and bottom faces in their edge colours.
inline MeshData SkyCube(float half, const char* texture)
{
    MeshData d = UnlitMesh(texture);  // drawn first, behind everything: no depth
    auto quad = [&](const Vector3 (&p)[4], const float (&u)[4], const float (&v)[4]) {
        const auto base = int32_t(d.vertices.size());
        for (int k = 0; k < 4; ++k) {
            MeshVertex mv;
            mv.position = p[k];
            mv.normal = Vector3(0, 1, 0);
            mv.u = u[k];
            mv.v = v[k];
            d.vertices.push_back(mv);
        }
        for (int32_t i : {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2}) d.indices.push_back(base + i);
    };
    const float h = half;
    const Vector3 ring[5] = {Vector3(-h, 0, -h), Vector3(h, 0, -h), Vector3(h, 0, h), Vector3(-h, 0, h), Vector3(-h, 0, -h)};
    for (int f = 0; f < 4; ++f) {
        const Vector3 a = ring[f], b = ring[f + 1];
        // Inside the first and last rows, so that wrapping never brings the other end in.
        quad({Vector3(a.x, h, a.z), Vector3(b.x, h, b.z), Vector3(b.x, -h, b.z), Vector3(a.x, -h, a.z)}, {0, 1, 1, 0},
             {0.004f, 0.004f, 0.996f, 0.996f});
    }
    quad({Vector3(-h, h, -h), Vector3(h, h, -h), Vector3(h, h, h), Vector3(-h, h, h)}, {0, 0.25f, 0.5f, 0.75f},
         {0.004f, 0.004f, 0.004f, 0.004f});
    quad({Vector3(-h, -h, -h), Vector3(h, -h, -h), Vector3(h, -h, h), Vector3(-h, -h, h)}, {0, 0.25f, 0.5f, 0.75f},
         {0.996f, 0.996f, 0.996f, 0.996f});
    DrawAll(d);
    return d;
}

// A sky folder "Textures\<sky>\": the cube "Sky.zkm" with its texture, and the sky file with
// the fog colour, the flare flag set and the sun low in the south-east.
inline ::testing::AssertionResult WriteSkyFolder(const std::string& sky)
{
    const std::string folder = "Textures/" + sky;
    std::filesystem::create_directories(folder);
    if (!WriteZkm((folder + "/Sky.zkm").c_str(), SkyCube(15000, (sky + "Sky.zkt").c_str())))
        return ::testing::AssertionFailure() << "Sky.zkm";
    if (!WriteZkt((folder + "/" + sky + "Sky.zkt").c_str(), MipChain(256, SkyTexel), true))
        return ::testing::AssertionFailure() << "the sky texture";
    SkyFileFields fields;
    fields.channels[0] = int32_t((FogColour >> 16) & 0xFF);
    fields.channels[1] = int32_t((FogColour >> 8) & 0xFF);
    fields.channels[2] = int32_t(FogColour & 0xFF);
    fields.flare = 1;
    fields.sun[0] = 1;
    fields.sun[1] = 0.4f;
    fields.sun[2] = -1;
    if (!WriteSkyFile((folder + "/" + sky + ".sky").c_str(), fields))
        return ::testing::AssertionFailure() << "the sky file";
    return ::testing::AssertionSuccess();
}

// Position and colour: the vertices of the flat-coloured objects.
struct ColourVertex {
    Vector3 position;
    uint32_t colour = 0;
};
constexpr int ColourVertexFormat = VertexPosition | VertexDiffuse;

// Triangles in their own colours, unlit, drawn at the object's position. A triangle shows where
// it winds clockwise on the screen (the default culling).
class ColourObject final : public SceneObject {
public:
    ColourObject(RenderFacility* facility, const std::vector<ColourVertex>& triangles) : facility_(facility)
    {
        const auto n = int32_t(triangles.size());
        vertices_ = facility_->CreateVertexBuffer(ColourVertexFormat, int(sizeof(ColourVertex)), n);
        indices_ = facility_->CreateIndexBuffer(n, n);
        std::memcpy(vertices_->vertices.data(), triangles.data(), triangles.size() * sizeof(ColourVertex));
        indices_->indices.clear();
        for (int32_t i = 0; i < n; ++i) indices_->indices.push_back(i);
        const Range all{0, n};
        vertices_->Upload(&all);
        indices_->Upload(&all);
        range_ = DrawRange{0, n, 0, n};
        shader_ = facility_->AddShader(worldgltest::VertexColourShader());
        material_ = facility_->AddMaterial(MeshMaterial{});
    }
    ~ColourObject() override
    {
        facility_->ReleaseVertexBuffer(vertices_);
        facility_->ReleaseIndexBuffer(indices_);
    }
    void Render(WorldBase*, Camera*) override
    {
        Matrix world;
        world.SetTranslation(position.x, position.y, position.z);
        facility_->transformStack->Push();
        facility_->transformStack->Load(world);
        facility_->SetMaterial(material_);
        facility_->SetShader(shader_);
        facility_->geomRenderer->DrawIndexedRange(vertices_, indices_, &range_);
        facility_->transformStack->Pop();
    }

    // Both windings of each triangle, so that it shows from either side.
    static std::vector<ColourVertex> TwoSided(const std::vector<ColourVertex>& triangles)
    {
        std::vector<ColourVertex> out = triangles;
        for (size_t t = 0; t + 2 < triangles.size(); t += 3)
            for (size_t k : {size_t(0), size_t(2), size_t(1)}) out.push_back(triangles[t + k]);
        return out;
    }

private:
    RenderFacility* facility_;
    VertexBuffer* vertices_ = nullptr;
    IndexBuffer* indices_ = nullptr;
    DrawRange range_;
    Shader* shader_ = nullptr;
    Material* material_ = nullptr;
};

// The facility on the OpenGL device with the file factories installed.
class SkyOnGL : public worldgltest::WorldOnGL {
protected:
    void Start(int width, int height)
    {
        SkyBox::ModelCache().clear();
        ASSERT_NO_FATAL_FAILURE(StartDevice(width, height));
        for (const char* d : {"Textures", "Menu", "."}) textures.directories.emplace_back(d);
        meshes.directories.emplace_back(".");
        meshes.textureSource = &kept;
        previousTextures_ = TextureFactory::instance;
        previousMeshes_ = MeshFactory::instance;
        TextureFactory::instance = &textures;
        MeshFactory::instance = &meshes;
        installed_ = true;
    }

    // What the test made must go before the facility; the test's own objects first.
    virtual void Release() {}

    void TearDown() override
    {
        Release();
        SkyBox::ModelCache().clear();
        kept.kept.clear();
        textures.loaded.clear();
        if (installed_) {
            TextureFactory::instance = previousTextures_;
            MeshFactory::instance = previousMeshes_;
        }
        StopDevice();
    }

    KeptTextures kept;
    FileTextureFactory textures;
    FileMeshFactory meshes;

private:
    TextureFactory* previousTextures_ = nullptr;
    MeshFactory* previousMeshes_ = nullptr;
    bool installed_ = false;
};

}  // namespace zk::skytest
