#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/EngineWindow.h"
#include "engine/core/Rect.h"
#include "engine/core/SharedString.h"
#include "engine/platform/WindowMessage.h"

union SDL_Event;
struct SDL_Window;

namespace zk {

class Window;

// Receives every SDL event the window pumps, after the window's own handlers have seen it.
// The input facility is one: SDL delivers keyboard, mouse and controller events through the
// same queue as the window's.
class WindowEventSink {
public:
    virtual ~WindowEventSink() = default;
    virtual void OnEvent(const SDL_Event& event) = 0;
    // The window is going away: forget it.
    virtual void OnWindowDestroyed(Window* window) = 0;
};

// The program's one application window, over SDL. Messages are pumped on the main thread once a
// frame; each goes to the first registered handler for its id.
class Window : public EngineWindow {
public:
    // Windowed at the rectangle's position with its size as the client area, or full screen at
    // its size. Not shown yet.
    Window(const SharedString& title, const Rect& rectangle, bool fullScreen);
    ~Window() override;
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    virtual void Show();
    // Dispatches every queued event, then returns.
    virtual void Pump();

    SDL_Window* Handle() const { return handle_; }
    bool IsValid() const { return handle_ != nullptr; }
    // Re-reads the client size from the system. A full-screen window covers the whole display,
    // and its client size is the picture's, which the render device fits into it.
    void ReadClientSize();
    // The size of the picture a full-screen window shows (its display mode's).
    void SetPictureSize(int32_t width, int32_t height);

    void SetEventSink(WindowEventSink* sink) { sink_ = sink; }
    WindowEventSink* EventSink() const { return sink_; }

    // The handler table: registration order, first match wins.
    static void AddHandler(WindowMessageHandler* handler);
    static void RemoveHandler(WindowMessageHandler* handler);
    static const std::vector<WindowMessageHandler*>& Handlers();

    // The window being created, shown or pumped; null at other times.
    static Window* Current();
    // The window procedure: hands the message to the first handler for its id. Answers 0 when
    // no handler takes it.
    static intptr_t Dispatch(uint32_t message, uintptr_t wParam, intptr_t lParam);

    int32_t clientWidth = 0;
    int32_t clientHeight = 0;
    // Screen position of the client area: left and top from the last move message.
    Rect rectangle;
    bool fullScreen = false;

private:
    void Translate(const SDL_Event& event);

    SDL_Window* handle_ = nullptr;
    WindowEventSink* sink_ = nullptr;
    bool videoInited_ = false;
};

} // namespace zk
