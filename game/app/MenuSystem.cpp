#include "game/app/MenuSystem.h"

#include "game/app/FixedViewPlayer.h"
#include "game/app/GameApp.h"
#include "game/app/GameScreen.h"

#include "engine/base/Engine.h"
#include "engine/platform/EngineKeys.h"
#include "engine/render/D3D8RenderFacility.h"
#include "engine/services/EngineServices.h"
#include "engine/ui/ButtonItem.h"
#include "engine/ui/ExitItem.h"
#include "engine/ui/LinkItem.h"
#include "engine/ui/ListItem.h"

#include <algorithm>

namespace zk {

namespace {

constexpr Point SinglePlayerPosition{460, 215};
constexpr Point ResumePosition{535, 315};
constexpr Point ExitPosition{520, 465};

SharedString Text(int key) { return Engine::Get().language.GetText(key); }

}  // namespace

MenuSystem& MenuSystem::Instance() {
    if (!instance_) new MenuSystem();  // publishes itself; kept until process exit
    return *instance_;
}

std::vector<SharedString> MenuSystem::ResolutionEntries(const std::vector<DisplayMode>& modes) {
    std::vector<SharedString> entries;
    for (const DisplayMode& mode : modes) {
        if (mode.width < 640 || mode.height < 480) continue;
        SharedString text;
        SharedString::Format(text, "%d*%d@%d", mode.width, mode.height, mode.bitsPerPixel);
        if (std::find(entries.begin(), entries.end(), text) == entries.end()) entries.push_back(text);
    }
    return entries;
}

void ResumeGameHandler::OnChange(const ItemValue* newValue) {
    value = *newValue;
    if (GameApp* app = GameApp::Existing()) app->EnterGame();
}

void StartFirstMissionAction::Execute() {
    MenuSystem* menus = MenuSystem::Existing();
    GameApp* app = GameApp::Existing();
    if (!menus || !app) return;
    app->selectedMission = 0;
    PlayerDriver* pilot = MenuSystem::pilotProvider ? MenuSystem::pilotProvider() : nullptr;
    app->StartSinglePlayerGame(pilot != nullptr ? pilot : menus->pilot.get(), 0);
}

MenuSystem::MenuSystem()
    : mainMenu(SharedString("Main menu"), SharedString()),
      optionsMenu(SharedString("Options menu"), SharedString()),
      videoMenu(SharedString("Video menu"), SharedString("Video.ZKT")),
      audioMenu(SharedString("Audio menu"), SharedString("Audio.ZKT")),
      controls(SharedString("Controls menu"), SharedString("Controls.ZKT")) {
    instance_ = this;

    GameApp& app = GameApp::Instance();
    gameScreen = std::make_unique<app::GameScreen>();
    app.gameScreen = gameScreen.get();
    app.listFont = app.fonts[1];
    pilot = std::make_unique<app::FixedViewPlayer>();

    singlePlayerItem = new ButtonItem(Text(KeySinglePlayer), &StartFirstMissionAction::Instance(), nullptr);
    mainMenu.AddItem(singlePlayerItem);
    singlePlayerItem->SetPosition(SinglePlayerPosition, false);
    resumeItem = new LinkItem(Text(KeyResume), gameScreen.get(), &ResumeGameHandler::Instance(), nullptr);
    mainMenu.AddItem(resumeItem);
    resumeItem->SetPosition(ResumePosition, false);
    exitItem = new ExitItem(Text(KeyExit), &MainExitHook::Instance());
    mainMenu.AddItem(exitItem);
    exitItem->SetPosition(ExitPosition, false);
    // Escape and Backspace resume a game left with Escape; without one they quit.
    mainMenu.AddShortcut(Key::Escape, 1);
    mainMenu.AddShortcut(Key::Backspace, 1);
    mainMenu.AddShortcut(Key::Escape, 2);
    mainMenu.AddShortcut(Key::Backspace, 2);

    // The video menu's lists that the settings file reads and writes.
    D3D8RenderFacility* render = Render();
    std::vector<SharedString> adapters;
    if (render) {
        for (const AdapterInfo& adapter : render->adapters) adapters.push_back(adapter.description);
    }
    adapterList = new ListItem(Text(KeyAdapter), adapters, &DisplayAdapterSetting::Instance(), nullptr);
    DisplayAdapterSetting::Instance().list = adapterList;
    videoMenu.AddItem(adapterList);

    const std::vector<SharedString> modes = ResolutionEntries(render ? render->modes : std::vector<DisplayMode>{});
    resolutionList = new ListItem(Text(KeyResolution), modes, &ResolutionSetting::Instance(), nullptr);
    ResolutionSetting::Instance().list = resolutionList;
    videoMenu.AddItem(resolutionList);
    const auto standard = std::find(modes.begin(), modes.end(), SharedString("800*600@16"));
    if (standard != modes.end()) ResolutionSetting::Instance().Set(static_cast<int32_t>(standard - modes.begin()));

    // Every item exists: the loaded values reach them through their settings.
    app.savingEnabled = true;
    app.LoadSettings(SettingsFilePath());
    resumeItem->SetEnabled(false);
    adapterList->SetEnabled(false);
}

MenuSystem::~MenuSystem() {
    for (ListSetting* setting : {static_cast<ListSetting*>(&DisplayAdapterSetting::Instance()),
                                 static_cast<ListSetting*>(&ResolutionSetting::Instance())}) {
        setting->list = nullptr;
        setting->item = nullptr;
    }
    MainExitHook::Instance().item = nullptr;
    ResumeGameHandler::Instance().item = nullptr;
    StartFirstMissionAction::Instance().item = nullptr;
    if (GameApp* app = GameApp::Existing(); app && app->gameScreen == gameScreen.get()) app->gameScreen = nullptr;
    if (instance_ == this) instance_ = nullptr;
}

}  // namespace zk
