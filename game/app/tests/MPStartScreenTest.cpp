// The lobby over a real session on loopback: the host's lobby is the menu system's, each other
// member's lobby is one more screen of the same items in this process. The record and the
// players' data travel through the real server; what peers send is outside input.
#include "game/app/tests/PlayTestSupport.h"

#include "game/app/ChatBox.h"
#include "game/app/MultiplayerScreens.h"
#include "game/app/PilotRoster.h"
#include "game/app/testing/StandInPilots.h"

#include "engine/base/SpriteFactory.h"
#include "engine/net/NetClient.h"
#include "engine/net/NetServer.h"
#include "engine/net/tests/NetTestUtil.h"
#include "engine/platform/EngineKeys.h"
#include "engine/render/Sprite.h"
#include "engine/ui/BackItem.h"
#include "engine/ui/ButtonItem.h"
#include "engine/ui/ListItem.h"
#include "engine/ui/TextEditItem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace zk {
namespace {

using app::LobbyPlayerData;
using app::LobbyRecord;
using app::LobbyState;
using app::MPStartScreen;
using nettest::LogRecorder;
using nettest::PollUntil;
using playtest::PlayRig;

// Ports of this test binary only: 25540-25579, one per test.
constexpr uint32_t kPort = 25540;

// Pictures of a size each, by name; every name asked for is kept.
class SizedSprites final : public SpriteFactory {
public:
    SizedSprites() : saved_(SpriteFactory::instance) { SpriteFactory::instance = this; }
    ~SizedSprites() override { SpriteFactory::instance = saved_; }
    SizedSprites(const SizedSprites&) = delete;
    SizedSprites& operator=(const SizedSprites&) = delete;

    Sprite* Load(const SharedString& name, const uint32_t*, bool useCache) override { return Get(name, useCache); }
    Sprite* Get(const SharedString& name, bool) override {
        const std::string n(name.View());
        requests.push_back(n);
        // The screens keep their backgrounds unowned: none is made.
        const auto size = sizes.find(n);
        if (size == sizes.end()) return nullptr;
        auto* sprite = new Sprite();
        sprite->width = size->second.first;
        sprite->height = size->second.second;
        made[sprite] = n;
        return sprite;
    }

    std::map<std::string, std::pair<int32_t, int32_t>> sizes = {
        {"F16.ZKT", {60, 12}}, {"TORNADO.ZKT", {62, 12}}, {"F14.ZKT", {64, 12}},
        {"Traffic1.ZKT", {24, 48}}, {"Traffic2.ZKT", {24, 48}}};
    std::vector<std::string> requests;
    std::map<const Sprite*, std::string> made;

private:
    SpriteFactory* saved_;
};

// Keys pressed (and repeating) this frame, mouse buttons pressed, the cursor.
class ScriptedInput final : public InputFacility {
public:
    bool KeyPressed(int key) override { return pressed.count(key) != 0; }
    bool KeyDown(int key) override { return pressed.count(key) != 0; }
    bool KeyRepeat(int key, float, float) override { return pressed.count(key) != 0; }
    bool MouseButtonPressed(int button) override { return buttons.count(button) != 0; }
    const CursorData* CursorPosition() const override { return &cursor; }
    std::set<int> pressed;
    std::set<int> buttons;
    CursorData cursor;
};

// Remembers every message of its type.
class Recorder final : public ClientMessageHandler {
public:
    explicit Recorder(uint8_t t) { type = t; }
    void HandleMessage(const uint8_t* payload, uint32_t size) override {
        messages.emplace_back(payload, payload + size);
    }
    std::vector<std::vector<uint8_t>> messages;
};

// Another member's lobby: the menu system's lobby items, laid out the same, with handlers of its
// own (the game's handlers act on the menu system's lobby).
struct MemberLobby {
    class Back final : public ItemHandler {
    public:
        void OnChange(const ItemValue* newValue) override {
            if (newValue->AsInt() == 0) lobby->Leave();
        }
        MPStartScreen* lobby = nullptr;
    };

    MemberLobby() {
        back.lobby = &screen;
        for (size_t i = 0; i < rows.size(); ++i) {
            auto* row = new TextEditItem(SharedString(), &rows[i], nullptr, nullptr);
            row->flags |= RectWidget::FlagBright;
            row->SetEnabled(false);
            screen.AddItem(row);
            row->SetPosition(Point{215, 180 + 16 * static_cast<int32_t>(i)}, false);
        }
        auto* chat = new app::ChatBox(SharedString(), nullptr, nullptr);
        screen.AddItem(chat);
        chat->SetPosition(Point{130, 365}, false);
        auto* session = new TextEditItem(SharedString(), nullptr, nullptr, nullptr);
        screen.AddItem(session);
        session->SetPosition(Point{458, 170}, false);
        for (int32_t y : {200, 230, 260, 290}) {
            auto* list = new ListItem(SharedString(), {SharedString("-")}, nullptr, nullptr);
            screen.AddItem(list);
            list->SetPosition(Point{458, y}, false);
        }
        auto* start = new ButtonItem(SharedString(">"), nullptr, nullptr);
        screen.AddItem(start);
        start->SetPosition(Point{665, 485}, false);
        auto* backItem = new BackItem(SharedString("<"), &back);
        screen.AddItem(backItem);
        backItem->SetPosition(Point{525, 485}, false);
        screen.AddShortcut(Key::Escape, MPStartScreen::BackItemIndex);
        screen.AddShortcut(Key::Backspace, MPStartScreen::BackItemIndex);
    }

    // Declared first: the items point at them.
    std::array<ItemHandler, MPStartScreen::PlayerRows> rows;
    Back back;
    MPStartScreen screen;
};

std::vector<uint8_t> RecordBytes(int32_t map, uint8_t time, uint8_t kill, LobbyState state = LobbyState::Open) {
    LobbyRecord r;
    r.kind = LobbyRecord::LobbyKind;
    r.mapKind = map;
    r.timeLimit = time;
    r.killLimit = kill;
    r.state = state;
    return r.Bytes();
}

std::vector<uint8_t> PlayerBytes(uint32_t profile, uint8_t ready) {
    LobbyPlayerData d;
    d.profile = profile;
    d.ready = ready;
    return d.Bytes();
}

class Lobby : public ::testing::Test {
protected:
    void SetUp() override {
        roster.typeNames = {SharedString("F16"), SharedString("TORNADO"), SharedString("F14")};
        for (auto& pilot : pilots) roster.profiles.push_back(&pilot);
        app::InstallPilotRoster(&roster);
        play.rig.engine->input = &input;
        // The lists' settings live as long as the process: every test starts from none.
        for (ItemHandler* setting : {static_cast<ItemHandler*>(&app::GameModeSetting::Instance()),
                                     static_cast<ItemHandler*>(&app::LobbyMapSetting::Instance()),
                                     static_cast<ItemHandler*>(&app::KillLimitSetting::Instance()),
                                     static_cast<ItemHandler*>(&app::TimeLimitSetting::Instance())})
            setting->value = ItemValue(0);
    }
    void TearDown() override {
        members.clear();
        watchers.clear();
        hostClient.reset();
        server.reset();
        play.rig.engine->input = nullptr;
        app::InstallPilotRoster(nullptr);
    }

    Engine& TheEngine() { return *play.rig.engine; }
    MPStartScreen& HostLobby() { return play.Menus().mpStart; }

    // A server on the port, its host's client joined, and the menu system's lobby given both.
    void Host(uint32_t port, bool enter = true) {
        server = std::make_shared<NetServer>("Corvane II", "Creating...", port, 8);
        ASSERT_TRUE(server->IsRunning());
        hostClient = std::make_shared<NetClient>();
        hostClient->EnumerateHosts("Corvane II", "", port);
        ASSERT_TRUE(PollUntil([&] { return hostClient->ConnectToFirstOpenHost(); }, [&] { server->Update(); }));
        HostLobby().netClient = hostClient;
        HostLobby().netServer = server;
        if (!enter) return;
        TheEngine().Switch(&play.Menus().mainMenu);
        TheEngine().Push(&HostLobby());
        ASSERT_TRUE(Settle([&] { return Table(HostLobby()).size() == 1; }));
    }

    // Another member joins the session on the port with a lobby of its own.
    MemberLobby& Join(uint32_t port, bool enter = true) {
        members.push_back(std::make_unique<MemberLobby>());
        MemberLobby& member = *members.back();
        auto client = std::make_shared<NetClient>();
        client->EnumerateHosts("Corvane II", "127.0.0.1", port);
        EXPECT_TRUE(PollUntil(
            [&] {
                client->Lock();
                const bool found = !client->hosts.empty();
                client->Unlock();
                return found;
            },
            [&] { Pump(); }));
        EXPECT_TRUE(client->Connect(0));
        member.screen.netClient = client;
        if (enter) member.screen.OnEnter();
        return member;
    }

    // A client of the session without a lobby: it sends what the test says.
    NetClient& Watch(uint32_t port) {
        watchers.push_back(std::make_shared<NetClient>());
        NetClient& client = *watchers.back();
        client.EnumerateHosts("Corvane II", "127.0.0.1", port);
        EXPECT_TRUE(PollUntil(
            [&] {
                client.Lock();
                const bool found = !client.hosts.empty();
                client.Unlock();
                return found;
            },
            [&] { Pump(); }));
        EXPECT_TRUE(client.Connect(0));
        return client;
    }

    // One update of every lobby (the host's runs the server) and of the lobby-less clients.
    void Pump() {
        if (HostLobby().netClient) HostLobby().Update();
        if (server && !HostLobby().netServer) server->Update();
        for (auto& m : members) m->screen.Update();
        for (auto& w : watchers) w->Update(0.02f);
    }
    bool Settle(const std::function<bool()>& done) { return PollUntil(done, [this] { Pump(); }); }

    // One input step of a lobby with keys pressed or a mouse button pressed at a point.
    void Press(MPStartScreen& lobby, int key) {
        lobby.fade = 0.0f;
        input.pressed = {key};
        lobby.HandleInput();
        input.pressed.clear();
    }
    void Click(MPStartScreen& lobby, Point at, int button = 0) {
        lobby.fade = 0.0f;
        input.cursor.x = at.x;
        input.cursor.y = at.y;
        input.buttons = {button};
        lobby.HandleInput();
        input.buttons.clear();
        input.cursor.x = input.cursor.y = -100;
    }
    void ClickLight(MPStartScreen& lobby) { Click(lobby, Point{581, 401}); }
    static Point Image(int32_t row) { return Point{138, 174 + 16 * row}; }

    struct Row {
        std::string name;
        bool valid = false;
        LobbyPlayerData data;
    };
    static std::vector<Row> Table(MPStartScreen& lobby) {
        std::vector<Row> rows;
        MutexLock lock(lobby.netClient->mutex);
        for (const NetPlayerRecord& p : lobby.netClient->players) {
            Row row;
            row.name = std::string(p.name.View());
            row.valid = app::ParseLobbyPlayerData(p.data, &row.data);
            rows.push_back(row);
        }
        return rows;
    }
    static bool SeesReady(MPStartScreen& lobby, size_t row, uint8_t ready) {
        const std::vector<Row> rows = Table(lobby);
        return row < rows.size() && rows[row].valid && rows[row].data.ready == ready;
    }
    static std::vector<uint8_t> ServerData(NetServer& s) {
        MutexLock lock(s.mutex);
        return s.serverData;
    }
    static std::vector<uint8_t> ReceivedData(NetClient& c) {
        MutexLock lock(c.mutex);
        return c.serverData;
    }
    static bool Registered(NetClient& c, ClientMessageHandler* h) {
        MutexLock lock(c.mutex);
        return std::find(c.handlers.begin(), c.handlers.end(), h) != c.handlers.end();
    }
    static std::string RowText(MPStartScreen& lobby, int32_t row) {
        return std::string(static_cast<TextEditItem*>(lobby.Item(row))->HandlerText().View());
    }
    // The pictures the lobby draws at the player rows' places, by row.
    std::map<int32_t, const Sprite*> DrawnImages(MPStartScreen& lobby) {
        play.sprites.drawn.clear();
        lobby.DrawItems();
        std::map<int32_t, const Sprite*> images;
        for (const auto& d : play.sprites.drawn) {
            if (d.what == "sprite" && d.x == 137.0f) images[(static_cast<int32_t>(d.y) - 173) / 16] = d.sprite;
        }
        return images;
    }

    // A handler the test registers on a client; it outlives every client.
    Recorder& NewRecorder(uint8_t type) { return recorders.emplace_back(type); }

    // Declared first: the lobby loads its lights when the menu system builds it.
    SizedSprites pictures;
    std::deque<Recorder> recorders;
    PlayRig play;
    ScriptedInput input;
    std::array<playtest::StandInPlayer, 3> pilots;
    app::testing::StandInPilots roster;
    std::shared_ptr<NetServer> server;
    std::shared_ptr<NetClient> hostClient;
    std::vector<std::shared_ptr<NetClient>> watchers;
    std::vector<std::unique_ptr<MemberLobby>> members;
};

// On entry the host publishes kind 1, its list settings and Open as the server data and search
// answer; the members take it; only the host may touch the settings, nobody may start yet.
TEST_F(Lobby, TheHostPublishesItsSettingsOnEntryAndMembersTakeThem) {
    app::LobbyMapSetting::Instance().SetValue(ItemValue(2));
    app::KillLimitSetting::Instance().SetValue(ItemValue(7));
    app::TimeLimitSetting::Instance().SetValue(ItemValue(12));
    play.App().missionLoadingScreen.progressMirror = 0.5f;
    HostLobby().Chat()->OnChatLine(SharedString("old: line"));
    Host(kPort + 0);
    EXPECT_EQ(play.App().missionLoadingScreen.progressMirror, 0.0f);
    EXPECT_TRUE(HostLobby().Chat()->history.empty());
    const std::vector<uint8_t> expected = {1, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 12, 7, 0, 0};
    EXPECT_EQ(HostLobby().record.Bytes(), expected);
    EXPECT_EQ(ServerData(*server), expected);

    MemberLobby& member = Join(kPort + 0);
    ASSERT_TRUE(Settle([&] { return member.screen.record.kind == LobbyRecord::LobbyKind; }));
    EXPECT_EQ(member.screen.record.Bytes(), expected);
    EXPECT_EQ(std::string(SessionNameSetting::Instance().Get().View()), "en-session");

    NetClient& searcher = *watchers.emplace_back(std::make_shared<NetClient>());
    searcher.EnumerateHosts("Corvane II", "127.0.0.1", kPort + 0);
    std::vector<uint8_t> answer;
    ASSERT_TRUE(Settle([&] {
        searcher.Lock();
        if (!searcher.hosts.empty()) answer = searcher.hosts[0].responseData;
        searcher.Unlock();
        return !answer.empty();
    }));
    EXPECT_EQ(answer, expected);

    for (int32_t i = MPStartScreen::SessionNameItem; i <= MPStartScreen::TimeLimitItem; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(HostLobby().Item(i)->IsEnabled());
        EXPECT_FALSE(member.screen.Item(i)->IsEnabled());
    }
    for (MPStartScreen* lobby : {&HostLobby(), &member.screen}) {
        EXPECT_TRUE(lobby->Item(MPStartScreen::BackItemIndex)->IsEnabled());
        EXPECT_FALSE(lobby->Item(MPStartScreen::StartItem)->IsEnabled());
        EXPECT_EQ(lobby->member.profile, 0u);
        EXPECT_EQ(lobby->member.ready, 0);
    }
    // Every member's row shows its name: the pilot's name the settings keep.
    const std::string pilot(PlayerNameSetting::Instance().Get().View());
    ASSERT_FALSE(pilot.empty());
    ASSERT_TRUE(Settle([&] { return RowText(member.screen, 0) == pilot && RowText(member.screen, 1) == pilot; }));
    EXPECT_EQ(RowText(member.screen, 2), "");
}

// The host's light changes only the record's state: members stay ready. A new map or limit
// turns every member's light off.
TEST_F(Lobby, HostSettingChangesUnreadyTheMembersItsLightDoesNot) {
    Host(kPort + 1);
    MemberLobby& a = Join(kPort + 1);
    MemberLobby& b = Join(kPort + 1);
    ASSERT_TRUE(Settle([&] {
        return Table(HostLobby()).size() == 3 && Table(a.screen).size() == 3 && Table(b.screen).size() == 3;
    }));
    ASSERT_TRUE(Settle([&] { return a.screen.record.kind == 1 && b.screen.record.kind == 1; }));
    auto readyMembers = [&] {
        for (MemberLobby* m : {&a, &b}) {
            if (!m->screen.member.ready) ClickLight(m->screen);
        }
        ASSERT_TRUE(Settle([&] { return SeesReady(HostLobby(), 1, 1) && SeesReady(HostLobby(), 2, 1); }));
    };
    readyMembers();

    for (LobbyState state : {LobbyState::HostReady, LobbyState::Open}) {
        ClickLight(HostLobby());
        EXPECT_EQ(HostLobby().record.state, state);
        ASSERT_TRUE(Settle([&] { return a.screen.record.state == state && b.screen.record.state == state; }));
        EXPECT_EQ(a.screen.member.ready, 1);
        EXPECT_EQ(b.screen.member.ready, 1);
    }

    const struct {
        const char* what;
        int32_t item;
    } changes[] = {{"map", MPStartScreen::MapItem}, {"kill limit", MPStartScreen::KillLimitItem},
                   {"time limit", MPStartScreen::TimeLimitItem}, {"map again", MPStartScreen::MapItem}};
    for (const auto& change : changes) {
        SCOPED_TRACE(change.what);
        readyMembers();
        static_cast<ListItem*>(HostLobby().Item(change.item))->SelectNext();
        const std::vector<uint8_t> published = HostLobby().record.Bytes();
        EXPECT_EQ(ServerData(*server), published);
        ASSERT_TRUE(Settle([&] { return a.screen.member.ready == 0 && b.screen.member.ready == 0; }));
        EXPECT_EQ(a.screen.record.Bytes(), published);
        EXPECT_EQ(b.screen.record.Bytes(), published);
        EXPECT_TRUE(a.screen.Item(MPStartScreen::BackItemIndex)->IsEnabled());
        ASSERT_TRUE(Settle([&] { return SeesReady(HostLobby(), 1, 0) && SeesReady(HostLobby(), 2, 0); }));
    }
}

// Start needs every row green, the host's own included; a host alone starts once it is ready.
TEST_F(Lobby, StartIsEnabledOnlyWhileEveryRowIsGreen) {
    Host(kPort + 2);
    MenuItem* start = HostLobby().Item(MPStartScreen::StartItem);
    Pump();
    EXPECT_FALSE(start->IsEnabled());
    ClickLight(HostLobby());
    ASSERT_TRUE(Settle([&] { return start->IsEnabled(); })) << "a lone host that is ready";
    EXPECT_EQ(HostLobby().Item(0)->colour.g, 255) << "a ready row is green";
    {
        // Before the host's own row has come back there is nobody to start with.
        MutexLock lock(hostClient->mutex);
        const std::vector<NetPlayerRecord> table = hostClient->players;
        hostClient->players.clear();
        HostLobby().Update();
        EXPECT_FALSE(start->IsEnabled());
        hostClient->players = table;
    }
    Pump();
    EXPECT_TRUE(start->IsEnabled());

    MemberLobby& member = Join(kPort + 2);
    ASSERT_TRUE(Settle([&] { return Table(HostLobby()).size() == 2; }));
    Pump();
    EXPECT_FALSE(start->IsEnabled()) << "the member is not ready";
    ClickLight(member.screen);
    ASSERT_TRUE(Settle([&] { return start->IsEnabled(); }));
    EXPECT_FALSE(member.screen.Item(MPStartScreen::StartItem)->IsEnabled()) << "a member never starts";
    ClickLight(HostLobby());
    ASSERT_TRUE(Settle([&] { return SeesReady(HostLobby(), 0, 0); }));
    // The table is the network thread's and may change after the lobby's last update: the start
    // item follows it on the next one.
    Pump();
    EXPECT_FALSE(start->IsEnabled()) << "the host is not ready";
}

// The start publishes Started and sends the bare control byte once; every member's lobby then
// hands its session to the in-game screen and leaves the next control messages to the loading.
TEST_F(Lobby, StartGamePublishesStartedAndSendsOneControlByte) {
    app::LobbyMapSetting::Instance().SetValue(ItemValue(1));
    Host(kPort + 3);
    NetClient& watcher = Watch(kPort + 3);
    Recorder& control = NewRecorder(MPStartScreen::ControlType);
    Recorder& marker = NewRecorder(254);
    watcher.RegisterHandler(&control);
    watcher.RegisterHandler(&marker);
    const std::vector<uint8_t> ready = PlayerBytes(0, 1);
    watcher.SetPlayerInfo("Watcher", ready.data(), static_cast<uint32_t>(ready.size()));
    HostLobby().NextFighter();
    HostLobby().NextFighter();
    ClickLight(HostLobby());
    MenuItem* start = HostLobby().Item(MPStartScreen::StartItem);
    ASSERT_TRUE(Settle([&] { return start->IsEnabled(); }));
    const int stopsBefore = play.rig.Music() ? play.rig.Music()->stops : 0;

    start->Activate(ActivateKeyboard);
    EXPECT_EQ(HostLobby().record.state, LobbyState::Started);
    EXPECT_EQ(ServerData(*server), RecordBytes(1, 0, 0, LobbyState::Started));
    const uint8_t mark = 254;
    server->Send(&mark, 1, -1, 0.0f, false, true, false);
    ASSERT_TRUE(Settle([&] { return !marker.messages.empty() && !Registered(*hostClient, &HostLobby()); }));
    ASSERT_EQ(control.messages.size(), 1u);
    EXPECT_TRUE(control.messages[0].empty());

    GameApp& app = play.App();
    EXPECT_EQ(app.gameScreen->netClient, hostClient);
    EXPECT_EQ(app.gameScreen->netServer, server);
    EXPECT_EQ(HostLobby().netClient, nullptr) << "the match owns the session";
    EXPECT_EQ(HostLobby().netServer, nullptr);
    EXPECT_EQ(app.selectedMission, 1) << "the map kind picks the mission file";
    EXPECT_EQ(app.profile, &pilots[2]);
    if (play.rig.Music()) {
        EXPECT_GT(play.rig.Music()->stops, stopsBefore);
    }
}

// Left on the own row gives the next profile, Right the previous one, both wrapping; on another
// item they do nothing. The session sees the choice.
TEST_F(Lobby, ArrowsOnTheOwnRowWrapThroughTheProfiles) {
    Host(kPort + 4);
    ASSERT_TRUE(Settle([&] { return HostLobby().netClient->localIndex == 0; }));
    const struct {
        uint32_t from;
        int32_t focus;
        int key;
        uint32_t to;
    } cases[] = {
        {2, 0, Key::Left, 0}, {0, 0, Key::Right, 2}, {0, 0, Key::Left, 1}, {1, 0, Key::Right, 0},
        {1, MPStartScreen::ChatItem, Key::Left, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.from << " key " << c.key << " focus " << c.focus);
        HostLobby().member.profile = c.from;
        HostLobby().SetFocus(c.focus);
        Press(HostLobby(), c.key);
        EXPECT_EQ(HostLobby().member.profile, c.to);
        if (c.from != c.to) {
            ASSERT_TRUE(Settle([&] {
                const auto rows = Table(HostLobby());
                return rows.size() == 1 && rows[0].valid && rows[0].data.profile == c.to;
            }));
        }
    }
}

// A member enters the lobby under the pilot name the settings keep, not a stand-in.
TEST_F(Lobby, AMemberEntersUnderThePilotNameTheSettingsKeep) {
    PlayerNameSetting::Instance().Set(SharedString("Halvik"));
    play.App().lobbyPlayerName = SharedString("Player");
    Host(kPort + 12);
    EXPECT_EQ(std::string(HostLobby().name.View()), "Halvik");
    ASSERT_TRUE(Settle([&] { return !Table(HostLobby()).empty() && Table(HostLobby())[0].name == "Halvik"; }))
        << "the other members see the pilot's name";
}

// An unready member edits its name; a ready one can neither edit it nor leave, and its arrows do
// nothing, but a click on its own fighter picture still changes the fighter and keeps it ready.
TEST_F(Lobby, AReadyMemberIsSeatedButItsPictureStillChangesTheFighter) {
    Host(kPort + 5);
    auto* row = static_cast<TextEditItem*>(HostLobby().Item(0));
    ASSERT_TRUE(Settle([&] { return row->IsEnabled(); }));
    ASSERT_TRUE(HostLobby().FocusIndex(0));
    row->Activate(ActivateKeyboard);
    row->edited.text = SharedString("Viper");
    row->Activate(ActivateKeyboard);
    EXPECT_EQ(std::string(HostLobby().name.View()), "Viper");
    EXPECT_EQ(std::string(play.App().lobbyPlayerName.View()), "Viper");
    EXPECT_EQ(std::string(PlayerNameSetting::Instance().Get().View()), "Viper")
        << "the name changed in the lobby is the pilot's name the settings keep";
    ASSERT_TRUE(Settle([&] { return !Table(HostLobby()).empty() && Table(HostLobby())[0].name == "Viper"; }));

    ClickLight(HostLobby());
    EXPECT_EQ(HostLobby().focus, MPStartScreen::ChatItem);
    ASSERT_TRUE(Settle([&] { return SeesReady(HostLobby(), 0, 1); }));
    Pump();
    EXPECT_FALSE(row->IsEnabled());
    EXPECT_FALSE(HostLobby().FocusIndex(0)) << "the name cannot be edited";
    EXPECT_FALSE(HostLobby().Item(MPStartScreen::BackItemIndex)->IsEnabled());
    Press(HostLobby(), Key::Escape);
    EXPECT_EQ(TheEngine().current, &HostLobby()) << "Escape does not leave";
    EXPECT_NE(HostLobby().netServer, nullptr);
    EXPECT_EQ(HostLobby().record.state, LobbyState::HostReady);
    HostLobby().SetFocus(0);
    Press(HostLobby(), Key::Left);
    Press(HostLobby(), Key::Right);
    EXPECT_EQ(HostLobby().member.profile, 0u) << "arrows do nothing";

    const struct {
        int button;
        uint32_t to;
    } clicks[] = {{0, 2}, {0, 1}, {1, 2}, {1, 0}};
    for (const auto& c : clicks) {
        SCOPED_TRACE(c.to);
        Click(HostLobby(), Image(0), c.button);
        EXPECT_EQ(HostLobby().member.profile, c.to);
        EXPECT_EQ(HostLobby().member.ready, 1);
        ASSERT_TRUE(Settle([&] {
            const auto rows = Table(HostLobby());
            return rows.size() == 1 && rows[0].valid && rows[0].data.profile == c.to && rows[0].data.ready == 1;
        }));
    }
    // Another row's place is not this member's picture.
    Click(HostLobby(), Image(1));
    EXPECT_EQ(HostLobby().member.profile, 0u);
}

// Each profile's picture is "<its fighter type's second name>.ZKT" and shows on the rows of the
// players that chose it; without names or files there is nothing to draw or click.
TEST_F(Lobby, FighterPicturesFollowEachPlayersProfile) {
    Host(kPort + 6);
    MemberLobby& member = Join(kPort + 6);
    for (const char* name : {"Traffic1.ZKT", "Traffic2.ZKT", "F16.ZKT", "TORNADO.ZKT", "F14.ZKT"}) {
        EXPECT_NE(std::find(pictures.requests.begin(), pictures.requests.end(), name), pictures.requests.end()) << name;
    }
    member.screen.NextFighter();
    ASSERT_TRUE(Settle([&] {
        const auto rows = Table(HostLobby());
        return rows.size() == 2 && rows[1].valid && rows[1].data.profile == 1;
    }));
    const auto images = DrawnImages(HostLobby());
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(pictures.made[images.at(0)], "F16.ZKT");
    EXPECT_EQ(pictures.made[images.at(1)], "TORNADO.ZKT");
    const auto* light = play.sprites.FindSprite(HostLobby().notReadyLight.get());
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->x, 580.0f);
    EXPECT_EQ(light->y, 400.0f);

    // A lobby whose roster names no fighter types.
    roster.typeNames.clear();
    roster.profiles.clear();
    MemberLobby& bare = Join(kPort + 6);
    ASSERT_TRUE(Settle([&] { return Table(bare.screen).size() == 3 && bare.screen.netClient->localIndex == 2; }));
    EXPECT_TRUE(DrawnImages(bare.screen).empty());
    Click(bare.screen, Image(2));
    EXPECT_EQ(bare.screen.member.profile, 0u);
}

// When the host leaves, the session ends and a member's lobby goes back to the session list.
TEST_F(Lobby, TheHostLeavingSendsAMemberBackToTheSelectScreen) {
    app::MPSelectScreen::sessionPort = kPort + 7;
    Host(kPort + 7, false);
    HostLobby().OnEnter();
    MemberLobby& member = Join(kPort + 7, false);
    TheEngine().Switch(&play.Menus().mpSelect);
    TheEngine().Push(&member.screen);
    ASSERT_TRUE(Settle([&] { return Table(member.screen).size() == 2 && Table(HostLobby()).size() == 2; }));

    server.reset();
    app::LeaveLobbyHandler::Instance().SetValue(ItemValue(0));
    EXPECT_EQ(HostLobby().netServer, nullptr);
    EXPECT_EQ(HostLobby().record.state, LobbyState::Closed);
    EXPECT_FALSE(hostClient->connected);

    ASSERT_TRUE(PollUntil([&] { return TheEngine().current == &play.Menus().mpSelect; },
                          [&] {
                              // The engine updates only the current screen.
                              if (TheEngine().current != &member.screen) return;
                              member.screen.fade = 0.0f;
                              member.screen.HandleInput();
                              if (TheEngine().current == &member.screen) member.screen.Update();
                          }));
    EXPECT_EQ(member.screen.record.state, LobbyState::Closed) << "the member left too";
    EXPECT_EQ(member.screen.netClient, nullptr) << "leaving closes the lobby's client";
    EXPECT_EQ(play.Menus().mpSelect.notice, TheEngine().language.GetText(app::MPSelectScreen::HostLostText))
        << "the member is told why it is back on the session list";
}

// The start message hands the session to the in-game screen and its loading screen; once the
// match is left, nothing holds the server or the client any more: the port is free for the next
// session, which hosting needs.
TEST_F(Lobby, TheMatchTakesTheSessionOverAndLeavingItClosesEverything) {
    Host(kPort + 11);
    const std::weak_ptr<NetServer> weakServer = server;
    const std::weak_ptr<NetClient> weakClient = hostClient;
    server.reset();
    hostClient.reset();
    HostLobby().StartGame();
    GameApp& app = play.App();
    ASSERT_TRUE(PollUntil([&] { return app.gameScreen->netClient != nullptr; },
                          [&] {
                              if (HostLobby().netClient) HostLobby().Update();
                          }));
    EXPECT_EQ(HostLobby().netClient, nullptr) << "the lobby keeps a client the match owns";
    EXPECT_EQ(HostLobby().netServer, nullptr) << "the lobby keeps a server the match owns";
    ASSERT_NE(app.multiplayerLoader, nullptr);
    EXPECT_EQ(app.gameScreen->netServer, weakServer.lock());

    play.Menus().mpHighscores.LeaveMatch();
    EXPECT_TRUE(weakServer.expired()) << "the finished match's server lives on (" << weakServer.use_count() << " holds)";
    EXPECT_TRUE(weakClient.expired()) << "the finished match's client lives on (" << weakClient.use_count() << " holds)";
    NetServer again("Corvane II", "Again", kPort + 11, 8);
    EXPECT_TRUE(again.IsRunning()) << "the port is still taken";
}

// A host's record is taken only whole and in range: anything else is one log line, and the
// member's record, settings and light stay. A control message with a payload is dropped too.
TEST_F(Lobby, BadHostDataIsLoggedAndDropped) {
    server = std::make_shared<NetServer>("Corvane II", "Hostile", kPort + 8, 8);
    ASSERT_TRUE(server->IsRunning());
    MemberLobby& member = Join(kPort + 8);
    const std::vector<uint8_t> good = RecordBytes(1, 5, 3);
    server->SetServerInfo("Hostile", good.data(), static_cast<uint32_t>(good.size()));
    ASSERT_TRUE(Settle([&] { return member.screen.record.Bytes() == good; }));
    ClickLight(member.screen);
    ASSERT_EQ(member.screen.member.ready, 1);

    auto with = [&](size_t at, uint8_t byte) {
        std::vector<uint8_t> bytes = good;
        bytes[at] = byte;
        return bytes;
    };
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"15 bytes", std::vector<uint8_t>(good.begin(), good.end() - 1)},
        {"17 bytes", [&] { auto b = good; b.push_back(0); return b; }()},
        {"kind 2", with(0, 2)},
        {"mode 1", with(4, 1)},
        {"map 3", with(8, 3)},
        {"map -1", [&] { auto b = good; b[8] = b[9] = b[10] = b[11] = 0xFF; return b; }()},
        {"time 31", with(12, 31)},
        {"kill 51", with(13, 51)},
        {"state 4", with(14, 4)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LogRecorder log;
        server->SetServerInfo("Other", c.bytes.data(), static_cast<uint32_t>(c.bytes.size()));
        ASSERT_TRUE(Settle([&] { return ReceivedData(*member.screen.netClient) == c.bytes; }));
        for (int i = 0; i < 5; ++i) Pump();
        EXPECT_EQ(log.Count("LOBBY: Dropped the host's lobby record"), 1u);
        EXPECT_EQ(member.screen.record.Bytes(), good);
        EXPECT_EQ(member.screen.member.ready, 1);
        EXPECT_EQ(std::string(SessionNameSetting::Instance().Get().View()), "Hostile");
        EXPECT_EQ(app::LobbyMapSetting::Instance().value.AsInt(), 1);
        EXPECT_EQ(app::KillLimitSetting::Instance().value.AsInt(), 3);
        EXPECT_EQ(app::TimeLimitSetting::Instance().value.AsInt(), 5);
    }

    NetClient& client = *member.screen.netClient;
    Recorder& marker = NewRecorder(254);
    client.RegisterHandler(&marker);
    for (const std::vector<uint8_t>& message : {std::vector<uint8_t>{255, 1}, std::vector<uint8_t>(300, 255)}) {
        SCOPED_TRACE(message.size());
        LogRecorder log;
        marker.messages.clear();
        server->Send(message.data(), static_cast<uint32_t>(message.size()), -1, 0.0f, false, true, false);
        const uint8_t mark = 254;
        server->Send(&mark, 1, -1, 0.0f, false, true, false);
        ASSERT_TRUE(Settle([&] { return !marker.messages.empty(); }));
        EXPECT_EQ(log.Count("LOBBY: Dropped a control message"), 1u);
        EXPECT_TRUE(Registered(client, &member.screen));
        EXPECT_EQ(play.App().gameScreen->netClient, nullptr);
    }
    const uint8_t go = 255;
    server->Send(&go, 1, -1, 0.0f, false, true, false);
    ASSERT_TRUE(Settle([&] { return !Registered(client, &member.screen); }));
    EXPECT_EQ(play.App().gameScreen->netClient.get(), &client);
    EXPECT_EQ(member.screen.netClient, nullptr) << "the match owns the session";
}

// A member's data is taken only as 8 bytes with profile 0..2 and ready 0 or 1; otherwise the
// member counts as one who sent none: not waited for (the start stays on), no picture, one log line.
TEST_F(Lobby, BadPlayerDataCountsAsNoneAndIsLoggedOnce) {
    Host(kPort + 9);
    ClickLight(HostLobby());
    NetClient& peer = Watch(kPort + 9);
    const std::vector<uint8_t> hostRecord = HostLobby().record.Bytes();
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"none", {}},
        {"7 bytes", std::vector<uint8_t>(7, 0)},
        {"9 bytes", [] { auto b = PlayerBytes(0, 1); b.push_back(0); return b; }()},
        {"profile 3", PlayerBytes(3, 1)},
        {"ready 2", PlayerBytes(1, 2)},
        {"profile 0xFFFFFFFF", PlayerBytes(0xFFFFFFFFu, 1)},
    };
    MenuItem* start = HostLobby().Item(MPStartScreen::StartItem);
    auto* peerRow = static_cast<TextEditItem*>(HostLobby().Item(1));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> good = PlayerBytes(2, 1);
        peer.SetPlayerInfo("Peer", good.data(), static_cast<uint32_t>(good.size()));
        ASSERT_TRUE(Settle([&] { return SeesReady(HostLobby(), 1, 1) && start->IsEnabled(); }));
        EXPECT_EQ(DrawnImages(HostLobby()).size(), 2u);

        LogRecorder log;
        peer.SetPlayerInfo("Peer", c.bytes.data(), static_cast<uint32_t>(c.bytes.size()));
        ASSERT_TRUE(Settle([&] { return log.Count("LOBBY: Dropped the lobby data of player 1") > 0; }));
        for (int i = 0; i < 5; ++i) Pump();
        EXPECT_EQ(log.Count("LOBBY: Dropped the lobby data of player 1"), 1u);
        EXPECT_TRUE(start->IsEnabled()) << "a member without valid data does not hold the start";
        EXPECT_EQ(RowText(HostLobby(), 1), "Peer");
        EXPECT_FALSE(peerRow->IsEnabled());
        EXPECT_EQ(peerRow->colour.g, 55) << "shown as not ready";
        const auto images = DrawnImages(HostLobby());
        EXPECT_EQ(images.size(), 1u);
        EXPECT_EQ(images.count(1), 0u);
        EXPECT_EQ(HostLobby().record.Bytes(), hostRecord);
        EXPECT_EQ(HostLobby().member.ready, 1);
        EXPECT_EQ(HostLobby().member.profile, 0u);
    }
}

// Typing in the chat box, Escape sends the line and does not leave the lobby; an empty line is
// sent too. Lines arrive as "name: text" everywhere.
TEST_F(Lobby, EscapeWhileTypingInTheChatSends) {
    Host(kPort + 10);
    MemberLobby& member = Join(kPort + 10);
    ASSERT_TRUE(Settle([&] { return Table(member.screen).size() == 2; }));
    app::ChatBox* chat = HostLobby().Chat();
    ASSERT_NE(chat, nullptr);
    size_t n = 0;
    for (const std::string text : {"hello", ""}) {
        SCOPED_TRACE(text);
        HostLobby().SetFocus(MPStartScreen::ChatItem);
        chat->Activate(ActivateKeyboard);
        ASSERT_TRUE(chat->IsTyping());
        chat->input.text = SharedString(text.c_str());
        Press(HostLobby(), Key::Escape);
        EXPECT_FALSE(chat->IsTyping());
        EXPECT_EQ(TheEngine().current, &HostLobby());
        EXPECT_NE(HostLobby().netServer, nullptr);
        ++n;
        ASSERT_TRUE(Settle([&] { return chat->history.size() == n && member.screen.Chat()->history.size() == n; }));
        const std::string pilot(PlayerNameSetting::Instance().Get().View());
        EXPECT_EQ(std::string(chat->history.front().View()), pilot + ": " + text);
        EXPECT_EQ(std::string(member.screen.Chat()->history.front().View()), pilot + ": " + text);
    }
}

}  // namespace
}  // namespace zk
