#include "engine/platform/Window.h"

#include <SDL.h>

#include <algorithm>

#include "engine/core/Debugger.h"
#include "engine/core/Mutex.h"

namespace zk {

namespace {

// Held around creation, showing and pumping; guards the current-window pointer.
Mutex& WindowMutex()
{
    static Mutex mutex;
    return mutex;
}

Window* g_current = nullptr;

// The video system and its GL driver are set up with the first window and kept to process exit:
// windows come and go (tests make many), and unloading the driver each time gains nothing.
bool VideoReady()
{
    static const bool ready = [] {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
            return false;
        SDL_GL_LoadLibrary(nullptr); // without GL the window still serves events
        return true;
    }();
    return ready;
}
int g_windowCount = 0;

std::vector<WindowMessageHandler*>& HandlerTable()
{
    static std::vector<WindowMessageHandler*> table;
    return table;
}

// Sets the current window for the lifetime of a creation, show or pump.
class CurrentWindowScope {
public:
    explicit CurrentWindowScope(Window* window) : lock_(WindowMutex()), previous_(g_current) { g_current = window; }
    ~CurrentWindowScope() { g_current = previous_; }
    CurrentWindowScope(const CurrentWindowScope&) = delete;
    CurrentWindowScope& operator=(const CurrentWindowScope&) = delete;

private:
    MutexLock lock_;
    Window* previous_;
};

// Position halves are signed: a window dragged past the left or top edge of the screen has a
// negative coordinate, which must not read back as 65,000-odd.
intptr_t PackPosition(int x, int y)
{
    const uint32_t low = static_cast<uint16_t>(static_cast<int16_t>(std::clamp(x, -32768, 32767)));
    const uint32_t high = static_cast<uint16_t>(static_cast<int16_t>(std::clamp(y, -32768, 32767)));
    return static_cast<intptr_t>(low | (high << 16));
}

// Typed text comes as UTF-8; the engine's texts are single bytes read as Windows-1252, so
// characters up to U+00FF pass as their byte and the rest are dropped.
template <class Emit>
void ForEachTypedByte(const char* text, Emit emit)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
        uint32_t code = 0;
        int extra = 0;
        if (*p < 0x80) {
            code = *p;
        } else if ((*p & 0xE0) == 0xC0) {
            code = *p & 0x1Fu;
            extra = 1;
        } else if ((*p & 0xF0) == 0xE0) {
            code = *p & 0x0Fu;
            extra = 2;
        } else if ((*p & 0xF8) == 0xF0) {
            code = *p & 0x07u;
            extra = 3;
        } else {
            ++p; // a stray continuation byte
            continue;
        }
        ++p;
        bool valid = true;
        for (int i = 0; i < extra; ++i) {
            if ((*p & 0xC0) != 0x80) {
                valid = false;
                break;
            }
            code = (code << 6) | (*p & 0x3Fu);
            ++p;
        }
        if (valid && code != 0 && (code < 0x80 || (code >= 0xA0 && code <= 0xFF)))
            emit(code);
    }
}

} // namespace

Window::Window(const SharedString& title, const Rect& rect, bool isFullScreen)
{
    if (g_windowCount == 0)
        Debugger::Get().Log(3, "ENGINE: Windowing system inited");
    ++g_windowCount;
    fullScreen = isFullScreen;

    if (!VideoReady()) {
        Debugger::Get().Log(1, "ENGINE: Failed creating window: %s", SDL_GetError());
        return;
    }
    videoInited_ = true;

    // SDL sizes the client area itself, so the rectangle is the client area as it stands.
    const int width = std::max(1, rect.right - rect.left);
    const int height = std::max(1, rect.bottom - rect.top);
    Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_OPENGL;
    // Full screen covers the display at its own resolution, switching no mode: the render
    // device fits the picture into the window, keeping its shape. The window is made the
    // display's size itself, since without a window manager nothing else sizes it: a mode the
    // display would not switch to left the picture in a corner of the screen.
    int x = rect.left, y = rect.top, w = width, h = height;
    if (fullScreen) {
        clientWidth = width;
        clientHeight = height;
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
        SDL_Rect bounds;
        if (SDL_GetDisplayBounds(0, &bounds) == 0 && bounds.w > 0 && bounds.h > 0) {
            x = bounds.x;
            y = bounds.y;
            w = bounds.w;
            h = bounds.h;
        }
    }
    {
        CurrentWindowScope scope(this);
        handle_ = SDL_CreateWindow(title.CStr(), x, y, w, h, flags);
        if (!handle_) {
            // Without an OpenGL driver the window still serves events.
            handle_ = SDL_CreateWindow(title.CStr(), x, y, w, h, flags & ~SDL_WINDOW_OPENGL);
        }
    }
    if (!handle_) {
        Debugger::Get().Log(1, "ENGINE: Failed creating window: %s", SDL_GetError());
        return;
    }
    ReadClientSize();
    if (fullScreen)
        SDL_ShowCursor(SDL_DISABLE);
}

Window::~Window()
{
    if (sink_)
        sink_->OnWindowDestroyed(this);
    if (handle_)
        SDL_DestroyWindow(handle_);
    --g_windowCount;
}

void Window::ReadClientSize()
{
    // A full-screen window's client size is the picture's, set apart from the window's own.
    if (handle_ && !fullScreen)
        SDL_GetWindowSize(handle_, &clientWidth, &clientHeight);
}

void Window::SetPictureSize(int32_t width, int32_t height)
{
    clientWidth = width;
    clientHeight = height;
}

void Window::Show()
{
    CurrentWindowScope scope(this);
    if (handle_)
        SDL_ShowWindow(handle_);
}

void Window::Pump()
{
    if (!videoInited_)
        return;
    CurrentWindowScope scope(this);
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        Translate(event);
        if (sink_)
            sink_->OnEvent(event);
    }
}

void Window::Translate(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_QUIT:
        Dispatch(WindowMessage::Close, 0, 0);
        break;
    case SDL_WINDOWEVENT:
        if (handle_ && event.window.windowID != SDL_GetWindowID(handle_))
            break;
        switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
            Dispatch(WindowMessage::Close, 0, 0);
            break;
        case SDL_WINDOWEVENT_MOVED:
            Dispatch(WindowMessage::Move, 0, PackPosition(event.window.data1, event.window.data2));
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            // A full-screen window takes the size of the display, which need not be the
            // picture's: that is no resize by the user, and the picture keeps its size (the
            // render device fits it into the window).
            if (!handle_ || (SDL_GetWindowFlags(handle_) & SDL_WINDOW_FULLSCREEN) == 0)
                Dispatch(WindowMessage::ExitSizeMove, 0, 0);
            break;
        default:
            break;
        }
        break;
    case SDL_KEYDOWN:
        Dispatch(WindowMessage::KeyDown, static_cast<uintptr_t>(event.key.keysym.scancode),
                 event.key.repeat ? (intptr_t{1} << 30) : 0);
        // Backspace produces no text event; it arrives as a typed character, as it repeats.
        if (event.key.keysym.scancode == SDL_SCANCODE_BACKSPACE)
            Dispatch(WindowMessage::Char, 8, 0);
        break;
    case SDL_TEXTINPUT:
        ForEachTypedByte(event.text.text, [](uint32_t c) { Dispatch(WindowMessage::Char, c, 0); });
        break;
    default:
        break;
    }
}

void Window::AddHandler(WindowMessageHandler* handler)
{
    if (handler)
        HandlerTable().push_back(handler);
}

void Window::RemoveHandler(WindowMessageHandler* handler)
{
    auto& table = HandlerTable();
    const auto it = std::find(table.begin(), table.end(), handler);
    if (it != table.end())
        table.erase(it);
}

const std::vector<WindowMessageHandler*>& Window::Handlers() { return HandlerTable(); }

Window* Window::Current() { return g_current; }

intptr_t Window::Dispatch(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    for (WindowMessageHandler* handler : HandlerTable()) {
        if (handler->message == message)
            return handler->Handle(g_current, wParam, lParam);
    }
    return 0;
}

} // namespace zk
