#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "engine/core/EngineInput.h"
#include "engine/core/SharedString.h"
#include "engine/platform/EngineKeys.h"
#include "engine/platform/Window.h"

struct _SDL_Joystick;

namespace zk {

class LanguageSet;

// A line of text being typed into (a console input line, a name entry). Owned by whoever
// registers it with the input facility.
struct TextReceiver {
    SharedString text;
    uint32_t caret = 0; // characters typed into it
};

// This frame's mouse: summed movement, the wheel (minus the sum of its steps, 120 per notch),
// buttons 1 while down (0 left, 1 right, 2 middle, 3 first extra).
struct MouseData {
    float dx = 0.0f;
    float dy = 0.0f;
    float wheel = 0.0f;
    uint8_t buttons[4] = {};
};

// Cursor position in client pixels.
struct CursorData {
    int32_t x = 0;
    int32_t y = 0;
};

// A controller's three axes, each -1..1 after the dead zone and the response curve, and its
// buttons, 1 while down.
struct JoystickData {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    uint8_t buttons[128] = {};
};

// Keyboard, mouse and controllers over SDL. Events are buffered as they are pumped by the
// window and taken once a frame by Update; consumers then poll keys by engine key index.
// Typed text is pushed to the most recently registered text receiver. Main thread only.
//
// Key, button and controller numbers may come from the settings file: numbers out of range
// answer false (or null), never read outside the tables.
class InputFacility : public EngineInput, public WindowEventSink {
public:
    static constexpr int MaxKeyboardEvents = 32;
    static constexpr int MaxMouseEvents = 64;
    static constexpr int MaxJoystickEvents = 32;
    static constexpr int MouseButtonCount = 4;
    static constexpr int JoystickButtonCount = 128;
    static constexpr int WheelStep = 120;

    InputFacility();
    ~InputFacility() override;
    InputFacility(const InputFacility&) = delete;
    InputFacility& operator=(const InputFacility&) = delete;

    // Attaches to the window's events, sets up the mouse and opens the attached controllers.
    // An exclusive mouse (full screen) moves the cursor by relative motion.
    virtual bool Init(Window* window, bool exclusiveMouse);
    // Keyboard, then mouse, then every controller.
    void Update(float frameTime) override;

    virtual bool KeyReleased(int key);
    virtual bool KeyDown(int key);
    bool KeyPressed(int key) override;
    // True when pressed, then after `delay` seconds of holding once every `rate` seconds, at
    // most once a frame. A rate of 0 or less gives no repeats.
    virtual bool KeyRepeat(int key, float delay, float rate);
    // True when pressed this frame, or when it is the key being held and has been for `seconds`.
    virtual bool KeyHeld(int key, float seconds);
    // The name of a control code for the controls menu.
    virtual void KeyName(SharedString& out, int code);

    virtual void AddTextReceiver(TextReceiver* receiver);
    virtual void RemoveTextReceiver(TextReceiver* receiver);

    virtual const MouseData* MouseState() const { return &mouse_; }
    virtual const CursorData* CursorPosition() const { return &cursor_; }
    virtual bool MouseButtonReleased(int button);
    virtual bool MouseButtonDown(int button);
    virtual bool MouseButtonPressed(int button);

    virtual int JoystickCount() const { return static_cast<int>(joysticks_.size()); }
    // Null for a controller number that is not there.
    virtual const JoystickData* JoystickState(int joystick) const;
    virtual bool JoystickButtonReleased(int joystick, int button);
    virtual bool JoystickButtonDown(int joystick, int button);
    virtual bool JoystickButtonPressed(int joystick, int button);

    // Whether the game wants the mouse for itself (in flight) rather than as a pointer (on the
    // menus). A window then takes it relative, as full screen always does, while it has the
    // focus: the motion goes on past the window's edge, and the mouse is the system's again
    // on the menus and in other programs.
    void TakeMouse(bool take);
    // Whether the window holds the mouse relative for the game now.
    bool MouseTaken() const { return mouseTaken_; }

    // A typed character from the window: Backspace (8) removes the last character.
    void AddTypedChar(uint32_t character);
    void Shutdown();
    void SetLanguage(LanguageSet* language) override { language_ = language; }
    LanguageSet* Language() const { return language_; }

    // Buffers one SDL event for the next Update (the window calls this while pumping).
    void OnEvent(const SDL_Event& event) override;
    void OnWindowDestroyed(Window* window) override;

    // A controller axis on the -1000..1000 scale to the engine's value: dead zone of 0.05,
    // square-root response, snapped to +-1 from 0.95.
    static float ScaleJoystickAxis(int raw);

    bool IsInitialised() const { return initialised_; }

private:
    struct KeyEvent {
        int scancode; // -1: the window lost focus, every held key goes up
        bool down;
    };
    struct MouseEvent {
        enum Kind { MoveX, MoveY, Wheel, Button, Position, ReleaseAll } kind;
        int value;  // movement, wheel steps of 120, button number, or x for Position
        int value2; // y for Position; 1 down / 0 up for Button
    };
    struct ButtonEvent {
        int button;
        bool down;
    };
    struct Joystick {
        _SDL_Joystick* device = nullptr;
        int32_t instanceId = -1;
        JoystickData state;
        std::deque<ButtonEvent> pending;
        std::vector<ButtonEvent> events; // this frame's
    };

    void UpdateKeyboard(float frameTime);
    void UpdateMouse();
    void UpdateJoystick(Joystick& joystick);
    bool HasKeyEvent(int scancode, bool down) const;
    bool HasMouseButtonEvent(int button, bool down) const;
    SharedString Text(int key) const;
    static int KeyScancode(int key);
    // Hides or shows the system cursor in a window; remembers that this facility hid it.
    void SetSystemCursorHidden(bool hidden);
    // Takes or gives back the window's mouse as the game's wish and the focus say.
    void ApplyMouseTaking();

    LanguageSet* language_ = nullptr;
    Window* window_ = nullptr;
    bool initialised_ = false;
    bool exclusiveMouse_ = false;
    bool eventsInited_ = false;
    bool cursorHidden_ = false; // hidden by this facility while the pointer is over the window
    bool mouseWanted_ = false;  // the game asked for the mouse
    // A window has the focus until the system says it lost it: a new window is given it.
    bool focused_ = true;
    bool mouseTaken_ = false;   // a window holds the mouse relative

    uint8_t keyState_[512] = {};
    int repeatingKey_ = -1;
    float heldTime_ = 0.0f;
    std::deque<KeyEvent> pendingKeys_;
    std::vector<KeyEvent> keyEvents_;

    std::vector<TextReceiver*> receivers_;

    MouseData mouse_;
    CursorData cursor_;
    std::deque<MouseEvent> pendingMouse_;
    std::vector<MouseEvent> mouseEvents_;

    std::vector<Joystick> joysticks_;
};

} // namespace zk
