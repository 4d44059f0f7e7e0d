/*
 * Lists the mission files, lets the player choose an unlocked one and shows its briefing. One
 * index ties everything together: file i, settings i and menu item i are the same mission, so
 * empty entries are kept rather than dropped. The selection screen copies its focus into the
 * application's selectedMission, and the picture drawing, the briefing screen and the hand-over to
 * the loading screen all read it from there. Activating an item runs the handler, which must
 * select before it loads the briefing.
 */
#include "game/app/MissionSelectionScreen.h"

#include "game/app/GameApp.h"
#include "game/app/MenuSystem.h"
#include "game/app/MissionLoadingScreen.h"
#include "game/mission/Mission.h"

#include "engine/base/Engine.h"
#include "engine/base/Font.h"
#include "engine/base/RenderFacility.h"
#include "engine/base/SpriteRenderer.h"
#include "engine/core/ClassRegistry.h"
#include "engine/core/Debugger.h"
#include "engine/core/FileReadArchive.h"
#include "engine/core/FileStream.h"
#include "engine/core/ObjectIdMap.h"
#include "engine/platform/EngineKeys.h"
#include "engine/platform/InputFacility.h"
#include "engine/render/Sprite.h"
#include "engine/ui/MenuItem.h"
#include "engine/ui/UiServices.h"

#include <algorithm>

namespace zk::app {

namespace {

constexpr int AlignCentred = AlignCenterX | AlignCenterY;
constexpr float MapPictureAt[2] = {569.0f, 219.0f};
constexpr float MissionPictureAt[2] = {655.0f, 302.0f};
constexpr float LinesLeft = 65.0f;
constexpr float LinesTop = 220.0f;
constexpr float LineStep = 14.0f;
// The back and continue zones: circles of this radius, this far in from the bottom corners.
constexpr float ZoneRadius = 32.0f;
constexpr float ZoneInset = 32.0f;

// Indexed directly by a mission's mapKind, so the order here must follow those values.
const char* const MapPictureNames[MissionSelectionScreen::MapKindCount] = {
    "Menu\\SkyMission.ZKT", "Menu\\LandMission.ZKT", "Menu\\SeaMission.ZKT"};

SharedString Text(int32_t key) {
    Engine* engine = ui::TheEngine();
    // Without an engine the text is empty, so callers can draw or store the result unchecked.
    return engine ? engine->language.GetText(key) : SharedString();
}

// Mouse button 0 pressed this frame with the cursor within the zone around (x, y).
bool ZoneClicked(float x, float y) {
    InputFacility* input = ui::Input();
    if (!input || !ui::MouseButtonPressed(0)) return false;
    const CursorData& cursor = *input->CursorPosition();
    const float dx = static_cast<float>(cursor.x) - x;
    const float dy = static_cast<float>(cursor.y) - y;
    // Squared distances save a square root. With the zone at (32, 568), a click at (10, 590) gives
    // 484 + 484 = 968, below 1024 and inside; the corner (0, 600) gives 2048 and misses.
    return dx * dx + dy * dy < ZoneRadius * ZoneRadius;
}

// The render facility's screen size; the menus' 800 x 600 without one.
void ScreenSize(float& width, float& height) {
    width = 800.0f;
    height = 600.0f;
    if (RenderFacility* render = ui::Render()) {
        width = static_cast<float>(render->currentMode.width);
        height = static_cast<float>(render->currentMode.height);
    }
}

}  // namespace

MissionSelectionScreen::MissionSelectionScreen()
    : MenuScreen(SharedString("Mission Selection"), SharedString("Mission.ZKT")) {
    for (int k = 0; k < MapKindCount; ++k) mapPictures[static_cast<size_t>(k)].reset(ui::LoadSprite(SharedString(MapPictureNames[k])));
    LoadMissionList();
}

MissionSelectionScreen::~MissionSelectionScreen() { ReleaseMissions(); }

// Gives back the one reference held on each entry. Clearing the list afterwards keeps a later
// call, from a reload or the destructor, from releasing twice.
void MissionSelectionScreen::ReleaseMissions() {
    for (mission::MissionSettings* settings : missions) {
        if (settings) settings->Release();
    }
    missions.clear();
}

void MissionSelectionScreen::LoadMissionList() {
    const std::vector<SharedString> names = ListFiles(SharedString("Misc\\*.YPM"), true);
    ReleaseMissions();
    // One null entry per file up front: a file skipped below leaves its gap, and the missions
    // after it keep their index.
    missions.assign(names.size(), nullptr);
    ClassRegistry classes;
    mission::RegisterMissionClasses(classes);
    for (size_t i = 0; i < names.size(); ++i) {
        SharedString path;
        SharedString::Format(path, "Misc\\%s", names[i].CStr());
        // A fresh id map for each file, so that ids read from one mission cannot resolve to
        // objects of another.
        ObjectIdMap ids;
        ids.Bind(0, nullptr);
        FileReadArchive archive(path, ids, classes);
        if (!archive.IsOpen()) continue;
        // Only the first object, the settings; the mission's objects are read when it is played.
        Serializable* first = archive.ReadObject();
        if (!first) continue;
        // The reference is taken before the type is known, so both branches own exactly one: the
        // list keeps it for settings, the other branch drops it again.
        first->AddRef();
        if (auto* settings = dynamic_cast<mission::MissionSettings*>(first)) {
            missions[i] = settings;
        } else {
            Debugger::Get().Printf("MISSION: %s does not start with mission settings", path.CStr());
            first->Release();
        }
    }
}

// The returned pointer is borrowed: no reference is added, and it holds only until the list is
// released or reloaded.
mission::MissionSettings* MissionSelectionScreen::Settings(int32_t i) const {
    if (i < 0 || i >= MissionCount()) return nullptr;
    return missions[static_cast<size_t>(i)];
}

bool MissionSelectionScreen::IsPlayable(int32_t i) const {
    const mission::MissionSettings* settings = Settings(i);
    // The range check also guards the mapPictures lookup in DrawItems, which uses mapKind as its
    // index.
    return settings && settings->mapKind >= 0 && settings->mapKind < MapKindCount;
}

void MissionSelectionScreen::OnEnter() {
    MenuScreen::OnEnter();
    GameApp* app = GameApp::Existing();
    const int32_t highest = app ? app->highestUnlockedMission : 0;
    // With highest at 2 and five missions, items 0 to 2 are enabled if playable, and 3 and 4 are
    // disabled. An item without a mission behind it is disabled too, as IsPlayable rejects its
    // index.
    for (int32_t i = 0; i < ItemCount(); ++i) Item(i)->SetEnabled(i <= highest && IsPlayable(i));
    // The highest unlocked mission that exists; below it when that one cannot be played, so a
    // disabled item never holds the focus. Without missions nothing is focused.
    int32_t target = std::min(highest, ItemCount() - 1);
    while (target >= 0 && !Item(target)->IsEnabled()) --target;
    // With focus at -1, HandleInput leaves selectedMission as it was.
    if (target < 0) {
        if (MenuItem* old = Item(focus)) old->SetFocus(false);
        focus = -1;
        return;
    }
    SetFocus(target);
}

void MissionSelectionScreen::HandleInput() {
    MenuScreen::HandleInput();
    // A click on a mission not yet unlocked opens nothing (the menu plays its refusal): the foot
    // of the screen says why.
    InputFacility* input = ui::Input();
    if (fade == 0.0f && mouseSwitch && input && ui::MouseButtonPressed(0)) {
        const CursorData& at = *input->CursorPosition();
        const GameApp* app = GameApp::Existing();
        const int32_t highest = app ? app->highestUnlockedMission : 0;
        // Starts just past the highest unlocked mission, so an unlocked mission that is merely
        // unplayable gives no notice. The lower bound of 0 keeps a negative highest from producing
        // a negative item index.
        for (int32_t i = std::max(highest + 1, 0); i < ItemCount(); ++i) {
            const Rect& r = Item(i)->hitRect;
            if (at.x >= r.left && at.x < r.right && at.y >= r.top && at.y < r.bottom) {
                ShowNotice(Text(MenuSystem::KeyMissionLocked), MenuSystem::LockedNoticeSeconds);
                break;
            }
        }
    }
    Engine* engine = ui::TheEngine();
    float width = 0.0f;
    float height = 0.0f;
    ScreenSize(width, height);
    if (engine && ZoneClicked(ZoneInset, height - ZoneInset)) engine->Pop();
    if (engine && (ui::KeyPressed(Key::Escape) || ui::KeyPressed(Key::Backspace))) engine->Pop();
    // Every frame, so moving the focus selects.
    if (focus >= 0 && focus < MissionCount()) {
        // Runs even in a frame that popped the screen, so the last focus is still recorded.
        if (GameApp* app = GameApp::Existing()) app->selectedMission = focus;
    }
}

void MissionSelectionScreen::DrawItems() {
    MenuScreen::DrawItems();
    GameApp* app = GameApp::Existing();
    SpriteRenderer* sprites = ui::Sprites();
    // IsPlayable vouches for both steps below: the settings are not null and mapKind is a valid
    // picture index.
    if (!app || !sprites || !IsPlayable(app->selectedMission)) return;
    Sprite* picture = mapPictures[static_cast<size_t>(Settings(app->selectedMission)->mapKind)].get();
    sprites->DrawSpriteAligned(picture, nullptr, 0, MapPictureAt, 0, nullptr, BlendAlpha);
}

void MissionSelectionScreen::SelectMission() {
    if (GameApp* app = GameApp::Existing()) app->selectedMission = focus;
}

void MissionSelectionScreen::LoadBriefing() {
    // The flag flips on each call: the first of a pair hands over, the second only clears it. An
    // extra single call from elsewhere would put later pairs out of step, and their hand-over
    // would come on the second call.
    if (briefingHandedOver) {
        briefingHandedOver = false;
        return;
    }
    // Set even when there is nothing to hand over, so the next activation's pair of calls
    // starts in step.
    briefingHandedOver = true;
    GameApp* app = GameApp::Existing();
    mission::MissionSettings* settings = app ? Settings(app->selectedMission) : nullptr;
    if (!settings) return;
    // Holds the settings for as long as their fields are read; the matching Release follows the
    // hand-over.
    settings->AddRef();
    std::vector<SharedString> lines;
    lines.reserve(MissionBriefingScreen::LineCount);
    // Line k has key briefingKey + k, so a key of 5000 reads 5000 to 5019. The loading screen
    // copies the vector, so this local one may go.
    for (int32_t k = 0; k < MissionBriefingScreen::LineCount; ++k) lines.push_back(Text(settings->briefingKey + k));
    app->missionLoadingScreen.SetBriefing(lines, settings->loadingPicture);
    settings->Release();
}

MissionBriefingScreen::MissionBriefingScreen()
    : MenuScreen(SharedString("Mission Briefing"), SharedString("Loading.ZKT")) {
    font.reset(CreateFont(CharsAll, SharedString("Arial"), 8, true, false));
    for (int k = 0; k < PictureCount; ++k) {
        SharedString name;
        SharedString::Format(name, "Menu\\Mission%d.ZKT", k + 1);
        pictures[static_cast<size_t>(k)].reset(ui::LoadSprite(name));
    }
}

MissionBriefingScreen::~MissionBriefingScreen() = default;

void MissionBriefingScreen::OnEnter() {
    MenuScreen::OnEnter();
    // Taken once per entry, so the screen keeps to this mission until it is entered again.
    if (GameApp* app = GameApp::Existing()) mission = app->selectedMission;
}

void MissionBriefingScreen::HandleInput() {
    MenuScreen::HandleInput();
    Engine* engine = ui::TheEngine();
    MenuSystem* menus = MenuSystem::Existing();
    if (!engine || !menus) return;
    float width = 0.0f;
    float height = 0.0f;
    ScreenSize(width, height);
    // Each check that applies acts, in this order.
    if (ZoneClicked(ZoneInset, height - ZoneInset)) engine->Switch(&menus->missionSelection);
    if (ZoneClicked(width - ZoneInset, height - ZoneInset)) engine->Switch(&menus->singlePlayer);
    if (ui::KeyPressed(Key::NumpadEnter) || ui::KeyPressed(Key::Return)) engine->Switch(&menus->singlePlayer);
    if (ui::KeyPressed(Key::Escape) || ui::KeyPressed(Key::Backspace)) engine->Switch(&menus->missionSelection);
}

void MissionBriefingScreen::DrawItems() {
    MenuScreen::DrawItems();
    SpriteRenderer* sprites = ui::Sprites();
    if (!sprites) return;
    const uint8_t white[4] = {255, 255, 255, 255};
    for (int32_t k = 0; k < LineCount; ++k) {
        const float at[2] = {LinesLeft, LinesTop + LineStep * static_cast<float>(k)};
        sprites->DrawText(Text((mission + 31) * 1000 + k), at, 0, white, font.get(), false);
    }
    // Mission m shows entry m + 1; past the table there is no picture.
    const int32_t entry = mission + 1;
    // Mission 0 shows entry 1, mission 18 shows the last entry, 19, and mission 19 shows none.
    if (entry < 0 || entry >= PictureCount) return;
    sprites->DrawSpriteAligned(pictures[static_cast<size_t>(entry)].get(), nullptr, AlignCentred, MissionPictureAt, 0,
                               nullptr, BlendAlpha);
}

void MissionItemHandler::OnChange(const ItemValue*) {
    MenuSystem* menus = MenuSystem::Existing();
    if (!menus) return;
    // Must come first, because LoadBriefing reads the selectedMission set here.
    menus->missionSelection.SelectMission();
    menus->missionSelection.LoadBriefing();
}

void UnlockAllMissionsCommand::Execute(const SharedString&) {
    MenuSystem* menus = MenuSystem::Existing();
    GameApp* app = GameApp::Existing();
    if (!menus || !app) return;
    MissionSelectionScreen& selection = menus->missionSelection;
    const int32_t n = selection.MissionCount();
    // Without missions there is nothing to unlock (and -1 must not reach the settings file).
    if (n == 0 || app->highestUnlockedMission == n - 1) return;
    // The highest index, not the count: eight missions store 7.
    app->highestUnlockedMission = n - 1;
    Debugger::Get().Deliver(Text(1001));
    app->SaveSettings();
    // OnEnter would set the items only at the next entry, so they are enabled here for a screen
    // already showing. Unplayable missions stay disabled.
    for (int32_t i = 0; i < selection.ItemCount(); ++i) selection.Item(i)->SetEnabled(selection.IsPlayable(i));
}

}  // namespace zk::app
