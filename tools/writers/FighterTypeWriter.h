#pragma once

#include "engine/core/SharedString.h"
#include "engine/core/Vector3.h"

#include <cstdint>
#include <vector>

namespace zk {

// A fighter-type file "Fighters\<name>.YPF" as it is laid out, field by field. The counts the file
// stores are the sizes of the lists, except where a field below says otherwise.
struct FighterTypeFile {
    SharedString typeName;
    SharedString requestName;
    SharedString description1;
    SharedString description2;
    int32_t storedValue = 0;
    SharedString hullMesh;
    std::vector<SharedString> partMeshes;
    SharedString propellerFlag;  // "P" gives propellers
    std::vector<Vector3> propellerPositions;
    std::vector<Vector3> steerFlapPivots;
    std::vector<Vector3> tailFlapPivots;
    std::vector<Vector3> frontFlapPivots;
    std::vector<Vector3> pointList1;
    std::vector<Vector3> pointList2;
    // Stored with a count one less than its length; an empty list is written as one zero vector.
    std::vector<Vector3> pointList3;
    std::vector<Vector3> turretPositions;
    std::vector<Vector3> referencePoints;
    std::vector<float> flightParameters;
};

// The file's bytes: "YP ", the names bit-inverted after their int32 lengths, the propeller flag
// plain, the lists with their counts, vectors as three float32.
std::vector<uint8_t> EncodeFighterType(const FighterTypeFile& file);

// Writes the bytes of EncodeFighterType. False when the file could not be written.
bool WriteFighterType(const SharedString& path, const FighterTypeFile& file);

}  // namespace zk
