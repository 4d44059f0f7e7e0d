/*
 * Builds the front end in one constructor: it makes the in-game screen, fills each menu with
 * items, binds those items to handler singletons, and only then turns saving on and loads the
 * settings file. After that, control runs through the handlers: the three defined here resume a
 * game or close a network match when the player picks a main menu item. Several screens find their
 * items by index, so the order of the AddItem calls is part of the layout. The handlers outlive
 * the menus, so the destructor clears their item pointers. Two static functions serve a game that
 * cannot start and a program that is ending.
 */
#include "game/app/MenuSystem.h"

#include "game/app/ChatBox.h"
#include "game/app/GameApp.h"
#include "game/app/GameScreen.h"

#include "engine/base/Engine.h"
#include "engine/platform/EngineKeys.h"
#include "engine/render/D3D8RenderFacility.h"
#include "engine/services/EngineServices.h"
#include "engine/ui/BackItem.h"
#include "engine/ui/ButtonItem.h"
#include "engine/ui/ExitItem.h"
#include "engine/ui/LabelItem.h"
#include "engine/ui/LinkItem.h"
#include "engine/ui/ListItem.h"
#include "engine/ui/SliderItem.h"
#include "engine/ui/TextEditItem.h"
#include "engine/ui/UiServices.h"

#include <algorithm>
#include <array>

namespace zk {

namespace {

// The main menu's items sit on a curve; the options menu uses its first four points.
constexpr std::array<Point, 6> MainMenuPoints = {
    Point{460, 215}, Point{510, 265}, Point{535, 315}, Point{550, 365}, Point{545, 415}, Point{520, 465}};

// Sixteen rows 16 pixels apart: in the session list they run from y 180 to y 420.
constexpr int32_t SessionRows = 16;
// Has to equal MPStartScreen::PlayerRows (8): the lobby's later items have fixed indexes, starting
// with the chat box at 8, directly after these rows.
constexpr int32_t LobbyRows = GameApp::ScoreSlots;
// Shared by the mission list, the session list and the lobby's name rows, so a change here moves
// all three.
constexpr int32_t RowStep = 16;
// The extra text columns of the session rows and their header, right of the row's own label.
constexpr std::array<int32_t, 4> SessionColumns = {145, 225, 345, 395};

// Needs the engine's language texts in place, since the constructor looks up its labels through
// this.
SharedString Text(int key) { return Engine::Get().language.GetText(key); }

// Reads consecutive keys, so the order of the language table becomes the order of a list's values:
// Texts(520, 2) gives the text of KeyOff at index 0 and that of KeyOn at index 1.
std::vector<SharedString> Texts(int firstKey, int count) {
    std::vector<SharedString> texts;
    for (int key = firstKey; key < firstKey + count; ++key) texts.push_back(Text(key));
    return texts;
}

// "%d %s" of n and the unit's text for n = 2 to last, after the two texts of the first keys.
std::vector<SharedString> LimitEntries(int firstKey, int unitKey, int last) {
    // These two fill indexes 0 and 1 and the loop starts at 2, so an entry's index is also its
    // number. With (603, 605, 50) the list has 51 entries: texts 603 and 604, then "2 <unit>" at
    // index 2 up to "50 <unit>" at index 50.
    std::vector<SharedString> entries = {Text(firstKey), Text(firstKey + 1)};
    const SharedString unit = Text(unitKey);
    for (int n = 2; n <= last; ++n) {
        SharedString entry;
        SharedString::Format(entry, "%d %s", n, unit.CStr());
        entries.push_back(entry);
    }
    return entries;
}

// The item takes the font for its label; its hit rectangle follows the label's new size.
void SetItemFont(MenuItem* item, Font* font) {
    item->font = font;
    // Right and bottom are measured from the unchanged left and top, so the item keeps its place
    // and only its clickable size changes.
    item->hitRect.right = item->hitRect.left + ui::TextWidth(font, item->label);
    item->hitRect.bottom = item->hitRect.top + ui::LineHeight(font);
}

void Place(MenuItem* item, Point p) { item->SetPosition(p, false); }

// Gives -1 for an empty menu. Callers use it right after adding the back item, which makes that
// item the target of the shortcuts.
int32_t LastIndex(const MenuScreen& menu) { return menu.ItemCount() - 1; }

// The shortcut stores an index, not an item, so call this once the menu is complete; an item
// inserted before the target later would shift it.
void AddBackShortcuts(MenuScreen& menu, int32_t index) {
    menu.AddShortcut(Key::Escape, index);
    menu.AddShortcut(Key::Backspace, index);
}

}  // namespace

// The result of new is dropped because the constructor sets instance_ through Publish. That
// happens before the other members are built, so a nested call from a screen's constructor gets
// the object under construction instead of starting a second one.
MenuSystem& MenuSystem::Instance() {
    if (!instance_) new MenuSystem();  // publishes itself; kept until process exit
    return *instance_;
}

// Runs as an argument to mainMenu's constructor, which is how the pointer gets set before that
// first member exists. Members are initialised in the order of their declaration, so mainMenu must
// stay the first one in the class.
SharedString MenuSystem::Publish(MenuSystem* menus) {
    instance_ = menus;
    return SharedString("Main menu");
}

// The index of an entry is its position in this filtered list, not in the facility's modes: with
// 320x200, 640x480 and 800x600 modes, the 800x600 entry has index 1.
std::vector<SharedString> MenuSystem::ResolutionEntries(const std::vector<DisplayMode>& modes) {
    std::vector<SharedString> entries;
    for (const DisplayMode& mode : modes) {
        // Either side being too small is enough to drop a mode, so 800x400 is left out as well.
        if (mode.width < 640 || mode.height < 480) continue;
        SharedString text;
        SharedString::Format(text, "%d*%d@%d", mode.width, mode.height, mode.bitsPerPixel);
        // Compares the formatted text, which holds width, height and depth only; a second mode
        // giving "800*600@16" adds nothing, while "800*600@32" is an entry of its own.
        if (std::find(entries.begin(), entries.end(), text) == entries.end()) entries.push_back(text);
    }
    return entries;
}

// Places items by index, so the fourth one (i = 3) lands at y 162 + 27 * 3 = 243. The last item
// has to be the way back, as both shortcuts go to it; an empty menu gets none, since its last
// index would be -1.
void MenuSystem::LayoutMenu(MenuScreen& menu) {
    for (int32_t i = 0; i < menu.ItemCount(); ++i) Place(menu.Item(i), Point{MenuColumnX, MenuColumnY + MenuRow * i});
    if (menu.ItemCount() > 0) AddBackShortcuts(menu, LastIndex(menu));
}

void MenuSystem::LayoutControlsColumn(int32_t page, app::ControlsScreen& screen) {
    const auto& items = screen.Page(page);
    for (size_t i = 0; i < items.size(); ++i)
        Place(items[i].get(), Point{ControlsColumnX, ControlsColumnY + ControlsRow * static_cast<int32_t>(i)});
}

void ResumeGameHandler::OnChange(const ItemValue* newValue) {
    value = *newValue;
    if (GameApp* app = GameApp::Existing()) app->EnterGame();
}

// Tells the two kinds of running game apart by the in-game screen's netClient: without one it
// returns early and the resume item keeps its state. With one, resuming is switched off before the
// network is closed, so the item cannot lead back into a match that has been left.
void MissionsItemHook::OnChange(const ItemValue* newValue) {
    value = *newValue;
    GameApp* app = GameApp::Existing();
    if (!app || !app->gameScreen || !app->gameScreen->netClient) return;
    if (MenuItem* resume = ResumeGameHandler::Instance().item) resume->SetEnabled(false);
    app->gameScreen->CloseNetwork();
}

// Unlike the missions item, it disables resuming without looking at netClient, so a single-player
// mission cannot be resumed afterwards either. newValue is read without a check and must not be
// null.
void MultiplayerItemHandler::OnChange(const ItemValue* newValue) {
    value = *newValue;
    if (MenuItem* resume = ResumeGameHandler::Instance().item) resume->SetEnabled(false);
    if (GameApp* app = GameApp::Existing(); app && app->gameScreen) app->gameScreen->CloseNetwork();
}

// The order of the body matters. The in-game screen must exist before BuildMainMenu, which passes
// its pointer to the resume item, and the settings are loaded after the last Build call so that
// the items are there to receive them. The fonts must be available beforehand, as several Build
// functions take fonts[1].
MenuSystem::MenuSystem()
    : mainMenu(Publish(this), SharedString()),
      optionsMenu(SharedString("Options menu"), SharedString()),
      videoMenu(SharedString("Video menu"), SharedString("Video.ZKT")),
      audioMenu(SharedString("Audio menu"), SharedString("Audio.ZKT")),
      controls(SharedString("Controls menu"), SharedString("Controls.ZKT")) {
    GameApp& app = GameApp::Instance();
    gameScreen = std::make_unique<app::GameScreen>();
    // A plain pointer; the unique_ptr here keeps ownership, and the destructor clears this one so
    // that it does not dangle.
    app.gameScreen = gameScreen.get();
    app.listFont = app.fonts[1];

    BuildMainMenu();
    BuildOptionsMenu();
    BuildVideoMenu();
    BuildAudioMenu();
    BuildControls();
    BuildSinglePlayer();
    BuildMissionItems();
    BuildMultiplayerSelect();
    BuildLobby();

    // Every item exists: the loaded values reach them through their settings.
    app.savingEnabled = true;
    // Comes after BuildVideoMenu has chosen its standard resolution, so a stored resolution
    // replaces that choice.
    app.LoadSettings(SettingsFilePath());
    // No game has been started yet, so there is nothing to go back to.
    resumeItem->SetEnabled(false);
    adapterList->SetEnabled(false);

    unlockCommand = std::make_unique<app::UnlockAllMissionsCommand>(Text(KeyUnlockCommand));
    // The selection screen gets a raw pointer, so unlockCommand has to stay alive as long as the
    // screen may use it.
    missionSelection.AddCommand(unlockCommand.get());
}

// Six items for the six entries of MainMenuPoints; a seventh would index past the array unless a
// point is added with it.
void MenuSystem::BuildMainMenu() {
    mainMenu.AddItem(new LinkItem(Text(KeyMissions), &missionSelection, &MissionsItemHook::Instance(), nullptr));
    mainMenu.AddItem(new LinkItem(Text(KeyMultiplayer), &mpSelect, &MultiplayerItemHandler::Instance(), nullptr));
    // Takes the pointer held by gameScreen at this moment, so the screen must not be replaced
    // later without rebuilding this link.
    resumeItem = new LinkItem(Text(KeyResume), gameScreen.get(), &ResumeGameHandler::Instance(), nullptr);
    mainMenu.AddItem(resumeItem);
    mainMenu.AddItem(new LinkItem(Text(KeyOptions), &optionsMenu, &OptionsItemHook::Instance(), nullptr));
    mainMenu.AddItem(new LinkItem(Text(KeyHighscores), &highscores, &HighscoresItemHook::Instance(), nullptr));
    exitItem = new ExitItem(Text(KeyExit), &MainExitHook::Instance());
    mainMenu.AddItem(exitItem);
    for (int32_t i = 0; i < mainMenu.ItemCount(); ++i) Place(mainMenu.Item(i), MainMenuPoints[static_cast<size_t>(i)]);
    // Escape and Backspace resume a game left with Escape; without one they quit.
    constexpr int32_t resume = 2;
    // Both numbers follow from the AddItem calls above: missions 0, multiplayer 1, resume 2,
    // options 3, highscores 4, exit 5. Moving an item means changing them too.
    constexpr int32_t exit = 5;
    mainMenu.AddShortcut(Key::Escape, resume);
    mainMenu.AddShortcut(Key::Backspace, resume);
    mainMenu.AddShortcut(Key::Escape, exit);
    mainMenu.AddShortcut(Key::Backspace, exit);
}

void MenuSystem::BuildOptionsMenu() {
    optionsMenu.AddItem(new LinkItem(Text(KeyVideo), &videoMenu, &VideoItemHook::Instance(), nullptr));
    optionsMenu.AddItem(new LinkItem(Text(KeyAudio), &audioMenu, &AudioItemHook::Instance(), nullptr));
    optionsMenu.AddItem(new LinkItem(Text(KeyControls), &controls, &ControlsItemHook::Instance(), nullptr));
    optionsMenu.AddItem(new BackItem(Text(KeyOptionsBack), &OptionsBackHook::Instance()));
    for (int32_t i = 0; i < optionsMenu.ItemCount(); ++i)
        Place(optionsMenu.Item(i), MainMenuPoints[static_cast<size_t>(i)]);
    AddBackShortcuts(optionsMenu, LastIndex(optionsMenu));
}

// Works without a render facility: the adapter and resolution lists are then empty and no standard
// resolution is set.
void MenuSystem::BuildVideoMenu() {
    D3D8RenderFacility* render = Render();
    std::vector<SharedString> adapters;
    if (render) {
        for (const AdapterInfo& adapter : render->adapters) adapters.push_back(adapter.description);
    }
    adapterList = new ListItem(Text(KeyAdapter), adapters, &DisplayAdapterSetting::Instance(), nullptr);
    // The setting keeps its own pointer to the list besides its item; the destructor clears both.
    DisplayAdapterSetting::Instance().list = adapterList;
    videoMenu.AddItem(adapterList);

    const std::vector<SharedString> modes = ResolutionEntries(render ? render->modes : std::vector<DisplayMode>{});
    resolutionList = new ListItem(Text(KeyResolution), modes, &ResolutionSetting::Instance(), nullptr);
    ResolutionSetting::Instance().list = resolutionList;
    videoMenu.AddItem(resolutionList);
    const auto standard = std::find(modes.begin(), modes.end(), SharedString("800*600@16"));
    // Passes the entry's index, after the list has been bound to the setting. If the entries are
    // "640*480@16" and "800*600@16", this sets 1; without an 800*600@16 mode the setting is left
    // as it was.
    if (standard != modes.end()) ResolutionSetting::Instance().Set(static_cast<int32_t>(standard - modes.begin()));

    videoMenu.AddItem(new ListItem(Text(KeyTextureDetail), Texts(KeyDetailLow, 3), &TextureDetailSetting::Instance(), nullptr));
    const std::vector<SharedString> offOn = Texts(KeyOff, 2);
    videoMenu.AddItem(new SliderItem(Text(KeyViewDistance), &ViewDistanceSetting::Instance()));
    videoMenu.AddItem(
        new ListItem(Text(KeyVideoOption), Texts(KeyVideoOptionFirst, 4), &VideoOptionSetting::Instance(), nullptr));
    videoMenu.AddItem(new ListItem(Text(KeyTextureCompression), offOn, &TextureCompressionSetting::Instance(), nullptr));
    videoMenu.AddItem(new ListItem(Text(KeyMipmap), offOn, &MipmapSetting::Instance(), nullptr));
    videoMenu.AddItem(new BackItem(Text(KeyVideoBack), &VideoBackHook::Instance()));
    LayoutMenu(videoMenu);
}

// The sliders take keys 100 to 104 in the order of the array, and KeyAudioBack is 105. A sixth
// slider would therefore take the back item's text.
void MenuSystem::BuildAudioMenu() {
    const std::array<ItemHandler*, 5> sliders = {&EffectsVolumeSetting::Instance(), &CockpitVolumeSetting::Instance(),
                                                 &ThirdVolumeSetting::Instance(), &MusicVolumeSetting::Instance(),
                                                 &ListenerUpdateSetting::Instance()};
    for (size_t i = 0; i < sliders.size(); ++i)
        audioMenu.AddItem(new SliderItem(Text(KeyEffectsVolume + static_cast<int>(i)), sliders[i]));
    audioMenu.AddItem(new BackItem(Text(KeyAudioBack), &AudioBackHook::Instance()));
    LayoutMenu(audioMenu);
}

void MenuSystem::BuildControls() {
    Font* small = GameApp::Instance().fonts[1];
    const std::vector<SharedString> offOn = Texts(KeyOff, 2);
    MenuItem* items[] = {new ListItem(Text(155), offOn, &InvertPitchSetting::Instance(), nullptr),
                         new SliderItem(Text(153), &MouseSensitivityXSetting::Instance()),
                         new SliderItem(Text(154), &MouseSensitivityYSetting::Instance()),
                         new ListItem(Text(156), offOn, &PlayerOptionSetting::Instance(), nullptr)};
    // The first three items go on page 0 and the fourth on page 2. Page 1 gets none from here, but
    // the loop below still lays out whatever each page holds.
    for (int i = 0; i < 3; ++i) controls.AddItem(0, items[i]);
    controls.AddItem(2, items[3]);
    for (MenuItem* item : items) SetItemFont(item, small);
    for (int32_t page = 0; page < app::ControlsScreen::PageCount; ++page) LayoutControlsColumn(page, controls);
}

void MenuSystem::BuildSinglePlayer() {
    auto* previous = new ButtonItem(SharedString("<<"), &app::PreviousProfileButton::Instance(), nullptr);
    auto* next = new ButtonItem(SharedString(">>"), &app::NextProfileButton::Instance(), nullptr);
    auto* name = new TextEditItem(SharedString(), &PlayerNameSetting::Instance(), nullptr, nullptr);
    singlePlayer.AddItem(previous);
    singlePlayer.AddItem(next);
    singlePlayer.AddItem(name);
    Place(previous, Point{235, 440});
    Place(next, Point{485, 440});
    Place(name, app::SinglePlayerScreen::TextItemPosition);
    name->textWidthLimit = 115;
}

// Mission i takes its label from key 31000 + 1000 * i and its row from y 164 + 16 * i, so i = 2
// uses key 33000 at y 196. All the links share one briefing screen and one handler.
void MenuSystem::BuildMissionItems() {
    Font* small = GameApp::Instance().fonts[1];
    for (int32_t i = 0; i < missionSelection.MissionCount(); ++i) {
        auto* item = new LinkItem(Text(KeyFirstMission + 1000 * i), &missionBriefing,
                                  &app::MissionItemHandler::Instance(), small);
        missionSelection.AddItem(item);
        Place(item, Point{200, 164 + RowStep * i});
        item->SetEnabled(true);
    }
}

// Item order: session rows 0 to 15, header 16, host button 17, address field 18, back item 19. The
// shortcuts are added last so that they point at 19.
void MenuSystem::BuildMultiplayerSelect() {
    Font* small = GameApp::Instance().fonts[1];
    for (int32_t i = 0; i < SessionRows; ++i) {
        auto* row = new ButtonItem(SharedString(), &app::SessionRowButton::Instance(), small);
        // The row's own label is the first column and these four are the rest. They start empty,
        // at the same x offsets as the header's texts, which keeps the columns aligned.
        for (int32_t x : SessionColumns) row->textLines.push_back(MenuItem::TextLine{SharedString(), x, 0, small});
        mpSelect.AddItem(row);
        Place(row, Point{190, 180 + RowStep * i});
        // Rows start disabled because they stand for no session yet.
        row->SetEnabled(false);
    }
    auto* header = new LabelItem(Text(200), false, small);
    for (size_t c = 0; c < SessionColumns.size(); ++c)
        header->textLines.push_back(MenuItem::TextLine{Text(201 + static_cast<int>(c)), SessionColumns[c], 0, small});
    mpSelect.AddItem(header);
    Place(header, Point{190, 155});
    auto* host = new ButtonItem(Text(205), &app::HostButton::Instance(), nullptr);
    mpSelect.AddItem(host);
    Place(host, Point{190, 540});
    auto* address = new TextEditItem(SharedString(), &ServerAddressSetting::Instance(), nullptr, nullptr);
    address->textWidthLimit = 130;
    mpSelect.AddItem(address);
    Place(address, Point{400, 540});
    auto* back = new BackItem(SharedString("<"), &app::MPSelectBackHandler::Instance());
    mpSelect.AddItem(back);
    Place(back, Point{585, 540});
    AddBackShortcuts(mpSelect, LastIndex(mpSelect));
}

// The order of the AddItem calls must match the index constants in MPStartScreen: name rows 0 to
// 7, chat 8, session name 9, game mode 10, map 11, kill limit 12, time limit 13, start 14, back
// 15. An item added in between would shift the later ones away from their constants.
void MenuSystem::BuildLobby() {
    GameApp& app = GameApp::Instance();
    Font* small = app.fonts[1];
    for (int32_t i = 0; i < LobbyRows; ++i) {
        // Row i is bound to handler i, so each name row has its own handler, and lobbyNameHandlers
        // needs at least LobbyRows elements.
        auto* row = new TextEditItem(SharedString(), &app.lobbyNameHandlers[static_cast<size_t>(i)], nullptr, small);
        row->textWidthLimit = 140;
        row->labelWidthLimit = 140;
        row->flags |= RectWidget::FlagBright;
        row->SetEnabled(false);
        mpStart.AddItem(row);
        Place(row, Point{215, 180 + RowStep * i});
    }
    auto* chat = new app::ChatBox(SharedString(), nullptr, small);
    mpStart.AddItem(chat);
    Place(chat, Point{130, 365});
    auto* session = new TextEditItem(SharedString(), &SessionNameSetting::Instance(), small, small);
    session->textWidthLimit = 135;
    mpStart.AddItem(session);
    Place(session, Point{458, 170});

    struct LobbyList {
        std::vector<SharedString> entries;
        ItemHandler* handler;
        int32_t y;
    };
    // Listed in index order, 10 to 13. The game mode list has a single entry, the map list has the
    // three texts 600 to 602, and the limits offer up to 50 and up to 30.
    const LobbyList lists[] = {
        {{Text(3000)}, &app::GameModeSetting::Instance(), 200},
        {Texts(600, 3), &app::LobbyMapSetting::Instance(), 230},
        {LimitEntries(603, 605, 50), &app::KillLimitSetting::Instance(), 260},
        {LimitEntries(606, 608, 30), &app::TimeLimitSetting::Instance(), 290},
    };
    for (const LobbyList& list : lists) {
        auto* item = new ListItem(SharedString(), list.entries, list.handler, small);
        // These lists have empty labels, so the value is given no offset from the item's position.
        item->valueOffset = Point{0, 0};
        mpStart.AddItem(item);
        Place(item, Point{458, list.y});
    }
    auto* start = new ButtonItem(SharedString(">"), &app::StartGameAction::Instance(), nullptr);
    mpStart.AddItem(start);
    Place(start, Point{665, 485});
    auto* back = new BackItem(SharedString("<"), &app::LeaveLobbyHandler::Instance());
    mpStart.AddItem(back);
    Place(back, Point{525, 485});
    AddBackShortcuts(mpStart, LastIndex(mpStart));
}

// The failure is read from the in-game screen first, before ReturnToMenus is called. A failed map
// takes precedence over a failed mission in choosing the text, and no notice appears if the start
// did not fail.
void MenuSystem::AbandonToMainMenu() {
    if (MenuSystem* menus = Existing()) {
        // The player is told on the screen why no mission started; the console is closed.
        if (menus->gameScreen && menus->gameScreen->StartFailed())
            menus->mainMenu.ShowNotice(Text(menus->gameScreen->world.MapFailed() ? KeyMapFailed : KeyMissionFailed),
                                       NoticeSeconds);
        if (menus->resumeItem) menus->resumeItem->SetEnabled(false);
        menus->mainMenu.SetFade(1.0f);
        menus->mainMenu.OnEnter();
        if (Engine* engine = ui::TheEngine()) engine->PopTo(&menus->mainMenu);
    }
    // Stands outside the block above, so the application returns to its menu state even when no
    // menu system exists.
    if (GameApp* app = GameApp::Existing()) app->ReturnToMenus();
}

// A session's client can be held by the in-game screen or by the lobby, so both are dealt with.
// Existing() is used instead of Instance() so that ending the program never builds a menu system
// just to leave it.
void MenuSystem::LeaveNetwork() {
    if (GameApp* app = GameApp::Existing(); app && app->gameScreen) app->gameScreen->CloseNetwork();
    if (MenuSystem* menus = Existing(); menus && menus->mpStart.netClient) menus->mpStart.Leave();
}

// The body runs before the members are destroyed, so the pointers are cleared while the items
// still exist. A handler or action newly bound in a Build function has to be added to the matching
// array here, or its singleton would keep pointing at a destroyed item.
MenuSystem::~MenuSystem() {
    DisplayAdapterSetting::Instance().list = nullptr;
    ResolutionSetting::Instance().list = nullptr;
    // Every handler and action the items bound forgets its item.
    ItemHandler* handlers[] = {
        &MissionsItemHook::Instance(), &MultiplayerItemHandler::Instance(), &ResumeGameHandler::Instance(),
        &OptionsItemHook::Instance(), &HighscoresItemHook::Instance(), &MainExitHook::Instance(),
        &VideoItemHook::Instance(), &AudioItemHook::Instance(), &ControlsItemHook::Instance(),
        &OptionsBackHook::Instance(), &DisplayAdapterSetting::Instance(), &ResolutionSetting::Instance(),
        &TextureDetailSetting::Instance(), &ViewDistanceSetting::Instance(), &VideoOptionSetting::Instance(),
        &TextureCompressionSetting::Instance(), &MipmapSetting::Instance(), &VideoBackHook::Instance(),
        &EffectsVolumeSetting::Instance(), &CockpitVolumeSetting::Instance(), &ThirdVolumeSetting::Instance(),
        &MusicVolumeSetting::Instance(), &ListenerUpdateSetting::Instance(), &AudioBackHook::Instance(),
        &InvertPitchSetting::Instance(), &MouseSensitivityXSetting::Instance(),
        &MouseSensitivityYSetting::Instance(), &PlayerOptionSetting::Instance(), &PlayerNameSetting::Instance(),
        &app::MissionItemHandler::Instance(), &ServerAddressSetting::Instance(),
        &app::MPSelectBackHandler::Instance(), &SessionNameSetting::Instance(), &app::GameModeSetting::Instance(),
        &app::LobbyMapSetting::Instance(), &app::KillLimitSetting::Instance(), &app::TimeLimitSetting::Instance(),
        &app::LeaveLobbyHandler::Instance()};
    for (ItemHandler* handler : handlers) handler->item = nullptr;
    ButtonAction* actions[] = {&app::PreviousProfileButton::Instance(), &app::NextProfileButton::Instance(),
                               &app::SessionRowButton::Instance(), &app::HostButton::Instance(),
                               &app::StartGameAction::Instance()};
    for (ButtonAction* action : actions) action->item = nullptr;
    if (GameApp* app = GameApp::Existing()) {
        // The lobby's name handlers belong to GameApp rather than being singletons, so they are
        // cleared separately, and only if the application still exists.
        for (LobbyNameHandler& handler : app->lobbyNameHandlers) handler.item = nullptr;
        // Cleared only if it still points at this object's screen, so a screen set by someone else
        // is left alone; instance_ is treated the same way below.
        if (app->gameScreen == gameScreen.get()) app->gameScreen = nullptr;
    }
    if (instance_ == this) instance_ = nullptr;
}

}  // namespace zk
