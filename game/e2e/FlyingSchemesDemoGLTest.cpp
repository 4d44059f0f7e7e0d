// The keyboard and joystick control schemes flown in a mission, on the program's own code over
// the generated data tree, headless, driven only by SDL input: the scheme chosen with a click on
// the controls screen's scheme line, then the aircraft rolled into a bank, pulled round through a
// turn, rolled level and pulled up into a climb. The keyboard flies with the arrow keys; the
// joystick is SDL's virtual joystick, attached before the program's input opens its controllers,
// its stick moved and its buttons pressed through SDL, whose events reach the game as a real
// controller's do. The joystick's fire button shoots the guns and its flare button drops a flare.
//
// Which way is "right" is what the player sees: the chase view's right at the start of the turn.
//
// In a window the mouse is the game's while flying, as in full screen: the window takes it
// relative, so that its motion goes on past the window's edge, and gives it back on the menus
// and when another program takes the focus.
//
// The pictures are written under $ZK_TEST_BINARY_DIR/pictures:
// "keyboard_turn", "joystick_turn": the chase view in the right turn; the view rolls with the
//     aircraft, so it shows from behind with its wings level while the horizon leans, the cloud
//     deck on the right, the sky on the left.
#include "game/e2e/PilotRig.h"

#include "game/app/ControlsScreen.h"
#include "game/player/PlayerCamera.h"
#include "game/player/PlayerMath.h"
#include "game/weapons/TracerManager.h"

#include "engine/core/Matrix.h"
#include "engine/core/Viewport.h"

#include <SDL.h>

#include <cmath>
#include <functional>
#include <string>

namespace zk {
namespace {

using frontendtest::Dt;

constexpr float Degrees = 3.14159265f / 180.0f;

class FlyingSchemes : public frontendtest::PilotRig {
protected:
    void SetUp() override {
        // The offscreen window never has the keyboard focus, which a player's window has: without
        // it SDL holds back a controller's movements.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        // The controller is there before the program's input opens the attached ones.
        ASSERT_EQ(0, SDL_InitSubSystem(SDL_INIT_JOYSTICK)) << SDL_GetError();
        joystickIndex_ = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_FLIGHT_STICK, 3, 4, 0);
        ASSERT_GE(joystickIndex_, 0) << SDL_GetError();
        frontendtest::PilotRig::SetUp();
        if (HasFatalFailure()) return;
        stick_ = SDL_JoystickOpen(joystickIndex_);
        ASSERT_NE(stick_, nullptr) << SDL_GetError();
        ASSERT_EQ(input_.JoystickCount(), 1) << "the program's input did not open the joystick";
        // Frames of a slow machine for the menus: the fades take fewer of them.
        step_ = 0.1f;
        engine_->Switch(&menus_->mainMenu);
        ASSERT_TRUE(FadeIn(menus_->mainMenu)) << "the main menu never faded in";
    }
    void TearDown() override {
        if (stick_) SDL_JoystickClose(stick_);
        frontendtest::PilotRig::TearDown();
        if (joystickIndex_ >= 0) SDL_JoystickDetachVirtual(joystickIndex_);
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
        SDL_ResetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS);
    }

    // From the main menu: options, controls, the page's tab and a click on the scheme line, back
    // to the main menu.
    void ChooseScheme(int32_t page) {
        ASSERT_NO_FATAL_FAILURE(Follow(menus_->mainMenu, menus_->optionsMenu, "options menu"));
        ASSERT_NO_FATAL_FAILURE(Follow(menus_->optionsMenu, menus_->controls, "controls screen"));
        const auto& tab = app::ControlsScreen::Tabs[size_t(page)];
        MoveTo((tab.x0 + tab.x1) / 2, (tab.y0 + tab.y1) / 2);
        Click();
        ASSERT_EQ(menus_->controls.currentPage, page);
        const auto& strip = app::ControlsScreen::SchemeStrip;
        MoveTo((strip.x0 + strip.x1) / 2, (strip.y0 + strip.y1) / 2);
        Click();
        ASSERT_EQ(app_->controlScheme, page) << "the click on the scheme line";
        Tap(Key::Escape);
        ASSERT_TRUE(FadeIn(menus_->optionsMenu));
        Tap(Key::Escape);
        ASSERT_TRUE(FadeIn(menus_->mainMenu));
    }

    void Axis(int axis, float value) {
        const auto raw = static_cast<Sint16>(std::lround(std::clamp(value, -1.0f, 1.0f) * 32767.0f));
        ASSERT_EQ(0, SDL_JoystickSetVirtualAxis(stick_, axis, raw)) << SDL_GetError();
    }
    void JoyButton(int button, bool down) {
        ASSERT_EQ(0, SDL_JoystickSetVirtualButton(stick_, button, down ? SDL_PRESSED : SDL_RELEASED)) << SDL_GetError();
    }

    // The player's hands on a scheme: roll right or left, pull back, or let go (0 for each).
    struct Hands {
        std::function<void(int)> roll;  // -1 left, 1 right, 0 centred
        std::function<void(bool)> pull;
    };
    Hands Keyboard() {
        return {[this](int side) {
                    Key(Key::Left, side < 0);
                    Key(Key::Right, side > 0);
                },
                [this](bool on) { Key(Key::Down, on); }};
    }
    Hands Joystick() {
        return {[this](int side) { Axis(0, float(side)); }, [this](bool on) { Axis(1, on ? 1.0f : 0.0f); }};
    }

    player::PlayerCamera& View() { return *dynamic_cast<player::Player&>(*app_->profile).camera; }
    static Vector3 Axis3(const Quaternion& q, const Vector3& v) { return player::Rotate(q, v); }
    // The aircraft's nose and top, and the view's right, in the world.
    static Vector3 Nose(units::Fighter& f) { return Axis3(f.orientation, Vector3(0.0f, 0.0f, -1.0f)); }
    static Vector3 Top(units::Fighter& f) { return Axis3(f.orientation, Vector3(0.0f, 1.0f, 0.0f)); }
    // Where the point shows in the picture.
    Vector3 OnScreen(const Vector3& point) {
        Viewport v;
        v.width = frontendtest::Width;
        v.height = frontendtest::Height;
        Vector3 s;
        Vec3Project(s, point, v, &View().projection, &View().view, nullptr);
        return s;
    }
    // The way across the view that the picture shows as right.
    Vector3 ViewRight() {
        Quaternion toWorld = View().orientation;
        toWorld.Conjugate();
        const Vector3 across = Axis3(toWorld, Vector3(1.0f, 0.0f, 0.0f));
        const Vector3 p = Own()->position;
        return OnScreen(p + across * 10.0f).x > OnScreen(p).x ? across : across * -1.0f;
    }
    // The bank: how far the top leans from the vertical plane through the nose.
    static float Bank(units::Fighter& f) {
        const Vector3 n = Nose(f);
        const Vector3 side = player::Cross(n, Vector3(0.0f, 1.0f, 0.0f));
        const Vector3 levelUp = player::Cross(side, n);
        const Vector3 top = Top(f);
        return std::atan2(top.Dot(side), top.Dot(levelUp));
    }
    static float Heading(const Vector3& nose) { return std::atan2(nose.x, -nose.z); }
    static float AngleBetweenHeadings(float a, float b) {
        float d = a - b;
        while (d > 3.14159265f) d -= 2.0f * 3.14159265f;
        while (d < -3.14159265f) d += 2.0f * 3.14159265f;
        return d;
    }

    // Frames with the input held until done, at most `cap`; whether done.
    bool HoldUntil(const std::function<bool()>& done, int cap) {
        for (int i = 0; i < cap; ++i) {
            if (done()) return true;
            Frame();
        }
        return done();
    }

    // A bank to the right, a turn, the wings level again and a climb, flown with the hands.
    void TurnAndClimb(Hands hands, const std::string& picture) {
        units::Fighter* f = Own();
        ASSERT_NE(f, nullptr);
        // The chase view shows the aircraft from behind.
        Tap(Key::F2);
        Frames(20);
        const Vector3 right = ViewRight();
        const float startHeading = Heading(Nose(*f));
        const Vector3 rightAcross = Vector3(right.x, 0.0f, right.z);

        // Roll right: the top leans to the view's right.
        hands.roll(1);

        const bool banked = HoldUntil([&] { return Top(*f).Dot(right) > std::sin(55.0f * Degrees); }, 200);
        hands.roll(0);
        ASSERT_TRUE(banked) << "rolling right did not bank the aircraft to the right";
        // Pull: the nose comes round to the right.
        hands.pull(true);
        Frames(25);
        Picture(picture);
        const bool turned = HoldUntil(
            [&] { return std::fabs(AngleBetweenHeadings(Heading(Nose(*f)), startHeading)) > 30.0f * Degrees; }, 250);
        hands.pull(false);
        EXPECT_TRUE(turned) << "pulling in the bank did not turn the aircraft";
        const Vector3 nose = Nose(*f);
        EXPECT_GT(Vector3(nose.x, 0.0f, nose.z).Dot(rightAcross), 0.3f) << "the turn is not to the right";

        // Roll left until the wings are level.
        hands.roll(-1);
        const bool level = HoldUntil(
            [&] {
                const Vector3 top = Top(*f);
                const Vector3 n = Nose(*f);
                const Vector3 wing = player::Cross(n, Vector3(0.0f, 1.0f, 0.0f));
                const float len = std::sqrt(wing.Dot(wing));
                return len > 0.1f && std::fabs(top.Dot(wing) / len) < std::sin(10.0f * Degrees);
            },
            200);
        hands.roll(0);
        ASSERT_TRUE(level) << "rolling left did not bring the wings level";

        // Pull again: the nose up and the aircraft climbing.
        Frames(10);
        const float startHeight = BodyPosition(*f->target).y;
        hands.pull(true);
        const bool nosedUp = HoldUntil([&] { return Nose(*f).y > std::sin(20.0f * Degrees); }, 200);

        Frames(30);
        hands.pull(false);
        EXPECT_TRUE(nosedUp) << "pulling with the wings level did not raise the nose";
        Frames(30);
        EXPECT_GT(BodyPosition(*f->target).y, startHeight + 60.0f) << "no climb";
    }
    // Into play with the first mission, the menus' slow frames left behind.
    void Play() {
        ASSERT_NO_FATAL_FAILURE(IntoPlay(0, nullptr));
        ASSERT_NE(Own(), nullptr);
        step_ = Dt;
    }

    int joystickIndex_ = -1;
    SDL_Joystick* stick_ = nullptr;
};

TEST_F(FlyingSchemes, TheKeyboardAndAJoystickFlyATurnAndAClimb) {
    // The keyboard scheme, then a mission.
    ASSERT_NO_FATAL_FAILURE(ChooseScheme(app::ControlsScreen::KeyboardPage));
    ASSERT_NO_FATAL_FAILURE(Play());
    EXPECT_EQ(Stick().enabled, 0) << "the mouse's stick is off in the keyboard scheme";
    {
        SCOPED_TRACE("keyboard");
        ASSERT_NO_FATAL_FAILURE(TurnAndClimb(Keyboard(), "keyboard_turn"));
    }

    // Escape to the menus, the joystick scheme, and back into the same flight.
    Tap(Key::Escape);
    step_ = 0.1f;
    ASSERT_TRUE(FadeIn(menus_->mainMenu)) << "Escape in play: no main menu";
    ASSERT_NO_FATAL_FAILURE(ChooseScheme(app::ControlsScreen::JoystickPage));
    Tap(Key::Escape);
    app::GameScreen& screen = *menus_->gameScreen;
    for (int i = 0; i < 50 && engine_->current != &screen; ++i) Frame();
    ASSERT_EQ(engine_->current, &screen) << "Escape on the main menu: play not resumed";
    step_ = Dt;
    // The arrow keys no longer fly.
    units::Fighter* f = Own();
    ASSERT_NE(f, nullptr);
    const float bankBefore = Bank(*f);
    Key(Key::Right, true);
    Frames(20);
    Key(Key::Right, false);
    Frame();
    EXPECT_LT(std::fabs(AngleBetweenHeadings(Bank(*f), bankBefore)), 10.0f * Degrees)
        << "the arrow keys roll in the joystick scheme";
    {
        SCOPED_TRACE("joystick");
        ASSERT_NO_FATAL_FAILURE(TurnAndClimb(Joystick(), "joystick_turn"));
    }

    // Its fire button shoots the guns: rounds spent, tracers in the air.
    const int32_t ammo = f->gunAmmo[0];
    auto* tracers = dynamic_cast<weapons::TracerManager*>(Globals().tracerManager.get());
    ASSERT_NE(tracers, nullptr);
    JoyButton(0, true);
    size_t mostTracers = 0;
    for (int i = 0; i < 20; ++i) {
        Frame();
        mostTracers = std::max(mostTracers, tracers->active.size());
    }
    JoyButton(0, false);
    Frame();
    EXPECT_LT(f->gunAmmo[0], ammo) << "the joystick's fire button: no rounds spent";
    EXPECT_GT(mostTracers, size_t(2)) << "the joystick's fire button: no tracers";
    // Its flare button drops a flare.
    JoyButton(3, true);
    Frame();
    JoyButton(3, false);
    Frame();
    EXPECT_GT(f->flareTimer, 0.0f) << "the joystick's flare button";
    EXPECT_FALSE(Globals().flareEmitter->GetActive().empty()) << "no flare in the air";
}

TEST_F(FlyingSchemes, InAWindowFlightTakesTheMouseAndTheMenusAndTheFocusGiveItBack) {
    // SDL's offscreen driver has no relative mouse of its own to read back: the input's hold on
    // the window's mouse is what is asked of SDL.
    EXPECT_FALSE(input_.MouseTaken()) << "on the main menu";
    ASSERT_NO_FATAL_FAILURE(Play());
    EXPECT_EQ(Stick().enabled, 1) << "the mouse flies";
    EXPECT_TRUE(input_.MouseTaken()) << "in flight";
    const auto focus = [this](bool gained) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
        e.window.windowID = SDL_GetWindowID(window_->Handle());
        Push(e);
        Frame();
    };
    focus(false);
    EXPECT_FALSE(input_.MouseTaken()) << "the focus lost in flight";
    focus(true);
    EXPECT_TRUE(input_.MouseTaken()) << "the focus back in flight";
    // The stick answers the mouse.
    const float stick = Stick().stickX;
    Motion(30, 0);
    Frames(2);
    EXPECT_NEAR(Stick().stickX, stick + 0.1f, 1e-4f);

    Tap(Key::Escape);
    step_ = 0.1f;
    ASSERT_TRUE(FadeIn(menus_->mainMenu)) << "Escape in play: no main menu";
    EXPECT_FALSE(input_.MouseTaken()) << "on the menus";
    // The focus coming back on the menus leaves the mouse to the pointer.
    focus(false);
    focus(true);
    EXPECT_FALSE(input_.MouseTaken()) << "the focus back on the menus";
    Tap(Key::Escape);
    app::GameScreen& screen = *menus_->gameScreen;
    for (int i = 0; i < 50 && engine_->current != &screen; ++i) Frame();
    ASSERT_EQ(engine_->current, &screen) << "Escape on the main menu: play not resumed";
    EXPECT_TRUE(input_.MouseTaken()) << "back in flight";
}

}  // namespace
}  // namespace zk
