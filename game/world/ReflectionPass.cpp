/*
 * Draws the listed objects once more through a camera mirrored at the sea plane, then turns the
 * camera back. Update copies the list that Render draws, so an object added later first appears
 * after the next Update. The clip plane and the mirroring last only for the draw.
 */
#include "game/world/ReflectionPass.h"

#include "engine/base/Engine.h"
#include "engine/base/RenderFacility.h"
#include "engine/base/SceneObject.h"
#include "engine/render/Camera.h"

#include <algorithm>

namespace zk {

void ReflectionPass::AddObject(SceneObject* object)
{
    // The mission start lists the player's fighter at every sea mission.
    if (std::find(reflected.begin(), reflected.end(), object) == reflected.end())
        reflected.push_back(object);
}

void ReflectionPass::Clear()
{
    reflected.clear();
    // Emptied too, so that Render cannot reach objects of the ended mission before the next
    // Update.
    visible.clear();
}

void ReflectionPass::Update(WorldBase*, Camera*)
{
    visible = reflected;
}

void ReflectionPass::Mirror(Camera* camera)
{
    camera->scale.y = -camera->scale.y;
    camera->UpdateView();
    camera->UpdateFrustum();
}

void ReflectionPass::Render(WorldBase* world, Camera* camera)
{
    Engine* engine = Engine::Instance();
    RenderFacility* facility = engine != nullptr ? engine->renderFacility.get() : nullptr;
    if (camera == nullptr || facility == nullptr)
        return;
    camera->AddClipPlane(&seaPlane_);
    Mirror(camera);
    // The mirror reverses the winding of every triangle on the screen.
    facility->SetCullMode(2);
    facility->PushCamera(camera);
    for (SceneObject* object : visible)
        object->Render(world, camera);
    camera->RemoveClipPlane(&seaPlane_);
    Mirror(camera);
    facility->SetCullMode(1);
    facility->PopCamera();
}

} // namespace zk
