#include "game/app/MPStartScreen.h"

#include "game/app/ChatBox.h"
#include "game/app/GameApp.h"
#include "game/app/MenuSystem.h"
#include "game/app/Settings.h"

#include "engine/net/NetClient.h"
#include "engine/net/NetServer.h"
#include "engine/render/Sprite.h"

namespace zk::app {

MPStartScreen::MPStartScreen() : MenuScreen(SharedString("MPStart"), SharedString("MPStart.ZKT")) {
    type = ControlType;
}

MPStartScreen::~MPStartScreen() = default;

void MPStartScreen::HandleInput() { MenuScreen::HandleInput(); }
void MPStartScreen::Update() { MenuScreen::Update(); }
void MPStartScreen::DrawItems() { MenuScreen::DrawItems(); }
void MPStartScreen::OnEnter() { MenuScreen::OnEnter(); }
void MPStartScreen::HandleMessage(const uint8_t*, uint32_t) {}
void MPStartScreen::SendPlayerInfo() {}
void MPStartScreen::PublishRecord() {}
void MPStartScreen::PublishSession() {}
void MPStartScreen::PreviousFighter() {}
void MPStartScreen::NextFighter() {}
void MPStartScreen::StartGame() {}
void MPStartScreen::Leave() {}

ChatBox* MPStartScreen::Chat() { return dynamic_cast<ChatBox*>(Item(ChatItem)); }

void GameModeSetting::OnChange(const ItemValue*) {}
void LobbyMapSetting::OnChange(const ItemValue*) {}
void KillLimitSetting::OnChange(const ItemValue*) {}
void TimeLimitSetting::OnChange(const ItemValue*) {}
void StartGameAction::Execute() {}
void LeaveLobbyHandler::OnChange(const ItemValue*) {}

}  // namespace zk::app

namespace zk {

void SessionNameSetting::OnChange(const ItemValue* newValue) { StringSetting::OnChange(newValue); }
void LobbyNameHandler::OnChange(const ItemValue*) {}

}  // namespace zk
