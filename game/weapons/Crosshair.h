#pragma once

#include "game/world/interfaces/CrosshairInterface.h"

#include "engine/core/Vector3.h"
#include "engine/render/Texture.h"

#include <memory>

namespace zk {
class SpriteRenderer;
} // namespace zk

namespace zk::weapons {

// The player's aim mark: the point 1000 ahead of the fighter's nose as the player camera sees
// it, drawn as the lock mark while the player's seeker holds a target.
class Crosshair final : public zk::Crosshair {
public:
    static constexpr float AimDistance = 1000.0f;

    // Loads the two marks; the texture factory's cache shares their textures between crosshairs.
    Crosshair();
    ~Crosshair() override;
    Crosshair(const Crosshair&) = delete;
    Crosshair& operator=(const Crosshair&) = delete;

    // Draws with the engine's sprite renderer; the World calls it under an empty 2D camera but
    // hands over the player camera, whose view and projection place the mark.
    void Render(Camera* camera, const Quaternion& orientation, const Vector3& position) override;
    // The drawing itself, on the given renderer; nothing without a renderer or a camera.
    void Draw(SpriteRenderer* renderer, const Camera* camera, const Quaternion& orientation,
              const Vector3& position) const;

    // Where the aim point lands: x and y in pixels of the camera's screen rectangle (from its
    // top-left corner), z the depth. A point behind the camera is projected all the same.
    static Vector3 AimOnScreen(const Camera& camera, const Quaternion& orientation, const Vector3& position);

    // Whether the player's fighter reports its seeker locked; false without a player.
    static bool PlayerSeekerLocked();

    // Set by the constructor; the drawing does not read it.
    Vector3 aimDirection{0.0f, 0.0f, -1.0f};

    // The factory hands out a handle per request; the crosshair keeps its own until it goes, so
    // the textures are let go with the world's globals, before the device.
    std::unique_ptr<TextureHandle> normalMark;
    std::unique_ptr<TextureHandle> lockMark;
};

} // namespace zk::weapons
