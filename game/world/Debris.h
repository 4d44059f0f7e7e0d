#pragma once

#include "engine/core/Quaternion.h"
#include "engine/core/Vector3.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace zk {

class Camera;
class Mesh;

struct DebrisPiece {
    Vector3 position;
    Vector3 velocity;
    Quaternion orientation;
    int32_t mesh = 0;  // index into its kind's list
    float spinY = 0.0f, spinZ = 0.0f, spinX = 0.0f;  // radians per update
};

struct DebrisBurst {
    float life = 0.0f;  // seconds left
    int32_t kind = 0;   // 0 plane, 1 building, 2 wood, 3 boat
    std::vector<DebrisPiece> pieces;
};

// Wreckage thrown when something is destroyed: small meshes of one kind that fly out, fall and
// tumble for a given time. They collide with nothing.
class Debris {
public:
    // Loads every "models\<kind>_mesh*.zkm" of the four kinds.
    explicit Debris(int capacity);
    ~Debris();
    Debris(const Debris&) = delete;
    Debris& operator=(const Debris&) = delete;

    // Nothing while capacity bursts run, for a kind outside 0 to 3 or a kind without meshes.
    void Spawn(int kind, const Vector3* position, int count, float life);
    void Update(Camera* camera, float dt);
    void Render();

    const std::vector<Mesh*>& MeshesOf(int kind) const;

    int32_t capacity;
    float gravity = -35.0f;
    std::vector<Mesh*> planeMeshes, buildingMeshes, woodMeshes, boatMeshes;  // owned
    std::vector<DebrisBurst> bursts;
};

} // namespace zk
