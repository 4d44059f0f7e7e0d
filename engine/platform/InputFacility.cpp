/*
 * Gathers keyboard, mouse and joystick input from SDL and answers questions about it frame by
 * frame. OnEvent queues what SDL reports; Update then moves a limited number of queued entries
 * into the current state and into lists of the frame's events, and the queries read those two.
 * Callers pass engine key indices, while the key state and key events are kept by SDL scan code.
 * Mouse capture and cursor visibility change at once, outside the queues, and typed text arrives
 * separately through AddTypedChar.
 */
#include "engine/platform/InputFacility.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/Debugger.h"
#include "engine/core/LanguageSet.h"

namespace zk {

namespace {

// SDL's button numbers to the engine's: left, right, middle, first extra.
int EngineMouseButton(Uint8 sdlButton)
{
    switch (sdlButton) {
    case SDL_BUTTON_LEFT:
        return 0;
    case SDL_BUTTON_RIGHT:
        return 1;
    case SDL_BUTTON_MIDDLE:
        return 2;
    case SDL_BUTTON_X1:
        return 3;
    default:
        // OnEvent drops a button numbered -1, so further extra buttons do not reach the queue.
        return -1;
    }
}

// SDL's -32768..32767 to the -1000..1000 scale of the controller axes.
int AxisToThousand(Sint16 value)
{
    // Rounded to the nearest step: 16384 gives 500, and -32768 gives -1000.03, which becomes
    // -1000.
    const long raw = std::lround(static_cast<double>(value) * 1000.0 / 32767.0);
    return static_cast<int>(std::clamp(raw, -1000L, 1000L));
}

} // namespace

InputFacility::InputFacility() = default;

InputFacility::~InputFacility() { Shutdown(); }

// Starts over if already initialised. A null window is accepted: the event sink and the cursor
// steps are then skipped, and joysticks are still opened. On failure it returns false and holds no
// window.
bool InputFacility::Init(Window* window, bool exclusiveMouse)
{
    if (initialised_)
        Shutdown();
    window_ = window;
    exclusiveMouse_ = exclusiveMouse;

    // SDL counts the users of a subsystem, so Shutdown quits the same two flags once for this
    // call.
    if (SDL_InitSubSystem(SDL_INIT_EVENTS | SDL_INIT_JOYSTICK) != 0) {
        Debugger::Get().Log(3, "ENGINE: Failed initing input");
        window_ = nullptr;
        return false;
    }
    eventsInited_ = true;
    initialised_ = true;
    if (window_)
        window_->SetEventSink(this);
    Debugger::Get().Log(3, "ENGINE: Keyboard inited");

    // The game draws its own cursor. A full-screen game reads relative motion (where the system
    // cannot grab the mouse the absolute positions still arrive) and never shows the system's;
    // a window hides it only while the pointer is over the window.
    if (window_ && window_->Handle()) {
        if (exclusiveMouse_ || window_->fullScreen)
            SDL_ShowCursor(SDL_DISABLE);
        else
            SetSystemCursorHidden(SDL_GetMouseFocus() == window_->Handle());
    }
    if (exclusiveMouse_ && window_ && window_->Handle())
        SDL_SetRelativeMouseMode(SDL_TRUE);
    Debugger::Get().Log(3, "ENGINE: Mouse inited");

    const int count = SDL_NumJoysticks();
    for (int j = 0; j < count; ++j) {
        joysticks_.emplace_back();
        Joystick& joystick = joysticks_.back();
        Debugger::Get().Log(3, "ENGINE: Setting up joystick %d", j);
        // A joystick that fails to open keeps its entry with a null device, so positions in
        // joysticks_ stay equal to SDL's device indices. Its axes then read 0.
        joystick.device = SDL_JoystickOpen(j);
        if (joystick.device) {
            // Button events name a joystick by instance id, not by device index; OnEvent finds the
            // entry with this.
            joystick.instanceId = SDL_JoystickInstanceID(joystick.device);
            Debugger::Get().Log(3, "ENGINE: Joystick %d set up", j);
        }
    }
    return true;
}

void InputFacility::Shutdown()
{
    // The devices are closed while the joystick subsystem is still running, ahead of the
    // SDL_QuitSubSystem call below.
    for (Joystick& joystick : joysticks_) {
        if (joystick.device)
            SDL_JoystickClose(joystick.device);
    }
    joysticks_.clear();
    // The sink is taken away only if it is still this object; one that has replaced it since
    // stays.
    if (window_ && window_->EventSink() == this)
        window_->SetEventSink(nullptr);
    SetSystemCursorHidden(false);
    // After a failed Init exclusiveMouse_ may be set though SDL's events are not running, hence
    // the second condition.
    if ((exclusiveMouse_ || mouseTaken_) && eventsInited_)
        SDL_SetRelativeMouseMode(SDL_FALSE);
    mouseWanted_ = false;
    mouseTaken_ = false;
    // A later Init begins as if the window had the focus, so TakeMouse can act before any focus
    // event arrives.
    focused_ = true;
    if (eventsInited_)
        SDL_QuitSubSystem(SDL_INIT_EVENTS | SDL_INIT_JOYSTICK);
    eventsInited_ = false;
    initialised_ = false;
    window_ = nullptr;

    // State and queues are emptied too, so a later Init does not begin with keys held or old
    // events waiting.
    std::fill(std::begin(keyState_), std::end(keyState_), uint8_t{0});
    repeatingKey_ = -1;
    heldTime_ = 0.0f;
    pendingKeys_.clear();
    keyEvents_.clear();
    mouse_ = MouseData();
    cursor_ = CursorData();
    pendingMouse_.clear();
    mouseEvents_.clear();
}

// Lets go of the pointer while the window is still known, then forgets it. Another window's
// destruction changes nothing. Until the next Init, cursor positions are no longer clamped to a
// client area.
void InputFacility::OnWindowDestroyed(Window* window)
{
    if (window == window_) {
        SetSystemCursorHidden(false);
        if (mouseTaken_)
            SDL_SetRelativeMouseMode(SDL_FALSE);
        mouseTaken_ = false;
        window_ = nullptr;
    }
}

// Records the wish even when it cannot be met now; a wish made without the focus is carried out
// when the focus returns.
void InputFacility::TakeMouse(bool take)
{
    mouseWanted_ = take;
    ApplyMouseTaking();
}

void InputFacility::ApplyMouseTaking()
{
    // Full screen holds the mouse relative for the whole run.
    if (!initialised_ || exclusiveMouse_ || window_ == nullptr || window_->Handle() == nullptr || window_->fullScreen)
        return;
    // The mouse is held only while it is both wanted and the window has the focus. Comparing with
    // mouseTaken_ limits the SDL calls to real changes.
    const bool take = mouseWanted_ && focused_;
    if (take == mouseTaken_)
        return;
    mouseTaken_ = take;
    // Where the system has no relative mouse the motion still arrives while the pointer is over
    // the window.
    SDL_SetRelativeMouseMode(take ? SDL_TRUE : SDL_FALSE);
    // Given back, the pointer is hidden again only over the window.
    if (!take)
        SetSystemCursorHidden(SDL_GetMouseFocus() == window_->Handle());
}

// Remembers the last request, so repeated enter or leave events do not call SDL again. Direct
// SDL_ShowCursor calls, as in Init, are not recorded here.
void InputFacility::SetSystemCursorHidden(bool hidden)
{
    if (hidden == cursorHidden_)
        return;
    cursorHidden_ = hidden;
    SDL_ShowCursor(hidden ? SDL_DISABLE : SDL_ENABLE);
}

// Keys, buttons and motion are merely queued here, and the queries do not see them until the next
// Update. Focus and pointer changes take effect immediately.
void InputFacility::OnEvent(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        // The system's auto-repeat is not a key going down; KeyRepeat times holding itself.
        if (event.key.repeat)
            break;
        const int scancode = event.key.keysym.scancode;
        // UpdateKeyboard indexes keyState_ without a check of its own, so the range is enforced
        // here. 0 is SDL's unknown key, and negative codes are kept for the release of all keys.
        if (scancode > 0 && scancode < static_cast<int>(std::size(keyState_)))
            pendingKeys_.push_back({scancode, event.type == SDL_KEYDOWN});
        break;
    }
    case SDL_MOUSEMOTION:
        // One motion makes three entries: two relative steps and the absolute position. Which of
        // them moves the cursor is decided in UpdateMouse. They count separately towards
        // MaxMouseEvents, so one motion may be spread over two frames.
        pendingMouse_.push_back({MouseEvent::MoveX, event.motion.xrel, 0});
        pendingMouse_.push_back({MouseEvent::MoveY, event.motion.yrel, 0});
        pendingMouse_.push_back({MouseEvent::Position, event.motion.x, event.motion.y});
        break;
    case SDL_MOUSEWHEEL: {
        int steps = event.wheel.y * WheelStep;
        // A flipped wheel reports the opposite sign; turning it back gives the same direction on
        // such systems.
        if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED)
            steps = -steps;
        pendingMouse_.push_back({MouseEvent::Wheel, steps, 0});
        break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        const int button = EngineMouseButton(event.button.button);
        if (button >= 0)
            pendingMouse_.push_back({MouseEvent::Button, button, event.type == SDL_MOUSEBUTTONDOWN ? 1 : 0});
        break;
    }
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
        for (Joystick& joystick : joysticks_) {
            // The button limit protects state.buttons, which UpdateJoystick later indexes with
            // this number unchecked.
            if (joystick.device && joystick.instanceId == event.jbutton.which && event.jbutton.button < JoystickButtonCount) {
                joystick.pending.push_back({event.jbutton.button, event.type == SDL_JOYBUTTONDOWN});
                break;
            }
        }
        break;
    case SDL_WINDOWEVENT:
        // Keys and buttons held while the window loses focus never see their release: let
        // them go now rather than leave them down for ever.
        if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
            // Queued rather than applied at once, so presses that came before the loss of focus
            // are handled first and then released.
            pendingKeys_.push_back({-1, false});
            pendingMouse_.push_back({MouseEvent::ReleaseAll, 0, 0});
        }
        // A window gives the mouse back with the focus, and takes it again with the focus in
        // flight.
        if ((event.window.event == SDL_WINDOWEVENT_FOCUS_LOST || event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) &&
            window_ && window_->Handle() && event.window.windowID == SDL_GetWindowID(window_->Handle())) {
            focused_ = event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED;
            ApplyMouseTaking();
        }
        // In a window the system cursor is hidden while the pointer is over it and shown again
        // when it leaves, so that it is there for other programs.
        if ((event.window.event == SDL_WINDOWEVENT_ENTER || event.window.event == SDL_WINDOWEVENT_LEAVE) &&
            window_ && window_->Handle() && !window_->fullScreen && !exclusiveMouse_ &&
            event.window.windowID == SDL_GetWindowID(window_->Handle()))
            SetSystemCursorHidden(event.window.event == SDL_WINDOWEVENT_ENTER);
        break;
    default:
        break;
    }
}

// Meant to run once a frame: it replaces the event lists, so a press or release can be asked about
// until the next call.
void InputFacility::Update(float frameTime)
{
    UpdateKeyboard(frameTime);
    UpdateMouse();
    for (Joystick& joystick : joysticks_)
        UpdateJoystick(joystick);
}

void InputFacility::UpdateKeyboard(float frameTime)
{
    keyEvents_.clear();
    // Time is added before the events are read. A key that goes down in this call sets it back to
    // 0, so its holding counts from the next frame.
    heldTime_ += frameTime;
    int taken = 0;
    // Entries beyond the limit stay queued, in order, for the next frame.
    while (!pendingKeys_.empty() && taken < MaxKeyboardEvents) {
        const KeyEvent event = pendingKeys_.front();
        pendingKeys_.pop_front();
        ++taken;
        if (event.scancode < 0) {
            // Each held key gets a release event of its own, so KeyReleased reports it like an
            // ordinary release. The whole sweep counts as one entry towards the limit.
            for (int sc = 0; sc < static_cast<int>(std::size(keyState_)); ++sc) {
                if (keyState_[sc]) {
                    keyState_[sc] = 0;
                    keyEvents_.push_back({sc, false});
                }
            }
            repeatingKey_ = -1;
            continue;
        }
        keyEvents_.push_back(event);
        if (event.down) {
            keyState_[event.scancode] = 1;
            // The first key down in a frame becomes the one whose holding is timed.
            if (heldTime_ != 0.0f) {
                // A second key going down in the same call finds the time at 0 and does not take
                // over the timing.
                repeatingKey_ = event.scancode;
                heldTime_ = 0.0f;
            }
        } else {
            keyState_[event.scancode] = 0;
            // Releasing another key leaves the timing alone. Releasing the timed one ends it, even
            // if an older key is still held.
            if (event.scancode == repeatingKey_)
                repeatingKey_ = -1;
        }
    }
}

// Motion and wheel are totals for one frame and start again at 0, while button states last until
// an event changes them.
void InputFacility::UpdateMouse()
{
    mouseEvents_.clear();
    mouse_.dx = 0.0f;
    mouse_.dy = 0.0f;
    mouse_.wheel = 0.0f;
    bool moved = false;
    int lastX = 0;
    int lastY = 0;
    int taken = 0;
    while (!pendingMouse_.empty() && taken < MaxMouseEvents) {
        const MouseEvent event = pendingMouse_.front();
        pendingMouse_.pop_front();
        ++taken;
        switch (event.kind) {
        case MouseEvent::MoveX:
            mouse_.dx += static_cast<float>(event.value);
            break;
        case MouseEvent::MoveY:
            mouse_.dy += static_cast<float>(event.value);
            break;
        case MouseEvent::Wheel:
            // Subtracted, so rolling away from the user, positive in SDL, makes the wheel value
            // negative.
            mouse_.wheel -= static_cast<float>(event.value);
            break;
        case MouseEvent::Button:
            mouse_.buttons[event.value] = static_cast<uint8_t>(event.value2);
            mouseEvents_.push_back(event);
            break;
        case MouseEvent::Position:
            // Only the last position taken in the frame counts.
            moved = true;
            lastX = event.value;
            lastY = event.value2;
            break;
        case MouseEvent::ReleaseAll:
            for (int b = 0; b < MouseButtonCount; ++b) {
                if (mouse_.buttons[b]) {
                    mouse_.buttons[b] = 0;
                    // Recorded as an ordinary button event, so MouseButtonReleased sees it.
                    mouseEvents_.push_back({MouseEvent::Button, b, 0});
                }
            }
            break;
        }
    }

    // Full screen moves the cursor by the motion; a window takes the position over it.
    if (window_ && window_->fullScreen) {
        cursor_.x += static_cast<int32_t>(mouse_.dx);
        cursor_.y += static_cast<int32_t>(mouse_.dy);
    } else if (moved) {
        // SDL reports positions relative to the client area already.
        cursor_.x = lastX;
        cursor_.y = lastY;
    }
    if (window_) {
        // The inner max keeps the upper bound from falling below 0, which std::clamp does not
        // allow. A width of 640 gives 0..639, a width of 0 gives 0.
        cursor_.x = std::clamp(cursor_.x, 0, std::max(0, window_->clientWidth - 1));
        cursor_.y = std::clamp(cursor_.y, 0, std::max(0, window_->clientHeight - 1));
    }
}

// Axes are polled afresh at each call, while buttons come from the queue that OnEvent fills, so
// short presses between frames are kept.
void InputFacility::UpdateJoystick(Joystick& joystick)
{
    joystick.events.clear();
    float* axes[3] = {&joystick.state.x, &joystick.state.y, &joystick.state.z};
    const int axisCount = joystick.device ? SDL_JoystickNumAxes(joystick.device) : 0;
    for (int a = 0; a < 3; ++a) {
        // A missing axis or a detached device reads as 0 rather than keeping its last value. With
        // a null device axisCount is 0, so SDL is not asked about it.
        if (a < axisCount && SDL_JoystickGetAttached(joystick.device))
            *axes[a] = ScaleJoystickAxis(AxisToThousand(SDL_JoystickGetAxis(joystick.device, a)));
        else
            *axes[a] = 0.0f;
    }
    int taken = 0;
    while (!joystick.pending.empty() && taken < MaxJoystickEvents) {
        const ButtonEvent event = joystick.pending.front();
        joystick.pending.pop_front();
        ++taken;
        joystick.state.buttons[event.button] = event.down ? 1 : 0;
        joystick.events.push_back(event);
    }
}

// Turns -1000..1000 into -1..1 with a square-root curve that keeps the sign: 250 gives 0.5 and
// -250 gives -0.5.
float InputFacility::ScaleJoystickAxis(int raw)
{
    float v = static_cast<float>(raw) * 0.001f;
    // The dead zone comes before the root, which would enlarge a small drift: 0.04 would become
    // 0.2.
    if (std::fabs(v) <= 0.05f)
        return 0.0f;
    v = std::copysign(std::sqrt(std::fabs(v)), v);
    // Near full deflection the value snaps to 1, so a stick that stops short still reaches the
    // end: 910 gives about 0.954, hence 1.
    if (std::fabs(v) >= 0.95f)
        v = std::copysign(1.0f, v);
    return v;
}

int InputFacility::KeyScancode(int key)
{
    return ScancodeOfKey(key); // 0 for keys out of range and for the key without a scan code
}

// Searches the events of the last Update, not the key state, so a key tapped within one frame is
// found both as pressed and as released.
bool InputFacility::HasKeyEvent(int scancode, bool down) const
{
    return std::any_of(keyEvents_.begin(), keyEvents_.end(),
                       [&](const KeyEvent& e) { return e.scancode == scancode && e.down == down; });
}

bool InputFacility::KeyReleased(int key)
{
    const int sc = KeyScancode(key);
    // Scan code 0 means no such key and is turned away here, as in the other key queries.
    return sc != 0 && HasKeyEvent(sc, false);
}

bool InputFacility::KeyPressed(int key)
{
    const int sc = KeyScancode(key);
    return sc != 0 && HasKeyEvent(sc, true);
}

// Tells the state after the last Update. A key pressed and released within that frame is not down,
// though KeyPressed is true for it.
bool InputFacility::KeyDown(int key)
{
    const int sc = KeyScancode(key);
    return sc != 0 && keyState_[sc] != 0;
}

// True on the press and then at intervals while the key is held. It changes heldTime_ when a
// repeat falls due, so asking twice in one frame can give different answers. Just one key, the one
// in repeatingKey_, can repeat at a time.
bool InputFacility::KeyRepeat(int key, float delay, float rate)
{
    if (KeyPressed(key))
        return true;
    // Without a positive rate there is nothing to count off: the key does not repeat.
    if (!(rate > 0.0f))
        return false;
    const int sc = KeyScancode(key);
    if (sc == 0 || !keyState_[sc] || sc != repeatingKey_ || !(heldTime_ > 0.0f))
        return false;
    if (heldTime_ < delay)
        return false;
    float e = heldTime_ - delay;
    // Landing exactly on the delay counts as a repeat; otherwise the first one comes after delay +
    // rate.
    if (e == 0.0f)
        return true;
    if (e < rate)
        return false;
    // Keeps the part of the interval already run. With delay 0.5, rate 0.1 and 0.73 held, e is
    // 0.23, the remainder 0.03, and the time goes back to 0.53. Two intervals have passed but one
    // repeat is given.
    e = std::fmod(e, rate);
    heldTime_ = delay + e;
    return true;
}

// Unlike KeyRepeat it leaves heldTime_ alone, so it stays true in later frames. KeyRepeat on the
// same key winds that time back, which can keep a longer wait here from being reached.
bool InputFacility::KeyHeld(int key, float seconds)
{
    if (KeyPressed(key))
        return true;
    const int sc = KeyScancode(key);
    return sc != 0 && keyState_[sc] && sc == repeatingKey_ && heldTime_ > 0.0f && heldTime_ >= seconds;
}

// Compares value2 as a truth value, since it holds 1 for down and 0 for up.
bool InputFacility::HasMouseButtonEvent(int button, bool down) const
{
    return std::any_of(mouseEvents_.begin(), mouseEvents_.end(), [&](const MouseEvent& e) {
        return e.kind == MouseEvent::Button && e.value == button && (e.value2 != 0) == down;
    });
}

bool InputFacility::MouseButtonReleased(int button)
{
    return button >= 0 && button < MouseButtonCount && HasMouseButtonEvent(button, false);
}

bool InputFacility::MouseButtonDown(int button)
{
    return button >= 0 && button < MouseButtonCount && mouse_.buttons[button] != 0;
}

bool InputFacility::MouseButtonPressed(int button)
{
    return button >= 0 && button < MouseButtonCount && HasMouseButtonEvent(button, true);
}

// The pointer leads into joysticks_ and is valid until Shutdown, or an Init that calls it, clears
// the list. An index out of range gives null.
const JoystickData* InputFacility::JoystickState(int joystick) const
{
    if (joystick < 0 || joystick >= JoystickCount())
        return nullptr;
    return &joysticks_[static_cast<size_t>(joystick)].state;
}

bool InputFacility::JoystickButtonReleased(int joystick, int button)
{
    if (joystick < 0 || joystick >= JoystickCount() || button < 0 || button >= JoystickButtonCount)
        return false;
    const auto& events = joysticks_[static_cast<size_t>(joystick)].events;
    // Reads the frame's events, so a release is seen even if the button is down again by the end
    // of the frame.
    return std::any_of(events.begin(), events.end(), [&](const ButtonEvent& e) { return e.button == button && !e.down; });
}

bool InputFacility::JoystickButtonDown(int joystick, int button)
{
    if (joystick < 0 || joystick >= JoystickCount() || button < 0 || button >= JoystickButtonCount)
        return false;
    return joysticks_[static_cast<size_t>(joystick)].state.buttons[button] != 0;
}

bool InputFacility::JoystickButtonPressed(int joystick, int button)
{
    if (joystick < 0 || joystick >= JoystickCount() || button < 0 || button >= JoystickButtonCount)
        return false;
    const auto& events = joysticks_[static_cast<size_t>(joystick)].events;
    return std::any_of(events.begin(), events.end(), [&](const ButtonEvent& e) { return e.button == button && e.down; });
}

// The newest receiver goes to the front and gets the typing; the one before it takes over again
// when it is removed. AddTypedChar uses the pointer directly, so a receiver must be removed before
// it is destroyed.
void InputFacility::AddTextReceiver(TextReceiver* receiver)
{
    if (receiver)
        receivers_.insert(receivers_.begin(), receiver);
}

void InputFacility::RemoveTextReceiver(TextReceiver* receiver)
{
    // Removes one entry, so a receiver added twice must be removed twice. An unknown one is
    // ignored.
    const auto it = std::find(receivers_.begin(), receivers_.end(), receiver);
    if (it != receivers_.end())
        receivers_.erase(it);
}

// Edits the text of the front receiver alone, working on a copy that is written back at the end.
// Without a receiver the character is dropped.
void InputFacility::AddTypedChar(uint32_t character)
{
    if (receivers_.empty())
        return;
    TextReceiver& receiver = *receivers_.front();
    std::string text(receiver.text.View());
    // 8 is backspace. It works at the end of the text, wherever the caret stands, and the caret
    // stops at 0.
    if (character == 8) {
        if (!text.empty())
            text.pop_back();
        if (receiver.caret > 0)
            --receiver.caret;
        // What remains ends before its first zero byte, so nothing behind one outlasts a
        // backspace.
        const size_t nul = text.find('\0');
        if (nul != std::string::npos)
            text.resize(nul);
    } else {
        // Characters are single bytes; anything wider is not text the engine can show.
        if (character == 0 || character > 0xFF)
            return;
        // Appended at the end regardless of the caret. 0xE9 is stored as one byte, while 0x20AC
        // has been turned away above.
        text.push_back(static_cast<char>(character));
        ++receiver.caret;
    }
    // In the shared block, so every holder of the text sees the typing.
    receiver.text.SetText(text);
}

// Control names are language texts; without a language they are empty.
SharedString InputFacility::Text(int key) const { return language_ ? language_->GetText(key) : SharedString(); }

// Builds a display name by range of code: none, keyboard, mouse, controller. The texts come from
// the language set, except that keys use SDL's own names where there are any.
void InputFacility::KeyName(SharedString& out, int code)
{
    if (code == -1) {
        out = Text(32768);
        return;
    }
    if (code >= 0 && code < 256) {
        const int sc = KeyScancode(code);
        // SDL gives an empty string for a scan code it has no name for, which leads to the
        // numbered name below, as does scan code 0.
        const char* name = sc != 0 ? SDL_GetScancodeName(static_cast<SDL_Scancode>(sc)) : "";
        if (name && *name) {
            out = SharedString(name);
            return;
        }
        // The text returned by Text lives until the end of this statement, so its CStr pointer
        // holds during the formatting. Key 96 has no scan code and is named by text 32769 followed
        // by 96.
        SharedString::Format(out, "%s %d", Text(32769).CStr(), code);
        return;
    }
    if (code >= 256 && code < 1024) {
        // Consecutive texts serve these controls: 256 takes text 32770, 257 takes 32771.
        out = Text(code + 32514);
        return;
    }
    if (code >= 1024) {
        // Code 2055 is 2 * 1024 + 7, so j is 2 and c is 7, a button shown with number 1. Code 1027
        // gives j 1 and c 3, an axis named by text 32788.
        const int j = code / 1024;
        const int c = code % 1024;
        if (c < 6)
            SharedString::Format(out, "%s%d %s", Text(32784).CStr(), j, Text(32785 + c).CStr());
        else
            SharedString::Format(out, "%s%d %s %d", Text(32784).CStr(), j, Text(32791).CStr(), c - 6);
        return;
    }
    // Below -1: no such control; named like a key without a name.
    SharedString::Format(out, "%s %d", Text(32769).CStr(), code);
}

} // namespace zk
