/*
 * Draws routes as debug lines and owns the waypoints they join. Any set built with a render
 * facility at hand makes whichever shared line state is still null, so later sets reuse the pair.
 * Allocate fills a set, DebugDraw walks it, and both depend on count matching the array's length.
 */
#include "game/world/WaypointSet.h"

#include "engine/base/Engine.h"
#include "engine/base/RenderFacility.h"
#include "engine/render/D3D8GeomRenderer.h"
#include "engine/render/MeshMaterial.h"
#include "engine/render/ShaderDesc.h"

namespace zk {

namespace {

RenderFacility* Facility()
{
    Engine* engine = Engine::Instance();
    return engine ? engine->renderFacility.get() : nullptr;
}

} // namespace

Shader* WaypointSet::lineShader = nullptr;
Material* WaypointSet::lineMaterial = nullptr;

WaypointSet::WaypointSet()
{
    RenderFacility* facility = Facility();
    if (!facility)
        return;
    if (!lineShader) {
        // Unlit and over everything: the routes show through the ground.
        ShaderDesc desc;
        desc.lighting = 0;
        desc.depthFunction = 0;
        lineShader = facility->AddShader(desc);
    }
    if (!lineMaterial) {
        MeshMaterial material;
        material.diffuse = Color{1, 1, 1, 1};
        material.specular = Color{1, 1, 1, 1};
        lineMaterial = facility->AddMaterial(material);
    }
}

void WaypointSet::Allocate(int32_t n)
{
    // Clearing comes before the size test, so a zero or negative n leaves an empty set, not the
    // old waypoints.
    Clear();
    if (n <= 0)
        return;
    waypoints = std::make_unique<Waypoint[]>(static_cast<size_t>(n));
    count = n;
}

void WaypointSet::Clear()
{
    waypoints.reset();
    // The count falls with the array, since DebugDraw takes it as its only bound.
    count = 0;
}

void WaypointSet::DebugDraw()
{
    RenderFacility* facility = Facility();
    if (!facility)
        return;
    facility->SetMaterial(lineMaterial);
    facility->SetShader(lineShader);
    D3D8GeomRenderer* lines = facility->geomRenderer;
    if (!lines)
        return;
    for (int32_t i = 0; i < count; ++i) {
        const Waypoint& w = waypoints[static_cast<size_t>(i)];
        const Vector3 top = w.position + Vector3(0.0f, 20.0f * static_cast<float>(w.level + 1), 0.0f);
        lines->DrawLine(&w.position, &top, nullptr);
        // A link stored at both ends is drawn twice, once from each waypoint.
        for (const Waypoint* link : w.links)
            lines->DrawLine(&w.position, &link->position, nullptr);
    }
}

void WaypointSet::ForgetLineStates()
{
    lineShader = nullptr;
    lineMaterial = nullptr;
}

} // namespace zk
