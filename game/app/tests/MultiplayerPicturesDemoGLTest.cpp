// The network game's screens over the generated data tree on the OpenGL device, headless, with
// real sessions on loopback (ports 25660-25679). The pictures are written under
// $ZK_TEST_BINARY_DIR/pictures:
// "mp_select": the session list over "MPSelect.ZKT": an open session found on this machine, a
//     started one and one whose host is ready, the rows below them empty;
// "mp_lobby": the host's lobby over "MPStart.ZKT": the host (not ready, red, an F14) and a guest
//     (ready, green, a Tornado) with their fighter pictures, a few chat lines, the host's settings
//     and its red light;
// "mp_loading": the match loading: "MPLoad.zkt" over the loading frame, the bar along the bottom
//     and the loading line (text 777) at the top left.
#include "game/app/tests/ScreenPictureRig.h"

#include "game/app/ChatBox.h"
#include "game/app/testing/StandInPilots.h"
#include "game/app/LobbyRecord.h"
#include "game/app/MultiplayerScreens.h"
#include "game/app/PilotRoster.h"

#include "engine/net/ChatClient.h"
#include "engine/net/NetClient.h"
#include "engine/net/NetServer.h"
#include "engine/net/tests/NetTestUtil.h"
#include "engine/platform/InputFacility.h"
#include "engine/render/Sprite.h"
#include "engine/render/ZktReader.h"
#include "engine/ui/MenuItem.h"
#include "engine/ui/UiServices.h"

#include <gtest/gtest.h>

#include <optional>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zk {
namespace {

// The rig, its picture size and its pixel helpers.
using namespace apptest;
using nettest::PollUntil;
using app::LobbyPlayerData;
using app::LobbyRecord;
using app::LobbyState;

constexpr uint32_t SelectPort = 25660;
constexpr uint32_t LobbyPort = 25661;

// No keys; the cursor parked in the corner, off every item.
class NoKeys final : public InputFacility {
public:
    NoKeys() { cursor.x = cursor.y = 2; }
    bool KeyDown(int) override { return false; }
    bool KeyPressed(int) override { return false; }
    const CursorData* CursorPosition() const override { return &cursor; }
    CursorData cursor;
};

std::vector<uint8_t> Record(LobbyState state, int32_t map) {
    LobbyRecord r;
    r.kind = LobbyRecord::LobbyKind;
    r.mapKind = map;
    r.timeLimit = 10;
    r.killLimit = 5;
    r.state = state;
    return r.Bytes();
}

std::string Str(const SharedString& s) { return std::string(s.View()); }

class MultiplayerPictures : public ScreenPictureRig {
protected:
    MultiplayerPictures()
        : ScreenPictureRig({.marker = "Menu/MPStart.ZKT", .configName = "zkmppictures_", .input = &keys_}) {}

    void SetUp() override {
        ScreenPictureRig::SetUp();
        if (HasFatalFailure()) return;
        savedPort_ = app::MPSelectScreen::sessionPort;
        // The profiles as the player module names their fighter types; the stand-in pilot drives.
        roster_.typeNames = {SharedString("F16"), SharedString("TORNADO"), SharedString("F14")};
        pilots_.emplace(&roster_);
        // Row updates skip every hundredth frame.
        engine_->frameNumber = 1;
    }

    void TearDown() override {
        // The kept menu system must not keep the sessions running after the test.
        if (menus_) {
            menus_->mpStart.netClient.reset();
            menus_->mpStart.netServer.reset();
            menus_->mpSelect.client.reset();
        }
        if (app_ && app_->gameScreen) {
            app_->gameScreen->netClient.reset();
            app_->gameScreen->netServer.reset();
        }
        pilots_.reset();
        app::MPSelectScreen::sessionPort = savedPort_;
        ScreenPictureRig::TearDown();
    }

    // The screen drawn once, captured and written.
    RenderFacility::PixelArray Picture(MLP& screen, const std::string& name) {
        const RenderFacility::PixelArray pixels = Capture(&screen);
        testing::SavePpm("pictures", name, pixels, Width, Height);
        return pixels;
    }
    // Runs the menu's updates until it has faded in and `done` holds.
    bool Settle(MenuScreen& menu, const std::function<bool()>& done, const std::function<void()>& pump = {}) {
        return PollUntil(
            [&] { return menu.fade == 0.0f && done(); },
            [&] {
                menu.Update();
                if (pump) pump();
            },
            6000);
    }
    // Bright pixels of a text drawn in the item's font at (x, y).
    static int TextPixels(const RenderFacility::PixelArray& p, const SharedString& text, Font* font, int x, int y,
                          int luma) {
        const int w = ui::TextWidth(font, text);
        const int h = ui::LineHeight(font);
        return Bright(p, x, y, std::min(x + w, Width), std::min(y + h, Height), luma);
    }
    static bool Reddish(uint32_t p) { return Channel(p, 16) > 150 && Channel(p, 16) > 2 * Channel(p, 8); }
    static bool Greenish(uint32_t p) {
        return Channel(p, 8) > 150 && Channel(p, 8) > Channel(p, 16) + 60 && Channel(p, 8) > Channel(p, 0) + 60;
    }

    NoKeys keys_;

private:
    uint32_t savedPort_ = 0;
    // The stand-in pilot drives every profile, named as the player module names their types.
    app::testing::StandInPilots roster_;
    std::optional<app::testing::ScopedPilots> pilots_;
};

// Every text the select screen, the lobby, the chat box and the match loading ask for is in the
// English file; the map lines of the loading screen have as many lines as their count says, each
// narrow enough for the end-of-level screen's lower panel (520 pixels in the default font), which
// shows the lines of maps 1 and 2 as its next step.
TEST_F(MultiplayerPictures, TheEnglishFileHoldsEveryNetworkText) {
    std::vector<int32_t> keys = {220, 777, 65533, 65534};
    for (int32_t k = 200; k <= 205; ++k) keys.push_back(k);
    for (int32_t k = 600; k <= 608; ++k) keys.push_back(k);
    for (int32_t k = 3000; k <= 3007; ++k) keys.push_back(k);
    for (int32_t key : keys) {
        const std::string text = Str(engine_->language.GetText(key));
        EXPECT_FALSE(text.empty()) << key;
        EXPECT_EQ(text.find("Undefined key"), std::string::npos) << key;
    }
    for (int32_t map = 0; map < 3; ++map) {
        const int32_t countKey = 10010 + 100 * map;
        const SharedString count = engine_->language.GetText(countKey);
        ASSERT_EQ(Str(count).find_first_not_of("0123456789"), std::string::npos) << countKey << " " << Str(count);
        const int32_t n = count.ToInt(0);
        EXPECT_GE(n, 1) << countKey;
        for (int32_t i = 0; i < n; ++i) {
            const std::string line = Str(engine_->language.GetText(countKey + 1 + i));
            EXPECT_FALSE(line.empty()) << countKey + 1 + i;
            EXPECT_EQ(line.find("Undefined key"), std::string::npos) << countKey + 1 + i;
            EXPECT_LE(ui::TextWidth(ui::DefaultFont(), SharedString(line)), 500) << line;
        }
    }
}

// The lobby's pictures fit their places: a fighter picture per profile no higher than a player
// row (16 pixels) and no wider than the gap before the name (215 - 137); both lights of one size,
// so the click area that toggles them stays put.
TEST_F(MultiplayerPictures, FighterPicturesFitARowAndTheLightsShareTheirSize) {
    for (const char* name : {"F16", "TORNADO", "F14"}) {
        SpriteImage image;
        ASSERT_TRUE(ZktReader::ReadSprite(SharedString(std::string("Menu/") + name + ".ZKT"), image)) << name;
        EXPECT_LE(image.height, 16) << name;
        EXPECT_LE(image.width, 215 - 137) << name;
        EXPECT_EQ(image.sourceFormat, TextureModeArgb32) << name << ": drawn over the rows, with alpha";
    }
    SpriteImage red;
    SpriteImage green;
    ASSERT_TRUE(ZktReader::ReadSprite(SharedString("Menu/Traffic1.ZKT"), red));
    ASSERT_TRUE(ZktReader::ReadSprite(SharedString("Menu/Traffic2.ZKT"), green));
    EXPECT_EQ(red.width, green.width);
    EXPECT_EQ(red.height, green.height);
}

TEST_F(MultiplayerPictures, SessionList) {
    app::MPSelectScreen& select = menus_->mpSelect;
    app::MPSelectScreen::sessionPort = SelectPort;
    NetServer open(SharedString("Corvane II"), SharedString("Ravenna's dogfight"), SelectPort, 8);
    ASSERT_TRUE(open.IsRunning());
    const std::vector<uint8_t> openRecord = Record(LobbyState::Open, 0);
    open.SetServerInfo(SharedString("Ravenna's dogfight"), openRecord.data(), static_cast<uint32_t>(openRecord.size()));

    engine_->Switch(&select);
    ASSERT_NE(select.client, nullptr);
    ASSERT_TRUE(Settle(select, [&] { return select.Item(0)->IsEnabled(); }, [&] { open.Update(); }))
        << "the open session on this machine answers";
    {
        // Two sessions of other machines, as their answers would have filled the list.
        NetClient& client = *select.client;
        MutexLock lock(client.mutex);
        NetHostInfo started;
        started.sessionName = SharedString("Harbour night");
        started.hostName = SharedString("10.1.4.23");
        started.responseData = Record(LobbyState::Started, 2);
        started.players = 3;
        started.maxPlayers = 7;
        started.latency = 38;
        client.hosts.push_back(started);
        NetHostInfo ready = started;
        ready.sessionName = SharedString("Valley patrol");
        ready.hostName = SharedString("10.0.0.7");
        ready.responseData = Record(LobbyState::HostReady, 1);
        ready.players = 1;
        ready.latency = 112;
        client.hosts.push_back(ready);
    }
    ASSERT_TRUE(Settle(select, [&] { return select.Item(2)->IsEnabled(); }, [&] { open.Update(); }));
    EXPECT_FALSE(select.Item(3)->IsEnabled());

    const RenderFacility::PixelArray p = Picture(select, "mp_select");
    const int32_t statusKeys[3] = {3000, 3005, 3004};
    for (int32_t i = 0; i < 3; ++i) {
        const MenuItem* row = select.Item(i);
        ASSERT_EQ(row->textLines.size(), 4u);
        EXPECT_EQ(Str(row->textLines[1].text), Str(engine_->language.GetText(statusKeys[i]))) << "row " << i;
        if (i == select.focus) continue;  // the focused row pulses
        const int x = row->widgetRect.left;
        const int y = row->widgetRect.top;
        EXPECT_GT(TextPixels(p, row->label, row->font, x, y, 150), 10) << "row " << i << " session name";
        for (const MenuItem::TextLine& line : row->textLines)
            EXPECT_GT(TextPixels(p, line.text, line.font, x + line.x, y + line.y, 150), 3) << "row " << i << " " << Str(line.text);
    }
    EXPECT_EQ(Str(select.Item(0)->label), "Ravenna's dogfight");
    EXPECT_EQ(Str(select.Item(0)->textLines[0].text), "127.0.0.1");
    // The rows below the sessions stay dark: nothing but the table's stripes.
    const MenuItem* empty = select.Item(5);
    EXPECT_EQ(Bright(p, empty->widgetRect.left, empty->widgetRect.top, empty->widgetRect.left + 440,
                     empty->widgetRect.top + 12, 120),
              0);
    // The header's column heads.
    const MenuItem* header = select.Item(app::MPSelectScreen::HeaderItem);
    for (const MenuItem::TextLine& line : header->textLines)
        EXPECT_GT(TextPixels(p, line.text, line.font, header->widgetRect.left + line.x, header->widgetRect.top + line.y, 150), 3)
            << Str(line.text);
    // Each head with its shadow (5 pixels to the right) ends clear of the next column's rule,
    // 7 pixels before that column.
    for (size_t c = 0; c + 1 < header->textLines.size(); ++c) {
        const MenuItem::TextLine& line = header->textLines[c];
        const int end = line.x + int(line.font->GetTextWidth(line.text)) + 5;
        EXPECT_LE(end, header->textLines[c + 1].x - 7 - 2) << Str(line.text) << " runs into " << Str(header->textLines[c + 1].text);
    }
}

TEST_F(MultiplayerPictures, LobbyWithAReadyAndAnUnreadyPilotAndChat) {
    app::MPSelectScreen& select = menus_->mpSelect;
    app::MPStartScreen& lobby = menus_->mpStart;
    app::MPSelectScreen::sessionPort = LobbyPort;
    app_->lobbyPlayerName = SharedString("Ravenna");
    SessionNameSetting::Instance().value = ItemValue(SharedString("Evening dogfight"));
    engine_->Switch(&select);
    select.Host();
    ASSERT_EQ(engine_->current, &lobby) << "hosting opens the lobby";
    ASSERT_NE(lobby.netServer, nullptr);
    // The host flies the F14 and is not ready yet.
    lobby.PreviousFighter();

    // A guest on the same machine joins, picks the Tornado and is ready at once.
    ChatClient guestChat;
    auto guest = std::make_unique<NetClient>();
    guest->RegisterHandler(&guestChat);
    guest->EnumerateHosts(SharedString("Corvane II"), SharedString("127.0.0.1"), LobbyPort);
    auto pump = [&] { guest->Update(0.03f); };
    ASSERT_TRUE(PollUntil([&] {
        guest->Lock();
        const bool found = !guest->hosts.empty();
        guest->Unlock();
        return found;
    }, [&] { lobby.Update(); pump(); }));
    ASSERT_TRUE(guest->Connect(0));
    LobbyPlayerData guestData;
    guestData.profile = 1;
    guestData.ready = 1;
    const std::vector<uint8_t> guestBytes = guestData.Bytes();
    guest->SetPlayerInfo(SharedString("Okonkwo"), guestBytes.data(), static_cast<uint32_t>(guestBytes.size()));
    ASSERT_TRUE(Settle(lobby, [&] {
        MutexLock lock(lobby.netClient->mutex);
        return lobby.netClient->players.size() == 2 && lobby.netClient->players[1].data.size() == 8 &&
               lobby.netClient->players[0].data.size() == 8 && lobby.netClient->players[0].data[0] == 2;
    }, pump)) << "both pilots in the host's table";

    app::ChatBox* chat = lobby.Chat();
    ASSERT_NE(chat, nullptr);
    guestChat.Send(SharedString("Evening. Tornado's fuelled."));
    ASSERT_TRUE(Settle(lobby, [&] { return chat->history.size() == 1; }, pump));
    chat->chat.Send(SharedString("One minute, checking the map."));
    ASSERT_TRUE(Settle(lobby, [&] { return chat->history.size() == 2; }, pump));
    guestChat.Send(SharedString("Kill limit five, then?"));
    ASSERT_TRUE(Settle(lobby, [&] { return chat->history.size() == 3; }, pump));
    EXPECT_NE(Str(chat->history.front()).find("Okonkwo: Kill limit five"), std::string::npos) << Str(chat->history.front());

    const RenderFacility::PixelArray p = Picture(lobby, "mp_lobby");
    // Start stays off: the host is not ready.
    EXPECT_FALSE(lobby.Item(app::MPStartScreen::StartItem)->IsEnabled());
    // The names: the host's red, the guest's green; both rows' fighter pictures drawn.
    const MenuItem* hostRow = lobby.Item(0);
    const MenuItem* guestRow = lobby.Item(1);
    EXPECT_EQ(hostRow->colour.r, 255);
    EXPECT_EQ(hostRow->colour.g, 55);
    EXPECT_EQ(guestRow->colour.r, 140);
    EXPECT_EQ(guestRow->colour.g, 255);
    auto countIn = [&](int x0, int y0, int x1, int y1, bool (*test)(uint32_t)) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += test(At(p, x, y)) ? 1 : 0;
        return n;
    };
    EXPECT_GT(countIn(hostRow->widgetRect.left, hostRow->widgetRect.top, hostRow->widgetRect.left + 60,
                      hostRow->widgetRect.top + 12, &Reddish),
              10)
        << "the host's name in red";
    EXPECT_GT(countIn(guestRow->widgetRect.left, guestRow->widgetRect.top, guestRow->widgetRect.left + 60,
                      guestRow->widgetRect.top + 12, &Greenish),
              10)
        << "the guest's name in green";
    for (int row = 0; row < 2; ++row)
        EXPECT_GT(Bright(p, 137, 173 + 16 * row, 137 + 64, 189 + 16 * row, 110), 40) << "fighter picture of row " << row;
    EXPECT_EQ(Bright(p, 137, 173 + 16 * 2, 137 + 64, 189 + 16 * 2, 110), 0) << "no picture on an empty row";
    // The host's own light: red lit.
    EXPECT_GT(countIn(580, 400, 612, 424, &Reddish), 30);
    EXPECT_EQ(countIn(580, 440, 612, 464, &Greenish), 0);
    // The chat lines in the chat area.
    EXPECT_GT(Bright(p, 140, 380, 500, 470, 170), 100);

    guest->Disconnect();
}

TEST_F(MultiplayerPictures, MatchLoading) {
    ASSERT_NE(app_->gameScreen, nullptr);
    // As the lobby does on the start message: the set-up first, then the session's client.
    app_->SetupNetworkGame(app::Pilots().Profile(1), 1, 0);
    app_->gameScreen->netClient = std::make_shared<NetClient>();
    app_->StartMultiplayerGame();
    ASSERT_NE(app_->multiplayerLoader, nullptr);
    app::MPLoadingScreen& loader = *app_->multiplayerLoader;
    EXPECT_EQ(engine_->current, &loader);
    ASSERT_NE(loader.image, nullptr) << "MPLoad.zkt";
    loader.shown = 0.45f;

    const RenderFacility::PixelArray p = Picture(loader, "mp_loading");
    // The bar runs from x 42 to 42 + 0.45 x 800 along the bottom, nothing of it beyond.
    const int end = 42 + static_cast<int>(0.45f * 800.0f);
    EXPECT_GT(Bright(p, end - 80, 569, end - 2, 585, 120), 40);
    EXPECT_EQ(Bright(p, end + 20, 569, 790, 585, 120), 0);
    // The loading line at (120, 35) over the picture's dark top strip.
    GameApp& app = *app_;
    Font* font = app.fonts[5] ? app.fonts[5] : ui::DefaultFont();
    EXPECT_GT(TextPixels(p, engine_->language.GetText(777), font, 120, 35, 170), 100);
    // The picture centred over the frame: the host's amber mark in the middle.
    const uint32_t centre = At(p, 400, 318);
    EXPECT_GT(Channel(centre, 16), 180);
    EXPECT_GT(Channel(centre, 16), Channel(centre, 0) + 60);
}

}  // namespace
}  // namespace zk
