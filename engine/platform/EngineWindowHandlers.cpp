/*
 * Turns window messages into changes of the engine: the end of a resize asks for a new display
 * mode, a move updates the window's rectangle, typed characters go to the input facility and a
 * close stops the main loop. The handlers are static objects registered with Window by address.
 * Those that need the engine go through g_link, whose default looks the singleton up at each call,
 * so they may be registered before the engine exists.
 */
#include "engine/platform/EngineWindowHandlers.h"

#include "engine/base/Engine.h"
#include "engine/base/RenderFacility.h"
#include "engine/platform/InputFacility.h"
#include "engine/platform/Window.h"

namespace zk {

namespace {

// g_link points here or at a link set from outside; it is not null, so the handlers use it without
// a check.
EngineWindowLink g_defaultLink;
EngineWindowLink* g_link = &g_defaultLink;

class ResizeEndHandler : public WindowMessageHandler {
public:
    ResizeEndHandler() : WindowMessageHandler(WindowMessage::ExitSizeMove) {}
    intptr_t Handle(Window* window, uintptr_t, intptr_t) override
    {
        if (!window)
            return 0;
        // The size is read first because the mode request below takes its numbers from the
        // window's client fields.
        window->ReadClientSize();
        if (g_link->RenderReady())
            g_link->SetDisplayMode(window->clientWidth, window->clientHeight);
        return 0;
    }
};

class MoveHandler : public WindowMessageHandler {
public:
    MoveHandler() : WindowMessageHandler(WindowMessage::Move) {}
    intptr_t Handle(Window* window, uintptr_t, intptr_t lParam) override
    {
        if (!window)
            return 0;
        // Signed halves: a window partly off the left or top edge has a negative position.
        const auto bits = static_cast<uint32_t>(lParam);
        // For bits 0x0014FFF8 the left edge is -8 and the top 20; with a client width of 640 the
        // right edge is then 632.
        window->rectangle.left = static_cast<int16_t>(bits & 0xFFFFu);
        window->rectangle.top = static_cast<int16_t>((bits >> 16) & 0xFFFFu);
        window->rectangle.right = window->rectangle.left + window->clientWidth;
        window->rectangle.bottom = window->rectangle.top + window->clientHeight;
        return 0;
    }
};

class CharHandler : public WindowMessageHandler {
public:
    CharHandler() : WindowMessageHandler(WindowMessage::Char) {}
    intptr_t Handle(Window*, uintptr_t wParam, intptr_t) override
    {
        // Tab, line feed, return, escape and the console keys (grave, tilde) are never text.
        switch (wParam) {
        // Backspace, 8, is not in this list: it goes on to AddTypedChar, which edits the text with
        // it.
        case 9:
        case 10:
        case 13:
        case 27:
        case 96:
        case 126:
            return 0;
        default:
            break;
        }
        if (InputFacility* input = g_link->Input())
            input->AddTypedChar(static_cast<uint32_t>(wParam));
        return 0;
    }
};

class CloseHandler : public WindowMessageHandler {
public:
    CloseHandler() : WindowMessageHandler(WindowMessage::Close) {}
    intptr_t Handle(Window*, uintptr_t, intptr_t) override
    {
        // The window stays; the main loop sees the cleared flag and ends.
        g_link->StopRunning();
        return 0;
    }
};

ResizeEndHandler g_resizeEnd;
MoveHandler g_move;
CharHandler g_char;
CloseHandler g_close;

} // namespace

void EngineWindowLink::StopRunning()
{
    if (Engine* engine = Engine::Instance())
        engine->StopRunning();
}

bool EngineWindowLink::RenderReady()
{
    Engine* engine = Engine::Instance();
    return engine && engine->renderReady;
}

InputFacility* EngineWindowLink::Input()
{
    Engine* engine = Engine::Instance();
    // The cast also gives null for an input object of another type, and CharHandler then drops the
    // character.
    return engine ? dynamic_cast<InputFacility*>(engine->input) : nullptr;
}

void EngineWindowLink::SetDisplayMode(int width, int height)
{
    Engine* engine = Engine::Instance();
    if (engine && engine->renderFacility)
        engine->renderFacility->SetMode(DisplayMode{width, height, 16, 0});
}

void SetEngineWindowLink(EngineWindowLink* link) { g_link = link ? link : &g_defaultLink; }

void AddEngineWindowHandlers(Engine&) { AddEngineWindowHandlers(); }

void AddEngineWindowHandlers()
{
    Window::AddHandler(&g_resizeEnd);
    Window::AddHandler(&g_move);
    Window::AddHandler(&g_char);
    Window::AddHandler(&g_close);
}

void RemoveEngineWindowHandlers()
{
    Window::RemoveHandler(&g_resizeEnd);
    Window::RemoveHandler(&g_move);
    Window::RemoveHandler(&g_char);
    Window::RemoveHandler(&g_close);
}

void UseEngineWindowHandlers()
{
    // Two functions share this name; the pointer's type picks the one that takes an Engine&.
    void (*install)(Engine&) = &AddEngineWindowHandlers;
    Engine::windowHandlerInstaller = install;
}

} // namespace zk
