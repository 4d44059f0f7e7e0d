#pragma once
// Pixel conversion and scaling used when textures are loaded from memory.
#include <cstdint>
#include <vector>

#include "port/gfx/Types.h"

namespace port::gfx {

// Reads a source image into 0xAARRGGBB pixels (R8G8B8 gets alpha 255). False when the image
// is empty, has no pixels or a pitch shorter than a row.
bool SourceToArgb(const SourceImage& source, std::vector<uint32_t>& out);

// Scales with a triangle filter: shrinking averages each destination pixel's footprint with
// every source pixel weighted by how much of it lies inside; enlarging interpolates linearly
// between the nearest source pixels (edges clamp). Equal sizes copy.
std::vector<uint32_t> ResizeTriangle(const std::vector<uint32_t>& src, int sw, int sh, int dw,
                                     int dh);

// Number of levels of a full chain for the given size (256x256 has 9).
int FullMipCount(int width, int height);

}  // namespace port::gfx
