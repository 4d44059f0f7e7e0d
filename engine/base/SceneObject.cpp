#include "engine/base/SceneObject.h"

#include "engine/core/Debugger.h"

namespace zk {

// The defaults only exist so that a class which forgets an override shows up in the log.
uint32_t SceneObject::Update(WorldBase*, Camera*)
{
    Debugger::Get().Printf("Nonefficient usage of Update() detected");
    return 0;
}

int SceneObject::QueryVisibility(WorldBase*, Camera*)
{
    Debugger::Get().Printf("Nonefficient usage of QueryVisibility() detected");
    return 0;
}

void SceneObject::Render(WorldBase*, Camera*)
{
    Debugger::Get().Printf("Nonefficient usage of Render() detected");
}

void SceneObject::OnAdding(WorldBase*) {}
void SceneObject::OnAdded(WorldBase*) {}
void SceneObject::OnRemoving(WorldBase*) {}
void SceneObject::OnRemoved(WorldBase*) {}

} // namespace zk
