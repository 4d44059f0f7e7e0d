/*
 * Turns one frame of key, mouse and joystick state into calls on the player's fighter, camera,
 * weapons and music. HandleKeys is the way in: it returns early without input, fighter, camera or
 * health, and the scheme methods rely on that and use the input without testing it again. In free
 * camera mode the input moves the camera; otherwise the mouse controller runs first and then the
 * method of the chosen control scheme. The schemes share the firing and flare methods, which also
 * send the network messages, and all change the same selectedWeapon.
 */
#include "game/player/Player.h"

#include "game/app/GameApp.h"
#include "game/app/GameScreen.h"
#include "game/app/Settings.h"
#include "game/mission/MissionObjects.h"
#include "game/player/PlayerMath.h"
#include "game/units/Fighter.h"
#include "game/units/UnitContext.h"
#include "game/world/Target.h"
#include "game/world/World.h"

#include "engine/audio/AudioFacility.h"
#include "engine/audio/Sound.h"
#include "engine/audio/SoundGroup.h"
#include "engine/core/Debugger.h"
#include "engine/core/MathUtil.h"
#include "engine/platform/EngineKeys.h"
#include "engine/platform/InputFacility.h"
#include "engine/ui/UiServices.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zk::player {

namespace {

// Deflection up to this is ignored; beyond it the full value is used, so 0.4 steers by 0.4, not by
// the 0.05 above the threshold.
constexpr float StickThreshold = 0.35f;
// Seeker mode by selected weapon.
constexpr int32_t SeekerModes[4] = {2, 1, 0, 1};

GameApp* App() { return GameApp::Existing(); }

bool DebugOn()
{
    GameApp* app = App();
    return app != nullptr && app->gameScreen != nullptr && app->gameScreen->debugToggle != nullptr &&
           app->gameScreen->debugToggle->on;
}

int32_t Scheme() { return App() != nullptr ? App()->controlScheme : 0; }

float CockpitVolume() { return App() != nullptr ? App()->cockpitGroup.GetVolume() : 1.0f; }

}  // namespace

// In a network game the message goes out and the guns still fire here at once, unlike the flare,
// which waits for the host.
void Player::FireGuns(units::Fighter& fighter)
{
    if (units::IsNetworkGame())
        fighter.SendGunFire();
    fighter.FireGuns(gunSelector);
}

void Player::FireSelectedWeapon(units::Fighter& fighter)
{
    fighter.FireWeapon(selectedWeapon);
    if (!units::IsNetworkGame())
        return;
    // Weapons 0 to 2 send their number; higher ones all send the same bomb message, which carries
    // none.
    if (selectedWeapon <= 2)
        fighter.SendFireWeapon(selectedWeapon);
    else
        fighter.SendDropBomb();
}

void Player::DropFlare(units::Fighter& fighter)
{
    // In a network game the host relays the flare back, and it drops when it arrives.
    if (units::IsNetworkGame()) {
        fighter.SendFlare();
        return;
    }
    fighter.DropFlare();
}

void Player::TakePhoto(units::Fighter& fighter)
{
    mission::PhotoTrigger::TakePhoto(fighter.position, Rotate(fighter.orientation, Vector3(0.0f, 0.0f, -1.0f)));
}

namespace {

void AfterSelection(Player& player)
{
    char file[32];
    std::snprintf(file, sizeof file, "rocksel%i.wav", static_cast<int>(player.selectedWeapon));
    if (AudioFacility* audio = ui::Audio())
        audio->PlaySound(SharedString(file), CockpitVolume());
    // The mask keeps the index inside the four entries: weapon 3 gives mode 1, and a number of 4
    // would read entry 0.
    if (units::Fighter* fighter = Player::PlayerFighter(); fighter != nullptr && fighter->seeker)
        fighter->seeker->sideFilter = SeekerModes[player.selectedWeapon & 3];
}

}  // namespace

void Player::SelectNextWeapon()
{
    // The remainder wraps past the end: with highestWeapon 3, weapon 3 is followed by 0. With
    // highestWeapon 0 the choice stays 0 and the sound still plays.
    selectedWeapon = (selectedWeapon + 1) % (highestWeapon + 1);
    AfterSelection(*this);
}

void Player::SelectPreviousWeapon()
{
    selectedWeapon = selectedWeapon == 0 ? highestWeapon : selectedWeapon - 1;
    AfterSelection(*this);
}

void Player::NextMusicTrack()
{
    GameApp* app = App();
    // Without tracks there is nothing to change to.
    if (app == nullptr || app->playlist.empty())
        return;
    AudioFacility* audio = ui::Audio();
    // A reference to the app's own pointer, so clearing or replacing it here is seen by the app.
    // The old sound leaves the group before it is destroyed, so the group is not left holding a
    // dead pointer.
    Sound*& cell = *app->musicSound;
    if (cell != nullptr) {
        if (app->musicGroup != nullptr)
            app->musicGroup->Remove(cell);
        if (audio != nullptr)
            audio->DestroySound(cell);
        cell = nullptr;
    }
    const int32_t count = static_cast<int32_t>(app->playlist.size());
    // Wraps to the first track, so a list of one starts again. The number moves on even without
    // audio.
    app->currentTrack = app->currentTrack + 1 < count ? app->currentTrack + 1 : 0;
    if (audio != nullptr) {
        cell = audio->CreateSound(app->playlist[static_cast<size_t>(app->currentTrack)], false, true, false);
        if (cell != nullptr) {
            if (app->musicGroup != nullptr)
                app->musicGroup->Add(cell);
            cell->Play(true);
        }
    }
    app->PlayMusic();
    app->ResetFighters();
}

void Player::FreeCameraKeys(units::Fighter&)
{
    InputFacility* input = ui::Input();
    if (input == nullptr || !camera)
        return;
    const MouseData* mouse = input->MouseState();
    camera->orientation.PreRotateY(-0.0175f * mouse->dx);
    camera->orientation.RotateX(-0.0175f * mouse->dy);
    camera->orientation.changed = 1;

    const float speed = input->KeyDown(Key::LeftShift) ? 120.0f * 25.0f : 120.0f;
    const float dt = ui::FrameTime();
    const float s = speed * dt;
    // Each key replaces the move instead of adding to it, so there are no diagonals and the last
    // key tested wins: D over A over S over W.
    Vector3 move(0.0f, 0.0f, 0.0f);
    if (input->KeyDown(Key::W))
        move = Vector3(0.0f, 0.0f, -s);
    if (input->KeyDown(Key::S))
        move = Vector3(0.0f, 0.0f, s);
    if (input->KeyDown(Key::A))
        move = Vector3(s, 0.0f, 0.0f);
    if (input->KeyDown(Key::D))
        move = Vector3(-s, 0.0f, 0.0f);
    // The view rotation's inverse turns a move in the camera's axes into world axes.
    Quaternion toWorld = camera->orientation;
    toWorld.Conjugate();
    const Vector3 step = Rotate(toWorld, move);
    // Doubled, so these moves run at 240 units a second, or 6000 with shift, while the height keys
    // below use 120 and 3000.
    camera->position = camera->position + step * 2.0f;
    if (input->KeyDown(Key::Numpad1))
        camera->position.y += s;
    if (input->KeyDown(Key::Numpad0))
        camera->position.y -= s;
    camera->position.changed = 1;
    if (input->KeyDown(Key::Numpad4))
        camera->AddFov(-0.5f * dt);
    if (input->KeyDown(Key::Numpad5))
        camera->AddFov(0.5f * dt);
}

void Player::MouseScheme(units::Fighter& fighter)
{
    InputFacility* input = ui::Input();
    if (input->MouseButtonDown(0))
        FireGuns(fighter);
    if (input->MouseButtonPressed(1))
        FireSelectedWeapon(fighter);
    const float wheel = input->MouseState()->wheel;
    if (wheel > 0.0f || input->KeyPressed(Key::Tab))
        SelectNextWeapon();
    else if (wheel < 0.0f)
        SelectPreviousWeapon();
    if (input->KeyPressed(Key::T))
        TakePhoto(fighter);
    if (input->KeyDown(Key::Space))
        DropFlare(fighter);
    // HandleKeys runs the controller before this, so the first frame after Ctrl is let go still
    // steers without levelling.
    controller->SetAutoLevel(!input->KeyDown(Key::LeftControl));
    fighter.yawTilt = 0.0f;
}

void Player::KeyboardScheme(units::Fighter& fighter)
{
    InputFacility* input = ui::Input();
    if (input->KeyDown(Key::LeftControl) || input->KeyDown(Key::N))
        FireGuns(fighter);
    if (input->KeyPressed(Key::LeftAlt) || input->KeyPressed(Key::M))
        FireSelectedWeapon(fighter);
    if (input->KeyPressed(Key::Tab))
        SelectNextWeapon();
    if (input->KeyDown(Key::T))
        TakePhoto(fighter);

    const float t = std::max(ui::FrameTime(), 0.0f);
    const bool shift = input->KeyDown(Key::LeftShift);
    float& r = fighter.yawTilt;
    bool yawed = false;
    if (input->KeyDown(Key::Left)) {
        if (shift) {
            // Eases towards full tilt: from 0, a frame of 1/60 s gives about -0.017. The nose
            // camera reads this value; the turn itself comes from the call below.
            r += (-1.0f - r) * t;
            fighter.YawLeft(1.0f);
            yawed = true;
        } else {
            fighter.RollLeft(1.0f);
        }
    }
    if (input->KeyDown(Key::Right)) {
        if (shift) {
            r += (1.0f - r) * t;
            fighter.YawRight(1.0f);
            yawed = true;
        } else {
            fighter.RollRight(1.0f);
        }
    }
    // The tilt runs back at twice the rate it builds, but not in a frame that yawed, where it
    // would pull against the key.
    if (!yawed)
        r -= r * std::max(2.0f * ui::FrameTime(), 0.0f);
    if (input->KeyDown(Key::Up))
        fighter.PitchDown(1.0f);
    if (input->KeyDown(Key::Down))
        fighter.PitchUp(1.0f);
    if (input->KeyDown(Key::Space))
        DropFlare(fighter);
}

void Player::JoystickScheme(units::Fighter& fighter)
{
    InputFacility* input = ui::Input();
    if (input->JoystickCount() <= 0)
        return;
    const JoystickData* stick = input->JoystickState(0);
    if (stick == nullptr)
        return;
    const float x = stick->x;
    const float y = stick->y;
    Debugger::Get().Printf("XVALJ : %.1f   YVALJ : %.1f", static_cast<double>(x), static_cast<double>(y));
    const bool yawButton = input->JoystickButtonDown(0, 2);
    if (std::fabs(x) > StickThreshold && !yawButton) {
        if (x < 0.0f)
            fighter.RollLeft(std::fabs(x));
        else
            fighter.RollRight(std::fabs(x));
    }
    if (std::fabs(y) > StickThreshold) {
        const bool swapped = PlayerOptionSetting::Instance().Get() != 0;
        // The option reverses the axis: a y of -0.5 pitches down by 0.5 when it is off and up by
        // 0.5 when it is on.
        if ((y < 0.0f) != swapped)
            fighter.PitchDown(std::fabs(y));
        else
            fighter.PitchUp(std::fabs(y));
    }
    if (input->JoystickButtonDown(0, 0))
        FireGuns(fighter);
    if (input->JoystickButtonDown(0, 1))
        FireSelectedWeapon(fighter);
    if (yawButton && std::fabs(x) > StickThreshold) {
        if (x < 0.0f)
            fighter.YawLeft(std::fabs(x));
        else
            fighter.YawRight(std::fabs(x));
    }
    if (input->JoystickButtonPressed(0, 3))
        DropFlare(fighter);
    if (input->KeyDown(Key::T))
        TakePhoto(fighter);
    const float wheel = input->MouseState()->wheel;
    if (wheel > 0.0f || input->KeyPressed(Key::Tab))
        SelectNextWeapon();
    else if (wheel < 0.0f)
        SelectPreviousWeapon();
}

void Player::HandleKeys()
{
    InputFacility* input = ui::Input();
    units::Fighter* fighter = PlayerFighter();
    if (input == nullptr || fighter == nullptr || !camera)
        return;
    // A dead pilot has no keys at all.
    if (!(fighter->target->GetHealth(nullptr) > 0.0f))
        return;

    if (input->KeyPressed(Key::ScrollLock) && world != nullptr)
        world->crosshairEnabled = !world->crosshairEnabled;
    // F1 to F12 give modes 0 to 11, Nose to Orbit, which relies on both the key codes and the Mode
    // values running without gaps. Free lies outside this range and is reached by the debug key O.
    for (int i = 0; i < 12; ++i)
        if (input->KeyPressed(Key::F1 + i))
            camera->SetMode(static_cast<uint32_t>(i));

    const bool debug = DebugOn();
    if (debug) {
        if (input->KeyPressed(Key::F)) {
            units::DebugSwitch() = units::DebugSwitch() ? 0 : 1;
            fighter->target->SetHealth(300.0f, nullptr, false);
        }
        if (input->KeyPressed(Key::P)) {
            Restart();
            fighter->target->SetHealth(FullHealth, nullptr, false);
        }
        if (input->KeyPressed(Key::O))
            camera->SetMode(PlayerCamera::Free);
    }

    if (input->KeyPressed(Key::Backspace))
        NextMusicTrack();

    if (debug) {
        // Written directly: the camera's own 1..150 degree limit does not apply here.
        if (input->KeyDown(Key::Q)) {
            // The step is per frame, not per second: 0.005 radians is about 0.29 degrees. The
            // floor is 1 degree.
            camera->fieldOfView = std::max(camera->fieldOfView - 0.005f, Pi / 180.0f);
            camera->flags |= Camera::FlagProjectionOutOfDate;
            Debugger::Get().Printf("FOV = %.2f", static_cast<double>(camera->fieldOfView * 180.0f / Pi));
        }
        if (input->KeyDown(Key::E)) {
            camera->fieldOfView = std::min(camera->fieldOfView + 0.005f, Pi / 180.0f * 170.0f);
            camera->flags |= Camera::FlagProjectionOutOfDate;
            Debugger::Get().Printf("FOV = %.2f", static_cast<double>(camera->fieldOfView * 180.0f / Pi));
        }
    }

    if (camera->GetMode() == PlayerCamera::Free) {
        FreeCameraKeys(*fighter);
    } else {
        const MouseData* mouse = input->MouseState();
        const float seconds = ui::FrameTime();
        // While Ctrl is held in the mouse scheme the controller's Update is left out, so the stick
        // does not steer; sideways motion rolls the fighter and vertical motion is dropped.
        if (Scheme() == 0 && input->KeyDown(Key::LeftControl)) {
            // The mouse rolls by how far it moved; the stick's carried motion still arrives.
            const float roll = controller->CtrlRoll(mouse->dx, seconds);
            if (roll > 0.0f)
                fighter->RollRight(roll);
            else if (roll < 0.0f)
                fighter->RollLeft(-roll);
            const float still[3] = {0.0f, 0.0f, 0.0f};
            controller->AddMouseInput(still, seconds);
        } else {
            // Clears the hand's speed, so that what is left of one Ctrl roll does not carry on
            // into the next.
            controller->ctrlRollSpeed = 0.0f;
            const float motion[3] = {mouse->dx, mouse->dy, mouse->wheel};
            // Comes before Update, so the motion steers in the same frame. This runs for the
            // keyboard and joystick schemes too; a controller that is not enabled then steers
            // nothing.
            controller->AddMouseInput(motion, seconds);
            controller->Update(seconds);
        }
        switch (Scheme()) {
        case 0:
            MouseScheme(*fighter);
            break;
        case 1:
            KeyboardScheme(*fighter);
            break;
        case 2:
            JoystickScheme(*fighter);
            break;
        default:
            break;
        }
    }

    for (int i = 0; i < 10; ++i) {
        // The last pass takes key 0, so keys 1 to 9 set throttle 1 to 9 and key 0 sets 10.
        const int key = i < 9 ? Key::Digit1 + i : Key::Digit0;
        if (!input->KeyPressed(key))
            continue;
        if (!fighter->landing && fighter->target->GetHealth(nullptr) > 0.0f)
            fighter->throttle = static_cast<float>(i + 1);
        // The first pressed digit ends the search, even when landing kept it from setting the
        // throttle.
        break;
    }
}

}  // namespace zk::player
