/*
 * Runs a menu screen of owned items with one focus, optional shortcuts, a timed notice and fades
 * between screens. HandleInput moves the focus and then passes the input to the focused item,
 * Update advances items, notice, sound and fade, and Render draws the result. The focus index and
 * the items' focused flags must agree, which is why changes go through SetFocus or FocusIndex.
 * Cursor, default background and sounds are shared through Menus(), and one finished Init makes
 * every menu screen ready. During a change of screens engine->previous fades out on top before
 * this one fades in.
 */
#include "engine/ui/MenuScreen.h"

#include "engine/audio/AudioFacility.h"
#include "engine/audio/Sound.h"
#include "engine/base/Engine.h"
#include "engine/platform/InputFacility.h"
#include "engine/base/RenderFacility.h"
#include "engine/base/SpriteRenderer.h"
#include "engine/ui/MenuItem.h"
#include "engine/ui/MenuShared.h"
#include "engine/ui/UiServices.h"

#include <algorithm>
#include <mutex>

namespace zk {

MenuScreen::MenuScreen(const SharedString& title, const SharedString& backgroundName) {
    name = title;
    // Starts fully faded out: items are invisible and input is ignored until UpdateFade has
    // brought this down to 0.
    fade = 1.0f;
    MenuShared& shared = Menus();
    if (!shared.screenResourcesLoaded) {
        shared.screenResourcesLoaded = true;
        shared.defaultBackground = ui::LoadSprite("Menu.ZKT");
        shared.cursor = ui::LoadTexture("Mouse.ZKT");
    }
    background = backgroundName.IsEmpty() ? shared.defaultBackground : ui::LoadSprite(backgroundName);
}

MenuScreen::~MenuScreen() = default;

MenuItem* MenuScreen::Item(int32_t index) const {
    if (index < 0 || index >= ItemCount()) return nullptr;
    return items[static_cast<size_t>(index)].get();
}

void MenuScreen::AddItem(MenuItem* item) {
    // The list takes ownership and deletes the item with the screen, so an item must come from new
    // and be added only once.
    if (item) items.emplace_back(item);
}

void MenuScreen::AddShortcut(int32_t key, int32_t itemIndex) {
    // The item must already have been added, as an unknown index is dropped silently. The pointer
    // is stored rather than the index, so the shortcut still finds its item if positions change.
    if (MenuItem* item = Item(itemIndex)) shortcuts.push_back({key, item});
}

// Sets the focus without a sound and without wrapping. An index that names no item, such as -1,
// leaves the screen with no focus.
void MenuScreen::SetFocus(int32_t index) {
    if (index == focus) return;
    if (MenuItem* old = Item(focus)) old->SetFocus(false);
    focus = index;
    if (MenuItem* item = Item(focus)) item->SetFocus(true);
}

bool MenuScreen::FocusIndex(int32_t i) {
    const int32_t count = ItemCount();
    if (count == 0) return false;
    // Wraps in both directions: with 5 items, 5 becomes 0, and -1 stays -1 after the remainder and
    // then becomes 4.
    i %= count;
    while (i < 0) i += count;
    // The new item is asked before the old one is released, so a refusal by a disabled item leaves
    // the present focus untouched.
    if (!Item(i)->SetFocus(true)) return false;
    if (i != focus) {
        const int32_t old = focus;
        focus = i;
        ui::PlayOnce(Menus().moveSound.load());
        if (MenuItem* previous = Item(old)) previous->SetFocus(false);
    }
    return true;
}

void MenuScreen::FocusNext() {
    const int32_t count = ItemCount();
    // With no focus the search starts at item 0.
    const int32_t start = focus < 0 ? -1 : focus;
    // With 5 items and the focus on 3 this tries 4, 0, 1, 2 and finally 3 itself. Disabled items
    // are skipped by their refusal, and if only the focused item accepts, nothing changes and no
    // sound plays.
    for (int32_t n = 1; n <= count; ++n) {
        if (FocusIndex(start + n)) return;
    }
}

void MenuScreen::FocusPrevious() {
    const int32_t count = ItemCount();
    // With no focus the search starts at the last item.
    const int32_t start = focus < 0 ? count : focus;
    // From item 0 of 5 this tries -1, which FocusIndex wraps to 4, and goes on downward.
    for (int32_t n = 1; n <= count; ++n) {
        if (FocusIndex(start - n)) return;
    }
}

void MenuScreen::HandleInput() {
    if (fade != 0.0f) return;
    InputFacility* input = ui::Input();
    if (!input) return;
    const float dt = ui::FrameTime();
    const MouseData& mouse = *input->MouseState();
    const CursorData& cursorData = *input->CursorPosition();
    const Point cursor{cursorData.x, cursorData.y};

    if (mouseSwitch) {
        const bool button = input->MouseButtonPressed(0) || input->MouseButtonPressed(1) ||
                            input->MouseButtonPressed(2) || input->MouseButtonPressed(3);
        // The cursor takes the focus only when the mouse moves or a button is pressed; a resting
        // mouse would otherwise undo each move made with the keys.
        if (mouse.dx != 0.0f || mouse.dy != 0.0f || button) {
            for (int32_t i = 0; i < ItemCount(); ++i) {
                if (Item(i)->HitTest(cursor)) {
                    // The focus moves before the focused item gets its input at the end of this
                    // method, so a single click both selects and activates an item.
                    FocusIndex(i);
                    break;
                }
            }
        }
        if (mouse.wheel < 0.0f) {
            FocusPrevious();
        } else if (mouse.wheel > 0.0f) {
            FocusNext();
        }
    }

    MenuShared& shared = Menus();
    // Energy grows with the squared distance: a move of 3, 4 in 0.01 seconds adds 25 / 10 = 2.5.
    // The test for dt keeps a frame of zero length from dividing by zero.
    if (cursorSwitch && dt != 0.0f) shared.motionEnergy += (mouse.dx * mouse.dx + mouse.dy * mouse.dy) / (dt * 1000.0f);
    // Takes away a share that depends on the frame time: a quarter at 0.01 seconds, everything
    // from 0.04 on. The clamp keeps a long frame from driving the energy below zero.
    if (shared.motionEnergy > 0.0f) shared.motionEnergy -= shared.motionEnergy * std::clamp(dt * 25.0f, 0.0f, 1.0f);

    if (keyboardSwitch) {
        for (const Shortcut& shortcut : shortcuts) {
            if (!input->KeyPressed(shortcut.key)) continue;
            // The stored pointer is only compared, never followed, until it is found in the list,
            // so a shortcut whose item has gone is passed over.
            const auto it = std::find_if(items.begin(), items.end(),
                                         [&](const std::unique_ptr<MenuItem>& item) { return item.get() == shortcut.item; });
            if (it == items.end()) continue;
            if (FocusIndex(static_cast<int32_t>(it - items.begin()))) {
                Item(focus)->Activate(ActivateKeyboard);
                // Leaves at once so that the newly focused item does not also handle the same key
                // press through its own HandleInput below.
                return;
            }
        }
        if (!items.empty()) {
            if (input->KeyRepeat(70, RepeatDelay, RepeatRate)) FocusPrevious();
            if (input->KeyRepeat(71, RepeatDelay, RepeatRate)) FocusNext();
        }
    }

    // Looked up afresh, because the mouse, wheel or keys above may have moved the focus.
    if (MenuItem* item = Item(focus)) item->HandleInput(cursor);
}

void MenuScreen::ShowNotice(const SharedString& text, float seconds) {
    notice = text;
    // An empty text ends the present notice at once, whatever time is given.
    noticeLeft = text.IsEmpty() ? 0.0f : seconds;
}

void MenuScreen::DrawNotice() {
    SpriteRenderer* sprites = ui::Sprites();
    if (!(noticeLeft > 0.0f) || !sprites) return;
    // Full strength until the last half second, then fading: 0.25 seconds left gives 0.5. The
    // second factor fades the notice together with the screen.
    const float shown = std::min(noticeLeft / 0.5f, 1.0f) * (1.0f - fade);
    Font* font = Menus().defaultFont;
    const float width = static_cast<float>(ui::TextWidth(font, notice));
    const float height = static_cast<float>(ui::LineHeight(font));
    // A dark band under amber text: readable over any part of any screen's picture.
    const FloatRect band{-0.5f * width - 12.0f, NoticeY - 6.0f, 0.5f * width + 12.0f, NoticeY + height + 6.0f};
    const uint8_t shade[4] = {ui::AlphaByte(0.7f * shown), 0, 0, 0};
    sprites->FillRectAligned(&band, AlignBottom | AlignCenterX, shade);
    const float at[2] = {static_cast<float>(static_cast<int32_t>(-0.5f * width)), NoticeY};
    const uint8_t amber[4] = {ui::AlphaByte(shown), 255, 196, 72};
    sprites->DrawText(notice, at, AlignBottom | AlignCenterX, amber, font, true);
}

void MenuScreen::Update() {
    if (noticeLeft > 0.0f) noticeLeft = std::max(noticeLeft - ui::FrameTime(), 0.0f);
    for (size_t i = 0; i < items.size(); ++i) items[i]->Update();
    if (Sound* motion = Menus().motionSound.load()) {
        // Update turns mouse movement into sound: an energy of 500 gives volume 0.5 and pitch 1.5,
        // and from 1000 on both stay at their highest, 1.0 and 2.0.
        const float v = std::min(Menus().motionEnergy * 0.001f, 1.0f);
        motion->SetVolume(v);
        motion->SetPitch(v + 1.0f);
    }
    UpdateFade();
}

void MenuScreen::Render() {
    if (RenderFacility* render = ui::Render()) render->Clear(ClearDepth);
    DrawBackground();
    DrawItems();
    DrawCursor();
    // Comes last so that the screen being left lies over this one while it fades away.
    RenderPrevious();
}

void MenuScreen::DrawBackground() {
    SpriteRenderer* sprites = ui::Sprites();
    if (!sprites) return;
    const float origin[2] = {0.0f, 0.0f};
    Engine* engine = ui::TheEngine();
    MLP* previous = engine ? engine->previous : nullptr;
    // With another screen still set as previous, this background is drawn in full from the start,
    // so the old screen fades out over a finished picture and only the items fade in. The screen
    // being left finds itself as previous, goes on to the fading branch and lets the new one show
    // through.
    if ((previous && previous != this) || !(fade > 0.0f)) {
        sprites->DrawSprite(background, nullptr, origin, nullptr, BlendOpaque);
        return;
    }
    const uint8_t colour[4] = {ui::AlphaByte(1.0f - fade), 255, 255, 255};
    sprites->DrawSprite(background, nullptr, origin, colour, BlendOpaque);
}

void MenuScreen::DrawItems() {
    // Under the items: an item's own overlay (the quit question) covers it.
    DrawNotice();
    for (size_t i = 0; i < items.size(); ++i) items[i]->Draw(1.0f - fade);
}

void MenuScreen::DrawCursor() {
    if (!cursorSwitch) return;
    SpriteRenderer* sprites = ui::Sprites();
    InputFacility* input = ui::Input();
    if (!sprites || !input) return;
    const CursorData& cursor = *input->CursorPosition();
    const float position[2] = {static_cast<float>(cursor.x), static_cast<float>(cursor.y)};
    sprites->DrawTexture(Menus().cursor, nullptr, position, nullptr, BlendAlpha);
}

void MenuScreen::UpdateFade() {
    const float dt = ui::FrameTime();
    Engine* engine = ui::TheEngine();
    MLP* previous = engine ? engine->previous : nullptr;
    // The screen that was left fades out first, then this one fades in.
    if (previous && previous != this && previous->fade < 1.0f) {
        // At 4.0 per second each fade takes a quarter of a second. The return holds this screen's
        // fade until the other is done, so a full change takes about half a second, with input
        // ignored throughout.
        previous->SetFade(std::min(previous->fade + dt * 4.0f, 1.0f));
        return;
    }
    if (fade > 0.0f) SetFade(std::max(fade - dt * 4.0f, 0.0f));
}

void MenuScreen::RenderPrevious() {
    Engine* engine = ui::TheEngine();
    MLP* previous = engine ? engine->previous : nullptr;
    // The comparison with this also ends the recursion: when the previous screen is a menu too,
    // its own Render gets here and finds itself.
    if (previous && previous != this && previous->fade < 1.0f) previous->Render();
}

void MenuScreen::OnEnter() {
    // Overwrites the index without clearing the old item's flag, so it relies on OnLeave having
    // done that.
    if (!items.empty()) focus = 0;
    if (MenuItem* item = Item(focus)) item->SetFocus(true);
    for (int32_t i = 0; i < ItemCount(); ++i) {
        // An enabled item 0 is accepted silently, as it already is the focus. If it is disabled,
        // the first item that accepts gets the focus, with the move sound.
        if (FocusIndex(i)) break;
    }
}

void MenuScreen::OnLeave() {
    noticeLeft = 0.0f;
    ui::PlayOnce(Menus().leaveSound.load());
    // Only the item's flag is cleared; the index stays until OnEnter sets it again.
    if (MenuItem* item = Item(focus)) item->SetFocus(false);
}

void MenuScreen::Init() {
    // A screen entered before another's start-up finished starts one of its own: the shared sounds
    // are made once, and never by two threads at the same time.
    static std::mutex initMutex;
    // Held to the end, so a second thread waits for all four sounds, then finds the motion sound
    // and returns.
    std::lock_guard lock(initMutex);
    MenuShared& shared = Menus();
    if (shared.motionSound.load() != nullptr) return;
    // The motion sound first: its existence is what every screen's readiness asks.
    Sound* motion = ui::CreateSound("Woosh.WAV");
    if (motion) {
        // Silent before it starts playing; from then on Update sets the volume from the mouse
        // movement.
        motion->SetVolume(0.0f);
        motion->Play(true);
    }
    // Stored only after volume and start are set, because from this moment Update on another
    // thread may change the sound.
    shared.motionSound = motion;
    Sound* move = ui::CreateSound("MenuMove.WAV");
    shared.moveSound = move;
    Sound* leave = ui::CreateSound("Menu.WAV");
    shared.leaveSound = leave;
    Sound* refusal = ui::CreateSound("False.WAV");
    shared.refusalSound = refusal;
    for (Sound* sound : {motion, move, leave, refusal}) {
        if (sound) MenuSoundGroup.Add(sound);
    }
    // The music is the program's: it joins its group where it is made. This may run on a
    // loading thread while the program changes the track, so it never touches the music.
}

// Can be polled by a loading screen while Init runs on another thread, since the shared pointer is
// read with an atomic load.
bool MenuScreen::IsInitialised() { return Menus().motionSound.load() != nullptr; }

}  // namespace zk
