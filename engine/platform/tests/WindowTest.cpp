/*
 * Drives Window through real SDL events: a test queues events for its window, pumps it, and checks
 * which messages reached the handlers and what they changed. The handler table, the current window
 * and the engine link are reached without a Window object, so they outlast any one test and must
 * be put back afterwards. Recording handlers show the raw message stream, while a fake link shows
 * what the engine's own handlers ask of the engine. Queued events have no effect until Pump runs,
 * and only during Pump do handlers receive a window.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>
#include <vector>

#include "engine/base/Engine.h"
#include "engine/platform/EngineWindowHandlers.h"
#include "engine/platform/InputFacility.h"
#include "engine/platform/Window.h"

namespace zk {
namespace {

struct Seen {
    uint32_t message;
    Window* window;
    uintptr_t wParam;
    intptr_t lParam;
};

// Logs each call under the id it was registered for and returns a fixed answer, so a test can tell
// from Dispatch's result which handler ran. The log is held by reference and must outlive the
// handler.
class RecordingHandler : public WindowMessageHandler {
public:
    RecordingHandler(uint32_t id, std::vector<Seen>& log, intptr_t answer = 0)
        : WindowMessageHandler(id), log_(log), answer_(answer)
    {
    }
    intptr_t Handle(Window* window, uintptr_t wParam, intptr_t lParam) override
    {
        log_.push_back({message, window, wParam, lParam});
        return answer_;
    }

private:
    std::vector<Seen>& log_;
    intptr_t answer_;
};

// Takes the engine's place behind the window handlers. By default rendering is not ready and there
// is no input, so a test switches on just what it needs.
class FakeEngineLink : public EngineWindowLink {
public:
    void StopRunning() override { ++stops; }
    bool RenderReady() override { return renderReady; }
    InputFacility* Input() override { return input; }
    void SetDisplayMode(int width, int height) override { modes.push_back({width, height}); }

    int stops = 0;
    bool renderReady = false;
    InputFacility* input = nullptr;
    std::vector<std::pair<int, int>> modes;
};

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window_ = std::make_unique<Window>("Test", Rect{0, 0, 800, 600}, false);
        ASSERT_TRUE(window_->IsValid()) << SDL_GetError();
        window_->Pump(); // whatever SDL queued at creation
    }
    void TearDown() override
    {
        // The table keeps raw pointers, so recorders leave it before owned_ frees them. A test may
        // have removed some already, so RemoveHandler has to accept a handler that is no longer
        // registered.
        for (auto* h : handlers_)
            Window::RemoveHandler(h);
        RemoveEngineWindowHandlers();
        // A test's link is a local of its body, so the pointer must not stay set for the next
        // test.
        SetEngineWindowLink(nullptr);
        window_.reset();
    }

    // Registers a recorder and keeps it alive until the fixture goes. The returned pointer stays
    // good as owned_ grows, because the vector moves the unique_ptrs and not the handlers.
    RecordingHandler* Record(uint32_t id, intptr_t answer = 0)
    {
        owned_.push_back(std::make_unique<RecordingHandler>(id, seen_, answer));
        handlers_.push_back(owned_.back().get());
        Window::AddHandler(owned_.back().get());
        return owned_.back().get();
    }

    // Only queues the event; the caller must pump. SDL_PushEvent returns 1 when the event was
    // queued, and 0 when a filter dropped it. A failed ASSERT here ends this helper, not the
    // calling test.
    void PushWindowEvent(Uint8 kind, int data1 = 0, int data2 = 0)
    {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = SDL_GetWindowID(window_->Handle());
        e.window.event = kind;
        e.window.data1 = data1;
        e.window.data2 = data2;
        ASSERT_EQ(1, SDL_PushEvent(&e));
    }

    void PushKey(SDL_Scancode sc, bool down, bool repeat = false)
    {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.windowID = SDL_GetWindowID(window_->Handle());
        e.key.keysym.scancode = sc;
        e.key.repeat = repeat ? 1 : 0;
        ASSERT_EQ(1, SDL_PushEvent(&e));
    }

    void PushText(const char* utf8)
    {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        e.text.windowID = SDL_GetWindowID(window_->Handle());
        // Copies at most one byte less than the buffer holds into a zeroed event, so the text
        // stays terminated and longer input is cut.
        std::strncpy(e.text.text, utf8, sizeof(e.text.text) - 1);
        ASSERT_EQ(1, SDL_PushEvent(&e));
    }

    std::unique_ptr<Window> window_;
    std::vector<Seen> seen_;
    std::vector<WindowMessageHandler*> handlers_;
    std::vector<std::unique_ptr<RecordingHandler>> owned_;
};

TEST_F(WindowTest, CreatedWithClientSizeAndNoPositionYet)
{
    EXPECT_EQ(800, window_->clientWidth);
    EXPECT_EQ(600, window_->clientHeight);
    EXPECT_FALSE(window_->fullScreen);
    // The rectangle stays zero although the client size is already 800 by 600: it is filled by a
    // move message, not by the constructor.
    EXPECT_EQ(0, window_->rectangle.left);
    EXPECT_EQ(0, window_->rectangle.right);
    EXPECT_EQ(0u, SDL_GetWindowFlags(window_->Handle()) & SDL_WINDOW_SHOWN);
    window_->Show();
    EXPECT_NE(0u, SDL_GetWindowFlags(window_->Handle()) & SDL_WINDOW_SHOWN);
    EXPECT_EQ(nullptr, Window::Current());
}

TEST_F(WindowTest, FirstRegisteredHandlerAnswers)
{
    Record(WindowMessage::Close, 11);
    RecordingHandler* second = Record(WindowMessage::Close, 22);
    EXPECT_EQ(11, Window::Dispatch(WindowMessage::Close, 0, 0));
    // Two handlers share the id but one entry is logged: dispatch stops at the first match. With
    // both removed the answer is 0, the same as for an id nobody registered.
    EXPECT_EQ(1u, seen_.size());
    // Outside a pump there is no current window.
    EXPECT_EQ(nullptr, seen_[0].window);

    Window::RemoveHandler(handlers_[0]);
    EXPECT_EQ(22, Window::Dispatch(WindowMessage::Close, 0, 0));
    Window::RemoveHandler(second);
    EXPECT_EQ(0, Window::Dispatch(WindowMessage::Close, 0, 0));
    EXPECT_EQ(0, Window::Dispatch(12345, 0, 0));
}

TEST_F(WindowTest, PumpTranslatesSdlEventsIntoMessages)
{
    for (uint32_t id : {WindowMessage::Move, WindowMessage::Close, WindowMessage::KeyDown, WindowMessage::Char,
                        WindowMessage::ExitSizeMove})
        Record(id);

    PushWindowEvent(SDL_WINDOWEVENT_MOVED, -5, 40);
    PushWindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 640, 480);
    PushKey(SDL_SCANCODE_Q, true);
    PushKey(SDL_SCANCODE_Q, true, true);
    PushKey(SDL_SCANCODE_BACKSPACE, true);
    // C3 A9 decodes to 0xE9, which fits a byte and is sent as one character. The euro sign is
    // U+20AC, above 0xFF, and produces no message.
    PushText("h\xC3\xA9\xE2\x82\xAC!"); // h, e-acute, euro sign (not a byte character), !
    PushWindowEvent(SDL_WINDOWEVENT_CLOSE);
    window_->Pump();

    // Seven events give ten messages: backspace yields a key and a character 8, and the text
    // yields three characters. A move packs x in the low 16 bits and y in the high, so -5 and 40
    // become 0x0028FFFB. A repeated key sets bit 30. The null windows are placeholders; the loop
    // compares with window_ instead.
    const std::vector<Seen> expected = {
        {WindowMessage::Move, nullptr, 0, static_cast<intptr_t>(0xFFFBu | (40u << 16))},
        {WindowMessage::ExitSizeMove, nullptr, 0, 0},
        {WindowMessage::KeyDown, nullptr, SDL_SCANCODE_Q, 0},
        {WindowMessage::KeyDown, nullptr, SDL_SCANCODE_Q, intptr_t{1} << 30},
        {WindowMessage::KeyDown, nullptr, SDL_SCANCODE_BACKSPACE, 0},
        {WindowMessage::Char, nullptr, 8, 0},
        {WindowMessage::Char, nullptr, 'h', 0},
        {WindowMessage::Char, nullptr, 0xE9, 0},
        {WindowMessage::Char, nullptr, '!', 0},
        {WindowMessage::Close, nullptr, 0, 0},
    };
    // Must be fatal, since the loop indexes seen_ by the expected count.
    ASSERT_EQ(expected.size(), seen_.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(expected[i].message, seen_[i].message);
        EXPECT_EQ(expected[i].wParam, seen_[i].wParam);
        EXPECT_EQ(expected[i].lParam, seen_[i].lParam);
        EXPECT_EQ(window_.get(), seen_[i].window); // the pumped window is current
    }
    EXPECT_EQ(nullptr, Window::Current());
}

TEST_F(WindowTest, EngineHandlersRegisterInOrder)
{
    UseEngineWindowHandlers();
    EXPECT_NE(nullptr, Engine::windowHandlerInstaller);
    // Counted first so the check holds whatever is already registered; the engine's four must
    // follow in this order.
    const size_t before = Window::Handlers().size();
    AddEngineWindowHandlers();
    const auto& table = Window::Handlers();
    ASSERT_EQ(before + 4, table.size());
    const uint32_t ids[] = {WindowMessage::ExitSizeMove, WindowMessage::Move, WindowMessage::Char,
                            WindowMessage::Close};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(ids[i], table[before + i]->message);
    RemoveEngineWindowHandlers();
    EXPECT_EQ(before, Window::Handlers().size());
    // The installer is static and TearDown does not reset it.
    Engine::windowHandlerInstaller = nullptr;
}

TEST_F(WindowTest, MoveKeepsSignedPositions)
{
    AddEngineWindowHandlers();
    struct Case {
        intptr_t lParam;
        int left, top;
    };
    // Each half is a signed 16-bit number: 0xFFFB is 65531 - 65536 = -5, and 0xFFF6 is -10. The
    // last case gives a right edge of 32767 + 800 = 33567, which no longer fits 16 bits, so edges
    // must be kept wider.
    const Case cases[] = {
        {100 | (200 << 16), 100, 200},
        {0xFFFB | (0xFFF6 << 16), -5, -10}, // past the left and top edges
        {0x7FFF, 32767, 0},
    };
    for (const auto& c : cases) {
        {
            // Handlers see the window only while it is pumped: deliver through a pump.
            SDL_Event e{};
            e.type = SDL_WINDOWEVENT;
            e.window.windowID = SDL_GetWindowID(window_->Handle());
            e.window.event = SDL_WINDOWEVENT_MOVED;
            e.window.data1 = static_cast<int16_t>(c.lParam & 0xFFFF);
            e.window.data2 = static_cast<int16_t>((c.lParam >> 16) & 0xFFFF);
            ASSERT_EQ(1, SDL_PushEvent(&e));
            window_->Pump();
        }
        EXPECT_EQ(c.left, window_->rectangle.left);
        EXPECT_EQ(c.top, window_->rectangle.top);
        EXPECT_EQ(c.left + 800, window_->rectangle.right);
        EXPECT_EQ(c.top + 600, window_->rectangle.bottom);
    }
    // A move message outside a pump has no window to change.
    const Rect before = window_->rectangle;
    // Would set left to 1 if it reached the window; left has to stay at 32767 from the last case.
    Window::Dispatch(WindowMessage::Move, 0, 1 | (1 << 16));
    EXPECT_EQ(before.left, window_->rectangle.left);
}

TEST_F(WindowTest, EngineHandlersCloseResizeAndTypedCharacters)
{
    FakeEngineLink link;
    SetEngineWindowLink(&link);
    AddEngineWindowHandlers();

    InputFacility input;
    TextReceiver receiver;
    input.AddTextReceiver(&receiver);
    link.input = &input;

    // The close message only clears the running flag; the window stays.
    PushWindowEvent(SDL_WINDOWEVENT_CLOSE);
    window_->Pump();
    EXPECT_EQ(1, link.stops);
    EXPECT_TRUE(window_->IsValid());

    // The grave and tilde keys open the console: they and control characters are not text.
    PushText("a`~b");
    for (int c : {9, 10, 13, 27}) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        e.text.text[0] = static_cast<char>(c);
        ASSERT_EQ(1, SDL_PushEvent(&e));
    }
    PushKey(SDL_SCANCODE_BACKSPACE, true);
    PushText("c");
    window_->Pump();
    // From "a`~b" only a and b are kept, the four control characters add nothing, backspace
    // removes b, and c follows: "ac" with the caret at 2.
    EXPECT_STREQ("ac", receiver.text.CStr());
    EXPECT_EQ(2u, receiver.caret);

    // End of resize re-reads the client size; the mode changes only once rendering is ready.
    SDL_SetWindowSize(window_->Handle(), 640, 480);
    window_->Pump();
    // Carries no size, so the 640 by 480 below must be read from the window itself.
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = SDL_GetWindowID(window_->Handle());
    e.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
    ASSERT_EQ(1, SDL_PushEvent(&e));
    window_->Pump();
    EXPECT_EQ(640, window_->clientWidth);
    EXPECT_EQ(480, window_->clientHeight);
    EXPECT_TRUE(link.modes.empty());

    link.renderReady = true;
    // SDL copies a pushed event, so the same one can be sent again.
    ASSERT_EQ(1, SDL_PushEvent(&e));
    window_->Pump();
    ASSERT_FALSE(link.modes.empty());
    EXPECT_EQ(std::make_pair(640, 480), link.modes.back());
}

TEST(WindowFullScreen, CoversTheDisplayWhileItsClientSizeIsThePictures)
{
    // The window is the display's size whatever the picture's; the engine lays out and clamps
    // its cursor to the picture, which a new display mode changes.
    Window window("Full", Rect{0, 0, 640, 480}, true);
    ASSERT_TRUE(window.IsValid()) << SDL_GetError();
    EXPECT_TRUE(window.fullScreen);
    SDL_Rect bounds{};
    ASSERT_EQ(0, SDL_GetDisplayBounds(0, &bounds)) << SDL_GetError();
    int w = 0, h = 0;
    SDL_GetWindowSize(window.Handle(), &w, &h);
    EXPECT_EQ(bounds.w, w);
    EXPECT_EQ(bounds.h, h);
    EXPECT_EQ(640, window.clientWidth);
    EXPECT_EQ(480, window.clientHeight);
    // The window itself is not resized here, so the new client size can come only from the picture
    // size.
    window.SetPictureSize(800, 600);
    window.ReadClientSize();
    EXPECT_EQ(800, window.clientWidth);
    EXPECT_EQ(600, window.clientHeight);
}

TEST(WindowFullScreen, TheDisplaysSizeIsNoResizeOfThePicture)
{
    // SDL reports a full-screen window at the display mode's size (1024x768 on a display that
    // cannot switch to 800x600); the picture the game draws stays 800x600.
    FakeEngineLink link;
    // Ready from the start, so an empty mode list can only mean that the resize was withheld, not
    // that rendering was not up yet.
    link.renderReady = true;
    SetEngineWindowLink(&link);
    AddEngineWindowHandlers();
    for (const bool full : {true, false}) {
        SCOPED_TRACE(full ? "full screen" : "a window");
        Window window("Sized", Rect{0, 0, 800, 600}, full);
        ASSERT_TRUE(window.IsValid()) << SDL_GetError();
        window.Pump();
        // Drops modes caused by events from creating the window, so only the pushed resize is
        // judged.
        link.modes.clear();
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = SDL_GetWindowID(window.Handle());
        e.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
        e.window.data1 = 1024;
        e.window.data2 = 768;
        ASSERT_EQ(1, SDL_PushEvent(&e));
        window.Pump();
        // Full screen must leave the list empty; a plain window must have added a mode.
        EXPECT_EQ(link.modes.empty(), full);
    }
    // There is no fixture here to undo the shared registration, and link is about to go out of
    // scope.
    RemoveEngineWindowHandlers();
    SetEngineWindowLink(nullptr);
}

} // namespace
} // namespace zk
