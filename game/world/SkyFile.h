#pragma once

#include "engine/core/SharedString.h"

#include <cstdint>

namespace zk {

// The contents of a sky file "Textures\<sky>\<sky>.sky": 29 bytes, little-endian, no header.
struct SkyFile {
    static constexpr int32_t Size = 29;

    int32_t channels[4] = {0, 0, 0, 0};  // three colour channels, then alpha; low byte used
    uint8_t flare = 0;                    // the game places its sun lens flare when not 0
    float sun[3] = {0.0f, 0.0f, 0.0f};    // direction towards the sun, as stored
};

enum class SkyFileResult { Read, Missing, TooShort };

// Reads the sky file at path into out. A missing file or one shorter than 29 bytes leaves out
// as it was.
SkyFileResult ReadSkyFile(const SharedString& path, SkyFile& out);

} // namespace zk
