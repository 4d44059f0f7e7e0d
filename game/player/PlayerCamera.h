#pragma once

#include "engine/core/Color.h"
#include "engine/core/Quaternion.h"
#include "engine/core/Vector3.h"
#include "engine/physics/CollisionListener.h"
#include "engine/render/Camera.h"

#include <array>
#include <cstdint>
#include <memory>

namespace zk {
class CollisionRay;
class World;
}

namespace zk::units {
class Fighter;
}

namespace zk::player {

// The mission's view: follows the player's fighter in one of its view modes and carries the 3D
// audio listener with it. The orbit view keeps itself out of the ground with a ray. One per
// mission; main thread only (the ray's contact runs inside this camera's own collide call).
class PlayerCamera final : public Camera, public CollisionListener {
public:
    enum Mode : uint32_t {
        Nose = 0,
        ChaseNear = 1,
        ChaseMid = 2,
        ChaseFar = 3,
        Above = 4,
        Below = 5,
        SideLeft = 6,
        SideRight = 7,
        Front = 8,
        FlyBy = 9,
        HighFlyBy = 10,
        Orbit = 11,
        Free = 12,
        Frozen = 14,
        Landing = 16,
    };
    static constexpr uint32_t ModeMask = 0x1FFFFFFFu;
    static constexpr float MinOrbitDistance = 300.0f;
    static constexpr float MaxOrbitDistance = 2000.0f;
    static constexpr float MaxOrbitHeight = 300.0f;
    static constexpr float SeaFloor = 100.0f;
    static constexpr float FlyByDistance = 4000.0f;

    explicit PlayerCamera(World* world);
    ~PlayerCamera() override;
    PlayerCamera(const PlayerCamera&) = delete;
    PlayerCamera& operator=(const PlayerCamera&) = delete;

    void Attach(units::Fighter* fighter);
    void SetMode(uint32_t mode) { modeWord = (modeWord & ~ModeMask) | (mode & ModeMask); }
    uint32_t GetMode() const { return modeWord & ModeMask; }
    void Update(float dt, bool controllerEnabled);
    void Update(float dt) override { Camera::Update(dt); }
    // Pulls the orbit camera in front of the ground the ray met; never a joint.
    bool OnContact(CollisionObject* self, CollisionObject* other, Vector3* point, Vector3* normal,
                   float* depth) override;

    World* world = nullptr;
    std::unique_ptr<CollisionRay> ray;
    units::Fighter* fighter = nullptr;
    float orbitAngle = 0.0f;
    float orbitHeight = 0.0f;
    float orbitDistance = 0.0f;
    float easedDistance = 0.0f;
    Vector3 rayOrigin;
    Vector3 rayDirection{0.0f, 0.0f, -1.0f};
    std::array<float, 3> orbitVelocity{};
    std::array<float, 3> chaseOffset{};  // x, lift, z in the fighter's frame
    uint32_t modeWord = 0;
    Color backgroundColour{0xFF, 0xFF, 0xFF, 0xFF};

private:
    void SlerpTo(const Quaternion& target, float rate, float dt);
    void ChaseView(float distance, float dt);
    void OrbitView(float dt, bool controllerEnabled);
    void LookAt(const Vector3& from, const Vector3& at);
    void MarkChanged();

    // The last good heading of the views from above and below (the nose may point straight up).
    Vector3 lastHeading_{0.0f, 0.0f, -1.0f};
};

}  // namespace zk::player
