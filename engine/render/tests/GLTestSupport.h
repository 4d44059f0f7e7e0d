#pragma once
// Set-up and pixel helpers for the tests that draw on the OpenGL device, headless.

#include "port/gfx/testing/PictureFile.h"
#include "engine/render/D3D8RenderFacility.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace zk::testing {

// A facility on the OpenGL device, started as the entry starts it: best adapter, the mode, Init.
inline ::testing::AssertionResult StartOnGL(std::unique_ptr<D3D8RenderFacility>& facility, int width, int height)
{
    std::string why;
    auto driver = port::gfx::CreateGLDriver(&why);
    if (driver == nullptr)
        return ::testing::AssertionFailure() << "no OpenGL driver: " << why;
    facility = std::make_unique<D3D8RenderFacility>(std::move(driver), nullptr);
    facility->SelectDevice(-1);
    if (!facility->SetMode(DisplayMode{width, height, 32, -1}))
        return ::testing::AssertionFailure() << "no " << width << "x" << height << " mode";
    facility->Init();
    if (!facility->IsInitialised())
        return ::testing::AssertionFailure() << "the facility did not initialise";
    return ::testing::AssertionSuccess();
}

// Each colour channel of got within tolerance of want's (alpha is not compared).
inline ::testing::AssertionResult Near(uint32_t got, uint32_t want, int tolerance)
{
    for (int shift : {16, 8, 0}) {
        const int g = int((got >> shift) & 0xFF);
        const int w = int((want >> shift) & 0xFF);
        if (std::abs(g - w) > tolerance) {
            char text[96];
            std::snprintf(text, sizeof text, "got 0x%06X, want 0x%06X (tolerance %d)", got & 0xFFFFFFu,
                          want & 0xFFFFFFu, tolerance);
            return ::testing::AssertionFailure() << text;
        }
    }
    return ::testing::AssertionSuccess();
}

// b over a with weight t, per colour channel, rounded.
inline uint32_t Mix(uint32_t a, uint32_t b, float t)
{
    uint32_t out = 0;
    for (int shift : {16, 8, 0}) {
        const float v = float((a >> shift) & 0xFF) * (1 - t) + float((b >> shift) & 0xFF) * t;
        out |= uint32_t(std::lround(v)) << shift;
    }
    return out;
}

// Writes a captured picture to $ZK_TEST_BINARY_DIR/<folder>/<name>.ppm and .png for a reviewer;
// failing to write it is not a test failure.
inline void SavePpm(const std::string& folder, const std::string& name, const RenderFacility::PixelArray& pixels,
                    int width, int height)
{
    if (pixels.size() < size_t(std::max(width, 0)) * size_t(std::max(height, 0)))
        return;
    const char* root = std::getenv("ZK_TEST_BINARY_DIR");
    ::port::gfx::testing::WritePicture(std::filesystem::path(root ? root : ".") / folder, name, pixels.data(), width,
                                     height);
}

}  // namespace zk::testing
