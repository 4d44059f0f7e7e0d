#include "game/app/MenuSystem.h"

#include "game/app/GameApp.h"

#include "engine/base/Engine.h"
#include "engine/platform/EngineKeys.h"
#include "engine/render/D3D8RenderFacility.h"
#include "engine/services/EngineServices.h"
#include "engine/ui/ExitItem.h"
#include "engine/ui/ListItem.h"

#include <algorithm>

namespace zk {

namespace {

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

MenuSystem::MenuSystem()
    : mainMenu(SharedString("Main menu"), SharedString()),
      videoMenu(SharedString("Video menu"), SharedString("Video.ZKT")) {
    instance_ = this;

    GameApp& app = GameApp::Instance();
    app.listFont = app.fonts[1];

    exitItem = new ExitItem(Text(KeyExit), &MainExitHook::Instance());
    mainMenu.AddItem(exitItem);
    exitItem->SetPosition(ExitPosition, false);
    // Escape and Backspace quit from the main menu (they resume a running game once play exists).
    mainMenu.AddShortcut(Key::Escape, 0);
    mainMenu.AddShortcut(Key::Backspace, 0);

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
    adapterList->SetEnabled(false);
}

MenuSystem::~MenuSystem() {
    for (ListSetting* setting : {static_cast<ListSetting*>(&DisplayAdapterSetting::Instance()),
                                 static_cast<ListSetting*>(&ResolutionSetting::Instance())}) {
        setting->list = nullptr;
        setting->item = nullptr;
    }
    MainExitHook::Instance().item = nullptr;
    if (instance_ == this) instance_ = nullptr;
}

}  // namespace zk
