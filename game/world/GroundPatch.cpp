#include "game/world/GroundPatch.h"

#include "engine/render/Camera.h"

namespace zk {

int GroundPatch::QueryVisibility(WorldBase*, Camera* camera)
{
    if (!shown || group == nullptr)
        return 0;
    const Vector3 centre = position + boundCentre;
    const float dx = centre.x - camera->position.x;
    const float dz = centre.z - camera->position.z;
    // Range is judged on the ground plane: a patch straight below a high camera stays in.
    const float d2 = dx * dx + dz * dz;
    const float reach = camera->farDistance + boundRadius;
    if (d2 > reach * reach)
        return 0;
    for (const Plane& p : camera->frustum)
        if (p.normal.Dot(centre) - p.d <= -boundRadius)
            return 0;
    for (const Plane* p : camera->clipPlanes)
        if (p != nullptr && p->normal.Dot(centre) - p->d <= -boundRadius)
            return 0;
    // Farthest first; an equal distance goes before the older entry, so it is filled later.
    auto& list = group->visible;
    auto at = list.begin();
    while (at != list.end() && at->distance2 > d2)
        ++at;
    list.insert(at, PatchGroup::Entry{this, d2});
    return 0;
}

} // namespace zk
