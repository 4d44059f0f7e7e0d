#pragma once

#include "engine/core/Quaternion.h"
#include "engine/core/SharedString.h"
#include "engine/core/Vector3.h"

#include <array>
#include <cstdint>
#include <vector>

namespace zk {
class Mesh;
}

namespace zk::defences {

class Ship;

// One gun mount of a ship type. The texts and the float are kept only; the texts sit in the
// reverse of their file order.
struct ShipMount {
    std::array<SharedString, 3> texts;
    float value = 0.0f;
    Vector3 position;
    Quaternion rotation;
};

// A ship model read once from "Ships\<file>": the kind text, the mesh, the hit points and the gun
// mounts, with the pool of its ships taken out of play.
//
// The file is little-endian: "YP ", the encoded kind text and mesh name (an int32 length and that
// many bit-inverted bytes), the hit points, the mount count and the mounts (position, rotation
// axis, angle, a text, a text, a float, a text: 44 bytes plus the texts). A file shorter than 10
// bytes, with the wrong magic, a count or length the rest cannot hold, or bytes left after the
// last mount is rejected whole: the type stays empty and no ship of it is spawned.
class ShipType {
public:
    static constexpr int64_t MountBytes = 44;

    // Reads "Ships\<fileName>"; the base name is the file name without its last four characters.
    explicit ShipType(const SharedString& fileName);
    virtual ~ShipType();
    ShipType(const ShipType&) = delete;
    ShipType& operator=(const ShipType&) = delete;

    // "Ships\<base name>\<mesh name>" through the mesh factory, cached.
    void LoadMesh();
    bool IsValid() const { return valid_; }

    std::vector<Ship*> pool;
    Mesh* mesh = nullptr;
    SharedString kind;
    SharedString meshName;
    SharedString baseName;
    float hitPoints = 0.0f;
    std::vector<ShipMount> mounts;

private:
    bool Read(const SharedString& fileName);

    bool valid_ = false;
};

} // namespace zk::defences
