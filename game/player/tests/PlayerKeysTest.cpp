// The key handling, fed through SDL events into the engine's input facility.

#include "game/player/tests/PlayerTestSupport.h"

#include "game/units/UnitContext.h"

#include <string_view>

namespace zk::player::testing {
namespace {

using KeysTest = PlayerWorld;

TEST_F(KeysTest, DeadPilotHasNoKeys)
{
    Player& p = StartMission();
    // Exactly zero already counts as dead. Each key pressed below would otherwise change one of
    // the values checked: view, crosshair, weapon and throttle.
    fighter->target->health = 0.0f;
    for (int key : {Key::F5, Key::ScrollLock, Key::Tab, Key::Digit5})
        Key(key, true);
    Keys(p);
    EXPECT_EQ(PlayerCamera::Nose, p.camera->GetMode());
    EXPECT_TRUE(world->crosshairEnabled);
    EXPECT_EQ(0, p.selectedWeapon);
    EXPECT_EQ(4.0f, fighter->throttle);
}

TEST_F(KeysTest, ViewKeysAndScrollLock)
{
    Player& p = StartMission();
    Key(Key::ScrollLock, true);
    Key(Key::F7, true);
    Keys(p);
    EXPECT_FALSE(world->crosshairEnabled);
    EXPECT_EQ(PlayerCamera::SideLeft, p.camera->GetMode());
    // Scroll Lock toggles on the press, so a frame with the key up is needed before the second
    // press counts.
    Key(Key::ScrollLock, false);
    Keys(p);
    Key(Key::ScrollLock, true);
    Key(Key::F2, true);
    Key(Key::F12, true);  // ascending order: the last pressed F-key wins
    Keys(p);
    EXPECT_TRUE(world->crosshairEnabled);
    EXPECT_EQ(PlayerCamera::Orbit, p.camera->GetMode());
}

TEST_F(KeysTest, FirstThrottleKeyWins)
{
    struct Case {
        std::vector<int> keys;
        bool landing;
        float throttle;
    };
    // Digit n sets throttle n and 0 sets 10. The digits are tried from 1 upwards with 0 last, so 9
    // beats 0; while landing they are ignored and the 4 set below stays.
    const Case cases[] = {
        {{Key::Digit3, Key::Digit7}, false, 3.0f},
        {{Key::Digit0}, false, 10.0f},
        {{Key::Digit9, Key::Digit0}, false, 9.0f},
        {{Key::Digit2}, true, 4.0f},
    };
    Player& p = StartMission();
    for (const Case& c : cases) {
        fighter->throttle = 4.0f;
        fighter->landing = c.landing ? 1 : 0;
        for (int k : c.keys)
            Key(k, true);
        Keys(p);
        for (int k : c.keys)
            Key(k, false);
        // Lets a frame see the keys up, so that the next case starts with fresh presses.
        Keys(p);
        EXPECT_EQ(c.throttle, fighter->throttle) << c.keys.front();
    }
    fighter->landing = 0;
}

TEST_F(KeysTest, WeaponSelectionSetsTheSeekerAndPlaysItsSound)
{
    struct Case {
        int scheme;
        int from;
        int wheelNotches;  // SDL's: positive turns the wheel towards the screen
        bool tab;
        int to;
        int seekerMode;
    };
    // Tab and a negative notch step forward through weapons 0 to 3, a positive notch steps back,
    // and both ends wrap: Tab takes 3 to 0, the wheel 0 to 3. The last column is the seeker mode
    // that belongs to the new weapon; it isn't checked where the weapon stays the same.
    const Case cases[] = {
        {0, 3, 0, true, 0, 2},
        {0, 0, 1, false, 3, 1},
        {0, 1, -1, false, 2, 0},
        {1, 2, 0, true, 3, 1},
        {1, 2, 1, false, 2, 0},  // the keyboard scheme has no wheel
        {2, 0, -1, false, 0, 0},  // the joystick scheme without a joystick has no weapon keys
    };
    Player& p = StartMission();
    for (const Case& c : cases) {
        gameApp->controlScheme = c.scheme;
        p.selectedWeapon = c.from;
        fighter->seeker->sideFilter = 0;
        audio->played.clear();
        if (c.tab)
            Key(Key::Tab, true);
        if (c.wheelNotches != 0)
            Wheel(c.wheelNotches);
        Keys(p);
        if (c.tab)
            Key(Key::Tab, false);
        // This frame without the key is part of the check: one sound in total means that the
        // release neither selects nor plays again.
        Keys(p);
        EXPECT_EQ(c.to, p.selectedWeapon) << c.scheme << " " << c.from;
        if (c.to != c.from) {
            EXPECT_EQ(c.seekerMode, fighter->seeker->sideFilter) << c.from;
            // Must hold before played[0] is read.
            ASSERT_EQ(1u, audio->played.size());
            EXPECT_EQ("ROCKSEL" + std::to_string(c.to) + ".WAV", audio->played[0].first);
            EXPECT_EQ(gameApp->cockpitGroup.GetVolume(), audio->played[0].second);
        } else {
            EXPECT_TRUE(audio->played.empty());
        }
    }
}

TEST_F(KeysTest, NetworkFlareWaitsForTheRelay)
{
    Player& p = StartMission();
    for (bool network : {true, false}) {
        NetworkGame(network);
        // At -10 a flare is free to drop, and dropping one sets the timer to 2, so the timer tells
        // whether it happened.
        fighter->flareTimer = -10.0f;
        Key(Key::Space, true);
        Keys(p);
        Key(Key::Space, false);
        Keys(p);
        // In a network game the flare drops when the host's relay comes back, not at the key.
        EXPECT_EQ(network ? -10.0f : 2.0f, fighter->flareTimer) << (network ? "network" : "single player");
    }
}

TEST_F(KeysTest, DebugKeysNeedTheDebugToggle)
{
    Player& p = StartMission();
    const float fov = p.camera->fieldOfView;
    const uint8_t debugSwitch = units::DebugSwitch();
    // Below the starting 5000, so a change in either direction would show.
    fighter->target->health = 4000.0f;
    for (int key : {Key::Q, Key::E, Key::F, Key::P, Key::O})
        Key(key, true);
    // Two frames, so the keys are seen both as just pressed and as held.
    Keys(p);
    Keys(p);
    EXPECT_EQ(fov, p.camera->fieldOfView);
    EXPECT_EQ(PlayerCamera::Nose, p.camera->GetMode());
    EXPECT_EQ(4000.0f, fighter->target->health);
    EXPECT_EQ(debugSwitch, units::DebugSwitch());
}

TEST_F(KeysTest, BackspaceWithoutTracksDoesNothing)
{
    Player& p = StartMission();
    // With no tracks there is no valid index to move to, so the track number, the current sound
    // and the count of created sounds must all stay put.
    gameApp->playlist.clear();
    gameApp->currentTrack = 0;
    Sound* before = *gameApp->musicSound;
    const size_t made = audio->created.size();
    Key(Key::Backspace, true);
    Keys(p);
    EXPECT_EQ(0, gameApp->currentTrack);
    EXPECT_EQ(before, *gameApp->musicSound);
    EXPECT_EQ(made, audio->created.size());
    // Without a frame with the key up, the Backspace below would be a held key and not a new
    // press.
    Key(Key::Backspace, false);
    Keys(p);

    gameApp->playlist = {SharedString("Track01.ogg"), SharedString("Track02.ogg")};
    gameApp->currentTrack = 1;
    Key(Key::Backspace, true);
    Keys(p);
    EXPECT_EQ(0, gameApp->currentTrack);
    // The cast relies on the test's audio making RecordingSound objects; a null pointer stays null
    // through it and is caught by the assert.
    auto* music = static_cast<RecordingSound*>(*gameApp->musicSound);
    ASSERT_NE(nullptr, music);
    EXPECT_EQ(gameApp->musicGroup, music->group);
}

TEST_F(KeysTest, MouseSchemeFiresAndMovesTheStick)
{
    Player& p = StartMission();
    const int guns = fighter->gunCalls;
    Button(SDL_BUTTON_LEFT, true);
    Motion(90, 0);
    Keys(p);
    Keys(p);
    EXPECT_EQ(guns + 2, fighter->gunCalls) << "every frame while held";
    // 90 counts of movement put the stick at 0.3, and the second frame, without movement, leaves
    // it there.
    EXPECT_FLOAT_EQ(0.3f, p.controller->stickX);
    Button(SDL_BUTTON_LEFT, false);
    Button(SDL_BUTTON_RIGHT, true);
    Keys(p);
    EXPECT_EQ(guns + 2, fighter->gunCalls);
    EXPECT_EQ(0, fighter->lastWeapon);
    // Taken after the frame of the press, so a launch repeated by the held button would raise it.
    const int weapons = fighter->weaponCalls;
    Keys(p);
    EXPECT_EQ(weapons, fighter->weaponCalls) << "fired on the press only";

    // Left Ctrl: a small movement neither rolls nor reaches the stick.
    Key(Key::LeftControl, true);
    Motion(0, 0);
    Keys(p);
    const float stick = p.controller->stickX;
    // Cleared so that a rate found afterwards can come from this frame alone.
    fighter->rollRightRate = 0.0f;
    Motion(0, 0);
    Keys(p);
    EXPECT_EQ(stick, p.controller->stickX);
    EXPECT_EQ(0.0f, fighter->rollRightRate);
    EXPECT_EQ(0, p.controller->autoLevel);
    // With Ctrl held, five counts to the right turn into roll while the stick keeps its old value.
    Motion(5, 0);
    Keys(p);
    EXPECT_EQ(stick, p.controller->stickX);
    EXPECT_GT(fighter->rollRightRate, 0.0f);
}

TEST_F(KeysTest, KeyboardSchemeYawTilt)
{
    gameApp->controlScheme = 1;
    Player& p = StartMission();
    const float t = 0.1f;
    Key(Key::LeftShift, true);
    Key(Key::Left, true);
    Key(Key::Right, true);
    Keys(p, t);
    // Towards -1 first, then towards +1, and no return towards 0 this frame.
    const float r1 = -t;
    // Each key covers the fraction t of the way to its end: 0 to -0.1, then -0.1 + 1.1 x 0.1 =
    // 0.01. The other order would give -0.01, so the sign shows which key is handled first.
    EXPECT_FLOAT_EQ(r1 + (1.0f - r1) * t, fighter->yawTilt);
    EXPECT_GT(fighter->yawRightRate, 0.0f);
    Key(Key::Left, false);
    Key(Key::Right, false);
    Key(Key::LeftShift, false);
    const float before = fighter->yawTilt;
    Keys(p, t);
    // With the keys up the tilt decays towards 0 by 2t of itself: 0.01 becomes 0.008.
    EXPECT_FLOAT_EQ(before - before * 2.0f * t, fighter->yawTilt);

    // Without Shift the arrows pitch and roll again, and N fires the guns.
    Key(Key::Up, true);
    Key(Key::N, true);
    const int guns = fighter->gunCalls;
    Keys(p, t);
    EXPECT_GT(fighter->pitchDownRate, 0.0f);
    EXPECT_EQ(guns + 1, fighter->gunCalls);
}

// A virtual controller: its axes and buttons fly the aircraft.
TEST_F(KeysTest, JoystickAxesAndButtonsFly)
{
    // SDL drops joystick input while the program has no focused window unless this hint is set.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    ASSERT_EQ(0, SDL_InitSubSystem(SDL_INIT_JOYSTICK));
    const int device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 3, 16, 0);
    ASSERT_GE(device, 0) << SDL_GetError();
    {
        InputFacility pad;
        ASSERT_TRUE(pad.Init(window.get(), false));
        ASSERT_EQ(1, pad.JoystickCount());
        // The engine now points at a local object, so the pointer has to go back to the fixture's
        // input before this block ends.
        rig.engine->input = &pad;
        // Finds the stick that pad.Init has already opened, and gives null if it hasn't; pad keeps
        // ownership, so it isn't closed here.
        SDL_Joystick* stick = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(device));
        ASSERT_NE(nullptr, stick);
        gameApp->controlScheme = 2;
        Player& p = StartMission();
        std::vector<std::string> lines;
        // The recorder holds a reference to lines and has to be removed before lines goes out of
        // scope.
        Debugger::SetRecorder([&](int, std::string_view line) { lines.emplace_back(line); });

        // The order matters: the pump brings in SDL's new state, pad.Update reads it, and
        // HandleKeys acts on it in the same frame.
        auto frame = [&] {
            rig.engine->frameTime = Frame60;
            window->Pump();
            pad.Update(Frame60);
            p.HandleKeys();
        };
        // The ends of an SDL axis differ by one, -32768 and 32767, yet both must read as full
        // deflection, -1.0 and 1.0.
        SDL_JoystickSetVirtualAxis(stick, 0, -32768);
        SDL_JoystickSetVirtualAxis(stick, 1, 32767);
        SDL_JoystickSetVirtualButton(stick, 0, SDL_PRESSED);
        const int guns = fighter->gunCalls;
        frame();
        EXPECT_GT(fighter->rollLeftRate, 0.0f);
        EXPECT_GT(fighter->pitchUpRate, 0.0f);
        EXPECT_EQ(guns + 1, fighter->gunCalls);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ("XVALJ : -1.0   YVALJ : 1.0", lines.back());

        // Button 2 turns the sideways axis into yaw; button 3 drops a flare.
        fighter->rollLeftRate = 0.0f;
        fighter->flareTimer = -10.0f;
        SDL_JoystickSetVirtualButton(stick, 2, SDL_PRESSED);
        SDL_JoystickSetVirtualButton(stick, 3, SDL_PRESSED);
        frame();
        EXPECT_EQ(0.0f, fighter->rollLeftRate);
        EXPECT_GT(fighter->yawLeftRate, 0.0f);
        EXPECT_EQ(2.0f, fighter->flareTimer);
        Debugger::SetRecorder(nullptr);
        rig.engine->input = &input;
        // The pad lets go of the stick before the virtual device is detached and SDL's joystick
        // part is shut down.
        pad.Shutdown();
    }
    SDL_JoystickDetachVirtual(device);
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

}  // namespace
}  // namespace zk::player::testing
