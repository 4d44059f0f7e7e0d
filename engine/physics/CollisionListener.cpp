/*
 * Supplies defaults for listeners that override only some callbacks: contacts pass and no pair is
 * ignored, but both triangle tests answer false, so setting their mask bits without overriding
 * them drops the triangles.
 */
#include "engine/physics/CollisionListener.h"

namespace zk {

bool CollisionListener::AcceptTriangle(CollisionObject*, CollisionObject*, int) { return false; }
bool CollisionListener::IgnoreCollision(CollisionObject*, CollisionObject*) { return false; }
bool CollisionListener::AcceptRayTriangle(CollisionObject*, CollisionObject*, int, float, float)
{
    return false;
}
void CollisionListener::OnTriangles(const int32_t*, int) {}
bool CollisionListener::OnContact(CollisionObject*, CollisionObject*, Vector3*, Vector3*, float*)
{
    return true;
}
void CollisionListener::OnTouch(CollisionObject*, CollisionObject*) {}

} // namespace zk
