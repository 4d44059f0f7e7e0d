/*
 * Runs the lobby chat on both sides: the relay checks a player's message before the server part
 * passes it on, and the client part reports arriving lines through OnChatLine into a bounded
 * history. Activate switches between showing and typing; leaving typing sends the line. While
 * typing, the menu screen's own input is turned off so that keys reach only the text line, and
 * HandleInput watches for the keys that end it.
 */
#include "game/app/ChatBox.h"

#include "engine/base/Engine.h"
#include "engine/base/RenderFacility.h"
#include "engine/base/SpriteRenderer.h"
#include "engine/core/Debugger.h"
#include "engine/net/NetClient.h"
#include "engine/net/NetServer.h"
#include "engine/ui/MenuScreen.h"
#include "engine/ui/UiServices.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zk::app {

void ChatBox::Relay::HandleMessage(int playerIndex, const uint8_t* payload, uint32_t size) {
    if (!server || playerIndex < 0) return;
    size_t nameLength = 0;
    {
        // Players are shared with other threads, so index check and name length are read under one
        // lock. It is released before logging and relaying.
        MutexLock lock(server->mutex);
        if (static_cast<size_t>(playerIndex) >= server->players.size()) return;
        nameLength = static_cast<size_t>(server->players[static_cast<size_t>(playerIndex)].name.Length());
    }
    // Text ends at the first NUL, or at size if there is none: a payload of 'h', 'i', 0, 'x'
    // counts as 2 bytes. An empty payload is never searched.
    const void* nul = size ? std::memchr(payload, 0, size) : nullptr;
    const size_t textLength = nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - payload) : size;
    // Exactly 255 bytes still passes; 256 in either part drops the whole message instead of
    // cutting it.
    if (nameLength > MaxPeerText || textLength > MaxPeerText) {
        Debugger::Get().Log(1, "CHAT: Dropped a line of player %d (name %zu, text %zu bytes)", playerIndex, nameLength,
                            textLength);
        return;
    }
    ChatServer::HandleMessage(playerIndex, payload, size);
}

ChatBox::ChatBox(const SharedString& labelText, Font* itemFont, Font* font)
    : MenuItem(labelText, itemFont), chatFont(font) {
    chat.AddListener(this);
}

ChatBox::~ChatBox() {
    // A receiver that is deleted must not stay registered.
    if (IsTyping()) {
        if (InputFacility* in = ui::Input()) in->RemoveTextReceiver(&input);
    }
}

// The server receives the address of a member, so the box must stay alive as long as the server
// can call it.
void ChatBox::RegisterServer(NetServer& server) { server.RegisterHandler(&relay); }

void ChatBox::RegisterClient(NetClient& client) { client.RegisterHandler(&chat); }

// Newest lines go to the front; the 201st pushes the oldest off the back.
void ChatBox::OnChatLine(const SharedString& line) {
    if (static_cast<size_t>(line.Length()) > MaxLine) {
        Debugger::Get().Log(1, "CHAT: Dropped a line of %d bytes", static_cast<int>(line.Length()));
        return;
    }
    history.push_front(line);
    if (history.size() > MaxHistory) history.pop_back();
}

// Toggles typing, whatever the source. The receiver is added and removed in step with the Typing
// flag, which the destructor relies on to know whether it is still registered.
void ChatBox::Activate(int) {
    InputFacility* in = ui::Input();
    boxFlags ^= Typing;
    if (IsTyping()) {
        input.text = SharedString();
        input.caret = 0;
        if (in) in->AddTextReceiver(&input);
    } else {
        // An empty line is sent too.
        chat.Send(SharedString(input.text.View()));
        if (in) in->RemoveTextReceiver(&input);
    }
    Engine* engine = ui::TheEngine();
    // The cast gives null when the current state is no MenuScreen; then there are no switches to
    // set.
    if (auto* screen = dynamic_cast<MenuScreen*>(engine ? engine->current : nullptr)) {
        screen->EnableKeyboard(!IsTyping());
        screen->EnableMouse(!IsTyping());
        screen->EnableMotionSound(!IsTyping());
    }
}

// Trimming comes before the key check, so a line that is sent in this frame has already been cut
// to size.
void ChatBox::HandleInput(const Point& cursor) {
    if (!IsTyping()) {
        RectWidget::HandleInput(cursor);
        return;
    }
    // A sent line always fits the area less its margins.
    while (!input.text.IsEmpty() && ui::TextWidth(chatFont, input.text) > AreaWidth - 20) {
        std::string_view text = input.text.View();
        text.remove_suffix(1);
        input.text.SetText(text);
        if (input.caret > text.size()) input.caret = static_cast<uint32_t>(text.size());
    }
    // Escape sends as well; it does not cancel.
    if (ui::KeyPressed(55) || ui::KeyPressed(89) || ui::KeyPressed(48)) Activate(ActivateKeyboard);
}

// The chat area counts as part of the item, so clicking the history or input line hits it too.
bool ChatBox::HitTest(const Point& p) {
    if (RectWidget::HitTest(p)) return true;
    const Rect r{widgetRect.left + area.left, widgetRect.top + area.top, widgetRect.left + area.right,
                 widgetRect.top + area.bottom};
    return TextRectHit(r, p);
}

void ChatBox::Update() {
    MenuItem::Update();
    Engine* engine = ui::TheEngine();
    const float time = engine && engine->current ? engine->current->timeInState : 0.0f;
    // The sine turns about every 0.63 seconds, so the caret shows for roughly 0.31 and hides as
    // long. Without a current state it stays hidden.
    blink = std::sin(10.0f * time);
}

void ChatBox::Draw(float alpha) {
    MenuItem::Draw(alpha);
    SpriteRenderer* sprites = ui::Sprites();
    RenderFacility* render = ui::Render();
    // Leaves before the viewport is changed, so no early return can leave it set.
    if (!sprites) return;
    const Rect viewport{widgetRect.left + area.left, widgetRect.top + area.top, widgetRect.left + area.right,
                        widgetRect.top + area.bottom};
    if (render) render->SetViewport(&viewport);

    const uint8_t white[4] = {ui::AlphaByte(alpha), 255, 255, 255};
    const float h = static_cast<float>(ui::LineHeight(chatFont));
    for (size_t i = 0; i < history.size(); ++i) {
        // Newest lowest, older ones 1.5 line heights further up. With h = 15 the lines stand at
        // 55, 32.5 and 10; the fourth would be at -12.5 and ends the loop.
        const float y = static_cast<float>(AreaHeight) - 1.5f * h * static_cast<float>(i) - 5.0f * h;
        if (y <= 0.0f) break;
        const float at[2] = {10.0f, y};
        sprites->DrawText(history[i], at, 9, white, chatFont, true);
    }
    // The input line rises from the area's bottom edge by its glyphs' full height and their
    // shadow's drop, so that neither is cut off there.
    const float rise = std::max(h, static_cast<float>(ui::GlyphHeight(chatFont) + 2));
    const float bottom[2] = {10.0f, -rise};
    if (IsTyping()) {
        sprites->DrawText(input.text, bottom, 12, white, chatFont, true);
        if (blink > 0.0f) {
            const float caretAt[2] = {10.0f + static_cast<float>(ui::TextWidth(chatFont, input.text)), -rise};
            sprites->DrawText("_", caretAt, 12, white, chatFont, true);
        }
    } else if (Engine* engine = ui::TheEngine()) {
        sprites->DrawText(engine->language.GetText(220), bottom, 12, white, chatFont, true);
    }
    // Lifts the restriction to the chat area for whatever is drawn next.
    if (render) render->SetViewport(nullptr);
}

}  // namespace zk::app
