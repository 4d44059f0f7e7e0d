/*
 * Shows the controls pages, one per control scheme, and lets the player pick the scheme and edit
 * the items on each page. Focus, drawing and updates work on the current page only, so a page
 * change has to move the focus as well. HandleInput changes page, focus and motion energy; Update
 * turns that energy into sound and advances the fade; Render draws this screen and then the one
 * being left on top. A fade of 1 means hidden and 0 fully shown, and input waits for exactly 0.
 */
#include "game/app/ControlsScreen.h"

#include "game/app/GameApp.h"
#include "game/app/MenuSystem.h"

#include "engine/audio/Sound.h"
#include "engine/base/Engine.h"
#include "engine/base/RenderFacility.h"
#include "engine/base/SpriteRenderer.h"
#include "engine/platform/EngineKeys.h"
#include "engine/platform/InputFacility.h"
#include "engine/ui/MenuItem.h"
#include "engine/ui/MenuShared.h"
#include "engine/ui/UiServices.h"

#include <algorithm>

namespace zk::app {

namespace {

// Indexed by page number, so the order must follow the page constants.
constexpr const char* PagePictureNames[ControlsScreen::PageCount] = {"controlsMOUSE.zkt", "controlsKEYB.zkt",
                                                                      "controlsUSER.zkt"};

MLP* PreviousState() {
    Engine* engine = ui::TheEngine();
    return engine ? engine->previous : nullptr;
}

}  // namespace

// Starts fully faded, so the screen comes in through UpdateFade. An empty background name loads no
// background, and without a GameApp the font keeps its default.
ControlsScreen::ControlsScreen(const SharedString& title, const SharedString& backgroundName) {
    name = title;
    fade = 1.0f;
    if (!backgroundName.IsEmpty()) background = ui::LoadSprite(backgroundName);
    for (int p = 0; p < PageCount; ++p) pagePictures[static_cast<size_t>(p)] = ui::LoadSprite(PagePictureNames[p]);
    if (GameApp* app = GameApp::Existing()) font = app->fonts[1];
}

ControlsScreen::~ControlsScreen() = default;

// Takes ownership in every case: an item for a page that does not exist is deleted at once, so the
// caller must not use it afterwards. Null is ignored.
void ControlsScreen::AddItem(int32_t page, MenuItem* item) {
    if (page < 0 || page >= PageCount) {
        delete item;
        return;
    }
    if (item) pages[static_cast<size_t>(page)].emplace_back(item);
}

// The page must be within 0 to PageCount - 1; it is not checked here. The old item is looked up
// before currentPage changes, because Item reads the current page.
void ControlsScreen::ShowPage(int32_t page) {
    // The focus mark leaves the item it was on, or two items would show it after a page change.
    if (MenuItem* old = Item(focus)) old->SetFocus(false);
    currentPage = page;
    ResetFocusIndex();
    if (MenuItem* item = Item(focus)) item->SetFocus(true);
}

// Null for -1 or an index past the page's end, so callers can pass focus without checking it
// first.
MenuItem* ControlsScreen::Item(int32_t i) const {
    const auto& items = pages[static_cast<size_t>(currentPage)];
    if (i < 0 || i >= static_cast<int32_t>(items.size())) return nullptr;
    return items[static_cast<size_t>(i)].get();
}

// Returns whether the item took the focus; an item may refuse, and then nothing else changes. The
// index wraps both ways: on a page of three, 3 becomes 0 and -1 becomes 2.
bool ControlsScreen::FocusIndex(int32_t i) {
    const auto n = static_cast<int32_t>(pages[static_cast<size_t>(currentPage)].size());
    // An empty page has nothing to focus (and no count to wrap by).
    if (n == 0) return false;
    int32_t j = i % n;
    if (j < 0) j += n;
    MenuItem* item = Item(j);
    if (!item->SetFocus(true)) return false;
    // Without this return the item would count as its own predecessor and lose the focus again
    // below, and the move sound would play for no move.
    if (j == focus) return true;
    const int32_t old = focus;
    if (currentPage != KeyboardPage) focus = j;
    item->SetFocus(true);
    ui::PlayOnce(Menus().moveSound.load());
    if (old != -1) {
        if (MenuItem* previous = Item(old)) previous->SetFocus(false);
    }
    return true;
}

// Tries each item once, counting from the fixed start, and skips those that refuse. With three
// items and focus 2 it tries 0, 1, then 2 again, so a page of refusing items cannot loop forever.
void ControlsScreen::FocusNext() {
    const auto n = static_cast<int32_t>(pages[static_cast<size_t>(currentPage)].size());
    const int32_t start = focus;
    for (int32_t k = 1; k <= n; ++k) {
        if (FocusIndex(start + k)) return;
    }
}

void ControlsScreen::FocusPrevious() {
    const auto n = static_cast<int32_t>(pages[static_cast<size_t>(currentPage)].size());
    const int32_t start = focus;
    for (int32_t k = 1; k <= n; ++k) {
        if (FocusIndex(start - k)) return;
    }
}

void ControlsScreen::HandleInput() {
    // Nothing while fading in, not even Escape.
    if (fade != 0.0f) return;
    InputFacility* input = ui::Input();
    if (!input) return;
    const float dt = ui::FrameTime();
    const MouseData& mouse = *input->MouseState();
    const CursorData& cursorData = *input->CursorPosition();
    const Point cursor{cursorData.x, cursorData.y};

    if (input->KeyPressed(Key::Escape)) Back();

    // A tab click wins over the back area. The scheme strip is tested on its own, using the page
    // just chosen, and the settings are marked changed only if the scheme really differs.
    if (input->MouseButtonPressed(0)) {
        bool acted = false;
        int32_t page = currentPage;
        for (int p = 0; p < PageCount && !acted; ++p) {
            if (Tabs[static_cast<size_t>(p)].Contains(cursor.x, cursor.y)) {
                page = p;
                acted = true;
            }
        }
        if (!acted && BackArea.Contains(cursor.x, cursor.y)) Back();
        if (SchemeStrip.Contains(cursor.x, cursor.y)) {
            // The scheme is kept in the settings file like any setting changed on a screen.
            if (GameApp* app = GameApp::Existing(); app && app->controlScheme != page) {
                app->controlScheme = page;
                app->SettingChanged();
            }
        }
        // Runs for a left click anywhere, so the focus is reset first and the hit test below can
        // then move it to the item under the cursor.
        ShowPage(page);
    }

    if (input->KeyPressed(Key::Tab)) ShowPage(currentPage == PageCount - 1 ? 0 : currentPage + 1);

    // Bound after the page may have changed, so the rest works on the page now shown.
    const auto& items = pages[static_cast<size_t>(currentPage)];
    if (mouseSwitch) {
        const bool button = input->MouseButtonPressed(0) || input->MouseButtonPressed(1) ||
                            input->MouseButtonPressed(2) || input->MouseButtonPressed(3);
        // The mouse takes the focus only when it moves or clicks; a resting cursor does not fight
        // the keyboard over it.
        if (mouse.dx != 0.0f || mouse.dy != 0.0f || button) {
            for (int32_t i = 0; i < static_cast<int32_t>(items.size()); ++i) {
                if (items[static_cast<size_t>(i)]->HitTest(cursor)) {
                    FocusIndex(i);
                    break;
                }
            }
        }
        // One step per frame, however far the wheel turned.
        if (mouse.wheel < 0.0f) {
            FocusPrevious();
        } else if (mouse.wheel > 0.0f) {
            FocusNext();
        }
    }

    // Squared movement per millisecond: a move of 3 and 4 in 0.01 s adds 25 / 10 = 2.5. A frame
    // time of zero is left out, as it would divide by zero.
    if (cursorSwitch && dt != 0.0f) motionEnergy += (mouse.dx * mouse.dx + mouse.dy * mouse.dy) / (dt * 1000.0f);
    // Decays by a share that grows with frame time: a quarter at 0.01 s, all of it from 0.04 s on.
    // The clamp keeps the energy from going negative.
    if (motionEnergy > 0.0f) motionEnergy -= motionEnergy * std::clamp(dt * 25.0f, 0.0f, 1.0f);

    if (keyboardSwitch) {
        for (const MenuScreen::Shortcut& shortcut : shortcuts) {
            if (!input->KeyPressed(shortcut.key)) continue;
            const auto it = std::find_if(items.begin(), items.end(), [&](const std::unique_ptr<MenuItem>& item) {
                return item.get() == shortcut.item;
            });
            // The shortcut's item is on another page, so the key does nothing here.
            if (it == items.end()) continue;
            if (FocusIndex(static_cast<int32_t>(it - items.begin()))) {
                if (MenuItem* focused = Item(focus)) focused->Activate(ActivateKeyboard);
                // Stops here so that the item just activated does not handle the same key press a
                // second time.
                return;
            }
        }
        if (!items.empty()) {
            if (input->KeyRepeat(Key::Up, MenuScreen::RepeatDelay, MenuScreen::RepeatRate)) FocusPrevious();
            if (input->KeyRepeat(Key::Down, MenuScreen::RepeatDelay, MenuScreen::RepeatRate)) FocusNext();
        }
    }

    // Comes last, so the item that gets the input is the one focused after this frame's changes.
    if (focus != -1) {
        if (MenuItem* item = Item(focus)) item->HandleInput(cursor);
    }
}

void ControlsScreen::Update() {
    for (const auto& item : pages[static_cast<size_t>(currentPage)]) item->Update();
    if (Sound* motion = Menus().motionSound.load()) {
        // Volume is full from an energy of 1000 on, and pitch rises with it from 1 to 2: an energy
        // of 500 gives 0.5 and 1.5.
        const float v = std::min(motionEnergy * 0.001f, 1.0f);
        motion->SetVolume(v);
        motion->SetPitch(v + 1.0f);
    }
    UpdateFade();
}

// Draws back to front, so the order of the calls decides what covers what. Only depth is cleared;
// colour is left to the background.
void ControlsScreen::Render() {
    if (RenderFacility* render = ui::Render()) render->Clear(ClearDepth);
    DrawBackground();
    DrawItems();
    DrawCursor();
    RenderPrevious();
}

void ControlsScreen::DrawBackground() {
    SpriteRenderer* sprites = ui::Sprites();
    if (!sprites) return;
    const float origin[2] = {0.0f, 0.0f};
    MLP* previous = PreviousState();
    if (background) {
        // While another screen is the previous state, the background is drawn at full strength
        // beneath it. Otherwise it is drawn only during the fade, with an alpha that grows as fade
        // falls.
        if (previous && previous != this) {
            sprites->DrawSprite(background, nullptr, origin, nullptr, BlendOpaque);
        } else if (fade > 0.0f) {
            const uint8_t colour[4] = {ui::AlphaByte(1.0f - fade), 255, 255, 255};
            sprites->DrawSprite(background, nullptr, origin, colour, BlendOpaque);
        }
    }
    if (Sprite* picture = pagePictures[static_cast<size_t>(currentPage)]) {
        sprites->DrawSprite(picture, nullptr, origin, nullptr, BlendOpaque);
    }

    GameApp* app = GameApp::Existing();
    const bool active = app && app->controlScheme == currentPage;
    // The text keys of one kind lie two apart per page, so page 2 reads its base key plus 4.
    const int32_t key = (active ? KeySchemeActive : KeySchemeInactive) + 2 * currentPage;
    Engine* engine = ui::TheEngine();
    if (!engine) return;
    const uint8_t colour[4] = {active ? uint8_t{255} : InactiveAlpha, 255, 255, 255};
    const float at[2] = {SchemeLineX, SchemeLineY};
    sprites->DrawText(engine->language.GetText(key), at, 0, colour, font, true);
}

void ControlsScreen::DrawItems() {
    for (const auto& item : pages[static_cast<size_t>(currentPage)]) item->Draw(1.0f - fade);
}

void ControlsScreen::DrawCursor() {
    if (!cursorSwitch) return;
    SpriteRenderer* sprites = ui::Sprites();
    InputFacility* input = ui::Input();
    if (!sprites || !input || !Menus().cursor) return;
    const CursorData& cursor = *input->CursorPosition();
    const float position[2] = {static_cast<float>(cursor.x), static_cast<float>(cursor.y)};
    sprites->DrawTexture(Menus().cursor, nullptr, position, nullptr, BlendAlpha);
}

// The fade changes by 4 per second, so each half takes a quarter of a second. With frames of 0.1 s
// it goes 1, 0.6, 0.2, 0.
void ControlsScreen::UpdateFade() {
    const float dt = ui::FrameTime();
    MLP* previous = PreviousState();
    // The screen that was left fades out first, then this one fades in.
    if (previous && previous != this && previous->fade < 1.0f) {
        previous->SetFade(std::min(previous->fade + dt * 4.0f, 1.0f));
        return;
    }
    // The max makes the fade end on exactly 0, which HandleInput compares against before it
    // accepts input.
    if (fade > 0.0f) SetFade(std::max(fade - dt * 4.0f, 0.0f));
}

void ControlsScreen::RenderPrevious() {
    MLP* previous = PreviousState();
    // Excluding this screen matters: Render calls this method, so rendering itself would never
    // end.
    if (previous && previous != this && previous->fade < 1.0f) previous->Render();
}

// Gives the focus to the default item first, then looks from the top for the first item that
// accepts it. An empty page skips both.
void ControlsScreen::OnEnter() {
    const auto n = static_cast<int32_t>(pages[static_cast<size_t>(currentPage)].size());
    if (n > 0) {
        ResetFocusIndex();
        if (MenuItem* item = Item(focus)) item->SetFocus(true);
    }
    // Each item is tried once: a page whose items are all disabled keeps no focus of its own.
    for (int32_t i = 0; i < n; ++i) {
        if (FocusIndex(i)) break;
    }
}

void ControlsScreen::OnLeave() {
    ui::PlayOnce(Menus().leaveSound.load());
    if (focus != -1) {
        if (MenuItem* item = Item(focus)) item->SetFocus(false);
    }
}

// The shared motion sound serves as the mark: once it is loaded, the screen counts as initialised.
bool ControlsScreen::IsInitialised() { return Menus().motionSound.load() != nullptr; }

// Hides this screen at once and lets the options menu start from hidden. The menu is prepared
// before PopTo makes the switch. Without a MenuSystem there is nowhere to go, and this screen
// fades in again.
void ControlsScreen::Back() {
    SetFade(1.0f);
    MenuSystem* menus = MenuSystem::Existing();
    if (!menus) return;
    MenuScreen& options = menus->optionsMenu;
    options.SetFade(1.0f);
    options.OnEnter();
    if (Engine* engine = ui::TheEngine()) engine->PopTo(&options);
}

}  // namespace zk::app
