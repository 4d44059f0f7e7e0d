#pragma once

#include "engine/render/Plane.h"

#include <vector>

namespace zk {

class Camera;
class SceneObject;
class WorldBase;

// Draws the mirror images of chosen objects in the sea: the camera mirrored in the plane y = 0,
// everything below that plane clipped away, the culling reversed, the objects drawn once more.
// The ocean surfaces drawn after it cover the images with their translucent water. Main thread
// only.
class ReflectionPass {
public:
    ReflectionPass() = default;
    ReflectionPass(const ReflectionPass&) = delete;
    ReflectionPass& operator=(const ReflectionPass&) = delete;

    // Lists an object to mirror; one already listed is not listed again. The object must stay
    // alive while it is listed.
    void AddObject(SceneObject* object);
    // Empties the list (the mission reset: the objects of the last mission may be gone).
    void Clear();
    // This frame's objects: the listed ones, in order.
    void Update(WorldBase* world, Camera* camera);
    void Render(WorldBase* world, Camera* camera);

    // Negates the y scale of the camera and rebuilds its view and frustum; twice restores it.
    static void Mirror(Camera* camera);

    std::vector<SceneObject*> reflected;
    std::vector<SceneObject*> visible;

private:
    // Only what lies above the sea plane is mirrored.
    Plane seaPlane_{Vector3(0.0f, 1.0f, 0.0f), 0.0f};
};

} // namespace zk
