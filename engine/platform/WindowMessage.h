#pragma once

#include <cstdint>

namespace zk {

class Window;

// Message ids the window hands to its handlers. SDL's events are translated into these, so the
// handlers keep the shape of a classic window procedure.
namespace WindowMessage {
// lParam: left in the low 16 bits, top in the high 16 bits, each a signed 16-bit value.
constexpr uint32_t Move = 3;
constexpr uint32_t Close = 16;
// wParam: the SDL scan code; lParam: bit 30 set for an auto-repeat of a key already down.
constexpr uint32_t KeyDown = 256;
// wParam: the typed character as a Windows-1252 byte; Backspace arrives as 8.
constexpr uint32_t Char = 258;
// The window's client area has a new size.
constexpr uint32_t ExitSizeMove = 562;
} // namespace WindowMessage

// Answers one message id. The window may be null for a message that arrives while no window is
// being created, shown or pumped; a handler that needs the window then does nothing.
class WindowMessageHandler {
public:
    explicit WindowMessageHandler(uint32_t messageId) : message(messageId) {}
    virtual ~WindowMessageHandler() = default;

    virtual intptr_t Handle(Window* window, uintptr_t wParam, intptr_t lParam) = 0;

    uint32_t message;
};

} // namespace zk
