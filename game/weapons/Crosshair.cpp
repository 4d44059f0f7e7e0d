/*
 * Draws one of two marks at the screen point that lies ahead of a given position and orientation.
 * The constructor loads both textures. Render finds the sprite renderer and hands over to Draw,
 * which picks the mark by the player's seeker lock and projects the aim point through the camera.
 * Without a renderer, a camera or the chosen texture nothing is drawn.
 */
#include "game/weapons/Crosshair.h"

#include "game/world/interfaces/FighterInterface.h"
#include "game/world/interfaces/FighterManagerInterface.h"
#include "game/world/GameServices.h"

#include "engine/base/Engine.h"
#include "engine/base/RenderFacility.h"
#include "engine/base/SpriteRenderer.h"
#include "engine/base/TextureFactory.h"
#include "engine/core/Matrix.h"
#include "engine/core/Quaternion.h"
#include "engine/core/Viewport.h"
#include "engine/render/Camera.h"

#include <cstdint>

namespace zk::weapons {

Crosshair::Crosshair()
{
    if (TextureFactory* textures = TextureFactory::Instance()) {
        normalMark.reset(textures->Get("CrossHair.ZKT", true));
        lockMark.reset(textures->Get("CrossLock.ZKT", true));
    }
}

Crosshair::~Crosshair() = default;

Vector3 Crosshair::AimOnScreen(const Camera& camera, const Quaternion& orientation, const Vector3& position)
{
    Matrix rotation;
    orientation.ToMatrix(rotation);
    Vector3 ahead;
    // Ahead is minus z: with no rotation and the position at the origin, the aim point is (0, 0,
    // -AimDistance). Only the direction is rotated here, so the position is added afterwards.
    rotation.TransformNormal(ahead, Vector3(0.0f, 0.0f, -AimDistance));
    const Vector3 aim(position.x + ahead.x, position.y + ahead.y, position.z + ahead.z);

    Viewport viewport;
    viewport.width = static_cast<uint32_t>(camera.viewport.right - camera.viewport.left);
    viewport.height = static_cast<uint32_t>(camera.viewport.bottom - camera.viewport.top);
    Vector3 screen;
    // The aim point is already in world space, so no world matrix is passed.
    Vec3Project(screen, aim, viewport, &camera.projection, &camera.view, nullptr);
    return screen;
}

bool Crosshair::PlayerSeekerLocked()
{
    FighterManager* manager = Globals().fighterManager.get();
    Fighter* player = manager != nullptr ? manager->GetPlayerFighter() : nullptr;
    // Without a manager or a player the seeker counts as unlocked, which selects the normal mark.
    return player != nullptr && player->IsSeekerLocked();
}

void Crosshair::Render(Camera* camera, const Quaternion& orientation, const Vector3& position)
{
    Engine* engine = Engine::Instance();
    RenderFacility* facility = engine != nullptr ? engine->renderFacility.get() : nullptr;
    Draw(facility != nullptr ? facility->spriteRenderer : nullptr, camera, orientation, position);
}

void Crosshair::Draw(SpriteRenderer* renderer, const Camera* camera, const Quaternion& orientation,
                     const Vector3& position) const
{
    if (renderer == nullptr || camera == nullptr)
        return;
    TextureHandle* mark = PlayerSeekerLocked() ? lockMark.get() : normalMark.get();
    // Until the marks are in the data there is nothing to draw.
    if (mark == nullptr)
        return;
    const Vector3 screen = AimOnScreen(*camera, orientation, position);
    const float at[2] = {screen.x, screen.y};
    renderer->DrawTextureAligned(mark, nullptr, 18, at, 9, nullptr, 1);
}

} // namespace zk::weapons
