// The network match's loading screen over the recording world with the real fighter manager: the
// loaded and go messages of a lone host on loopback, the eased bar and its load steps, the match
// set-up from a player table (fighter types, replication ids, limits, own index), the control
// messages a peer may get wrong, and the game application's start of a network match.
#include "game/app/tests/PlayTestSupport.h"

#include "game/app/GameApp.h"
#include "game/app/GameEntry.h"
#include "game/app/LobbyRecord.h"
#include "game/app/MPLoadingScreen.h"
#include "game/app/MPStartScreen.h"
#include "game/app/MenuSystem.h"
#include "game/units/Fighter.h"
#include "game/units/FighterManager.h"
#include "game/units/FighterNetwork.h"
#include "game/units/FighterType.h"
#include "game/world/GameServices.h"
#include "game/world/MapKind.h"

#include "engine/net/NetClient.h"
#include "engine/net/NetServer.h"
#include "engine/net/tests/NetTestUtil.h"
#include "engine/render/Sprite.h"
#include "engine/ui/LinkItem.h"
#include "engine/ui/MenuShared.h"
#include "engine/ui/UiServices.h"
#include "tools/writers/FighterTypeWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace zk {
namespace {

using nettest::LogRecorder;
using nettest::PollUntil;
using playtest::PlayRig;

// Ports of this test binary only: 25580-25619.
constexpr uint32_t BasePort = 25580;

// A pilot that keeps what the set-up gives it.
class Pilot final : public PlayerDriver {
public:
    void BeginMission(World*) override {}
    void HandleKeys() override {}
    void Update() override {}
    void RenderHud() override {}
    Camera* GetCamera() override { return &camera; }
    int GetViewMode() override { return 0; }
    void SetViewMode(int) override {}
    void SetControllerEnabled(bool enabled) override { controller = enabled ? 1 : 0; }
    void AttachFighter(units::Fighter* fighter) override {
        attached = fighter;
        ++attachCalls;
    }
    void ClearLockTones() override {}
    void ResumeLockTones() override {}
    void StopLockTones() override {}
    SharedString GetName() override { return SharedString("Halvik"); }
    SharedString GetFighterTypeName() override { return SharedString("F14"); }

    Camera camera;
    int controller = -1;
    units::Fighter* attached = nullptr;
    int attachCalls = 0;
};

std::vector<uint8_t> Profile(uint32_t profile) { return app::LobbyPlayerData{profile, 1}.Bytes(); }

struct Member {
    uint32_t id;
    std::vector<uint8_t> data;
};

// A client that was never connected, holding the table a server would have published.
std::shared_ptr<NetClient> TableClient(const std::vector<Member>& members, int32_t localIndex, uint32_t localId) {
    auto client = std::make_shared<NetClient>();
    for (size_t i = 0; i < members.size(); ++i)
        client->players.push_back(NetPlayerRecord{members[i].id, SharedString(("P" + std::to_string(i)).c_str()), members[i].data});
    client->localIndex = localIndex;
    client->localId = localId;
    return client;
}

// The play rig with the three profiles' fighter types and the real fighter manager; the waits
// of the loading screen are counted, not slept.
class MatchRig {
public:
    MatchRig() {
        std::filesystem::create_directories(play.rig.tree.Root() / "Fighters");
        for (const char* name : {"F16", "TORNADO", "F14"}) {
            FighterTypeFile f;
            f.typeName = name;
            f.requestName = name;
            f.hullMesh = "hull.zkm";
            f.propellerFlag = "J";
            f.pointList1 = {Vector3(0, 0, 40)};
            f.referencePoints = {Vector3(0, 0, 0), Vector3(0, 0, 0), Vector3(0, 0, 0)};
            f.flightParameters = std::vector<float>(25, 1.0f);
            EXPECT_TRUE(WriteFighterType(SharedString(("Fighters/" + std::string(name) + ".YPF").c_str()), f));
        }
        play.QuickTasks();
        auto made = std::make_unique<units::FighterManager>(&play.TheWorld(), 10);
        manager = made.get();
        Globals().fighterManager = std::move(made);
        savedSleep_ = app::MPLoadingScreen::sleep;
        app::MPLoadingScreen::sleep = [this](float seconds) { sleeps.push_back(seconds); };
        play.App().profile = &pilot;
        play.App().controlScheme = 0;
        app::KillLimitSetting::Instance().value = ItemValue(int32_t{0});
        app::TimeLimitSetting::Instance().value = ItemValue(int32_t{0});
        app::LobbyMapSetting::Instance().value = ItemValue(int32_t{MapLand});
        app::GameModeSetting::Instance().value = ItemValue(int32_t{0});
    }
    ~MatchRig() {
        app::MPLoadingScreen::sleep = savedSleep_;
        // Everything out of the world while its physics world is still there.
        play.App().multiplayerLoader.reset();
        play.Screen().CloseNetwork();
        manager->ReleaseAllFighters();
        Globals().fighterManager.reset();
    }
    MatchRig(const MatchRig&) = delete;
    MatchRig& operator=(const MatchRig&) = delete;

    const std::vector<units::Fighter*>& Flying() const { return manager->sides.side[0]; }

    // The request names of the fighters in play, in list order.
    std::vector<std::string> Types() const {
        std::vector<std::string> names;
        for (units::Fighter* f : Flying()) names.emplace_back(f->type->requestName.View());
        return names;
    }

    // The main menu beneath a pushed loading screen, as after the lobby.
    void OnMenus() { play.rig.engine->Switch(&play.Menus().mainMenu); }

    PlayRig play;
    units::FighterManager* manager = nullptr;
    Pilot pilot;
    std::vector<float> sleeps;

private:
    std::function<void(float)> savedSleep_;
};

TEST(MPLoadingScreen, ALoneHostGoesLoadedGoGoEachAfterOneSecondThenPlaysWithItsFighterAsIdZero) {
    MatchRig m;
    const uint32_t port = BasePort;
    auto server = std::make_shared<NetServer>(SharedString("Corvane II"), SharedString("Host"), port, 8);
    ASSERT_TRUE(server->IsRunning());
    auto client = std::make_shared<NetClient>();
    client->EnumerateHosts(SharedString(), SharedString(), port);
    ASSERT_TRUE(PollUntil([&] { return client->ConnectToFirstOpenHost(); }, [&] { client->Update(0.0f); }));
    const std::vector<uint8_t> data = Profile(2);
    client->SetPlayerInfo(SharedString("Host"), data.data(), static_cast<uint32_t>(data.size()));
    ASSERT_TRUE(PollUntil([&] {
        MutexLock lock(client->mutex);
        return client->players.size() == 1 && client->localIndex == 0;
    }));

    // As the lobby hands the session over, with the last match's scores still in the table.
    m.OnMenus();
    for (auto& score : m.play.App().scores) score = GameApp::Score{3, 4};
    m.play.App().SetupNetworkGame(&m.pilot, 0, 0);
    m.play.Screen().netClient = client;
    m.play.Screen().netServer = server;
    m.play.App().StartMultiplayerGame();
    app::MPLoadingScreen* loader = m.play.App().multiplayerLoader.get();
    ASSERT_NE(loader, nullptr);
    ASSERT_EQ(m.play.rig.engine->current, loader);
    ASSERT_EQ(loader->loaded.size(), 1u);

    // Loading: no wait and nothing sent until the in-game screen is ready.
    int frames = 0;
    while (!m.play.Screen().IsInitialised() && frames < 50) {
        EXPECT_TRUE(m.sleeps.empty()) << "frame " << frames;
        m.play.Frame(loader);
        ++frames;
    }
    ASSERT_TRUE(m.play.Screen().IsInitialised());
    // The frame that finished loading waited once and sent the loaded message.
    EXPECT_EQ(m.sleeps, std::vector<float>{1.0f});
    ASSERT_TRUE(PollUntil([&] { return loader->loaded[0] == 1; }, [&] { server->Update(); }));

    // Everybody loaded: loaded again, then the go message, one wait before each.
    m.sleeps.clear();
    m.play.Frame(loader);
    EXPECT_EQ(m.sleeps, (std::vector<float>{1.0f, 1.0f}));
    EXPECT_EQ(loader->started, 0);
    EXPECT_EQ(m.play.rig.engine->current, loader);

    // The first go message lets the host in on its next frame, without a set-up yet.
    ASSERT_TRUE(PollUntil([&] { return loader->started == 1; }, [&] { client->Update(0.0f); }));
    EXPECT_TRUE(m.Flying().empty());
    m.sleeps.clear();
    m.play.Frame(loader);
    EXPECT_EQ(m.sleeps, (std::vector<float>{1.0f, 1.0f}));
    EXPECT_EQ(m.play.rig.engine->current, &m.play.Screen());
    // The table play shows from its first frame is this match's, before the set-up.
    for (const GameApp::Score& score : m.play.App().scores) {
        EXPECT_EQ(score.kills, 0) << "the last match's kills in play";
        EXPECT_EQ(score.deaths, 0) << "the last match's deaths in play";
    }

    // The second go message, handled by the in-game screen's frame, sets the match up.
    ASSERT_TRUE(PollUntil([&] { return !m.Flying().empty(); }, [&] { m.play.Screen().Update(); }));
    ASSERT_EQ(m.Types(), std::vector<std::string>{"F14"});
    units::Fighter* own = m.Flying()[0];
    EXPECT_EQ(own->netId, 0);
    EXPECT_EQ(m.pilot.attached, own);
    EXPECT_EQ(m.pilot.controller, 1);
    EXPECT_EQ(m.play.App().multiplayerKillLimit, app::MPLoadingScreen::NoKillLimit);
    EXPECT_FLOAT_EQ(m.play.App().multiplayerTimeLimit, app::MPLoadingScreen::NoTimeLimit);
    // The in-game screen's handlers: the replication's client part and the relay for states, the
    // host's fighter's parts for its messages.
    auto listed = [](const auto& list, const auto* handler) { return std::count(list.begin(), list.end(), handler); };
    EXPECT_EQ(listed(client->handlers, &m.play.TheWorld().replication.clientHandler), 1);
    EXPECT_EQ(listed(client->handlers, &own->ClientHandler()), 1);
    EXPECT_EQ(listed(server->handlers, m.play.Screen().stateRelay.get()), 1);
    EXPECT_EQ(listed(server->handlers, &own->ServerHandler()), 1);
    EXPECT_EQ(listed(server->handlers, &m.play.TheWorld().replication.serverHandler), 0);

    // Leaving the match takes everything back from the client, which may live on.
    m.play.Screen().CloseNetwork();
    EXPECT_TRUE(client->handlers.empty());
    EXPECT_TRUE(server->handlers.empty());
}

TEST(MPLoadingScreen, AtMostOneLoadStepPerUpdateAndOnlyOnceTheBarHasCaughtUp) {
    MatchRig m;
    int steps = 0;
    m.play.Screen().tasks.assign(6, [&](World*) {
        ++steps;
        m.play.Loader().AddProgress(0.1f);
        return true;
    });
    m.play.rig.engine->frameTime = 0.05f;
    auto client = TableClient({{1, Profile(0)}}, 0, 1);
    app::MPLoadingScreen loader(&m.play.Screen(), client, nullptr, SharedString());

    int frames = 0;
    int stepFrames = 0;
    for (; frames < 3000 && !m.play.Screen().IsInitialised(); ++frames) {
        const float gap = m.play.Loader().progressMirror - loader.shown;
        const int tasksBefore = steps;
        loader.Update();
        // A step is a map task or, once the map is in, the mission start.
        const int ran = steps - tasksBefore + (m.play.Screen().IsInitialised() ? 1 : 0);
        ASSERT_LE(ran, 1) << "frame " << frames;
        if (ran == 1) {
            EXPECT_LT(gap, 0.01f) << "frame " << frames;
            ++stepFrames;
        }
    }
    ASSERT_TRUE(m.play.Screen().IsInitialised());
    EXPECT_EQ(steps, 6);
    EXPECT_EQ(stepFrames, 7) << "six map tasks and the mission start, one frame each";
    EXPECT_EQ(m.sleeps, std::vector<float>{1.0f}) << "no wait while loading; one in the frame that finished";
    // Ready: the bar runs on towards 1.5 until it is full, then stays with the progress.
    loader.Update();
    EXPECT_FLOAT_EQ(loader.progress, 1.5f);
    for (int i = 0; i < 2000 && loader.shown < 1.0f; ++i) loader.Update();
    ASSERT_GE(loader.shown, 1.0f);
    loader.Update();
    EXPECT_FLOAT_EQ(loader.progress, std::max(m.play.Loader().progressMirror, 1.0f));
}

// A member still loading when the go message came was set up then, and the others may have
// scored since: entering play keeps this match's scores.
TEST(MPLoadingScreen, AMemberSetUpWhileItLoadedEntersWithTheMatchsScores) {
    MatchRig m;
    m.play.rig.engine->frameTime = 0.05f;
    auto client = TableClient({{1, Profile(0)}, {2, Profile(1)}}, 1, 2);
    app::MPLoadingScreen loader(&m.play.Screen(), client, nullptr, SharedString());
    ASSERT_FALSE(m.play.Screen().IsInitialised());
    loader.HandleStartMessage(nullptr, 0);
    ASSERT_EQ(m.Flying().size(), 2u) << "the go message while loading sets the match up at once";
    m.play.App().scores[0] = GameApp::Score{1, 0};
    m.play.App().scores[1] = GameApp::Score{0, 1};
    for (int i = 0; i < 3000 && !m.play.Screen().IsInitialised(); ++i) loader.Update();
    ASSERT_TRUE(m.play.Screen().IsInitialised());
    loader.HandleStartMessage(nullptr, 0);
    ASSERT_EQ(loader.started, 1);
    loader.Update();
    ASSERT_EQ(m.play.rig.engine->current, &m.play.Screen());
    EXPECT_EQ(m.play.App().scores[0].kills, 1);
    EXPECT_EQ(m.play.App().scores[1].deaths, 1);
}

TEST(MPLoadingScreen, LimitsOfZeroMeanNoLimitAndTheLobbysValuesBecomeTheMatchs) {
    struct Case {
        int32_t kills, minutes, map;
        int32_t expectKills;
        float expectMinutes;
    };
    const Case cases[] = {
        {0, 0, MapAir, 666666, 666666.0f},
        {5, 10, MapSea, 5, 10.0f},
        {50, 0, MapLand, 50, 666666.0f},
        {0, 30, MapAir, 666666, 30.0f},
    };
    for (const Case& c : cases) {
        MatchRig m;
        app::KillLimitSetting::Instance().value = ItemValue(c.kills);
        app::TimeLimitSetting::Instance().value = ItemValue(c.minutes);
        app::LobbyMapSetting::Instance().value = ItemValue(c.map);
        app::MPLoadingScreen loader(&m.play.Screen(), TableClient({{4, Profile(1)}}, 0, 4), nullptr, SharedString());
        loader.SetUpMatch();
        EXPECT_EQ(m.play.App().multiplayerKillLimit, c.expectKills) << c.kills;
        EXPECT_FLOAT_EQ(m.play.App().multiplayerTimeLimit, c.expectMinutes) << c.minutes;
        EXPECT_EQ(m.play.App().multiplayerMapKind, c.map);
        EXPECT_EQ(m.play.App().multiplayerGameMode, 0);
        EXPECT_EQ(m.Types(), std::vector<std::string>{"TORNADO"});
    }
}

// Every member runs the set-up on the same published table; only its own index differs.
TEST(MPLoadingScreen, EveryMemberGivesPlayerIsFighterReplicationIdI) {
    struct Case {
        const char* what;
        std::vector<Member> table;
        std::vector<std::string> types;
    };
    const Case cases[] = {
        {"three profiles", {{10, Profile(0)}, {11, Profile(2)}, {12, Profile(1)}}, {"F16", "F14", "TORNADO"}},
        // A profile the data does not give flies the first type on every member.
        {"bad data",
         {{10, Profile(1)}, {11, Profile(7)}, {12, {0, 0, 0}}, {13, {}}, {14, app::LobbyPlayerData{2, 5}.Bytes()}},
         {"TORNADO", "F16", "F16", "F16", "F16"}},
        {"more than eight players",
         {{0, Profile(1)}, {1, Profile(1)}, {2, Profile(1)}, {3, Profile(1)}, {4, Profile(1)}, {5, Profile(1)},
          {6, Profile(1)}, {7, Profile(2)}, {8, Profile(0)}, {9, Profile(0)}},
         {"TORNADO", "TORNADO", "TORNADO", "TORNADO", "TORNADO", "TORNADO", "TORNADO", "F14"}},
    };
    for (const Case& c : cases) {
        MatchRig m;
        for (auto& score : m.play.App().scores) score = GameApp::Score{3, 4};
        const int32_t n = static_cast<int32_t>(c.types.size());
        for (int32_t member = 0; member < n; ++member) {
            LogRecorder log;
            app::MPLoadingScreen loader(&m.play.Screen(), TableClient(c.table, member, c.table[static_cast<size_t>(member)].id),
                                        nullptr, SharedString());
            loader.SetUpMatch();
            ASSERT_EQ(m.Types(), c.types) << c.what << ", member " << member;
            const auto& objects = m.play.TheWorld().replication.objects;
            ASSERT_EQ(objects.size(), c.types.size()) << c.what;
            for (size_t i = 0; i < c.types.size(); ++i) {
                EXPECT_EQ(m.Flying()[i]->netId, static_cast<int32_t>(i)) << c.what << ", member " << member;
                EXPECT_EQ(objects[i], &m.Flying()[i]->Replica()) << c.what;
                const std::string line = "CLIENT " + std::to_string(i) + "  HAS ID  " + std::to_string(c.table[i].id);
                EXPECT_EQ(log.Count(line), 1u) << c.what << ": " << line;
            }
            EXPECT_EQ(m.manager->LocalPlayerIndex(), member);
            EXPECT_EQ(m.pilot.attached, m.Flying()[static_cast<size_t>(member)]) << c.what;
            // The roster keeps each aircraft's pilot: the score rows take their names from it.
            const units::MatchRoster& roster = m.play.Screen().stateRelay->roster;
            ASSERT_EQ(roster.pilots.size(), c.types.size()) << c.what;
            ASSERT_EQ(roster.playerIds.size(), c.types.size()) << c.what;
            for (size_t i = 0; i < c.types.size(); ++i) {
                EXPECT_EQ(roster.playerIds[i], c.table[i].id) << c.what << ", aircraft " << i;
                EXPECT_EQ(roster.pilots[i].id, c.table[i].id) << c.what << ", aircraft " << i;
                EXPECT_EQ(std::string(roster.pilots[i].name.View()), "P" + std::to_string(i)) << c.what;
                EXPECT_EQ(roster.pilots[i].data, c.table[i].data) << c.what << ", aircraft " << i;
            }
        }
        // The players' scores start at 0; rows past the players keep theirs.
        for (int32_t i = 0; i < GameApp::ScoreSlots; ++i) {
            const GameApp::Score s = m.play.App().scores[static_cast<size_t>(i)];
            EXPECT_EQ(s.kills, i < n ? 0 : 3) << c.what << ", row " << i;
            EXPECT_EQ(s.deaths, i < n ? 0 : 4) << c.what << ", row " << i;
        }
    }
}

TEST(MPLoadingScreen, AMemberMissingFromItsTableGoesBackToTheMenusWithoutASetUp) {
    struct Case {
        const char* what;
        std::vector<Member> table;
        int32_t localIndex;
        uint32_t localId;
    };
    const Case cases[] = {
        {"no index", {{1, Profile(0)}}, -1, 1},
        {"past the table", {{1, Profile(0)}, {2, Profile(1)}}, 2, 3},
        {"an index left from an older table", {{1, Profile(0)}, {2, Profile(1)}}, 1, 9},
        {"past the eighth player",
         {{0, Profile(0)}, {1, Profile(0)}, {2, Profile(0)}, {3, Profile(0)}, {4, Profile(0)}, {5, Profile(0)},
          {6, Profile(0)}, {7, Profile(0)}, {8, Profile(0)}},
         8, 8},
    };
    for (const Case& c : cases) {
        MatchRig m;
        m.OnMenus();
        units::Fighter* before = m.manager->SpawnFriend(SharedString("F16"), Vector3(0, 3000, 0), MapLand);
        ASSERT_NE(before, nullptr);
        m.play.App().scores[0] = GameApp::Score{2, 2};
        m.play.App().multiplayerKillLimit = 7;
        auto client = TableClient(c.table, c.localIndex, c.localId);
        m.play.Screen().netClient = client;
        m.play.App().StartMultiplayerGame();
        app::MPLoadingScreen* loader = m.play.App().multiplayerLoader.get();
        ASSERT_EQ(m.play.rig.engine->current, loader) << c.what;
        LogRecorder log;

        loader->SetUpMatch();
        EXPECT_EQ(log.Count("MPLOAD"), 1u) << c.what;
        EXPECT_EQ(m.Flying(), std::vector<units::Fighter*>{before}) << c.what;
        EXPECT_EQ(m.play.App().scores[0].kills, 2) << c.what;
        EXPECT_EQ(m.play.App().multiplayerKillLimit, 7) << c.what;
        EXPECT_EQ(m.pilot.attachCalls, 0) << c.what;
        EXPECT_EQ(m.play.Screen().netClient, nullptr) << c.what;
        EXPECT_TRUE(client->handlers.empty()) << c.what << ": a later session's start must reach its lobby";
        EXPECT_EQ(m.play.rig.engine->current, &m.play.Menus().mainMenu) << c.what;
        EXPECT_FALSE(m.play.Menus().resumeItem->IsEnabled()) << c.what;
    }
}

// No mission file at the map's position: the load cannot finish, so the member leaves the session
// and goes back to the menus instead of loading for ever.
TEST(MPLoadingScreen, AMissionThatCannotStartEndsTheLoadOnTheMenus) {
    MatchRig m;
    m.OnMenus();
    auto client = TableClient({{1, Profile(0)}}, 0, 1);
    m.play.Screen().netClient = client;
    m.play.App().selectedMission = 99;
    m.play.App().StartMultiplayerGame();
    app::MPLoadingScreen* loader = m.play.App().multiplayerLoader.get();
    ASSERT_EQ(m.play.rig.engine->current, loader);
    LogRecorder log;
    for (int frame = 0; frame < 2000 && m.play.rig.engine->current == loader; ++frame) m.play.Frame(loader);
    EXPECT_EQ(m.play.rig.engine->current, &m.play.Menus().mainMenu);
    EXPECT_EQ(log.Count("MPLOAD"), 1u);
    EXPECT_EQ(m.play.Screen().netClient, nullptr);
    EXPECT_TRUE(client->handlers.empty());
    EXPECT_FALSE(m.play.Menus().resumeItem->IsEnabled());
}

TEST(MPLoadingScreen, ControlMessagesWithAPayloadAreDroppedWithOneLine) {
    MatchRig m;
    auto client = TableClient({{1, Profile(0)}}, 0, 1);
    app::MPLoadingScreen loader(&m.play.Screen(), client, nullptr, SharedString());
    loader.loaded.assign(2, 0);
    const uint8_t payload[3] = {255, 0, 1};

    // Still loading: a go message would set the match up at once; with a payload it does nothing.
    {
        LogRecorder log;
        loader.startPart.HandleMessage(payload, 1);
        EXPECT_EQ(log.Count("MPLOAD"), 1u);
        EXPECT_TRUE(m.Flying().empty());
    }
    m.play.StartMission(0);
    ASSERT_TRUE(m.play.Screen().IsInitialised());
    {
        LogRecorder log;
        loader.startPart.HandleMessage(payload, 3);
        EXPECT_EQ(log.Count("MPLOAD"), 1u);
        EXPECT_EQ(loader.started, 0);
    }
    {
        LogRecorder log;
        loader.loadedPart.HandleMessage(1, payload, 1);
        EXPECT_EQ(log.Count("MPLOAD"), 1u);
        // Senders outside the flags (not in the table, or joined later) change nothing.
        loader.loadedPart.HandleMessage(-1, nullptr, 0);
        loader.loadedPart.HandleMessage(2, nullptr, 0);
        EXPECT_EQ(loader.loaded, (std::vector<uint8_t>{0, 0}));
    }
    // The bare type byte does what it says.
    loader.loadedPart.HandleMessage(1, nullptr, 0);
    EXPECT_EQ(loader.loaded, (std::vector<uint8_t>{0, 1}));
    loader.startPart.HandleMessage(nullptr, 0);
    EXPECT_EQ(loader.started, 1);
    EXPECT_TRUE(m.Flying().empty());
    loader.startPart.HandleMessage(nullptr, 0);
    EXPECT_EQ(m.Types(), std::vector<std::string>{"F16"});
}

TEST(MPLoadingScreen, DrawsTheBarAndItsTextWhileLoadingAndTheWaitingTextOnceFull) {
    MatchRig m;
    TextTable& texts = m.play.rig.engine->textTable;
    texts[777] = SharedString("Loading the match");
    texts[65534] = SharedString("Waiting for the others");
    app::MPLoadingScreen loader(&m.play.Screen(), TableClient({{1, Profile(0)}}, 0, 1), nullptr, SharedString());
    // The bar the loading screens share, of a known size.
    MenuShared& shared = Menus();
    Sprite bar;
    bar.width = 200;
    bar.height = 20;
    Sprite* const savedBar = shared.loadingBar;
    shared.loadingBar = &bar;
    loader.SetCaption(SharedString("Halvik (F14)"));
    using Drawn = playtest::RecordingSprites::Drawn;

    loader.shown = 0.25f;
    loader.Render();
    const Drawn* loading = m.play.sprites.Find("Loading the match");
    ASSERT_NE(loading, nullptr);
    EXPECT_FLOAT_EQ(loading->x, 120.0f);
    EXPECT_FLOAT_EQ(loading->y, 35.0f);
    EXPECT_EQ(loading->screenAlign, 9);
    const Drawn* caption = m.play.sprites.Find("Halvik (F14)");
    ASSERT_NE(caption, nullptr);
    EXPECT_FLOAT_EQ(caption->x, 10.0f);
    EXPECT_FLOAT_EQ(caption->y, 10.0f);
    std::vector<Drawn> bars;
    for (const Drawn& d : m.play.sprites.drawn)
        if (d.sprite == &bar) bars.push_back(d);
    ASSERT_EQ(bars.size(), 2u);
    // The running bar in the frame, then the one filled to the progress in the corner.
    EXPECT_FALSE(bars[0].clipped);
    EXPECT_FLOAT_EQ(bars[0].x, 200.0f * 0.25f - 100.0f);
    EXPECT_EQ(bars[0].screenAlign, 20);
    EXPECT_TRUE(bars[1].clipped);
    EXPECT_EQ(bars[1].clip.right, 50);
    EXPECT_EQ(bars[1].clip.bottom, 20);
    EXPECT_FLOAT_EQ(bars[1].x, 42.0f);
    EXPECT_FLOAT_EQ(bars[1].y, -15.0f);
    EXPECT_EQ(bars[1].screenAlign, 12);
    EXPECT_EQ(m.play.sprites.Find("Waiting for the others"), nullptr);

    m.play.StartMission(0);
    loader.shown = 1.0f;
    m.play.sprites.drawn.clear();
    loader.Render();
    EXPECT_EQ(m.play.sprites.Find("Loading the match"), nullptr);
    EXPECT_EQ(m.play.sprites.FindSprite(&bar), nullptr);
    const Drawn* waiting = m.play.sprites.Find("Waiting for the others");
    ASSERT_NE(waiting, nullptr);
    EXPECT_EQ(waiting->screenAlign, 20);
    EXPECT_FLOAT_EQ(waiting->y, static_cast<float>(-10 - ui::LineHeight(ui::DefaultFont())));
    shared.loadingBar = savedBar;
}

// A player who leaves a match through the menus leaves it at once: a host's guest loses the
// session now (its screens take it back to the session list), a guest is out of the host's
// session now, not after the network's time-out. The options and the highscores do not leave.
TEST(MPLoadingScreen, APlayerWhoLeavesAMatchThroughTheMenusLeavesItAtOnce) {
    enum class Way { SinglePlayer, ProgramEnd };
    struct Case {
        const char* what;
        bool host;
        Way way;
    };
    const Case cases[] = {{"the host chooses single player", true, Way::SinglePlayer},
                          {"the host quits", true, Way::ProgramEnd},
                          {"a guest chooses single player", false, Way::SinglePlayer},
                          {"a guest quits", false, Way::ProgramEnd}};
    uint32_t port = BasePort + 3;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MatchRig m;
        auto server = std::make_shared<NetServer>(SharedString("Corvane II"), SharedString("Host"), port, 8);
        ASSERT_TRUE(server->IsRunning());
        std::shared_ptr<NetClient> members[2];
        for (auto& member : members) {
            member = std::make_shared<NetClient>();
            member->EnumerateHosts(SharedString(), SharedString(), port);
            ASSERT_TRUE(PollUntil(
                [&] {
                    {
                        MutexLock lock(member->mutex);
                        if (member->hosts.empty()) return false;
                    }
                    return member->Connect(0);
                },
                [&] { member->Update(0.0f); }));
        }
        ++port;
        ASSERT_TRUE(PollUntil([&] {
            MutexLock lock(server->mutex);
            return server->players.size() == 2;
        }));
        // The match beneath the main menu, as after Escape.
        std::shared_ptr<NetClient>& leaver = c.host ? members[0] : members[1];
        std::shared_ptr<NetClient>& other = c.host ? members[1] : members[0];
        m.play.Screen().netClient = leaver;
        if (c.host) m.play.Screen().netServer = server;
        MenuSystem& menus = m.play.Menus();
        m.OnMenus();
        menus.resumeItem->SetEnabled(true);

        for (int32_t stays : {3, 4}) {  // the options, the highscores
            menus.mainMenu.Item(stays)->Activate(ActivateKeyboard);
            m.OnMenus();
        }
        EXPECT_NE(m.play.Screen().netClient, nullptr) << "the options and the highscores leave the match running";
        EXPECT_TRUE(menus.resumeItem->IsEnabled());

        if (c.way == Way::SinglePlayer) {
            menus.mainMenu.Item(0)->Activate(ActivateKeyboard);
        } else {
            // Exit and yes, or the window closed: the game loop ends, then the program's last step.
            AfterGameLoop();
        }
        EXPECT_EQ(m.play.Screen().netClient, nullptr);
        EXPECT_EQ(m.play.Screen().netServer, nullptr);
        EXPECT_FALSE(menus.resumeItem->IsEnabled() && c.way == Way::SinglePlayer) << "nothing is left to resume";
        leaver.reset();
        if (c.host) {
            EXPECT_EQ(server.use_count(), 1) << "nothing else holds the host's server";
            server.reset();
            EXPECT_TRUE(PollUntil([&] { return other->sessionLost.load(); }, [&] { other->Update(0.0f); }, 2000))
                << "the guest is not told at once that the host has gone";
        } else {
            EXPECT_TRUE(PollUntil([&] {
                server->Update();
                MutexLock lock(server->mutex);
                return server->players.size() == 1;
            }, {}, 2000)) << "the guest is still in the host's session";
        }
    }
}

// The host is not told to wait for itself: its line says that its key starts the match.
TEST(MPLoadingScreen, TheHostsLoadedLineTellsItToStartTheMatch) {
    MatchRig m;
    TextTable& texts = m.play.rig.engine->textTable;
    texts[65533] = SharedString("Press Space to start");
    texts[65534] = SharedString("Waiting for the host");
    auto server = std::make_shared<NetServer>(SharedString("Corvane II"), SharedString("Host"), BasePort + 2, 8);
    ASSERT_TRUE(server->IsRunning());
    app::MPLoadingScreen host(&m.play.Screen(), TableClient({{1, Profile(0)}}, 0, 1), server, SharedString());
    m.play.StartMission(0);
    host.shown = 1.0f;
    host.Render();
    EXPECT_NE(m.play.sprites.Find("Press Space to start"), nullptr);
    EXPECT_EQ(m.play.sprites.Find("Waiting for the host"), nullptr) << "the host waits for nobody to start";
    host.Detach();
    server.reset();

    m.play.sprites.drawn.clear();
    app::MPLoadingScreen guest(&m.play.Screen(), TableClient({{1, Profile(0)}}, 0, 1), nullptr, SharedString());
    guest.shown = 1.0f;
    guest.Render();
    EXPECT_NE(m.play.sprites.Find("Waiting for the host"), nullptr);
    EXPECT_EQ(m.play.sprites.Find("Press Space to start"), nullptr);
}

// Receives one message type on a client.
struct Marker final : ClientMessageHandler {
    explicit Marker(uint8_t t) { type = t; }
    void HandleMessage(const uint8_t*, uint32_t) override { ++count; }
    int count = 0;
};

TEST(MPLoadingScreen, TheHostsStartKeyWorksOnceItsBarIsFullWhateverTheOthersLoaded) {
    MatchRig m;
    const uint32_t port = BasePort + 1;
    auto server = std::make_shared<NetServer>(SharedString("Corvane II"), SharedString("Host"), port, 8);
    ASSERT_TRUE(server->IsRunning());
    auto client = std::make_shared<NetClient>();
    client->EnumerateHosts(SharedString(), SharedString(), port);
    ASSERT_TRUE(PollUntil([&] { return client->ConnectToFirstOpenHost(); }, [&] { client->Update(0.0f); }));
    client->SetPlayerInfo(SharedString("Host"), nullptr, 0);
    ASSERT_TRUE(PollUntil([&] {
        MutexLock lock(server->mutex);
        return server->players.size() == 1;
    }));
    app::MPLoadingScreen loader(&m.play.Screen(), client, server, SharedString());
    // A second member who never loads: its flag stays 0.
    loader.loaded.push_back(0);
    Marker marker(254);
    client->RegisterHandler(&marker);
    const uint8_t markerMessage[1] = {254};

    m.play.keys.down = {app::MPLoadingScreen::KeySpace};
    loader.shown = 1.0f;
    loader.HandleInput();  // still loading: nothing
    m.play.StartMission(0);
    loader.shown = 0.99f;
    loader.HandleInput();  // the bar short of its end: nothing
    m.play.keys.down.clear();
    loader.shown = 1.0f;
    loader.HandleInput();  // no key: nothing
    // What was sent so far arrives before the marker.
    server->Send(markerMessage, 1, -1, 0.0f, false, true, false);
    ASSERT_TRUE(PollUntil([&] { return marker.count == 1; }, [&] { client->Update(0.0f); }));
    EXPECT_EQ(loader.started, 0);

    for (int key : {app::MPLoadingScreen::KeySpace, app::MPLoadingScreen::KeyPadEnter, app::MPLoadingScreen::KeyReturn}) {
        loader.started = 0;
        m.play.keys.down = {key};
        loader.HandleInput();
        server->Send(markerMessage, 1, -1, 0.0f, false, true, false);
        const int markers = marker.count + 1;
        ASSERT_TRUE(PollUntil([&] { return marker.count == markers; }, [&] { client->Update(0.0f); }));
        EXPECT_EQ(loader.started, 1) << key;
    }
    EXPECT_TRUE(m.Flying().empty()) << "one go message per key press";
    client->UnregisterHandler(&marker);
}

TEST(MPLoadingScreen, StartMultiplayerGamePushesANewLoaderOnlyWithAClient) {
    MatchRig m;
    m.OnMenus();
    {
        LogRecorder log;
        m.play.App().StartMultiplayerGame();
        EXPECT_EQ(log.Count("No network client"), 1u);
        EXPECT_EQ(m.play.rig.engine->current, &m.play.Menus().mainMenu);
        EXPECT_EQ(m.play.App().multiplayerLoader, nullptr);
        EXPECT_EQ(m.play.App().currentLoader, nullptr);
    }

    // Mission 2's two text lines; the caption names the pilot as the lobby showed it, with the
    // fighter chosen there, not the single-player profile's pilot (Halvik in the F14).
    TextTable& texts = m.play.rig.engine->textTable;
    texts[10210] = SharedString("2");
    texts[10211] = SharedString("Dogfight over the bay");
    texts[10212] = SharedString("No limits");
    texts[10213] = SharedString("not a line of mission 2");
    m.play.App().SetupNetworkGame(&m.pilot, 2, 0);
    m.play.App().lobbyPlayerName = SharedString("Bravo");
    m.play.App().lobbyFighterName = SharedString("TORNADO");
    EXPECT_EQ(m.play.App().selectedMission, 2);
    auto client = TableClient({{1, Profile(0)}}, 0, 1);
    m.play.Screen().netClient = client;
    m.play.Menus().resumeItem->SetEnabled(false);
    m.play.App().StartMultiplayerGame();
    app::MPLoadingScreen* first = m.play.App().multiplayerLoader.get();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(m.play.rig.engine->current, first);
    EXPECT_EQ(m.play.App().currentLoader, first);
    EXPECT_EQ(first->caption.View(), "Bravo (TORNADO)");
    ASSERT_EQ(first->fileList.size(), 2u);
    EXPECT_EQ(first->fileList[0].View(), "Dogfight over the bay");
    EXPECT_EQ(first->fileList[1].View(), "No limits");
    EXPECT_TRUE(m.play.Menus().resumeItem->IsEnabled());
    EXPECT_EQ(client->handlers, std::vector<ClientMessageHandler*>{&first->startPart});
    EXPECT_TRUE(first->loaded.empty()) << "a member has no flags";

    // The next match's screen takes the place of the last one, also on the client.
    m.play.rig.engine->PopTo(&m.play.Menus().mainMenu);
    m.play.App().StartMultiplayerGame();
    app::MPLoadingScreen* second = m.play.App().multiplayerLoader.get();
    EXPECT_EQ(m.play.rig.engine->current, second);
    EXPECT_EQ(client->handlers, std::vector<ClientMessageHandler*>{&second->startPart});
}

}  // namespace
}  // namespace zk
