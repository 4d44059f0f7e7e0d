/*
 * Drives the input facility with synthetic SDL events and checks what its queries answer. An event
 * goes into SDL's queue, Window::Pump hands it to the facility, which buffers it, and Update then
 * turns the buffer into this frame's state; a test must therefore pump before it updates. Cursor
 * hiding and mouse taking are the exception, as they change while events are pumped or when asked
 * for. The event queue and the cursor's visibility belong to the whole process, so tests share
 * them and set up what they rely on. The text and key-name tests need no window.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/core/LanguageSet.h"
#include "engine/platform/EngineKeys.h"
#include "engine/platform/InputFacility.h"
#include "engine/platform/Window.h"

namespace zk {
namespace {

constexpr float kFrame = 1.0f / 60.0f;

// Gives each test its own window and facility, with helpers that queue one event each. Nothing
// queued reaches the facility until Frame runs.
class InputTest : public ::testing::Test {
protected:
    // The first Pump comes before Init, while the window has no sink, so the events of the
    // window's creation are drained without reaching the facility.
    void SetUp() override
    {
        window_ = std::make_unique<Window>("Input", Rect{0, 0, 640, 480}, false);
        ASSERT_TRUE(window_->IsValid()) << SDL_GetError();
        window_->Pump();
        ASSERT_TRUE(input_.Init(window_.get(), false));
        Frame(); // settle: nothing pending, held time running
    }
    // The facility lets go while the window still exists; OutlivingTheWindowIsSafe covers the
    // opposite order.
    void TearDown() override
    {
        input_.Shutdown();
        window_.reset();
    }

    void Push(SDL_Event e)
    {
        // Window events are matched by window id, so one left at 0 would be taken for another
        // window's and ignored.
        if (e.type == SDL_WINDOWEVENT)
            e.window.windowID = SDL_GetWindowID(window_->Handle());
        // SDL_PushEvent answers 1 when queued, 0 when filtered out and a negative number on error.
        // A failed ASSERT leaves this helper, not the test that called it.
        ASSERT_EQ(1, SDL_PushEvent(&e));
    }
    void Key(int engineKey, bool down, bool repeat = false)
    {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        // Only the scan code is filled in, since keys are recognised by their position and not by
        // the character they give.
        e.key.keysym.scancode = static_cast<SDL_Scancode>(ScancodeOfKey(engineKey));
        e.key.repeat = repeat ? 1 : 0;
        Push(e);
    }
    void Motion(int x, int y, int dx, int dy)
    {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.x = x;
        e.motion.y = y;
        e.motion.xrel = dx;
        e.motion.yrel = dy;
        Push(e);
    }
    void Button(Uint8 sdlButton, bool down)
    {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.button = sdlButton;
        Push(e);
    }
    void Wheel(int notches)
    {
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        // Positive y is a turn away from the user, with SDL_MOUSEWHEEL_NORMAL saying the sign is
        // not flipped.
        e.wheel.y = notches;
        e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
        Push(e);
    }
    // One engine frame: the window pumps, then the facility takes this frame's events.
    void Frame(float dt = kFrame)
    {
        // The other order would leave events pushed before this call waiting until the next frame.
        window_->Pump();
        input_.Update(dt);
    }

    std::unique_ptr<Window> window_;
    InputFacility input_;
};

TEST_F(InputTest, PressAndReleaseWithinOneFrame)
{
    Key(Key::A, true);
    Key(Key::A, false);
    Frame();
    EXPECT_TRUE(input_.KeyPressed(Key::A));
    EXPECT_TRUE(input_.KeyReleased(Key::A));
    // Pressed and released tell of events within the frame, while down tells the state after the
    // last of them, so all three answers hold together.
    EXPECT_FALSE(input_.KeyDown(Key::A));
}

TEST_F(InputTest, DownLastsUntilReleasedAndEventsLastOneFrame)
{
    Key(Key::Space, true);
    Frame();
    EXPECT_TRUE(input_.KeyPressed(Key::Space));
    EXPECT_TRUE(input_.KeyDown(Key::Space));
    // The system's auto-repeat is not another press.
    Key(Key::Space, true, true);
    Frame();
    EXPECT_FALSE(input_.KeyPressed(Key::Space));
    EXPECT_TRUE(input_.KeyDown(Key::Space));
    EXPECT_FALSE(input_.KeyDown(Key::Return));
    Key(Key::Space, false);
    Frame();
    EXPECT_TRUE(input_.KeyReleased(Key::Space));
    EXPECT_FALSE(input_.KeyDown(Key::Space));
}

TEST_F(InputTest, EveryEngineKeyReachesItsScanCode)
{
    for (int key = 0; key < Key::Count; ++key) {
        // NoKey sits inside the numbering but has no scan code to push.
        if (key == Key::NoKey)
            continue;
        SCOPED_TRACE(key);
        Key(key, true);
        Frame();
        EXPECT_TRUE(input_.KeyPressed(key));
        EXPECT_TRUE(input_.KeyDown(key));
        // Releasing before the next key keeps one key down at a time, so an answer can't come from
        // a key still held.
        Key(key, false);
        Frame();
        EXPECT_FALSE(input_.KeyDown(key));
    }
    // Distinct keys have distinct scan codes.
    std::vector<int> codes;
    for (int key = 0; key < Key::Count; ++key)
        if (key != Key::NoKey)
            codes.push_back(ScancodeOfKey(key));
    // Sorting brings equal codes side by side, which is what adjacent_find needs to catch a
    // duplicate.
    std::sort(codes.begin(), codes.end());
    EXPECT_EQ(codes.end(), std::adjacent_find(codes.begin(), codes.end()));
}

TEST_F(InputTest, NumbersOutsideTheTablesAnswerFalse)
{
    // A key and a button are really down, so a bad number that landed on a live entry would show
    // up as true.
    Key(Key::A, true);
    Button(SDL_BUTTON_LEFT, true);
    Frame();
    // Settings files can hold anything: none of these may read outside a table.
    for (int key : {-1, -100000, int{Key::NoKey}, 101, 255, 256, 100000}) {
        SCOPED_TRACE(key);
        EXPECT_FALSE(input_.KeyDown(key));
        EXPECT_FALSE(input_.KeyPressed(key));
        EXPECT_FALSE(input_.KeyReleased(key));
        EXPECT_FALSE(input_.KeyRepeat(key, 0.1f, 0.1f));
        // Zero seconds is the easiest hold to meet, so a false here can come only from the key
        // number.
        EXPECT_FALSE(input_.KeyHeld(key, 0.0f));
    }
    for (int b : {-1, 4, 1000}) {
        EXPECT_FALSE(input_.MouseButtonDown(b));
        EXPECT_FALSE(input_.MouseButtonPressed(b));
        EXPECT_FALSE(input_.MouseButtonReleased(b));
    }
    // Counts on a machine with no controller attached, which makes index 0 out of range as well.
    EXPECT_EQ(0, input_.JoystickCount());
    for (int j : {-1, 0, 7}) {
        EXPECT_EQ(nullptr, input_.JoystickState(j));
        EXPECT_FALSE(input_.JoystickButtonDown(j, 0));
        EXPECT_FALSE(input_.JoystickButtonPressed(j, 0));
        EXPECT_FALSE(input_.JoystickButtonReleased(j, 0));
    }
}

TEST_F(InputTest, RepeatAfterDelayAtRate)
{
    Key(Key::Down, true);
    Frame();
    std::vector<int> fired;
    // f counts frames since the press. The frame for f = 0 has already run above, so the held time
    // is still zero there and f / 60 s after it.
    for (int f = 0; f < 40; ++f) {
        if (f > 0)
            Frame();
        if (input_.KeyRepeat(Key::Down, 0.25f, 0.05f))
            fired.push_back(f);
    }
    // The press fires. Fifteen float steps of 1/60 sum to exactly 0.25f, so frame 15 is the
    // exact-delay shot; at frame 18 the held time passes 0.30 (delay + rate) and from there one
    // repeat comes every 0.05 s, every third frame, the remainder carried.
    EXPECT_EQ((std::vector<int>{0, 15, 18, 21, 24, 27, 30, 33, 36, 39}), fired);
    // KeyHeld agrees with the held time.
    EXPECT_TRUE(input_.KeyHeld(Key::Down, 0.25f));
    // The last frame is f = 39, about 0.65 s of holding, well short of five seconds.
    EXPECT_FALSE(input_.KeyHeld(Key::Down, 5.0f));
}

TEST_F(InputTest, RepeatWithExactBinaryFramesFiresAtTheDelay)
{
    // 1/64 s frames add up exactly: 16 frames make the 0.25 s delay, which fires, and 0.0625 s
    // (4 frames) is the rate.
    Key(Key::Down, true);
    Frame(1.0f / 64.0f);
    std::vector<int> fired;
    // Runs to 28 inclusive so the third repeat is seen: 28 / 64 = 0.4375 s, which is 0.25 + 3 *
    // 0.0625.
    for (int f = 0; f <= 28; ++f) {
        if (f > 0)
            Frame(1.0f / 64.0f);
        if (input_.KeyRepeat(Key::Down, 0.25f, 0.0625f))
            fired.push_back(f);
    }
    EXPECT_EQ((std::vector<int>{0, 16, 20, 24, 28}), fired);
}

TEST_F(InputTest, RateOfZeroOrLessNeverRepeats)
{
    for (float rate : {0.0f, -0.05f}) {
        SCOPED_TRACE(rate);
        Key(Key::Down, true);
        Frame();
        int fired = 0;
        // 120 frames are about two seconds, twenty times the delay, so a repeat would have ample
        // time to show.
        for (int f = 0; f < 120; ++f) {
            if (f > 0)
                Frame();
            if (input_.KeyRepeat(Key::Down, 0.1f, rate))
                ++fired;
        }
        EXPECT_EQ(1, fired); // the press only
        // Without the release, Down would still be held when the second rate starts, and its first
        // frame would bring no fresh press.
        Key(Key::Down, false);
        Frame();
    }
}

TEST_F(InputTest, FirstKeyDownInAFrameIsTheRepeatingKey)
{
    Key(Key::Left, true);
    Key(Key::Right, true);
    Frame();
    // Thirty frames add 0.5 s of holding, past both the 0.3 s asked of KeyHeld and the 0.25 s
    // repeat delay.
    for (int f = 0; f < 30; ++f)
        Frame();
    EXPECT_TRUE(input_.KeyHeld(Key::Left, 0.3f));
    EXPECT_FALSE(input_.KeyHeld(Key::Right, 0.3f));
    // Nobody polled the key during those frames; the first poll after the delay still fires.
    EXPECT_TRUE(input_.KeyRepeat(Key::Left, 0.25f, 0.05f));
    EXPECT_FALSE(input_.KeyRepeat(Key::Right, 0.25f, 0.05f));

    // Releasing the repeating key stops every repeat, though Right is still down.
    Key(Key::Left, false);
    Frame();
    for (int f = 0; f < 30; ++f) {
        Frame();
        EXPECT_FALSE(input_.KeyRepeat(Key::Right, 0.25f, 0.05f));
        EXPECT_FALSE(input_.KeyRepeat(Key::Left, 0.25f, 0.05f));
    }
    EXPECT_TRUE(input_.KeyDown(Key::Right));
    // Until another key goes down.
    Key(Key::Up, true);
    Frame();
    // This is the press itself answering, since Up has been held for no time yet.
    EXPECT_TRUE(input_.KeyRepeat(Key::Up, 0.25f, 0.05f));
}

TEST_F(InputTest, FocusLossReleasesHeldKeysAndButtons)
{
    Key(Key::W, true);
    Key(Key::LeftShift, true);
    Button(SDL_BUTTON_LEFT, true);
    Frame();
    ASSERT_TRUE(input_.KeyDown(Key::W));
    ASSERT_TRUE(input_.MouseButtonDown(0));

    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    Push(e);
    Frame();
    EXPECT_FALSE(input_.KeyDown(Key::W));
    EXPECT_FALSE(input_.KeyDown(Key::LeftShift));
    // No key-up was pushed: losing the focus makes the releases itself, so code waiting for a
    // release sees one.
    EXPECT_TRUE(input_.KeyReleased(Key::W));
    EXPECT_FALSE(input_.KeyHeld(Key::W, 0.0f));
    EXPECT_FALSE(input_.MouseButtonDown(0));
    EXPECT_TRUE(input_.MouseButtonReleased(0));
}

TEST_F(InputTest, MouseMovementButtonsWheelAndCursor)
{
    Motion(100, 50, 3, -2);
    Motion(110, 60, 10, 10);
    Button(SDL_BUTTON_RIGHT, true);
    Button(SDL_BUTTON_X1, true);
    Wheel(1);
    Frame();
    // Fetched once and read again after the next Frame: the pointer goes to the facility's own
    // data, which each Update refreshes in place.
    const MouseData* mouse = input_.MouseState();
    // Relative motion is summed over the frame, 3 + 10 and -2 + 10, while the cursor below takes
    // the last absolute position.
    EXPECT_EQ(13.0f, mouse->dx);
    EXPECT_EQ(8.0f, mouse->dy);
    // One notch away from the user is a step of 120, and the wheel value is its negation.
    EXPECT_EQ(-120.0f, mouse->wheel);
    // SDL numbers the right button 3 and the middle one 2; the engine has right as 1 and middle as
    // 2, so the numbers must be mapped, not shifted.
    EXPECT_TRUE(input_.MouseButtonPressed(1));
    EXPECT_TRUE(input_.MouseButtonDown(1));
    EXPECT_TRUE(input_.MouseButtonDown(3));
    EXPECT_FALSE(input_.MouseButtonDown(0));
    EXPECT_EQ(110, input_.CursorPosition()->x);
    EXPECT_EQ(60, input_.CursorPosition()->y);

    // Sums start again each frame.
    Wheel(-2);
    Button(SDL_BUTTON_RIGHT, false);
    Frame();
    EXPECT_EQ(0.0f, mouse->dx);
    EXPECT_EQ(240.0f, mouse->wheel);
    EXPECT_TRUE(input_.MouseButtonReleased(1));
    EXPECT_FALSE(input_.MouseButtonDown(1));

    // The cursor stays inside the client area.
    Motion(5000, -30, 0, 0);
    Frame();
    // The client area is 640 by 480, so the last pixel is 639 across, and -30 is raised to 0. The
    // relative motion was zero, so this position came from the absolute one.
    EXPECT_EQ(639, input_.CursorPosition()->x);
    EXPECT_EQ(0, input_.CursorPosition()->y);
}

TEST_F(InputTest, EventsBeyondAFramesBufferWaitForTheNext)
{
    // 20 presses and releases: 40 events, of which a frame takes 32.
    for (int i = 0; i < 20; ++i) {
        Key(Key::B, true);
        Key(Key::B, false);
    }
    Key(Key::C, true);
    Frame();
    EXPECT_TRUE(input_.KeyPressed(Key::B));
    EXPECT_FALSE(input_.KeyPressed(Key::C));
    // The first frame took 16 press and release pairs. The 8 events left over and the press of C
    // make 9, which fit in this one.
    Frame();
    EXPECT_TRUE(input_.KeyPressed(Key::C));
    EXPECT_TRUE(input_.KeyDown(Key::C));
}

TEST(InputFullScreen, CursorFollowsRelativeMotionInsideTheScreen)
{
    Window window("Full", Rect{0, 0, 640, 480}, true);
    ASSERT_TRUE(window.IsValid());
    window.Pump();
    InputFacility input;
    ASSERT_TRUE(input.Init(&window, true));
    struct Step {
        int dx, dy, x, y;
    };
    // Absolute positions are ignored; motion adds up and stops at the screen's edges.
    const Step steps[] = {{10, 7, 10, 7}, {-4, -20, 6, 0}, {1000, 1000, 639, 479}};
    // The cursor starts at 0, 0 and each step builds on the last: 10 - 4 = 6 across, and 7 - 20 =
    // -13 stops at 0. The far limit is the 640 by 480 picture, which a full-screen window keeps as
    // its client size whatever the display measures.
    for (const auto& s : steps) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.x = 300;
        e.motion.y = 300;
        e.motion.xrel = s.dx;
        e.motion.yrel = s.dy;
        ASSERT_EQ(1, SDL_PushEvent(&e));
        window.Pump();
        input.Update(kFrame);
        EXPECT_EQ(s.x, input.CursorPosition()->x);
        EXPECT_EQ(s.y, input.CursorPosition()->y);
    }
}

// In a window the system cursor is hidden only while the pointer is over the window.
TEST(InputCursor, HiddenOnlyWhileThePointerIsOverTheWindow)
{
    Window window("Cursor", Rect{0, 0, 320, 240}, false);
    ASSERT_TRUE(window.IsValid());
    window.Pump();
    // A full-screen window hides the cursor when created and does not show it again when
    // destroyed, so an earlier test may have left it hidden.
    SDL_ShowCursor(SDL_ENABLE);
    ASSERT_NE(SDL_GetMouseFocus(), window.Handle()); // the offscreen pointer is nowhere
    InputFacility input;
    ASSERT_TRUE(input.Init(&window, false));
    // SDL_QUERY reports the visibility without changing it.
    EXPECT_EQ(SDL_ENABLE, SDL_ShowCursor(SDL_QUERY));

    const Uint32 id = SDL_GetWindowID(window.Handle());
    struct Step {
        const char* what;
        Uint8 event;
        Uint32 windowId;
        int shown;
    };
    // The steps run in order on one facility, and each expects the state left by those before it.
    // Losing the focus does not show the cursor, because the pointer is still over the window.
    const Step steps[] = {
        {"enters", SDL_WINDOWEVENT_ENTER, id, SDL_DISABLE},
        {"another window's leave", SDL_WINDOWEVENT_LEAVE, id + 1, SDL_DISABLE},
        {"focus lost", SDL_WINDOWEVENT_FOCUS_LOST, id, SDL_DISABLE},
        {"leaves", SDL_WINDOWEVENT_LEAVE, id, SDL_ENABLE},
        {"another window's enter", SDL_WINDOWEVENT_ENTER, id + 1, SDL_ENABLE},
        {"enters again", SDL_WINDOWEVENT_ENTER, id, SDL_DISABLE},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = s.event;
        e.window.windowID = s.windowId;
        ASSERT_EQ(1, SDL_PushEvent(&e));
        window.Pump();
        // No Update has run: the cursor changes as soon as the event is pumped.
        EXPECT_EQ(s.shown, SDL_ShowCursor(SDL_QUERY));
    }

    // Left over the window at shutdown: the cursor comes back.
    input.Shutdown();
    EXPECT_EQ(SDL_ENABLE, SDL_ShowCursor(SDL_QUERY));

    // So it does when the window goes away under it; another facility leaves it alone.
    auto doomed = std::make_unique<Window>("Doomed", Rect{0, 0, 64, 64}, false);
    ASSERT_TRUE(input.Init(doomed.get(), false));
    SDL_Event enter{};
    enter.type = SDL_WINDOWEVENT;
    enter.window.event = SDL_WINDOWEVENT_ENTER;
    enter.window.windowID = SDL_GetWindowID(doomed->Handle());
    ASSERT_EQ(1, SDL_PushEvent(&enter));
    doomed->Pump();
    ASSERT_EQ(SDL_DISABLE, SDL_ShowCursor(SDL_QUERY));
    {
        InputFacility other;
        // This facility never hid the cursor, so its Shutdown must not show it, even though the
        // cursor is hidden at that moment by the first one.
        ASSERT_TRUE(other.Init(&window, false));
        other.Shutdown();
    }
    EXPECT_EQ(SDL_DISABLE, SDL_ShowCursor(SDL_QUERY));
    // The window's destructor tells its sink it is going, and that call is where the facility
    // gives the cursor back.
    doomed.reset();
    EXPECT_EQ(SDL_ENABLE, SDL_ShowCursor(SDL_QUERY));
}

// Full screen the pointer is always over the game: the cursor stays hidden.
TEST(InputCursor, FullScreenKeepsItHidden)
{
    Window window("Full", Rect{0, 0, 640, 480}, true);
    ASSERT_TRUE(window.IsValid());
    window.Pump();
    // The window's constructor has hidden the cursor already; showing it again proves that Init
    // hides it too.
    SDL_ShowCursor(SDL_ENABLE);
    InputFacility input;
    ASSERT_TRUE(input.Init(&window, true));
    EXPECT_EQ(SDL_DISABLE, SDL_ShowCursor(SDL_QUERY));
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_LEAVE;
    e.window.windowID = SDL_GetWindowID(window.Handle());
    ASSERT_EQ(1, SDL_PushEvent(&e));
    window.Pump();
    EXPECT_EQ(SDL_DISABLE, SDL_ShowCursor(SDL_QUERY));
}

// A window holds the mouse for the game only while the game asks and the window has the focus;
// another window's focus is not its own, and full screen holds it from the start.
TEST(InputWindow, TakesTheMouseWhileAskedAndFocused)
{
    Window window("Taken", Rect{0, 0, 320, 240}, false);
    ASSERT_TRUE(window.IsValid());
    window.Pump();
    InputFacility input;
    ASSERT_TRUE(input.Init(&window, false));
    EXPECT_FALSE(input.MouseTaken());
    const Uint32 id = SDL_GetWindowID(window.Handle());
    struct Step {
        const char* what;
        int ask;  // -1 none, 0 give back, 1 take
        Uint8 event;
        Uint32 windowId;
        bool taken;
    };
    // The wish and the focus are remembered apart. Asking while unfocused takes nothing at once,
    // yet "focus back" takes the mouse with no new request, and after "given back" the focus alone
    // no longer does.
    const Step steps[] = {
        {"asked", 1, 0, 0, true},
        {"focus lost", -1, SDL_WINDOWEVENT_FOCUS_LOST, id, false},
        {"asked while unfocused", 1, 0, 0, false},
        {"another window's focus", -1, SDL_WINDOWEVENT_FOCUS_GAINED, id + 1, false},
        {"focus back", -1, SDL_WINDOWEVENT_FOCUS_GAINED, id, true},
        {"given back", 0, 0, 0, false},
        {"focus lost unasked", -1, SDL_WINDOWEVENT_FOCUS_LOST, id, false},
        {"focus back unasked", -1, SDL_WINDOWEVENT_FOCUS_GAINED, id, false},
        {"asked again", 1, 0, 0, true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        // Takes effect within the call, with no pump or Update needed before the check below.
        if (s.ask >= 0)
            input.TakeMouse(s.ask == 1);
        // An event of 0 marks a step that only asks.
        if (s.event != 0) {
            SDL_Event e{};
            e.type = SDL_WINDOWEVENT;
            e.window.event = s.event;
            e.window.windowID = s.windowId;
            ASSERT_EQ(1, SDL_PushEvent(&e));
            window.Pump();
        }
        EXPECT_EQ(s.taken, input.MouseTaken());
    }
    // The last step left the mouse taken, so this shows that Shutdown gives it back. The same
    // facility is then attached to a second window.
    input.Shutdown();
    EXPECT_FALSE(input.MouseTaken());

    Window full("Full", Rect{0, 0, 320, 240}, true);
    ASSERT_TRUE(full.IsValid());
    ASSERT_TRUE(input.Init(&full, true));
    input.TakeMouse(true);
    EXPECT_FALSE(input.MouseTaken()) << "full screen's own relative mouse is not the window's";
    input.Shutdown();
}

TEST(InputWindow, OutlivingTheWindowIsSafe)
{
    // Declared outside the block so that the window dies first; its destructor notifies the
    // facility, which drops its pointer.
    InputFacility input;
    {
        Window window("Gone", Rect{0, 0, 320, 240}, false);
        ASSERT_TRUE(input.Init(&window, false));
    }
    input.Update(kFrame); // no window to clamp the cursor against
    input.Shutdown();
    EXPECT_FALSE(input.IsInitialised());
}

TEST(InputText, TypedCharactersGoToTheNewestReceiver)
{
    // Never attached to a window: typed characters go straight to the receivers, without waiting
    // for an Update.
    InputFacility input;
    input.AddTypedChar('x'); // no receiver: nothing happens

    TextReceiver a;
    TextReceiver b;
    input.AddTextReceiver(&a);
    input.AddTextReceiver(&b);
    SharedString shared = b.text; // another holder of b's text
    // The cast through uint8_t keeps a character above 127 from being sign-extended into a huge
    // code where char is signed.
    for (char c : {'h', 'i'})
        input.AddTypedChar(static_cast<uint8_t>(c));
    EXPECT_STREQ("hi", b.text.CStr());
    EXPECT_STREQ("hi", shared.CStr()); // changed in the shared block
    EXPECT_EQ(2u, b.caret);
    EXPECT_STREQ("", a.text.CStr());

    input.AddTypedChar(8);
    EXPECT_STREQ("h", b.text.CStr());
    EXPECT_EQ(1u, b.caret);

    // With the newest receiver gone, typing falls back to the one registered before it.
    input.RemoveTextReceiver(&b);
    input.AddTypedChar('z');
    EXPECT_STREQ("z", a.text.CStr());
    EXPECT_STREQ("h", b.text.CStr());

    // Backspace on an empty text changes nothing.
    TextReceiver empty;
    input.AddTextReceiver(&empty);
    input.AddTypedChar(8);
    EXPECT_STREQ("", empty.text.CStr());
    EXPECT_EQ(0u, empty.caret);

    // Backspace cuts the text at its first NUL.
    TextReceiver padded;
    // The explicit length of 5 keeps the NUL and what follows it; built from a plain C string, the
    // text would stop at "ab".
    padded.text = SharedString(std::string_view("ab\0cd", 5));
    padded.caret = 5;
    input.AddTextReceiver(&padded);
    input.AddTypedChar(8);
    EXPECT_EQ(2, padded.text.Length());
    EXPECT_STREQ("ab", padded.text.CStr());
    // The caret drops by one per Backspace whatever the cut removed: here the text goes from 5 to
    // 2 and the caret from 5 to 4, so the two need not agree.
    EXPECT_EQ(4u, padded.caret);
}

TEST(InputJoystick, AxisScale)
{
    struct Case {
        int raw;
        float expected;
    };
    // Dead zone to 0.05, then the square root, snapped to 1 from 0.95.
    const Case cases[] = {{0, 0.0f},     {30, 0.0f},     {50, 0.0f},    {-50, 0.0f},   {250, 0.5f},
                          {-250, -0.5f}, {640, 0.8f},    {950, 1.0f},   {-950, -1.0f}, {1000, 1.0f},
                          {890, 0.9433981f}};
    // Raw values are thousandths: 250 is 0.25, whose root is 0.5, and 640 gives 0.8. The edge at
    // 50 still reads 0, and 890 gives 0.943, just under the snap to 1. Negative input mirrors
    // positive.
    for (const auto& c : cases)
        EXPECT_NEAR(c.expected, InputFacility::ScaleJoystickAxis(c.raw), 1e-6f) << c.raw;
}

TEST(InputJoystick, VirtualControllerAxesAndButtons)
{
    Window window("Pad", Rect{0, 0, 320, 240}, false);
    ASSERT_TRUE(window.IsValid());
    // The offscreen window never has keyboard focus, and SDL ignores controllers of an
    // unfocused program unless told otherwise.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    // SDL counts subsystem users, so this hold keeps the virtual controller alive apart from the
    // facility's own use. The device must be attached before Init, which opens the controllers it
    // finds.
    ASSERT_EQ(0, SDL_InitSubSystem(SDL_INIT_JOYSTICK));
    // Three axes, sixteen buttons and no hats.
    const int device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 3, 16, 0);
    ASSERT_GE(device, 0) << SDL_GetError();
    {
        // The block ends the facility before the device it has open is detached.
        InputFacility input;
        ASSERT_TRUE(input.Init(&window, false));
        ASSERT_EQ(1, input.JoystickCount());
        // SDL finds a joystick by instance id only once it is open, so a non-null result also
        // shows that Init opened it.
        SDL_Joystick* pad = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(device));
        ASSERT_NE(nullptr, pad);

        // 8192 of 32767 is a quarter of the way: raw 250, read as 0.5.
        SDL_JoystickSetVirtualAxis(pad, 0, 8192);
        SDL_JoystickSetVirtualAxis(pad, 1, -32768);
        SDL_JoystickSetVirtualAxis(pad, 2, 983); // raw 30: inside the dead zone
        SDL_JoystickSetVirtualButton(pad, 5, SDL_PRESSED);
        // Setting a virtual axis or button only stores the value; SDL turns it into events when it
        // is next pumped.
        window.Pump();
        input.Update(kFrame);
        const JoystickData* state = input.JoystickState(0);
        ASSERT_NE(nullptr, state);
        EXPECT_NEAR(0.5f, state->x, 1e-3f);
        EXPECT_EQ(-1.0f, state->y);
        EXPECT_EQ(0.0f, state->z);
        EXPECT_TRUE(input.JoystickButtonPressed(0, 5));
        EXPECT_TRUE(input.JoystickButtonDown(0, 5));
        EXPECT_FALSE(input.JoystickButtonDown(0, 4));

        SDL_JoystickSetVirtualButton(pad, 5, SDL_RELEASED);
        window.Pump();
        input.Update(kFrame);
        EXPECT_FALSE(input.JoystickButtonPressed(0, 5));
        EXPECT_TRUE(input.JoystickButtonReleased(0, 5));
        EXPECT_FALSE(input.JoystickButtonDown(0, 5));
        // One past the last of the 128 button slots.
        EXPECT_FALSE(input.JoystickButtonDown(0, 128));
    }
    SDL_JoystickDetachVirtual(device);
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

TEST(InputKeyName, NamesFromTheDeviceWithoutALanguage)
{
    InputFacility input;
    SharedString name;
    input.KeyName(name, Key::A);
    EXPECT_STREQ("A", name.CStr());
    input.KeyName(name, Key::LeftShift);
    EXPECT_STREQ("Left Shift", name.CStr());
    // Codes without a scan code are numbered; without a language the texts are empty.
    input.KeyName(name, Key::NoKey);
    // The word before the number comes from the language, so without one only the separating space
    // is left.
    EXPECT_STREQ(" 96", name.CStr());
    input.KeyName(name, 200);
    EXPECT_STREQ(" 200", name.CStr());
    input.KeyName(name, 1024 * 2 + 7);
    // Codes from 1024 up are controller * 1024 + control. Controls 0 to 5 are axis directions and
    // buttons follow, so 7 is button 1; the two spaces stand around the missing word for a button.
    EXPECT_STREQ("2  1", name.CStr());
    input.KeyName(name, 1024 * 3 + 1);
    // Control 1 is an axis direction, whose name is missing too, so the text ends at the space.
    EXPECT_STREQ("3 ", name.CStr());
}

TEST(InputKeyName, ControlCodesFromTheLanguage)
{
    // Declared before the language set, which is given its address, so the table outlives it.
    TextTable table;
    table[32768] = "none";
    table[32769] = "Key";
    // A mouse code from 256 to 1023 finds its text at code + 32514: 256 reads entry 32770 and 1023
    // reads entry 33537.
    table[256 + 32514] = "Mouse X";
    table[1023 + 32514] = "Last mouse control";
    table[32784] = "Pad";
    // Fills six entries in a row with U, V, W, X, Y and Z, one for each axis control from 0 to 5.
    for (int c = 0; c < 6; ++c)
        table[32785 + c] = SharedString(std::string(1, static_cast<char>('U' + c)));
    table[32791] = "Button";
    LanguageSet language(&table);
    InputFacility input;
    input.SetLanguage(&language);

    struct Case {
        int code;
        const char* expected;
    };
    // Of the negative codes here, -1 alone means no control; -7 is numbered like a key without a
    // scan code. Keys the device can name appear without the word "Key".
    const Case cases[] = {
        {-1, "none"},
        {Key::A, "A"},
        {Key::Escape, "Escape"},
        {Key::NoKey, "Key 96"},
        {101, "Key 101"},
        {255, "Key 255"},
        {256, "Mouse X"},
        {1023, "Last mouse control"},
        {1024 * 2 + 7, "Pad2 Button 1"},
        {1024 * 1 + 0, "Pad1 U"},
        {1024 * 3 + 5, "Pad3 Z"},
        {-7, "Key -7"},
    };
    for (const auto& c : cases) {
        SharedString name;
        input.KeyName(name, c.code);
        EXPECT_STREQ(c.expected, name.CStr()) << c.code;
    }
}

} // namespace
} // namespace zk
