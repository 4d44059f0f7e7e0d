#pragma once

namespace zk {

// Engine key indices: what the game binds and asks about. 96 stands for no key.
// Control codes widen them: -1 none, 0..255 keyboard, 256..1023 mouse controls,
// 1024 * controller + control for controller axes (0..5) and buttons (6 and up).
namespace Key {
enum : int {
    A = 0, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    Digit0 = 26, Digit1, Digit2, Digit3, Digit4, Digit5, Digit6, Digit7, Digit8, Digit9,
    F1 = 36, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    Escape = 48, PrintScreen, ScrollLock, Pause, Grave, Backspace, Tab, Return, CapsLock,
    LeftShift, RightShift, LeftControl, RightControl, LeftAlt, RightAlt, Space,
    Insert = 64, Delete, Home, End, PageUp, PageDown, Up, Down, Left, Right,
    Numpad0 = 74, Numpad1, Numpad2, Numpad3, Numpad4, Numpad5, Numpad6, Numpad7, Numpad8, Numpad9,
    NumLock = 84, NumpadDivide, NumpadMultiply, NumpadSubtract, NumpadAdd, NumpadEnter, NumpadDecimal,
    Comma = 91, Period, Slash, Semicolon, Apostrophe, NoKey, LeftBracket, RightBracket, Minus, Equals,
    Count = 101
};
} // namespace Key

// The SDL scan code of an engine key index; 0 (no scan code) for 96 and anything outside 0..100.
int ScancodeOfKey(int key);

} // namespace zk
