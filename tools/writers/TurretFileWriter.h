#pragma once

#include "engine/core/SharedString.h"

#include <cstdint>
#include <vector>

namespace zk {

// One entry of "Misc\turrets.gtf" as the file holds it: the second coordinate is the world's z,
// the third the height.
struct TurretFileEntry {
    SharedString name;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

// The file's bytes: the int32 count, then per entry the bit-inverted name (int32 length first)
// and the three floats.
std::vector<uint8_t> EncodeTurretFile(const std::vector<TurretFileEntry>& entries);

// Writes the bytes of EncodeTurretFile. False when the file could not be written.
bool WriteTurretFile(const SharedString& path, const std::vector<TurretFileEntry>& entries);

}  // namespace zk
