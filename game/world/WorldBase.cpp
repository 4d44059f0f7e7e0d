/*
 * Keeps the engine objects of a game world and draws the ones the camera can see. Objects are
 * registered through the collision world between a pair of callbacks, and the same collision world
 * finds the visible ones. CollectVisible has to run before the two render calls, which read the
 * lists it filled and leave them as they are.
 */
#include "game/world/WorldBase.h"

#include "engine/base/SceneObject.h"
#include "engine/render/Camera.h"

#include <algorithm>
#include <cmath>

namespace zk {

// physicsWorld points into this very object, so a copied WorldBase would drive the collision world
// of its source.
WorldBase::WorldBase() : physicsWorld(&collisionWorld) {}

void WorldBase::AddObject(SceneObject* object)
{
    object->OnAdding(this);
    collisionWorld.AddObject(object);
    object->OnAdded(this);
}

void WorldBase::RemoveObject(SceneObject* object)
{
    object->OnRemoving(this);
    collisionWorld.RemoveObject(object);
    object->OnRemoved(this);
}

void WorldBase::UpdateObjects(Camera* camera)
{
    collisionWorld.Update(this, camera);
}

void WorldBase::CollectVisible(Camera* camera, bool rootOnly)
{
    sortedList.clear();
    opaqueList.clear();
    collisionWorld.CollectVisible(this, camera, sortedList, opaqueList, rootOnly);
}

void WorldBase::RenderOpaque(Camera* camera)
{
    for (SceneObject* object : opaqueList)
        object->Render(this, camera);
}

void WorldBase::RenderSorted(Camera* camera)
{
    // The list is not reordered; each pass picks the farthest undrawn object, so n objects cost n
    // times n checks. Squared distances 4, 9, 9 draw as entries 1, 2, 0.
    const size_t n = sortedList.size();
    // The flags only grow and are reused between calls, so just the first n are cleared.
    if (drawnFlags.size() < n)
        drawnFlags.resize(n);
    std::fill_n(drawnFlags.begin(), n, uint8_t{0});
    const Vector3 eye = camera->position;
    for (size_t pass = 0; pass < n; ++pass) {
        size_t farthest = n;
        float best = -1.0f;
        for (size_t i = 0; i < n; ++i) {
            if (drawnFlags[i])
                continue;
            const Vector3 d = sortedList[i]->position - eye;
            const float distance = d.Dot(d);
            // Strictly greater keeps the first of equal distances.
            if (farthest == n || distance > best) {
                farthest = i;
                best = distance;
            }
        }
        drawnFlags[farthest] = 1;
        sortedList[farthest]->Render(this, camera);
    }
}

void WorldBase::SetBounds(std::span<const Vector3> vertices, float cellSize)
{
    Vector3 extent(0.0f, 0.0f, 0.0f);
    for (const Vector3& v : vertices) {
        extent.x = std::max(extent.x, std::fabs(v.x));
        extent.y = std::max(extent.y, std::fabs(v.y));
        extent.z = std::max(extent.z, std::fabs(v.z));
    }
    // The extents are measured from the origin: heights of -30 and 20 give 30 and then 3000.
    extent.y *= 100.0f;
    collisionWorld.SetBounds(extent, cellSize);
}

} // namespace zk
