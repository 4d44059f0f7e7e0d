#pragma once

#include "engine/core/SharedString.h"
#include "engine/core/Vector3.h"

#include <cstdint>
#include <vector>

namespace zk {

class Mesh;
class Sound;

// One aircraft model read from its fighter-type file "Fighters\<file>": names, meshes, the places
// of its moving parts and the flight parameters every fighter of the type copies on reset.
//
// The file is little-endian: the magic "YP ", then each field directly after the one before.
// Encoded strings are an int32 length and that many bit-inverted bytes; the propeller flag is a
// plain string. A file that is too short, has the wrong magic, has a count or length the rest of
// the file cannot hold, fewer than 25 flight parameters, fewer than three reference points, a
// parameter that is not finite or a maximum speed (parameter 4) not above 0 is rejected whole:
// the type stays empty and loads no meshes.
class FighterType {
public:
    static constexpr int32_t MinFlightParameters = 25;
    static constexpr int32_t MinReferencePoints = 3;

    // Reads "Fighters\<fileName>" (a bare file name such as "F16.YPF") and loads its meshes.
    explicit FighterType(const SharedString& fileName);
    virtual ~FighterType();
    FighterType(const FighterType&) = delete;
    FighterType& operator=(const FighterType&) = delete;

    // Every mesh of the type through the mesh factory, cached. Run once, by the constructor.
    void LoadMeshes();
    // A new 3D "Engine.wav" in the game's effects group, kept as the type's engine sound; each
    // fighter plays a clone of it. Null without an audio device.
    Sound* LoadEngineSound();
    // A copy of the flight parameters.
    std::vector<float> GetFlightParameters() const;

    // Meshes as the factory hands them out; the factory and the device keep them (types live until
    // process exit), so the type frees none.
    Mesh* hullMesh = nullptr;
    Mesh* propellerMesh = nullptr;
    Mesh* cockpitMesh = nullptr;
    Mesh* wingMesh1 = nullptr;
    Mesh* wingMesh2 = nullptr;
    std::vector<Mesh*> turretMeshes;
    std::vector<Mesh*> partMeshes;
    std::vector<Mesh*> steerFlapMeshes;
    std::vector<Mesh*> tailFlapMeshes;
    std::vector<Mesh*> frontFlapMeshes;

    SharedString typeName;
    SharedString requestName;
    SharedString description1;
    SharedString description2;
    // The file name without its last four characters: the type's mesh folder under "Fighters".
    SharedString baseName;
    SharedString hullMeshName;
    SharedString propellerFlag;
    int32_t storedValue = 0;
    int32_t steerFlapCount = 0;
    int32_t tailFlapCount = 0;
    int32_t frontFlapCount = 0;
    std::vector<SharedString> partMeshNames;

    Sound* engineSound = nullptr;

    std::vector<Vector3> propellerPositions;
    std::vector<Vector3> steerFlapPivots;
    std::vector<Vector3> tailFlapPivots;
    std::vector<Vector3> frontFlapPivots;
    std::vector<Vector3> pointList1;  // the exhausts, where the fire trail starts
    std::vector<Vector3> pointList2;
    std::vector<Vector3> pointList3;  // one more entry than its stored count
    std::vector<Vector3> turretPositions;
    // [0] centre-of-mass offset, [1] kept only, [2] cockpit position.
    std::vector<Vector3> referencePoints;
    std::vector<float> flightParameters;

    // True when the file was read (false for a rejected file).
    bool IsValid() const { return valid_; }

private:
    bool Read(const SharedString& fileName);

    bool valid_ = false;
};

// Whether a request names this type. A rejected type, whose request name is empty, matches none.
bool MatchesRequest(const FighterType& type, const SharedString& request);

}  // namespace zk
