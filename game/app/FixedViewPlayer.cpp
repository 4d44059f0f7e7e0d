/*
 * Holds a camera behind and above the player's fighter so that a mission can be watched.
 * BeginMission() stores the world and sets the camera once. After that each Update() advances the
 * world and places the camera again, and PlaceCamera() also moves the focus sphere that the next
 * world update is given. Until a world has been set, Update() does nothing.
 */
#include "game/app/FixedViewPlayer.h"

#include "game/app/Settings.h"
#include "game/world/Fighter.h"
#include "game/world/FighterManager.h"
#include "game/world/GameServices.h"
#include "game/world/World.h"

#include "engine/base/RenderFacility.h"
#include "engine/core/Matrix.h"
#include "engine/core/Quaternion.h"
#include "engine/physics/RigidBody.h"
#include "engine/ui/UiServices.h"

namespace zk::app {

FixedViewPlayer::FixedViewPlayer() {
    camera.EnableFog(true);
    camera.SetFogRange(0.75f, 1.25f);
    // The far distance grows with the view distance setting: at 0.9 it is (0.9 + 0.25) * 25000 =
    // 28750. The setting is read only here, so a later change does not reach this camera.
    camera.SetFarDistance((ViewDistanceSetting::Instance().Get() + 0.25f) * 25000.0f);
}

SharedString FixedViewPlayer::GetName() { return PlayerNameSetting::Instance().Get(); }

void FixedViewPlayer::BeginMission(World* missionWorld) {
    world = missionWorld;
    PlaceCamera();
}

void FixedViewPlayer::Update() {
    if (!world) return;
    world->Update(&camera, &focus);
    // Placed after the world has moved, so the camera follows the fighter's new position and not
    // the one from the frame before.
    PlaceCamera();
}

void FixedViewPlayer::PlaceCamera() {
    if (RenderFacility* render = ui::Render()) {
        const Rect screen{0, 0, render->currentMode.width, render->currentMode.height};
        if (camera.viewport.right != screen.right || camera.viewport.bottom != screen.bottom) camera.SetViewport(screen);
    }
    FighterManager* fighters = Globals().fighterManager.get();
    Fighter* fighter = fighters ? fighters->GetPlayerFighter() : nullptr;
    RigidBody* body = fighter ? fighter->GetTargetBody() : nullptr;
    // Used when there is no fighter or it has no body: 2000 above the zone's origin, with the
    // default orientation.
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
