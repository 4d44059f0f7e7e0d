#pragma once

#include "engine/core/SharedString.h"

#include <cstdint>
#include <vector>

namespace zk {

// A sky file's fields as written: three colour channels and the alpha as int32, the flare flag,
// the sun direction as stored (the reader normalises it).
struct SkyFileFields {
    int32_t channels[4] = {255, 255, 255, 255};
    uint8_t flare = 0;
    float sun[3] = {0.0f, 1.0f, 0.0f};
};

// The 29 bytes of a sky file.
std::vector<uint8_t> EncodeSkyFile(const SkyFileFields& fields);

// Writes the bytes of EncodeSkyFile. False when the file could not be written.
bool WriteSkyFile(const SharedString& path, const SkyFileFields& fields);

}  // namespace zk
