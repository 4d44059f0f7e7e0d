// The player's fighter flown through the real input in each control scheme: a second of input,
// with the world (and its physics) running under the player's frame.

#include "game/player/tests/PlayerTestSupport.h"

#include <functional>

namespace zk::player::testing {
namespace {

class FlightTest : public PlayerWorld {
protected:
    // Flies level for a few frames, then `frames` frames of `input`; returns how far `measure`
    // grew over the input.
    float Fly(Player& p, const std::function<void(int)>& input, const std::function<float()>& measure, int frames = 30)
    {
        fighter->SetPose(Vector3(0.0f, 3000.0f, 0.0f), Quaternion());
        for (int i = 0; i < 5; ++i)
            Step(p, 1.0f / 30.0f);
        const float before = measure();
        for (int i = 0; i < frames; ++i) {
            input(i);
            Step(p, 1.0f / 30.0f);
        }
        return measure() - before;
    }
};

TEST_F(FlightTest, EachSchemeFliesTheAircraft)
{
    struct Case {
        const char* name;
        int scheme;
        std::function<void(int)> input;
        std::function<float(units::Fighter*)> measure;  // grows when the aircraft turns as told
    };
    const Case cases[] = {
        {"mouse right: yaw right", 0, [this](int) { Motion(20, 0); },
         [](units::Fighter* f) { return -Nose(f).x; }},
        {"mouse back: nose up", 0, [this](int) { Motion(0, 20); },
         [](units::Fighter* f) { return Nose(f).y; }},
        {"right arrow: roll right", 1, [this](int i) { if (i == 0) Key(Key::Right, true); },
         [](units::Fighter* f) { return -Up(f).x; }},
        {"up arrow: nose down", 1, [this](int i) { if (i == 0) Key(Key::Up, true); },
         [](units::Fighter* f) { return -Nose(f).y; }},
    };
    for (const Case& c : cases) {
        gameApp->controlScheme = c.scheme;
        Player& p = StartMission();
        const float grew = Fly(p, c.input, [&] { return c.measure(fighter); });
        EXPECT_GT(grew, 0.05f) << c.name;
        for (int key : {Key::Right, Key::Up})
            Key(key, false);
        Input();
        EXPECT_EQ(5000.0f, fighter->target->health) << c.name;
        // A fresh aircraft and cockpit for the next scheme.
        Player::ForgetModule();
        world->RemoveObject(fighter);
    }
}

TEST_F(FlightTest, JoystickFliesTheAircraft)
{
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    ASSERT_EQ(0, SDL_InitSubSystem(SDL_INIT_JOYSTICK));
    const int device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 3, 16, 0);
    ASSERT_GE(device, 0) << SDL_GetError();
    {
        InputFacility pad;
        ASSERT_TRUE(pad.Init(window.get(), false));
        rig.engine->input = &pad;
        SDL_Joystick* stick = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(device));
        ASSERT_NE(nullptr, stick);
        gameApp->controlScheme = 2;
        Player& p = StartMission();
        auto frame = [&] {
            rig.engine->frameTime = 1.0f / 30.0f;
            window->Pump();
            pad.Update(1.0f / 30.0f);
            p.HandleKeys();
            p.Update();
        };
        for (int i = 0; i < 5; ++i)
            frame();
        const float before = -Up(fighter).x;
        SDL_JoystickSetVirtualAxis(stick, 0, 32767);
        for (int i = 0; i < 30; ++i)
            frame();
        EXPECT_GT(-Up(fighter).x - before, 0.05f) << "stick right: roll right";
        rig.engine->input = &input;
        pad.Shutdown();
    }
    SDL_JoystickDetachVirtual(device);
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

}  // namespace
}  // namespace zk::player::testing
