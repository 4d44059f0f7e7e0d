#pragma once

#include "game/app/PlayerDriver.h"
#include "game/world/MapKind.h"

#include "engine/render/Camera.h"

namespace zk::app {

// The program's pilot until the player's cockpit exists: no keys, no cockpit display, the
// aircraft left to its flight model, and a camera held behind and above the player's fighter so
// that the mission can be watched.
class FixedViewPlayer final : public PlayerDriver {
public:
    // Behind, above and pitched down, in the fighter's own frame (its nose is -z).
    static constexpr float Behind = 110.0f;
    static constexpr float Above = 28.0f;
    static constexpr float PitchDown = 0.12f;

    FixedViewPlayer();

    void BeginMission(World* world) override;
    void HandleKeys() override {}
    void Update() override;
    void RenderHud() override {}
    Camera* GetCamera() override { return &camera; }
    int GetViewMode() override { return 0; }
    void SetControllerEnabled(bool enabled) override { controllerEnabled = enabled; }
    void ClearLockTones() override {}
    void ResumeLockTones() override {}
    void StopLockTones() override {}
    SharedString GetName() override;
    SharedString GetFighterTypeName() override { return SharedString("F16"); }

    // The camera behind the player's fighter, or over the zone's centre without one.
    void PlaceCamera();

    Camera camera;
    World* world = nullptr;
    FocusSphere focus;
    bool controllerEnabled = false;
};

}  // namespace zk::app
