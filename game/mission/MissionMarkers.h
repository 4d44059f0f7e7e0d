#pragma once
// What the triggers show the player: an arrow over a spot, a sphere around an area, radar blips.

#include "engine/core/Matrix.h"
#include "engine/core/Vector3.h"
#include "engine/base/SceneObject.h"

namespace zk {
class Mesh;
class SpriteRenderer;
class TextureHandle;
}

namespace zk::mission {

// Bobs between 0 and 200 units above its anchor every 2 seconds and turns once every 4.
class PhotoArrowMarker final : public SceneObject {
public:
    // The arrow model's bounding radius (the model is written with its tip at the origin).
    static constexpr float ModelRadius = 60.0f;

    explicit PhotoArrowMarker(const Vector3& anchor);

    uint32_t Update(WorldBase* world, Camera* camera) override;
    int QueryVisibility(WorldBase* world, Camera* camera) override;
    void Render(WorldBase* world, Camera* camera) override;

    // The pose at the mission clock now.
    void Advance();
    Vector3 Top() const { return Vector3(anchor.x, anchor.y + bobHeight, anchor.z); }

    Vector3 anchor;
    float bobHeight = 0.0f;
    float startTime = 0.0f;
    Matrix world;
};

// The sphere around an area; drawn (blended, by its model's material) only when visible.
class SphereMarker final : public SceneObject {
public:
    SphereMarker(const Vector3& centre, float radius, bool visible);

    uint32_t Update(WorldBase*, Camera*) override { return 0; }
    int QueryVisibility(WorldBase* world, Camera* camera) override;
    void Render(WorldBase* world, Camera* camera) override;

    // Whether the ray passes within the radius (from ahead of the origin, or the origin is inside).
    bool RayHits(const Vector3& origin, const Vector3& direction) const;

    Vector3 centre;
    float radius;
    bool visible;
    float radiusSquared;
};

// One blip: the offset from the player to the spot, scaled, and put on the rim when outside.
void DrawRadarBlip(SpriteRenderer* renderer, TextureHandle* blip, const Vector3& player, const Vector3& spot, float x,
                   float y, float radius, float scale);

} // namespace zk::mission
