#include "game/app/MPSelectScreen.h"

#include "game/app/MenuSystem.h"
#include "game/app/Settings.h"

#include "engine/net/NetClient.h"
#include "engine/ui/MenuItem.h"

namespace zk::app {

MPSelectScreen::MPSelectScreen() : MenuScreen(SharedString("MP Select"), SharedString("MPSelect.ZKT")) {}

void MPSelectScreen::HandleInput() { MenuScreen::HandleInput(); }
void MPSelectScreen::Update() { MenuScreen::Update(); }
void MPSelectScreen::OnEnter() { MenuScreen::OnEnter(); }
void MPSelectScreen::DrawItems() { MenuScreen::DrawItems(); }
void MPSelectScreen::Join() {}
void MPSelectScreen::Host() {}
void MPSelectScreen::Refresh(const SharedString&) {}

void SessionRowButton::Execute() {}

void HostButton::Execute() {
    if (MenuItem* resume = ResumeGameHandler::Instance().item) resume->SetEnabled(false);
}

}  // namespace zk::app

namespace zk {

void ServerAddressSetting::OnChange(const ItemValue* newValue) { StringSetting::OnChange(newValue); }

}  // namespace zk
