/*
 * Checks image scaling, conversion of source pixels to 32-bit ARGB and the mip level count against
 * small images whose results are worked out by hand.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "port/gfx/ImageOps.h"

using namespace port::gfx;

TEST(GfxImageOps, ShrinkAveragesFootprints) {
  // 4x2 -> 2x1: each destination pixel is the mean of a 2x2 block.
  std::vector<uint32_t> src = {0xFF000000, 0xFF0000FF, 0xFFFF0000, 0xFFFF0000,
                               0xFF0000FF, 0xFF000000, 0x00FF0000, 0x00FF0000};
  auto out = ResizeTriangle(src, 4, 2, 2, 1);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0], 0xFF000080u);  // blue 510/4 = 127.5 rounds up
  EXPECT_EQ(out[1], 0x80FF0000u);  // alpha (255+255+0+0)/4
}

TEST(GfxImageOps, ShrinkByThirdWeighsPartialPixels) {
  // 3 -> 2: pixel 1 is split between both destination pixels.
  std::vector<uint32_t> src = {0xFF000000, 0xFF000090, 0xFF0000F0};
  // Each result covers 1.5 source pixels: (0 + 72) / 1.5 = 48 on the left and (72 + 240) / 1.5 =
  // 208 on the right.
  auto out = ResizeTriangle(src, 3, 1, 2, 1);
  EXPECT_EQ(out[0] & 0xFF, uint32_t(std::lround((0 * 1.0 + 0x90 * 0.5) / 1.5)));
  EXPECT_EQ(out[1] & 0xFF, uint32_t(std::lround((0x90 * 0.5 + 0xF0 * 1.0) / 1.5)));
}

TEST(GfxImageOps, EnlargeInterpolatesAndClampsEdges) {
  std::vector<uint32_t> src = {0xFF000000, 0xFF0000FF};
  // Destination centres fall at -0.25, 0.25, 0.75 and 1.25 in source pixels, so the inner two give
  // 63.75 and 191.25 before rounding.
  auto out = ResizeTriangle(src, 2, 1, 4, 1);
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[0] & 0xFF, 0u);     // clamped at the edge
  EXPECT_EQ(out[1] & 0xFF, 64u);    // 0.25 of the way
  EXPECT_EQ(out[2] & 0xFF, 191u);
  EXPECT_EQ(out[3] & 0xFF, 255u);
  auto one = ResizeTriangle({0x12345678}, 1, 1, 3, 5);
  for (uint32_t p : one) EXPECT_EQ(p, 0x12345678u);
}

TEST(GfxImageOps, SourceFormatsAndRejectedImages) {
  const uint8_t bgr[6] = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60};
  std::vector<uint32_t> out;
  ASSERT_TRUE(SourceToArgb({bgr, 2, 1, 6, SourceFormat::R8G8B8}, out));
  // Bytes lie blue first in memory, and alpha is filled in as opaque.
  EXPECT_EQ(out[0], 0xFF302010u);
  EXPECT_EQ(out[1], 0xFF605040u);
  EXPECT_FALSE(SourceToArgb({bgr, 2, 1, 5, SourceFormat::R8G8B8}, out));  // pitch short of a row
  EXPECT_FALSE(SourceToArgb({nullptr, 2, 1, 8, SourceFormat::A8R8G8B8}, out));
  EXPECT_FALSE(SourceToArgb({bgr, 0, 1, 8, SourceFormat::A8R8G8B8}, out));
  EXPECT_EQ(FullMipCount(256, 256), 9);
  // The longer side decides: 256 halves eight times to reach 1, which makes nine levels.
  EXPECT_EQ(FullMipCount(256, 64), 9);
  EXPECT_EQ(FullMipCount(1, 1), 1);
}
