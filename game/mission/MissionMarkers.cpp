/*
 * Draws the cues of the mission triggers: a bobbing arrow, a see-through sphere and radar blips.
 * Each marker is a scene object that is first tested against the camera's planes and then drawn by
 * pushing its matrix on the engine's transform stack. The arrow's pose comes from the mission
 * clock and is renewed in Update, so the visibility test and the drawing both use the latest pose.
 * The sphere also serves as the shape a photograph's ray is tested against, even when it is not
 * drawn.
 */
#include "game/mission/MissionMarkers.h"

#include "game/mission/MissionObjects.h"

#include "engine/base/Engine.h"
#include "engine/base/MeshFactory.h"
#include "engine/base/RenderFacility.h"
#include "engine/base/SpriteRenderer.h"
#include "engine/render/Camera.h"
#include "engine/render/Mesh.h"
#include "engine/render/TransformStack.h"

#include <cmath>
#include <cstdint>
#include <numbers>

namespace zk::mission {

namespace {

// Loaded once and shared by every marker; the factory keeps them.
Mesh* LoadModel(const char* name)
{
    MeshFactory* meshes = MeshFactory::Instance();
    return meshes != nullptr ? meshes->Load(SharedString(name), nullptr, true) : nullptr;
}

Mesh* ArrowModel()
{
    // Tried once: the first call's result is kept, null included.
    static Mesh* const model = LoadModel("models\\PhotoArrow.zkm");
    return model;
}

Mesh*& SphereModel()
{
    // Returned by reference so that the SphereMarker constructor can fill it in, and try again
    // with the next marker while it is null.
    static Mesh* model = nullptr;
    return model;
}

bool SphereInView(const Camera* camera, const Vector3& centre, float radius)
{
    if (camera == nullptr)
        return false;
    // The plane normals point into the view, so a sphere is out only when its centre lies more
    // than a radius behind one plane. With radius 60, a signed distance of -59 still counts as in
    // view and -61 doesn't.
    for (const Plane& plane : camera->frustum)
        if (plane.normal.Dot(centre) - plane.d < -radius)
            return false;
    for (const Plane* plane : camera->clipPlanes)
        if (plane != nullptr && plane->normal.Dot(centre) - plane->d < -radius)
            return false;
    return true;
}

TransformStack* Transforms()
{
    const Engine* engine = Engine::Instance();
    RenderFacility* facility = engine != nullptr ? engine->renderFacility.get() : nullptr;
    return facility != nullptr ? facility->transformStack : nullptr;
}

} // namespace

// ---- PhotoArrowMarker ----------------------------------------------------------------------

PhotoArrowMarker::PhotoArrowMarker(const Vector3& anchor_) : anchor(anchor_), startTime(CurrentMissionClock())
{
    flags = 11;
    boundRadius = ModelRadius;
    (void)ArrowModel();
    // Gives the marker a valid pose before its first Update; at time 0 it hangs 100 units above
    // the anchor, in the middle of its bob.
    Advance();
}

void PhotoArrowMarker::Advance()
{
    // Worked out from the elapsed time instead of added up per frame, so the motion doesn't depend
    // on the frame rate. At 0.5 s the height is 200, at 1.5 s it is 0, and at 4 s the angle has
    // reached a full turn.
    const float t = CurrentMissionClock() - startTime;
    constexpr float pi = std::numbers::pi_v<float>;
    bobHeight = (std::sin(pi * t) + 1.0f) * 100.0f;
    const float a = pi / 2.0f * t;
    const float c = std::cos(a), s = std::sin(a);
    world = Matrix();
    world.m[0][0] = c;
    world.m[0][2] = -s;
    world.m[2][0] = s;
    world.m[2][2] = c;
    world.m[3][0] = anchor.x;
    world.m[3][1] = anchor.y + bobHeight;
    world.m[3][2] = anchor.z;
}

uint32_t PhotoArrowMarker::Update(WorldBase*, Camera*)
{
    Advance();
    return 0;
}

int PhotoArrowMarker::QueryVisibility(WorldBase*, Camera* camera)
{
    return SphereInView(camera, Top(), ModelRadius) ? 2 : 0;
}

void PhotoArrowMarker::Render(WorldBase*, Camera*)
{
    TransformStack* stack = Transforms();
    Mesh* model = ArrowModel();
    if (stack == nullptr || model == nullptr)
        return;
    // The early return stands before the Push, so the stack is always left as it was found.
    stack->Push();
    stack->Multiply(world);
    model->Render();
    stack->Pop();
}

// ---- SphereMarker --------------------------------------------------------------------------

SphereMarker::SphereMarker(const Vector3& centre_, float radius_, bool visible_)
    : centre(centre_), radius(radius_), visible(visible_), radiusSquared(radius_ * radius_)
{
    flags = 10;
    boundRadius = radius_;
    if (SphereModel() == nullptr)
        SphereModel() = LoadModel("models\\Sphere.zkm");
}

int SphereMarker::QueryVisibility(WorldBase*, Camera* camera)
{
    // Sorted back to front: the sphere is see-through, so players see the area inside.
    return SphereInView(camera, centre, radius) ? 1 : 0;
}

void SphereMarker::Render(WorldBase*, Camera*)
{
    TransformStack* stack = Transforms();
    Mesh* model = SphereModel();
    if (!visible || stack == nullptr || model == nullptr)
        return;
    Matrix m;
    // The radius is used directly as the scale, which fits a model of radius 1.
    m.m[0][0] = radius;
    m.m[1][1] = radius;
    m.m[2][2] = radius;
    m.m[3][0] = centre.x;
    m.m[3][1] = centre.y;
    m.m[3][2] = centre.z;
    stack->Push();
    stack->Multiply(m);
    model->Render();
    stack->Pop();
}

bool SphereMarker::RayHits(const Vector3& origin, const Vector3& direction) const
{
    // While the centre is ahead, the part of v along the ray is taken off and the closest distance
    // remains. Dividing by the squared length means the direction needn't be a unit vector: for a
    // centre 100 ahead and 30 aside with direction (2, 0, 0), t is 200, k is 50 and 30 remains.
    // With the centre behind, or a zero direction, v stays whole, so only an origin inside the
    // sphere hits.
    Vector3 v(centre.x - origin.x, centre.y - origin.y, centre.z - origin.z);
    const float t = v.Dot(direction);
    const float lengthSquared = direction.Dot(direction);
    if (t > 0.0f && lengthSquared > 0.0f) {
        const float k = t / lengthSquared;
        v = Vector3(v.x - k * direction.x, v.y - k * direction.y, v.z - k * direction.z);
    }
    return v.Dot(v) <= radiusSquared;
}

// ---- radar ---------------------------------------------------------------------------------

void DrawRadarBlip(SpriteRenderer* renderer, TextureHandle* blip, const Vector3& player, const Vector3& spot, float x,
                   float y, float radius, float scale)
{
    // The difference is player minus spot, so a spot at greater x is drawn to the left and one at
    // greater z lower down.
    float dx = (player.x - spot.x) / scale;
    float dz = (player.z - spot.z) / scale;
    const float length = std::sqrt(dx * dx + dz * dz);
    // Offsets of 60 and 80 pixels have length 100, so on a scope of radius 50 they become 30 and
    // 40. The test against 0 avoids a division by zero when the radius is 0.
    if (length >= radius && length > 0.0f) {
        dx = dx * radius / length;
        dz = dz * radius / length;
    }
    const float at[2] = {static_cast<float>(static_cast<int32_t>(x + dx)),
                         static_cast<float>(static_cast<int32_t>(y - dz))};
    renderer->DrawTextureAligned(blip, nullptr, 9, at, 9, nullptr, 1);
}

} // namespace zk::mission
