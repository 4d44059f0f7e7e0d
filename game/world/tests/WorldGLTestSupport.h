#pragma once
// What the world's headless OpenGL tests share: the facility started on the GL device over a
// scratch data root, aiming a camera, and the colours, brightness and mip chains of their
// fixture textures and pictures.

#include "engine/base/Engine.h"
#include "engine/core/Quaternion.h"
#include "engine/render/Camera.h"
#include "engine/render/D3D8RenderFacility.h"
#include "engine/render/FileMeshFactory.h"
#include "engine/render/ResourceFactories.h"
#include "engine/render/ShaderDesc.h"
#include "engine/render/Texture.h"
#include "engine/render/TransformStack.h"
#include "engine/render/tests/GLTestSupport.h"
#include "engine/render/tests/TextureTestSupport.h"
#include "game/world/tests/KeptTextures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace zk::worldgltest {

inline uint32_t Rgb(int r, int g, int b, int a = 255)
{
    auto c = [](int v) { return uint32_t(std::clamp(v, 0, 255)); };
    return (c(a) << 24) | (c(r) << 16) | (c(g) << 8) | c(b);
}

inline int Luma(uint32_t p) { return (int((p >> 16) & 0xFF) * 299 + int((p >> 8) & 0xFF) * 587 + int(p & 0xFF) * 114) / 1000; }

// A square image with a full mip chain, each level the box average of the one above.
template <typename Fn>
ImageRecord MipChain(int size, Fn fn)
{
    ImageRecord image = testing::MakeImage(size, size, fn);
    image.allowCompression = 0;
    while (image.levels.back().width > 1) {
        const TextureLevel& up = image.levels.back();
        TextureLevel down;
        down.width = up.width / 2;
        down.height = up.height / 2;
        for (int y = 0; y < down.height; ++y) {
            for (int x = 0; x < down.width; ++x) {
                for (int c = 0; c < 4; ++c) {
                    int sum = 0;
                    for (int k = 0; k < 4; ++k)
                        sum += up.pixels[(size_t(2 * y + k / 2) * size_t(up.width) + size_t(2 * x + k % 2)) * 4 + size_t(c)];
                    down.pixels.push_back(uint8_t(sum / 4));
                }
            }
        }
        image.levels.push_back(std::move(down));
    }
    return image;
}

// Unlit, stage 0 passing the vertex colour and alpha through: flat-coloured stand-ins.
inline ShaderDesc VertexColourShader()
{
    ShaderDesc d;
    d.lighting = 0;
    d.stages[0].colorOp = 1;
    d.stages[0].colorArg1 = 1;
    d.stages[0].alphaOp = 1;
    d.stages[0].alphaArg1 = 1;
    return d;
}

// Looks along yaw (0 = -z, growing toward +x) and down by pitch.
inline void Aim(Camera& camera, const Vector3& eye, float yaw, float pitch)
{
    Quaternion qy(Vector3(0, 1, 0), yaw), qp(Vector3(1, 0, 0), pitch), q;
    qy.Multiply(q, qp);
    camera.position = eye;
    camera.position.changed = 1;
    camera.orientation = q;
    camera.orientation.changed = 1;
    camera.Update(0.0f);
}

// The facility on the OpenGL device, headless, over a scratch data root. A fixture starts it
// with StartDevice, adds its own set-up, and stops it with StopDevice once what it made is gone.
class WorldOnGL : public ::testing::Test {
protected:
    void StartDevice(int width, int height)
    {
        w = width;
        h = height;
        std::unique_ptr<D3D8RenderFacility> owned;
        const ::testing::AssertionResult started = testing::StartOnGL(owned, width, height);
        facility = owned.get();
        engine->renderFacility = std::move(owned);
        ASSERT_TRUE(started);
        engine->renderReady = true;
        ASSERT_NE(facility->geomRenderer, nullptr);
    }

    void StopDevice()
    {
        engine->DeleteFacilities();
        facility = nullptr;
        engine.reset();
    }

    // The camera's projection, which the facility builds when it first applies the camera, and
    // the frustum from it.
    void Project(Camera& camera)
    {
        facility->PushCamera(&camera);
        facility->PopCamera();
        camera.UpdateFrustum();
    }

    // Opens a frame through the camera: both buffers cleared, the given culling, no transform.
    void BeginFrame(Camera& camera, int cull)
    {
        facility->BeginScene();
        facility->PushCamera(&camera);
        facility->Clear(ClearColor | ClearDepth);
        facility->SetCullMode(cull);
        facility->transformStack->LoadIdentity();
    }

    void EndFrame()
    {
        facility->PopCamera();
        facility->EndScene();
    }

    RenderFacility::PixelArray Capture()
    {
        RenderFacility::PixelArray pixels;
        facility->CaptureFrontBuffer(&pixels);
        return pixels;
    }
    uint32_t At(const RenderFacility::PixelArray& p, int x, int y) const { return p[size_t(y) * size_t(w) + size_t(x)] & 0xFFFFFFu; }

    testing::DataDir data;
    std::unique_ptr<Engine> engine = std::make_unique<Engine>();
    D3D8RenderFacility* facility = nullptr;
    int w = 0;
    int h = 0;
};

}  // namespace zk::worldgltest
