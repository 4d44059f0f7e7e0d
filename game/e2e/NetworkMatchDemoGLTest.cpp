// A network match between two processes of the whole program on loopback, each with its own
// settings folder, driven only by SDL events, the console and what the screens show: this test
// binary runs itself again as the second player. The host hosts a session with a kill limit of
// one; the other process finds it on the session list, joins, both name themselves, a chat line
// reaches both, both switch their ready lights on, the host starts, both load and fly, each sees
// the other's fighter follow its pilot's throttle, the host's fighter shoots the other one down,
// both hold the same score table and both end on the multiplayer highscores with the same rows.
// A second run: the host leaving the lobby sends the other player back to the session list.
#include "game/e2e/NetworkPeers.h"

#include "game/app/ChatBox.h"
#include "game/app/MPLoadingScreen.h"
#include "game/app/MultiplayerScreens.h"
#include "game/units/Fighter.h"
#include "game/units/FighterEquipment.h"
#include "game/units/FighterManager.h"

#include "engine/net/NetClient.h"
#include "engine/net/NetServer.h"

#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace zk {
namespace {

using namespace networktest;

// Within this binary's range 45680-45689; the hostile-peer test uses 45690 and up.
constexpr uint32_t MatchPort = 45680;
constexpr uint32_t LeavePort = 45681;

constexpr const char* HostName = "Hostie";
constexpr const char* GuestName = "Farpilot";
constexpr const char* ChatText = "hello over there";
constexpr float HostThrottle = 9.0f;
constexpr float GuestThrottle = 2.0f;

std::string HighscoreText(const app::MPHighscoresScreen& screen) {
    std::string text;
    for (size_t i = 0; i < screen.scores.size(); ++i) {
        text += std::string(i < screen.names.size() ? screen.names[i].View() : "") + "/" +
                std::string(i < screen.fighterTypes.size() ? screen.fighterTypes[i].View() : "") + "/" +
                std::to_string(screen.scores[i].kills) + "/" + std::to_string(screen.scores[i].deaths) + ";";
    }
    return text;
}

class NetworkMatch : public PeerRig {
protected:
    NetworkMatch() : PeerRig("ZK_NETWORK_MATCH_ROLE", "NetworkMatch") {}

    // The chat box: Return starts a line, Return sends it.
    void Say(const char* text) {
        ASSERT_TRUE(FocusItem(Lobby(), app::MPStartScreen::ChatItem));
        app::ChatBox* chat = Lobby().Chat();
        ASSERT_NE(chat, nullptr);
        Tap(Key::Return);
        ASSERT_TRUE(chat->IsTyping());
        Type(text);
        Tap(Key::Return);
        ASSERT_FALSE(chat->IsTyping());
    }

    // Flies on until the other player's fighter shows the throttle its pilot chose (only the
    // replicated state can set it here), with the own throttle kept at `own` by its digit key
    // (0: left alone). A second go message sets the match up afresh, so the key is pressed again
    // whenever the own throttle is not the chosen one.
    void FlyUntilOtherThrottle(float own, int32_t other, float throttle, ResultFile* report) {
        FlightWatch watch;
        auto seen = [&] {
            const std::vector<units::Fighter*> list = PlayerFighters();
            if (list.size() != 2) return false;
            units::Fighter* mine = list[static_cast<size_t>(OwnIndex())];
            if (own != 0.0f && mine->throttle != own) Tap(Key::Digit1 + static_cast<int>(own) - 1);
            return FliesWith(static_cast<size_t>(other), throttle, watch);
        };
        ASSERT_TRUE(UntilPeer(seen, MatchFrames)) << "the other player's fighter never flew (finite) with its pilot's throttle";
        if (report) {
            report->Put("other_throttle", PlayerFighters()[static_cast<size_t>(other)]->throttle);
            report->Put("other_moved", watch.moved);
        }
    }
};

// ---- The second process's parts; each skips when run alone. ----

TEST_F(NetworkMatch, GuestOfTheMatch) {
    Role role;
    ASSERT_TRUE(ChildRole(&role));
    ResultFile report(role.resultFile);
    app::MPSelectScreen::sessionPort = role.port;
    report.Put("started", 1);

    ASSERT_NO_FATAL_FAILURE(OpenSessionList());
    ASSERT_NO_FATAL_FAILURE(JoinFirstSession(&report));
    report.Put("joined", 1);
    ASSERT_TRUE(UntilPeer([&] { return PlayerCount() == 2; })) << "the lobby never held two players";
    EXPECT_EQ(OwnIndex(), 1);
    ASSERT_NO_FATAL_FAILURE(NameSelf(GuestName));
    report.Put("named", 1);
    ASSERT_TRUE(UntilPeer([&] { return RowText(0) == HostName && RowText(1) == GuestName; }))
        << "rows: '" << RowText(0) << "' '" << RowText(1) << "'";
    report.Put("rows", RowText(0) + "," + RowText(1));
    EXPECT_EQ(app::KillLimitSetting::Instance().value.AsInt(), 1) << "the host's kill limit arrived";
    EXPECT_FALSE(StartEnabled()) << "only the host starts";

    ASSERT_NO_FATAL_FAILURE(Say(ChatText));
    report.Put("said", 1);
    const std::string line = std::string(GuestName) + ": " + ChatText;
    ASSERT_TRUE(UntilPeer([&] { return ChatHolds(line); })) << "the own chat line never came back";
    report.Put("chat", line);

    ClickReadyLight();
    ASSERT_TRUE(UntilPeer([&] { return PlayerReady(1); }, LocalFrames)) << "the ready light click";
    report.Put("ready", 1);

    ASSERT_NO_FATAL_FAILURE(LoadMatch(2));
    EXPECT_EQ(app_->multiplayerKillLimit, 1);
    report.Put("match", 1);
    report.Put("own_index", OwnIndex());
    // The host answers the own throttle with its own only once it has seen it.
    ASSERT_NO_FATAL_FAILURE(SetThrottle(GuestThrottle));
    ASSERT_NO_FATAL_FAILURE(FlyUntilOtherThrottle(GuestThrottle, 0, HostThrottle, &report));
    report.Put("seen_flying", 1);

    // The host's fighter shoots this one down.
    std::vector<units::Fighter*> list = PlayerFighters();
    units::Fighter* host = list.at(0);
    units::Fighter* own = list.at(1);
    ASSERT_NO_FATAL_FAILURE(ShootDown(*host, *own));
    ASSERT_TRUE(UntilPeer([&] { return app_->scores[0].kills == 1 && app_->scores[1].deaths == 1; }, MatchFrames))
        << "the host's score table never arrived: " << ScoreText(*app_);
    report.Put("scores", ScoreText(*app_));

    ASSERT_TRUE(UntilPeer([&] { return engine_->current == &menus_->mpHighscores; }, MatchFrames)) << "no highscores after the kill limit";
    report.Put("highscores", HighscoreText(menus_->mpHighscores));
    report.Put("highlighted", menus_->mpHighscores.highlighted);
    report.Put("done", 1);
}

TEST_F(NetworkMatch, GuestOfTheLeftLobby) {
    Role role;
    ASSERT_TRUE(ChildRole(&role));
    ResultFile report(role.resultFile);
    app::MPSelectScreen::sessionPort = role.port;
    ASSERT_NO_FATAL_FAILURE(OpenSessionList());
    ASSERT_NO_FATAL_FAILURE(JoinFirstSession(&report));
    ASSERT_TRUE(UntilPeer([&] { return PlayerCount() == 2; })) << "the lobby never held two players";
    report.Put("joined", 1);
    ASSERT_TRUE(UntilPeer([&] { return engine_->current == &Select() && Select().fade == 0.0f; }))
        << "the host left; still on " << (engine_->current ? "another screen" : "nothing");
    report.Put("back_on_list", 1);
    EXPECT_NE(Select().client, Lobby().netClient) << "the session list searches with a new client";
    report.Put("done", 1);
}

// ---- The host's side. ----

TEST_F(NetworkMatch, TwoProcessesFindJoinChatFightAndEndOnTheSameHighscores) {
    app::MPSelectScreen::sessionPort = MatchPort;
    // The second process starts while this one opens its session: it searches until it shows.
    SpawnPeer("GuestOfTheMatch", MatchPort);
    ASSERT_NO_FATAL_FAILURE(OpenSessionList());
    ASSERT_NO_FATAL_FAILURE(HostSession());
    ASSERT_EQ(OwnIndex(), 0);
    // A kill limit of one through its list, published before the host's name: the other player
    // sees the limit by the time it sees the name.
    ASSERT_TRUE(FocusItem(Lobby(), app::MPStartScreen::KillLimitItem));
    Tap(Key::Return);
    EXPECT_EQ(app::KillLimitSetting::Instance().value.AsInt(), 1);
    EXPECT_EQ(Lobby().record.killLimit, 1);
    ASSERT_NO_FATAL_FAILURE(NameSelf(HostName));
    ASSERT_TRUE(UntilPeer([&] { return !PeerRunning() || (PlayerCount() == 2 && RowText(1) == GuestName); }));
    ASSERT_TRUE(PeerRunning()) << "the second process ended early";
    ASSERT_EQ(PlayerCount(), 2) << "the lobby never held two players";
    EXPECT_EQ(RowText(0), HostName);
    EXPECT_EQ(RowText(1), GuestName);
    EXPECT_FALSE(StartEnabled()) << "nobody is ready yet";

    const std::string line = std::string(GuestName) + ": " + ChatText;
    ASSERT_TRUE(UntilPeer([&] { return !PeerRunning() || ChatHolds(line); })) << "the guest's chat line";
    ASSERT_TRUE(ChatHolds(line)) << "the guest's chat line never arrived";

    ClickReadyLight();
    ASSERT_TRUE(UntilPeer([&] { return PlayerReady(0); }, LocalFrames)) << "the ready light click";
    // The start stays off until both lights are on.
    bool startedEarly = false;
    ASSERT_TRUE(UntilPeer([&] {
        if (StartEnabled() && !(PlayerReady(0) && PlayerReady(1))) startedEarly = true;
        return !PeerRunning() || StartEnabled();
    }));
    ASSERT_TRUE(StartEnabled()) << "the start never came on";
    EXPECT_FALSE(startedEarly) << "the start came on before both lights were on";
    ASSERT_TRUE(FocusItem(Lobby(), app::MPStartScreen::StartItem));
    Tap(Key::Return);

    ASSERT_NO_FATAL_FAILURE(LoadMatch(2));
    EXPECT_EQ(app_->multiplayerKillLimit, 1);
    ASSERT_NO_FATAL_FAILURE(FlyUntilOtherThrottle(0.0f, 1, GuestThrottle, nullptr));
    ASSERT_NO_FATAL_FAILURE(SetThrottle(HostThrottle));

    // The guest's fighter reports its death by the host's: one kill, one death, on both.
    ASSERT_TRUE(UntilPeer([&] { return !PeerRunning() || app_->scores[1].deaths == 1; }, MatchFrames))
        << "no kill report arrived: " << ScoreText(*app_);
    EXPECT_EQ(app_->scores[0].kills, 1);
    EXPECT_EQ(app_->scores[0].deaths, 0);
    EXPECT_EQ(app_->scores[1].kills, 0);
    EXPECT_EQ(app_->scores[1].deaths, 1);
    ASSERT_TRUE(UntilPeer([&] { return engine_->current == &menus_->mpHighscores; }, MatchFrames)) << "no highscores after the kill limit";
    const app::MPHighscoresScreen& end = menus_->mpHighscores;
    ASSERT_EQ(end.scores.size(), size_t(2));
    EXPECT_EQ(std::string(end.names[0].View()), HostName) << "the winner first";
    EXPECT_EQ(end.scores[0].kills, 1);
    EXPECT_EQ(std::string(end.names[1].View()), GuestName);
    EXPECT_EQ(end.scores[1].deaths, 1);
    EXPECT_EQ(end.highlighted, 0) << "the host's own row";

    ASSERT_TRUE(PeerPassed()) << "the second process failed (its output is above)";
    std::map<std::string, std::string> seen = PeerResults();
    EXPECT_EQ(seen["status"], Text(3000));
    EXPECT_EQ(seen["rows"], std::string(HostName) + "," + GuestName);
    EXPECT_EQ(seen["chat"], line);
    EXPECT_EQ(seen["own_index"], "1");
    EXPECT_EQ(std::atof(seen["other_throttle"].c_str()), HostThrottle);
    EXPECT_EQ(seen["scores"], ScoreText(*app_)) << "both hold the same score table";
    EXPECT_EQ(seen["highscores"], HighscoreText(end)) << "both end on the same rows";
    EXPECT_EQ(seen["highlighted"], "1") << "the guest's own row";
    EXPECT_EQ(seen["done"], "1");
}

TEST_F(NetworkMatch, TheHostLeavingTheLobbySendsTheOtherPlayerBackToTheSessionList) {
    app::MPSelectScreen::sessionPort = LeavePort;
    SpawnPeer("GuestOfTheLeftLobby", LeavePort);
    ASSERT_NO_FATAL_FAILURE(OpenSessionList());
    ASSERT_NO_FATAL_FAILURE(HostSession());
    // Both lobbies hold the two players (the other one says so in its file).
    ASSERT_TRUE(UntilPeer([&] { return !PeerRunning() || (PlayerCount() == 2 && PeerResults()["joined"] == "1"); }));
    ASSERT_EQ(PlayerCount(), 2) << "the second player never joined";
    ASSERT_TRUE(PeerRunning()) << "the second process ended early";
    // Escape is the back item's shortcut.
    Tap(Key::Escape);
    ASSERT_TRUE(FadeIn(Select())) << "the host's back item: no session list";
    EXPECT_FALSE(Lobby().netServer) << "leaving deletes the server";
    ASSERT_TRUE(PeerPassed()) << "the second process failed (its output is above)";
    std::map<std::string, std::string> seen = PeerResults();
    EXPECT_EQ(seen["joined"], "1");
    EXPECT_EQ(seen["back_on_list"], "1");
}

}  // namespace
}  // namespace zk
