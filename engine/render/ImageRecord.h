#pragma once

#include "engine/core/SharedString.h"

#include <cstdint>
#include <vector>

namespace zk {

class TextureHandle;

// One mip level: rows top to bottom, width x height x bytes-per-pixel bytes in the file's
// channel order (blue, green, red[, alpha]).
struct TextureLevel {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels;
};

// Engine texture modes of the pixel data a reader hands over.
constexpr int32_t TextureModeArgb32 = 0;
constexpr int32_t TextureModeRgb24 = 4;

// Load-option bits of ImageRecord::param.
constexpr uint32_t TextureParamMirror = 1;  // mirror every level vertically
constexpr uint32_t TextureParamClamp = 2;   // clamp texture coordinates instead of wrapping

// A texture request: what to read, and after reading, the levels and how the texture manager
// should store them.
struct ImageRecord {
    SharedString name = "Invalid texture";
    TextureHandle* handle = nullptr;  // receives the texture; null = read but create nothing
    int32_t reserved = 0;             // set to 0 by the reader
    int32_t sourceFormat = TextureModeArgb32;
    uint8_t allowCompression = 0;
    uint8_t fullAlpha = 0;
    uint8_t wrapU = 0;
    uint8_t wrapV = 0;
    std::vector<TextureLevel> levels;  // largest first
    uint32_t param = 0;

    // 4 for 32-bit ARGB, else 3.
    int32_t BytesPerPixel() const { return sourceFormat == TextureModeArgb32 ? 4 : 3; }
};

}  // namespace zk
