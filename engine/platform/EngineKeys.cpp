/*
 * Translates the engine's key indices into SDL scan codes. The table is a compile-time constant,
 * so a lookup is a bounds check and one array read, with no setup call and no state that changes.
 * The engine orders its keys differently from SDL, so the table is filled entry by entry, with
 * loops for the runs where both sides count up together.
 */
#include "engine/platform/EngineKeys.h"

#include <SDL_scancode.h>

#include <array>

namespace zk {

namespace {

using Table = std::array<SDL_Scancode, Key::Count>;

constexpr Table MakeTable()
{
    // Zero is SDL_SCANCODE_UNKNOWN, so an index without an assignment below reads as a key with no
    // scan code.
    Table t{};
    for (int i = 0; i < 26; ++i)
        t[Key::A + i] = static_cast<SDL_Scancode>(SDL_SCANCODE_A + i);
    // SDL puts 0 after 9 while the engine starts its digits at 0, so 0 stands apart from the loop.
    // For Digit5, i is 5 and SDL_SCANCODE_1 + 4 is SDL_SCANCODE_5.
    t[Key::Digit0] = SDL_SCANCODE_0;
    for (int i = 1; i <= 9; ++i)
        t[Key::Digit0 + i] = static_cast<SDL_Scancode>(SDL_SCANCODE_1 + i - 1);
    for (int i = 0; i < 12; ++i)
        t[Key::F1 + i] = static_cast<SDL_Scancode>(SDL_SCANCODE_F1 + i);
    t[Key::Escape] = SDL_SCANCODE_ESCAPE;
    t[Key::PrintScreen] = SDL_SCANCODE_PRINTSCREEN;
    t[Key::ScrollLock] = SDL_SCANCODE_SCROLLLOCK;
    t[Key::Pause] = SDL_SCANCODE_PAUSE;
    t[Key::Grave] = SDL_SCANCODE_GRAVE;
    t[Key::Backspace] = SDL_SCANCODE_BACKSPACE;
    t[Key::Tab] = SDL_SCANCODE_TAB;
    t[Key::Return] = SDL_SCANCODE_RETURN;
    t[Key::CapsLock] = SDL_SCANCODE_CAPSLOCK;
    t[Key::LeftShift] = SDL_SCANCODE_LSHIFT;
    t[Key::RightShift] = SDL_SCANCODE_RSHIFT;
    t[Key::LeftControl] = SDL_SCANCODE_LCTRL;
    t[Key::RightControl] = SDL_SCANCODE_RCTRL;
    t[Key::LeftAlt] = SDL_SCANCODE_LALT;
    t[Key::RightAlt] = SDL_SCANCODE_RALT;
    t[Key::Space] = SDL_SCANCODE_SPACE;
    t[Key::Insert] = SDL_SCANCODE_INSERT;
    t[Key::Delete] = SDL_SCANCODE_DELETE;
    t[Key::Home] = SDL_SCANCODE_HOME;
    t[Key::End] = SDL_SCANCODE_END;
    t[Key::PageUp] = SDL_SCANCODE_PAGEUP;
    t[Key::PageDown] = SDL_SCANCODE_PAGEDOWN;
    t[Key::Up] = SDL_SCANCODE_UP;
    t[Key::Down] = SDL_SCANCODE_DOWN;
    t[Key::Left] = SDL_SCANCODE_LEFT;
    t[Key::Right] = SDL_SCANCODE_RIGHT;
    t[Key::Numpad0] = SDL_SCANCODE_KP_0;
    // SDL's keypad digits also run from 1 to 9 with 0 last.
    for (int i = 1; i <= 9; ++i)
        t[Key::Numpad0 + i] = static_cast<SDL_Scancode>(SDL_SCANCODE_KP_1 + i - 1);
    t[Key::NumLock] = SDL_SCANCODE_NUMLOCKCLEAR;
    t[Key::NumpadDivide] = SDL_SCANCODE_KP_DIVIDE;
    t[Key::NumpadMultiply] = SDL_SCANCODE_KP_MULTIPLY;
    t[Key::NumpadSubtract] = SDL_SCANCODE_KP_MINUS;
    t[Key::NumpadAdd] = SDL_SCANCODE_KP_PLUS;
    t[Key::NumpadEnter] = SDL_SCANCODE_KP_ENTER;
    t[Key::NumpadDecimal] = SDL_SCANCODE_KP_PERIOD;
    t[Key::Comma] = SDL_SCANCODE_COMMA;
    t[Key::Period] = SDL_SCANCODE_PERIOD;
    t[Key::Slash] = SDL_SCANCODE_SLASH;
    t[Key::Semicolon] = SDL_SCANCODE_SEMICOLON;
    t[Key::Apostrophe] = SDL_SCANCODE_APOSTROPHE;
    t[Key::NoKey] = SDL_SCANCODE_UNKNOWN;
    t[Key::LeftBracket] = SDL_SCANCODE_LEFTBRACKET;
    t[Key::RightBracket] = SDL_SCANCODE_RIGHTBRACKET;
    t[Key::Minus] = SDL_SCANCODE_MINUS;
    t[Key::Equals] = SDL_SCANCODE_EQUALS;
    return t;
}

constexpr Table kKeyScancodes = MakeTable();

} // namespace

int ScancodeOfKey(int key)
{
    // The check has to precede the cast: -1, the code for no control, would otherwise become a
    // huge index.
    if (key < 0 || key >= Key::Count)
        return SDL_SCANCODE_UNKNOWN;
    return kKeyScancodes[static_cast<size_t>(key)];
}

} // namespace zk
