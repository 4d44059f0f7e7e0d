#include "game/app/MPLoadingScreen.h"

#include "game/app/GameScreen.h"

#include "engine/net/NetClient.h"
#include "engine/net/NetServer.h"
#include "engine/render/Sprite.h"

namespace zk::app {

MPLoadingScreen::MPLoadingScreen(GameScreen* screen, std::shared_ptr<NetClient> netClient,
                                 std::shared_ptr<NetServer> netServer, const SharedString&)
    : LoadingScreen(nullptr, SharedString()), game(screen), client(std::move(netClient)), server(std::move(netServer)) {}

MPLoadingScreen::~MPLoadingScreen() = default;

void MPLoadingScreen::HandleInput() {}
void MPLoadingScreen::Update() {}
void MPLoadingScreen::Render() {}
void MPLoadingScreen::HandleStartMessage(const uint8_t*, uint32_t) {}
void MPLoadingScreen::HandleLoadedMessage(int, const uint8_t*, uint32_t) {}
void MPLoadingScreen::SetUpMatch() {}

void MPLoadingScreen::StartPart::HandleMessage(const uint8_t* payload, uint32_t size) {
    screen.HandleStartMessage(payload, size);
}

void MPLoadingScreen::LoadedPart::HandleMessage(int playerIndex, const uint8_t* payload, uint32_t size) {
    screen.HandleLoadedMessage(playerIndex, payload, size);
}

}  // namespace zk::app
