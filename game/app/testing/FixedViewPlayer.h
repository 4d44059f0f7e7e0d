#pragma once

#include "game/app/PlayerDriver.h"
#include "game/world/MapKind.h"
#include "game/app/Settings.h"
#include "game/world/interfaces/FighterInterface.h"
#include "game/world/interfaces/FighterManagerInterface.h"
#include "game/world/GameServices.h"
#include "game/world/World.h"

#include "engine/render/Camera.h"
#include "engine/base/RenderFacility.h"
#include "engine/core/Matrix.h"
#include "engine/core/Quaternion.h"
#include "engine/physics/RigidBody.h"
#include "engine/ui/UiServices.h"

namespace zk::app {

// A stand-in pilot for the application's own tests, which run without the player above them: no
// keys, no cockpit display, the aircraft left to its flight model, and a camera held behind and
// above the player's fighter so that the mission can be watched.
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
    void SetViewMode(int) override {}
    void AttachFighter(units::Fighter*) override {}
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

inline FixedViewPlayer::FixedViewPlayer() {
    camera.EnableFog(true);
    camera.SetFogRange(0.75f, 1.25f);
    camera.SetFarDistance((ViewDistanceSetting::Instance().Get() + 0.25f) * 25000.0f);
}

inline SharedString FixedViewPlayer::GetName() { return PlayerNameSetting::Instance().Get(); }

inline void FixedViewPlayer::BeginMission(World* missionWorld) {
    world = missionWorld;
    PlaceCamera();
}

inline void FixedViewPlayer::Update() {
    if (!world) return;
    world->Update(&camera, &focus);
    PlaceCamera();
}

inline void FixedViewPlayer::PlaceCamera() {
    if (RenderFacility* render = ui::Render()) {
        const Rect screen{0, 0, render->currentMode.width, render->currentMode.height};
        if (camera.viewport.right != screen.right || camera.viewport.bottom != screen.bottom) camera.SetViewport(screen);
    }
    FighterManager* fighters = Globals().fighterManager.get();
    Fighter* fighter = fighters ? fighters->GetPlayerFighter() : nullptr;
    RigidBody* body = fighter ? fighter->GetTargetBody() : nullptr;
    Vector3 at = World::GetZoneOrigin() + Vector3(0.0f, 2000.0f, 0.0f);
    Quaternion turned;
    if (body) {
        body->GetPosition(at);
        body->GetOrientation(turned);
    }
    Matrix axes;
    turned.ToMatrix(axes);
    Vector3 offset;
    axes.TransformNormal(offset, Vector3(0.0f, Above, Behind));
    // The camera's own turn: the fighter's, after a small turn down about its x axis (a positive
    // turn about x raises the nose). The camera keeps the turn from the world into its view,
    // the inverse of that.
    Quaternion view;
    Quaternion(Vector3(1.0f, 0.0f, 0.0f), -PitchDown).Multiply(view, turned);
    view.Conjugate();
    camera.position = at + offset;
    camera.position.changed = 1;
    camera.orientation = view;
    camera.orientation.changed = 1;
    camera.Update(ui::FrameTime());
    focus.centre = at;
    focus.radius = 5000.0f;
}

}  // namespace zk::app
