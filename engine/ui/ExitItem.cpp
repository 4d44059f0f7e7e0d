/*
 * Asks the quit question over a menu. Activation opens it and turns off the current menu screen's
 * input; while it is open, HandleInput takes the answer itself instead of passing the cursor to
 * the base widget. The open flag and the selected answer share one word, state. Update moves dim
 * after that flag, and Draw takes the overlay's alphas from dim.
 */
#include "engine/ui/ExitItem.h"

#include "engine/base/Engine.h"
#include "engine/platform/InputFacility.h"
#include "engine/base/RenderFacility.h"
#include "engine/base/SpriteRenderer.h"
#include "engine/ui/ItemHandler.h"
#include "engine/ui/MenuScreen.h"
#include "engine/ui/MenuShared.h"
#include "engine/ui/UiServices.h"

#include <algorithm>
#include <cmath>

namespace zk {

namespace {

constexpr int TextQuestion = 165;
constexpr int TextYes = 560;
constexpr int TextNo = 561;
constexpr int TextYesKey = 562;
constexpr int TextNoKey = 563;

SharedString Text(int key) {
    Engine* engine = ui::TheEngine();
    return engine ? engine->language.GetText(key) : SharedString();
}

void SwitchScreenInput(bool on) {
    Engine* engine = ui::TheEngine();
    if (auto* screen = dynamic_cast<MenuScreen*>(engine ? engine->current : nullptr)) {
        screen->EnableKeyboard(on);
        screen->EnableMouse(on);
    }
}

// Half-open on both axes: with x0 = 230 and width 34, x from 230 to 263 is inside and 264 is not.
bool Inside(int32_t x0, int32_t y0, int32_t width, int32_t height, const Point& p) {
    return p.x >= x0 && p.x < x0 + width && p.y >= y0 && p.y < y0 + height;
}

}  // namespace

ExitItem::ExitItem(const SharedString& labelText, ItemHandler* itemHandler)
    : MenuItem(labelText, nullptr), handler(itemHandler) {
    if (handler) handler->item = this;
    MenuShared& shared = Menus();
    // The flag guards the loading, not the pointers, so a failed load is not tried again by the
    // next exit item.
    if (!shared.exitCreated) {
        shared.exitCreated = true;
        shared.exitPicture = ui::LoadTexture("Exit.ZKT");
        shared.exitSound = ui::CreateSound("Exit.WAV");
        if (shared.exitSound) MenuSoundGroup.Add(shared.exitSound);
    }
}

// Folds lower case first: "yes" gives 'y', then 'Y', then 24. Callers must test for -1 before
// using the result as a key.
int ExitItem::AnswerKey(const SharedString& text) {
    if (text.IsEmpty()) return -1;
    char c = text[0];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return c >= 'A' && c <= 'Z' ? c - 'A' : -1;
}

void ExitItem::Report(int32_t value) {
    if (handler) handler->SetValue(ItemValue(value));
}

void ExitItem::Activate(int) {
    state = OpenBit | AnswerNo;
    SwitchScreenInput(false);
    ui::PlayOnce(Menus().exitSound);
    Report(0);
}

void ExitItem::Close() {
    // Clears just the open bit; the selection stays, so the fading overlay still highlights the
    // chosen answer.
    state &= ~OpenBit;
    SwitchScreenInput(true);
    ui::PlayOnce(Menus().clickSound);
}

// Does not call Close: the question stays up and the screen's input stays off while the main loop
// ends.
void ExitItem::ConfirmYes() {
    Report(2);
    if (Engine* engine = ui::TheEngine()) engine->StopRunning();
}

void ExitItem::ConfirmNo() {
    Report(3);
    Close();
}

void ExitItem::Select(uint32_t answer) {
    Report(1);
    ui::PlayOnce(Menus().clickSound);
    state = OpenBit | answer;
}

void ExitItem::HandleInput(const Point& cursor) {
    if (!IsOpen()) {
        RectWidget::HandleInput(cursor);
        return;
    }
    InputFacility* input = ui::Input();
    if (!input) return;

    // Backing out this way closes the question without telling the handler 3.
    if (input->KeyPressed(48) || input->KeyPressed(53)) {
        Close();
        return;
    }
    const int yesKey = AnswerKey(Text(TextYesKey));
    if (yesKey >= 0 && input->KeyPressed(yesKey)) {
        ConfirmYes();
        return;
    }
    const int noKey = AnswerKey(Text(TextNoKey));
    if (noKey >= 0 && input->KeyPressed(noKey)) {
        ConfirmNo();
        return;
    }
    // Either key flips the answer. The flip comes before the confirm test, so a confirm in the
    // same frame takes the new answer.
    if (input->KeyRepeat(72, 0.25f, 0.05f) || input->KeyRepeat(73, 0.25f, 0.05f)) {
        Select(Selection() == AnswerYes ? AnswerNo : AnswerYes);
    }
    if (input->KeyPressed(55) || input->KeyPressed(89)) {
        if (Selection() == AnswerYes) {
            ConfirmYes();
        } else {
            ConfirmNo();
        }
        return;
    }

    const MouseData& mouse = *input->MouseState();
    const bool click = input->MouseButtonPressed(0);
    RenderFacility* render = ui::Render();
    // The pointer counts when it moved or clicked; resting over an answer, it would otherwise undo
    // a choice made with the keys.
    if ((mouse.dx != 0.0f || mouse.dy != 0.0f || click) && render) {
        const int32_t halfW = render->viewportWidth / 2;
        const int32_t halfH = render->viewportHeight / 2;
        const int32_t lineHeight = ui::LineHeight(font);
        if (Inside(halfW - 90, halfH + 24, ui::TextWidth(font, Text(TextYes)), lineHeight, cursor)) {
            // Skipped when Yes is already selected, so moving within the text does not repeat the
            // sound and the report.
            if (Selection() == AnswerNo) Select(AnswerYes);
            if (click) {
                ConfirmYes();
                return;
            }
        }
        if (Inside(halfW + 64, halfH + 24, ui::TextWidth(font, Text(TextNo)), lineHeight, cursor)) {
            if (Selection() == AnswerYes) Select(AnswerNo);
            if (click) {
                ConfirmNo();
                return;
            }
        }
    }

    if (input->MouseButtonPressed(2) || input->MouseButtonPressed(3)) {
        if (Selection() == AnswerYes) {
            ConfirmYes();
        } else {
            ConfirmNo();
        }
    }
}

void ExitItem::Update() {
    MenuItem::Update();
    const float dt = ui::FrameTime();
    // Opening takes 0.75 / 2 = 0.375 s and closing 0.75 / 3 = 0.25 s; the clamps keep dim between
    // 0 and OpenDim.
    if (IsOpen()) {
        dim = std::min(dim + 2.0f * dt, OpenDim);
    } else {
        dim = std::max(dim - 3.0f * dt, 0.0f);
    }
}

void ExitItem::Draw(float alpha) {
    MenuItem::Draw(alpha);
    SpriteRenderer* sprites = ui::Sprites();
    // Tests dim rather than IsOpen, so the overlay is still drawn while it fades out after
    // closing.
    if (!(dim > 0.0f) || !sprites) return;

    const uint8_t black[4] = {ui::AlphaByte(dim), 0, 0, 0};
    sprites->FillRect(nullptr, black);

    // The question's picture and text reach full strength as the darkening does, so nothing of
    // the menu behind shows through them once the question is open.
    const float s = std::min(dim / OpenDim, 1.0f);
    const uint8_t overlay[4] = {ui::AlphaByte(s), 255, 255, 255};
    const float centre[2] = {0.0f, 0.0f};
    sprites->DrawTextureAligned(Menus().exitPicture, nullptr, AlignCenterX | AlignCenterY, centre,
                                AlignCenterX | AlignCenterY, overlay, BlendAlpha);

    const SharedString question = Text(TextQuestion);
    // Half the width centres the text, and the cast drops the fraction to reach a whole pixel: a
    // width of 101 gives -50.5, then -50.
    const float questionAt[2] = {static_cast<float>(static_cast<int32_t>(-0.5f * static_cast<float>(ui::TextWidth(font, question)))),
                                 -32.0f};
    sprites->DrawText(question, questionAt, AlignCenterX | AlignCenterY, overlay, font, true);

    const uint8_t selected[4] = {ui::AlphaByte(s * highlight), 255, 255, 255};
    const SharedString yes = Text(TextYes);
    const SharedString no = Text(TextNo);
    const float yesAt[2] = {static_cast<float>(static_cast<int32_t>(-73.0f - 0.5f * static_cast<float>(ui::TextWidth(font, yes)))),
                            22.0f};
    const float noAt[2] = {static_cast<float>(static_cast<int32_t>(73.0f - 0.5f * static_cast<float>(ui::TextWidth(font, no)))),
                           22.0f};
    sprites->DrawText(yes, yesAt, AlignCenterX | AlignCenterY, Selection() == AnswerYes ? selected : overlay, font, true);
    sprites->DrawText(no, noAt, AlignCenterX | AlignCenterY, Selection() == AnswerNo ? selected : overlay, font, true);
}

}  // namespace zk
