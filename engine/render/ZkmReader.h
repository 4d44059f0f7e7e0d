#pragma once

#include "engine/core/InputStream.h"
#include "engine/core/SharedString.h"
#include "engine/render/MeshData.h"

#include <cstdint>

namespace zk {

constexpr int32_t ZkmVersion = 80;
// Deeper bone trees are refused: the reader and every consumer walk them recursively.
constexpr int32_t ZkmMaxBoneDepth = 64;

// Reads ZKM files into a MeshData; makes no device object and requests no texture. A loader then
// binds the textures (BindMeshTextures) and has the render facility build the device mesh.
class ZkmReader {
public:
    // Reads the file named by data.name. On rejection prints one line and leaves data as it was.
    static bool Read(MeshData& data);
    // The same from a stream of `size` bytes positioned at its start; `data.name` names it in the
    // messages.
    static bool Parse(InputStream& in, int32_t size, MeshData& data);
};

}  // namespace zk
