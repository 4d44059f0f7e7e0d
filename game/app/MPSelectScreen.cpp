#include "game/app/MPSelectScreen.h"

#include "game/app/GameApp.h"
#include "game/app/GameScreen.h"
#include "game/app/LobbyRecord.h"
#include "game/app/MenuSystem.h"
#include "game/app/Settings.h"

#include "engine/base/Engine.h"
#include "engine/base/SpriteRenderer.h"
#include "engine/core/Thread.h"
#include "engine/core/Debugger.h"
#include "engine/net/NetClient.h"
#include "engine/net/NetServer.h"
#include "engine/platform/EngineKeys.h"
#include "engine/platform/InputFacility.h"
#include "engine/ui/MenuItem.h"
#include "engine/ui/UiServices.h"

#include <algorithm>
#include <span>

namespace zk::app {
namespace {

constexpr int32_t StatusTextBase = 3000;

SharedString Text(int32_t key) {
    Engine* engine = ui::TheEngine();
    return engine ? engine->language.GetText(key) : SharedString();
}

// The host list is read only while the client is locked (its search fills it on another thread).
class ClientLock {
public:
    explicit ClientLock(NetClient& client) : client_(client) { client_.Lock(); }
    ~ClientLock() { client_.Unlock(); }
    ClientLock(const ClientLock&) = delete;
    ClientLock& operator=(const ClientLock&) = delete;

private:
    NetClient& client_;
};

// The lobby takes the session over: the server only when this machine hosts it.
void OpenLobby(std::shared_ptr<NetClient> client, std::shared_ptr<NetServer> server) {
    MenuSystem* menus = MenuSystem::Existing();
    if (!menus) return;
    menus->mpStart.netServer = std::move(server);
    menus->mpStart.netClient = std::move(client);
    Engine::Get().Push(&menus->mpStart);
}

}  // namespace

MPSelectScreen::MPSelectScreen() : MenuScreen(SharedString("MP Select"), SharedString("MPSelect.ZKT")) {}

void MPSelectScreen::HandleInput() {
    InputFacility* input = ui::Input();
    if (input && !items.empty()) {
        if (input->KeyRepeat(Key::Left, RepeatDelay, RepeatRate)) FocusPrevious();
        if (input->KeyRepeat(Key::Right, RepeatDelay, RepeatRate)) FocusNext();
    }
    MenuScreen::HandleInput();
}

void MPSelectScreen::Update() {
    MenuScreen::Update();
    if (!client) return;
    client->Update(ui::FrameTime());
    Engine* engine = ui::TheEngine();
    if (!engine || engine->frameNumber % 100 == 0) return;

    ClientLock lock(*client);
    const int32_t shown = static_cast<int32_t>(std::min<size_t>(client->hosts.size(), Rows));
    for (int32_t i = 0; i < shown; ++i) {
        const NetHostInfo& host = client->hosts[static_cast<size_t>(i)];
        MenuItem* row = Item(i);
        if (!row || host.responseData.empty()) continue;
        SharedString players;
        SharedString::Format(players, "%d/%d", host.players, host.maxPlayers);
        SharedString latency;
        SharedString::Format(latency, "%dms", static_cast<int>(host.latency));
        const SharedString columns[] = {host.hostName, Text(StatusTextBase + SessionStatus(host.responseData)),
                                        players, latency};
        row->label = host.sessionName;
        for (size_t c = 0; c < std::size(columns) && c < row->textLines.size(); ++c) row->textLines[c].text = columns[c];
        row->SetEnabled(true);
    }
    for (int32_t i = shown; i < Rows; ++i) {
        MenuItem* row = Item(i);
        if (!row) continue;
        // A row that empties under the focus hands it on first.
        if (focus == i) FocusNext();
        row->label = SharedString();
        for (MenuItem::TextLine& line : row->textLines) line.text = SharedString();
        row->SetEnabled(false);
    }
}

void MPSelectScreen::OnEnter() {
    MenuScreen::OnEnter();
    notice = SharedString();
    // The previous client goes unless the lobby or the in-game screen still holds it.
    client = std::make_shared<NetClient>();
    client->EnumerateHosts(SharedString(SearchName), SharedString(), sessionPort);
}

void MPSelectScreen::DrawItems() {
    MenuScreen::DrawItems();
    SpriteRenderer* sprites = ui::Sprites();
    if (notice.IsEmpty() || !sprites) return;
    const uint8_t colour[4] = {ui::AlphaByte(1.0f - fade), 255, 96, 64};
    const float at[2] = {NoticeX, NoticeY};
    GameApp* app = GameApp::Existing();
    sprites->DrawText(notice, at, 0, colour, app ? app->fonts[1] : nullptr, true);
}

void MPSelectScreen::Join() {
    if (!client) return;
    {
        ClientLock lock(*client);
        const int32_t index = focus;
        if (index < 0 || static_cast<size_t>(index) >= client->hosts.size()) return;
        if (!IsJoinable(client->hosts[static_cast<size_t>(index)].responseData)) return;
        if (!client->Connect(index)) return;
    }
    notice = SharedString();
    // The lobby owns the joined session from now on; the list searches anew when entered again.
    OpenLobby(std::move(client), nullptr);
}

void MPSelectScreen::Host() {
    if (!client) return;
    // Only this machine's sessions: the one about to be made is the first open one.
    client->EnumerateHosts(SharedString(SearchName), SharedString(LocalHost), sessionPort);
    auto server = std::make_shared<NetServer>(SharedString("Creating..."), SharedString("Creating..."), sessionPort, 1);
    // A server that could not open its port must not pass for ours: the first open session on
    // this machine would then be another program's.
    if (!server->IsRunning()) {
        Debugger::Get().Log(1, "Could not host a session on this machine; the port may be in use");
        notice = Text(HostFailedText);
        return;
    }
    for (int32_t tries = 0; tries < hostTries; ++tries) {
        if (client->ConnectToFirstOpenHost()) {
            notice = SharedString();
            OpenLobby(std::move(client), std::move(server));
            return;
        }
        Thread::Sleep(HostRetrySeconds);
    }
    // Our own client could not join: the session is given up and the screen stays, saying so.
    Debugger::Get().Log(1, "Could not join the session hosted on this machine");
    server.reset();
    notice = Text(HostFailedText);
}

void MPSelectScreen::Refresh(const SharedString& address) {
    if (client) client->EnumerateHosts(SharedString(SearchName), address, sessionPort);
}

void SessionRowButton::Execute() {
    if (MenuSystem* menus = MenuSystem::Existing()) menus->mpSelect.Join();
}

void HostButton::Execute() {
    if (MenuItem* resume = ResumeGameHandler::Instance().item) resume->SetEnabled(false);
    MenuSystem* menus = MenuSystem::Existing();
    if (!menus) return;
    // A match left beneath the menus (by Escape) can no longer be resumed: its session closes
    // here, or its server would keep the port the new one needs.
    if (menus->gameScreen) menus->gameScreen->CloseNetwork();
    menus->mpSelect.Host();
}

}  // namespace zk::app

namespace zk {

void ServerAddressSetting::OnChange(const ItemValue* newValue) {
    StringSetting::OnChange(newValue);
    if (MenuSystem* menus = MenuSystem::Existing()) menus->mpSelect.Refresh(Get());
}

}  // namespace zk
