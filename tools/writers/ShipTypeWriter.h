#pragma once

#include "engine/core/SharedString.h"
#include "engine/core/Vector3.h"

#include <cstdint>
#include <vector>

namespace zk {

// One gun mount of a ship-type file, in file order: where it sits, its rotation as an axis and
// an angle, and three texts and a float that the game keeps without using.
struct ShipMountFile {
    Vector3 position;
    Vector3 axis;
    float angle = 0.0f;
    SharedString text1;
    SharedString text2;
    float value = 0.0f;
    SharedString text3;
};

// A ship-type file "Ships\<name>.yps" as it is laid out.
struct ShipTypeFile {
    SharedString kind;      // "Ship"
    SharedString meshName;  // under "Ships\<name>\"
    float hitPoints = 0.0f;
    std::vector<ShipMountFile> mounts;
};

// The file's bytes: "YP ", the texts bit-inverted after their int32 lengths, the hit points, the
// mount count and the mounts, vectors as three float32.
std::vector<uint8_t> EncodeShipType(const ShipTypeFile& file);

// Writes the bytes of EncodeShipType. False when the file could not be written.
bool WriteShipType(const SharedString& path, const ShipTypeFile& file);

}  // namespace zk
