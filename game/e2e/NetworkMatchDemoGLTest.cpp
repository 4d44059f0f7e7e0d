// A network match between two processes of the whole program on loopback, each with its own
// settings folder, driven only by SDL events and what the screens show: this test binary runs
// itself again as the second player. The host hosts a session and makes the match's choices by
// keys (the session's name, the air map, a kill limit of one, a time limit of thirty minutes);
// the other process finds it on the session list, joins, sees those choices, picks its fighter
// by keys, both name themselves, a chat line reaches both, both switch their ready lights on,
// the host starts, both load the chosen map with the chosen fighters and fly, each sees the
// other's fighter follow its pilot's throttle. Then the host's pilot flies after the other
// fighter with the mouse and shoots it down with the guns: the hits count on the other machine,
// in steps of the gun's damage, its death comes back in the host's score table, both hold the
// same table and both end on the multiplayer highscores with the same rows.
// A second run: the host leaving the lobby sends the other player back to the session list.
#include "game/e2e/NetworkPeers.h"

#include "game/app/ChatBox.h"
#include "game/app/MPLoadingScreen.h"
#include "game/app/MultiplayerScreens.h"
#include "game/units/Fighter.h"
#include "game/units/FighterEquipment.h"
#include "game/units/FighterManager.h"
#include "game/units/FighterType.h"
#include "game/weapons/MachineGun.h"
#include "game/world/MapKind.h"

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
using frontendtest::Height;
using frontendtest::Width;

// Within this binary's range 25680-25689; the hostile-peer test uses 25690 and up.
constexpr uint32_t MatchPort = 25680;
constexpr uint32_t LeavePort = 25681;

constexpr const char* HostName = "Hostie";
constexpr const char* GuestName = "Farpilot";
constexpr const char* ChatText = "hello over there";
constexpr const char* SessionName = "Dusk patrol";
constexpr float HostThrottle = 9.0f;
// Fast enough to hold its height without input (below 0.3 of its top speed it sinks).
constexpr float GuestThrottle = 4.0f;
// The guest flies the third profile's fighter (the big interceptor); the host keeps the first.
constexpr uint32_t GuestProfile = 2;
constexpr const char* GuestType = "F14";
constexpr const char* HostType = "F16";
constexpr int32_t TimeLimitMinutes = 30;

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
    // The fighter by keys on the own row; the host's table shows it.
    ASSERT_NO_FATAL_FAILURE(ChooseFighter(GuestProfile));
    // The own table shows the choice once the host has sent the table back.
    UntilPeer([&] { return ProfileOf(1) == std::to_string(GuestProfile); }, LocalFrames);
    report.Put("profile", ProfileOf(1));
    ASSERT_TRUE(UntilPeer([&] { return RowText(0) == HostName && RowText(1) == GuestName; }))
        << "rows: '" << RowText(0) << "' '" << RowText(1) << "'";
    report.Put("rows", RowText(0) + "," + RowText(1));
    // The host's choices arrived with its name: the lobby's items show them here.
    const auto shown = [&](int32_t item) {
        auto* list = dynamic_cast<ListItem*>(Lobby().Item(item));
        const int32_t at = list ? list->Selected() : -1;
        return at >= 0 ? std::string(list->values[static_cast<size_t>(at)].View()) : std::string("none");
    };
    auto* session = dynamic_cast<TextEditItem*>(Lobby().Item(app::MPStartScreen::SessionNameItem));
    ASSERT_NE(session, nullptr);
    report.Put("session", std::string(session->HandlerText().View()));
    report.Put("map", shown(app::MPStartScreen::MapItem));
    report.Put("kill_limit", shown(app::MPStartScreen::KillLimitItem));
    report.Put("time_limit", shown(app::MPStartScreen::TimeLimitItem));
    EXPECT_FALSE(session->IsEnabled()) << "only the host names the session";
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
    report.Put("match", 1);
    report.Put("own_index", OwnIndex());
    report.Put("limits", std::to_string(app_->multiplayerKillLimit) + "," + std::to_string(app_->multiplayerTimeLimit));
    report.Put("map_kind", app_->multiplayerMapKind);
    report.Put("types", TypeOf(PlayerFighters().at(0)) + "," + TypeOf(PlayerFighters().at(1)));
    // The host answers the own throttle with its own only once it has seen it.
    ASSERT_NO_FATAL_FAILURE(SetThrottle(GuestThrottle));
    ASSERT_NO_FATAL_FAILURE(FlyUntilOtherThrottle(GuestThrottle, 0, HostThrottle, &report));
    report.Put("seen_flying", 1);

    // Straight on, while the host's pilot comes after this fighter with its guns: its fire
    // arrives here, and here is where its hits count.
    std::vector<float> falls;
    ASSERT_TRUE(FlyAsTarget(0, [&] { return app_->scores[0].kills == 1 && app_->scores[1].deaths == 1; }, &falls))
        << "the host never shot this fighter down: " << ScoreText(*app_) << ", health "
        << OwnFighter()->target->GetHealth(nullptr) << " after " << falls.size() << " hits";
    report.Put("scores", ScoreText(*app_));
    std::string fell;
    for (float f : falls) fell += std::to_string(static_cast<int>(f)) + ",";
    report.Put("falls", fell);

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
    // The match's choices by keys, published before the host's name: the other player sees
    // them by the time it sees the name. The time limit steps back from none to its last entry.
    ASSERT_NO_FATAL_FAILURE(NameSession(SessionName));
    // The map list by Return through the land and the sea, and round to the air map: open sky
    // without hills to fly into.
    EXPECT_EQ(ChooseInList(app::MPStartScreen::MapItem, MapLand), Text(601));
    EXPECT_EQ(Lobby().record.mapKind, MapLand);
    EXPECT_EQ(ChooseInList(app::MPStartScreen::MapItem, MapSea), Text(602));
    EXPECT_EQ(Lobby().record.mapKind, MapSea);
    EXPECT_EQ(ChooseInList(app::MPStartScreen::MapItem, MapAir), Text(600));
    EXPECT_EQ(ChooseInList(app::MPStartScreen::KillLimitItem, 1), Text(604));
    EXPECT_EQ(ChooseInList(app::MPStartScreen::TimeLimitItem, TimeLimitMinutes, true),
              std::to_string(TimeLimitMinutes) + " " + Text(608));
    EXPECT_EQ(Lobby().record.mapKind, MapAir);
    EXPECT_EQ(Lobby().record.killLimit, 1);
    EXPECT_EQ(Lobby().record.timeLimit, TimeLimitMinutes);
    ASSERT_NO_FATAL_FAILURE(NameSelf(HostName));
    ASSERT_TRUE(UntilPeer([&] { return !PeerRunning() || (PlayerCount() == 2 && RowText(1) == GuestName); }));
    ASSERT_TRUE(PeerRunning()) << "the second process ended early";
    ASSERT_EQ(PlayerCount(), 2) << "the lobby never held two players";
    EXPECT_EQ(RowText(0), HostName);
    EXPECT_EQ(RowText(1), GuestName);
    EXPECT_FALSE(StartEnabled()) << "nobody is ready yet";
    ASSERT_TRUE(UntilPeer([&] { return !PeerRunning() || ProfileOf(1) == std::to_string(GuestProfile); }))
        << "the guest's fighter choice never arrived: " << ProfileOf(1);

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
    // The match opens with a fade from black over its first seconds.
    const RenderFacility::PixelArray opening = Capture();
    ASSERT_EQ(opening.size(), size_t(Width) * Height);
    testing::SavePpm("pictures", "match_opening_fade", opening, Width, Height);
    EXPECT_EQ(app_->multiplayerKillLimit, 1);
    EXPECT_EQ(app_->multiplayerTimeLimit, static_cast<float>(TimeLimitMinutes));
    EXPECT_EQ(app_->multiplayerMapKind, MapAir);
    EXPECT_EQ(TypeOf(PlayerFighters().at(0)), HostType);
    EXPECT_EQ(TypeOf(PlayerFighters().at(1)), GuestType);
    ASSERT_NO_FATAL_FAILURE(FlyUntilOtherThrottle(0.0f, 1, GuestThrottle, nullptr));
    ASSERT_NO_FATAL_FAILURE(SetThrottle(HostThrottle));
    // The chase sets the throttle as it needs: first the guest sees the one chosen here.
    ASSERT_TRUE(UntilPeer([&] { return !PeerRunning() || PeerResults()["seen_flying"] == "1"; }, MatchFrames));
    ASSERT_TRUE(PeerRunning()) << "the second process ended early";

    // The score table of the running match at the top right: its heads and a row per pilot. Text
    // is told from sky and cloud by its sharp edges, counted in the band of each line, once the
    // opening fade from black is over (the match's first five seconds).
    const auto& pilot = dynamic_cast<player::Player&>(*app_->profile);
    ASSERT_TRUE(UntilPeer([&] { return pilot.matchTime >= 5.0f; }, MatchFrames)) << "the opening fade never ended";
    {
        const RenderFacility::PixelArray table = Capture();
        ASSERT_EQ(table.size(), size_t(Width) * Height);
        testing::SavePpm("pictures", "match_score_table", table, Width, Height);
        const auto edges = [&](int top, int bottom) {
            int n = 0;
            for (int y = top; y < bottom; ++y)
                for (int x = Width - 260; x + 2 < Width; ++x) {
                    const uint32_t a = table[size_t(y) * Width + size_t(x)], b = table[size_t(y) * Width + size_t(x + 2)];
                    n += std::abs(int(a & 0xFF) - int(b & 0xFF)) > 80 ? 1 : 0;
                }
            return n;
        };
        EXPECT_GT(edges(8, 26), 30) << "the table's heads";
        EXPECT_GT(edges(29, 44), 12) << "the first pilot's row";
        EXPECT_GT(edges(44, 59), 12) << "the second pilot's row";
        EXPECT_LT(edges(61, 70), 4) << "no third row in a match of two";
        const auto brightness = [](const RenderFacility::PixelArray& p) {
            double sum = 0.0;
            for (uint32_t c : p) sum += double((c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF));
            return sum / double(p.size());
        };
        EXPECT_LT(brightness(opening), 0.8 * brightness(table)) << "the opening is still dimmed by the fade";
    }

    // The host's pilot goes after the guest's fighter and shoots it down with the guns. Its
    // death is reported by the guest's machine: one kill, one death, on both.
    GunRun run;
    const bool down = ShootDownByGuns(1, [&] { return !PeerRunning() || app_->scores[1].deaths == 1; }, &run);
    ASSERT_TRUE(down) << "the guest's fighter was never shot down: " << ScoreText(*app_) << "; " << run.Text();
    ASSERT_EQ(app_->scores[1].deaths, 1) << "no kill report arrived (the guest's process ended)";
    EXPECT_GT(run.triggerFrames, 0);
    EXPECT_TRUE(run.healthFell) << "the guest's fighter's health, as its state brings it, never fell under fire; "
                                << run.Text();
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
    EXPECT_EQ(std::string(end.fighterTypes[0].View()), HostType);
    EXPECT_EQ(std::string(end.fighterTypes[1].View()), GuestType) << "the guest's chosen fighter";
    EXPECT_EQ(end.highlighted, 0) << "the host's own row";

    ASSERT_TRUE(PeerPassed()) << "the second process failed (its output is above)";
    std::map<std::string, std::string> seen = PeerResults();
    EXPECT_EQ(seen["status"], Text(3000));
    EXPECT_EQ(seen["rows"], std::string(HostName) + "," + GuestName);
    EXPECT_EQ(seen["chat"], line);
    EXPECT_EQ(seen["profile"], std::to_string(GuestProfile)) << "the own fighter choice in the own table";
    EXPECT_EQ(seen["session"], SessionName) << "the host's session name reached the guest's lobby";
    EXPECT_EQ(seen["map"], Text(600));
    EXPECT_EQ(seen["kill_limit"], Text(604));
    EXPECT_EQ(seen["time_limit"], std::to_string(TimeLimitMinutes) + " " + Text(608));
    EXPECT_EQ(seen["limits"], "1," + std::to_string(TimeLimitMinutes) + ".000000") << "the match's limits there";
    EXPECT_EQ(seen["map_kind"], std::to_string(MapAir));
    EXPECT_EQ(seen["types"], std::string(HostType) + "," + GuestType) << "the chosen fighters fly there too";
    // Every hit there took the gun's damage off, and enough of them to bring the fighter down.
    std::vector<int> falls;
    for (std::istringstream in(seen["falls"]); in.good();) {
        int fall = 0;
        char comma = 0;
        if (in >> fall >> comma) falls.push_back(fall);
    }
    const int damage = static_cast<int>(weapons::MachineGun::DefaultDamage);
    EXPECT_GE(falls.size(), size_t(1000 / damage + 1)) << seen["falls"];
    for (int fall : falls) EXPECT_EQ(fall, damage) << seen["falls"];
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
