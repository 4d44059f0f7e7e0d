#pragma once

#include "engine/core/Quaternion.h"
#include "engine/core/SharedString.h"
#include "engine/core/Vector3.h"
#include "engine/render/MeshData.h"

#include <cstdint>
#include <vector>

namespace zk {

// A group of the grouped subset form: the reader bakes its rotation and then its position into
// the vertices of its subsets' ranges.
struct ZkmGroup {
    SharedString name;
    Vector3 position;
    Quaternion rotation;
    int32_t subsetCount = 0;  // takes the frame's next subsets in order
};

struct ZkmLayout {
    int32_t version = 80;
    // Per frame (by index), the groups its subsets are written in; used only for frames without
    // the direct-form flag. A frame without an entry (or with an empty one) is written as one
    // group at the origin holding all its subsets, which the reader leaves unmoved.
    std::vector<std::vector<ZkmGroup>> frameGroups;
};

// The bytes of a ZKM file holding the record as given: vertices as stored (before any group
// transform), texture names as stored, each material's references from materialTextureRefs
// (all -1 when that array is empty), sets by name only, the marker trailer only when there are
// markers. Empty when the record cannot be written: a subset pointer that is not into the
// record's arrays, group subset counts that do not add up to the frame's, a direct-form value
// outside -128..127, or materialTextureRefs not parallel to materials.
std::vector<uint8_t> EncodeZkm(const MeshData& mesh, const ZkmLayout& layout = {});

bool WriteZkm(const SharedString& path, const MeshData& mesh, const ZkmLayout& layout = {});

}  // namespace zk
