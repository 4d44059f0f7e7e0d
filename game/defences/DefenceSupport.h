#pragma once
// What the ships, gun turrets and SAM sites share: the fighters they watch, the lock marks, the
// aim rotation, the visibility test and their sounds.

#include "engine/core/Quaternion.h"
#include "engine/core/Vector3.h"

#include <memory>
#include <vector>

namespace zk {
class Camera;
class CollisionListener;
class Target;
class Mesh;
class RigidBody;
class Sound;
struct BoundingBox;
}

namespace zk::units {
class Fighter;
}

namespace zk::defences {

// The radius within which a defence engages the player's side.
constexpr float EngageRange = 8000.0f;

float FrameTime();

inline Vector3 Cross(const Vector3& a, const Vector3& b)
{
    return Vector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
float Length(const Vector3& v);

// The fighters in play on a side, in list order (none without the units' fighter manager).
const std::vector<units::Fighter*>& SideFighters(int side);

// Side 0's living fighters closer than EngageRange to the point, in list order; each is told it
// is radar-locked.
std::vector<units::Fighter*> MarkCandidates(const Vector3& from);

// Every fighter of both sides loses its radar-lock and missile-lock marks.
void ClearLockMarks();

Vector3 BodyPosition(const RigidBody& body);
Quaternion BodyOrientation(const RigidBody& body);

// The aim of the ships and ground defences: the rotation whose -z points toward the target, its
// up kept as near the current rotation's up as the new -z allows (for a turn about the vertical,
// the current rotation with its third column replaced by the unit vector with z negated, and its
// first by the cross product of the second and the new third). False, leaving `out` alone, for a
// zero vector or a target straight along the current up.
bool AimRotation(const Quaternion& current, const Vector3& toTarget, Quaternion& out);

// The bounding sphere against the camera's frustum and every extra clip plane that is set.
bool SphereVisible(const Camera* camera, const Vector3& centre, float radius);

// The axis-aligned box of the mesh's first frame; a zero box without one.
BoundingBox MeshBox(const Mesh* mesh);

// The body of a gun turret or SAM site: a box of the mesh box's full size, kind "Wumpel", mass
// 1000 with the inertia of a sphere of 1000, kinematic, disabled until placed, category 0x50.
std::unique_ptr<Target> MakeGroundTarget(const BoundingBox& box, float health, CollisionListener* listener);

// A ground defence's destruction: one explosion sprite and a ground blast at the point, and the
// lock marks of every fighter cleared.
void BlowUpGroundDefence(const Vector3& at);

// A sound of the game's effects group with its 3D distances; null without an audio device.
Sound* MakeSound(const char* file, bool is3D, float nearDistance, float farDistance);
void DropSound(Sound*& sound);

} // namespace zk::defences
