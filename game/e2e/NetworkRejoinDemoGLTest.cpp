// A network match of three processes of the whole program on loopback that loses a player in
// play: this test binary runs itself again for the other players. The host and two guests join,
// name themselves, switch their lights on and fly; then the guest with player index 1 is killed
// outright (SIGKILL, no goodbye), so the session drops it after the network's time-out and the
// other guest's index in the session's player table moves down from 2 to 1 while its aircraft
// keeps id 2. The host plays on: its fighters and score table keep every row, the remaining
// guest's throttle still arrives through the replicated state, and when the host's pilot shoots
// its fighter down with the guns (mouse and throttle keys; the hits count on the guest's machine)
// its death still counts in its own row. The remaining guest goes on receiving the host's state
// and the score table. A fourth process arriving while the match runs finds the session the host
// named by keys started (not joinable): its row shows the name, the started status and the two
// players left, and Return on it does not join.
#include "game/e2e/NetworkPeers.h"

#include "game/player/MatchScores.h"

#include "game/units/Fighter.h"
#include "game/units/FighterEquipment.h"
#include "game/units/FighterManager.h"
#include "game/weapons/MachineGun.h"

#include "engine/net/NetClient.h"
#include "engine/render/tests/GLTestSupport.h"

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace zk {
namespace {

using namespace networktest;

// Within this binary's range 25800-25809.
constexpr uint32_t RejoinPort = 25800;

constexpr const char* HostName = "Hostie";
constexpr const char* SessionName = "Night shift";
constexpr float HostThrottle = 9.0f;
// Fast enough to hold their height without input: below 0.3 of its top speed a fighter sinks,
// and over the long wait before the chase a guest flew into the ground.
constexpr float GuestThrottle = 4.0f;
// The remaining guest's throttle once the other guest has gone.
constexpr float LaterThrottle = 5.0f;
// Frames in play: each draws the world, so a wait on the network needs few of them. A guest's
// wait for the other guest's drop spans the host's wait for both to fly, its kill and the
// network's 15 s silence: on a two-core machine running four such processes, 150 were too few.
constexpr int PlayFrames = 450;
// Status codes of the session list: 3000 + the game mode when open, 3005 once started.
constexpr int StartedStatus = 3005;

constexpr const char* NoScores = "0,0;0,0;0,0;0,0;0,0;0,0;0,0;0,0;";

std::string GuestName(int32_t index) { return "Pilot" + std::to_string(index); }

// The score table's rows as the cockpit display draws them: "name kills deaths;" each.
std::string MatchRowsText(const GameApp& app, NetClient& client) {
    std::string text;
    for (const player::MatchRow& row : player::RunningMatchRows(app, client))
        text += std::string(row.name.View()) + " " + std::to_string(row.kills) + " " + std::to_string(row.deaths) + ";";
    return text;
}

class NetworkRejoin : public PeerRig {
protected:
    NetworkRejoin() : PeerRig("ZK_NETWORK_REJOIN_ROLE", "NetworkRejoin") {}

    void Picture(const char* name) {
        const RenderFacility::PixelArray pixels = Capture();
        EXPECT_EQ(pixels.size(), size_t(frontendtest::Width) * frontendtest::Height) << name;
        testing::SavePpm("pictures", name, pixels, frontendtest::Width, frontendtest::Height);
    }

    bool RowsNamed() { return RowText(0) == HostName && RowText(1) == GuestName(1) && RowText(2) == GuestName(2); }
};

// ---- The other processes' parts; each skips when run alone. ----

// Both guests of the match run this; the host kills the one with index 1 in play, the other one
// goes on to the end.
TEST_F(NetworkRejoin, GuestOfTheMatch) {
    Role role;
    ASSERT_TRUE(ChildRole(&role));
    ResultFile report(role.resultFile);
    app::MPSelectScreen::sessionPort = role.port;
    ASSERT_NO_FATAL_FAILURE(OpenSessionList());
    ASSERT_NO_FATAL_FAILURE(JoinFirstSession(&report));
    // The own row arrives with the session's table.
    ASSERT_TRUE(UntilPeer([&] { return OwnIndex() >= 0; }, LocalFrames)) << "this member never showed in the table";
    const int32_t own = OwnIndex();
    report.Put("own_index", own);
    ASSERT_TRUE(own == 1 || own == 2) << own;
    ASSERT_NO_FATAL_FAILURE(NameSelf(GuestName(own)));
    ASSERT_TRUE(UntilPeer([&] { return RowsNamed(); })) << "rows: '" << RowText(0) << "' '" << RowText(1) << "' '" << RowText(2) << "'";
    ClickReadyLight();
    ASSERT_TRUE(UntilPeer([&] { return PlayerReady(own); }, LocalFrames)) << "the ready light click";
    report.Put("ready", 1);

    ASSERT_NO_FATAL_FAILURE(LoadMatch(3));
    ASSERT_NO_FATAL_FAILURE(SetThrottle(GuestThrottle));
    report.Put("match", 1);

    // Only the guest that stays gets further: the other one's process ends meanwhile. The
    // session's table loses the other guest, and this one's index in it moves down.
    ASSERT_TRUE(UntilPeer([&] { return PlayerCount() == 2; }, PlayFrames)) << "the other guest never left the session";
    report.Put("drop_seen", 1);
    EXPECT_EQ(OwnIndex(), 1) << "the remaining guest's index in the shortened table";
    EXPECT_EQ(Fighters()->LocalPlayerIndex(), 2) << "its aircraft keeps its id";
    EXPECT_EQ(PlayerFighters().size(), size_t(3)) << "the departed player's aircraft stays";
    ASSERT_NO_FATAL_FAILURE(SetThrottle(LaterThrottle));

    // The host's state still arrives: its fighter flies with the throttle its pilot set after
    // the drop.
    FlightWatch host;
    ASSERT_TRUE(UntilPeer([&] { return FliesWith(0, HostThrottle, host); }, PlayFrames))
        << "the host's fighter never flew with its pilot's throttle after the drop";
    report.Put("host_seen", PlayerFighters()[0]->throttle);

    // Straight on, while the host's pilot comes after this fighter with its guns: its fire
    // arrives here, and here is where its hits count.
    std::vector<float> falls;
    ASSERT_TRUE(FlyAsTarget(0, [&] { return app_->scores[0].kills == 1 && app_->scores[2].deaths == 1; }, &falls))
        << "the host never shot this fighter down: " << ScoreText(*app_) << " after " << falls.size() << " hits";
    report.Put("scores", ScoreText(*app_));
    std::string fell;
    for (float f : falls) fell += std::to_string(static_cast<int>(f)) + ",";
    report.Put("falls", fell);
    report.Put("rows", MatchRowsText(*app_, *menus_->gameScreen->netClient));
    EXPECT_EQ(engine_->current, menus_->gameScreen.get()) << "still in play: " << ScreenName();
    report.Put("done", 1);
}

// The newcomer: finds the running match on its session list and cannot join it.
TEST_F(NetworkRejoin, GuestArrivingLate) {
    Role role;
    ASSERT_TRUE(ChildRole(&role));
    ResultFile report(role.resultFile);
    app::MPSelectScreen::sessionPort = role.port;
    ASSERT_NO_FATAL_FAILURE(OpenSessionList());
    ASSERT_TRUE(FindSession()) << "the running session never showed on the session list";
    MenuItem* row = Select().Item(0);
    // The row follows the session's answers: the departed guest leaves the count.
    auto players = [&] { return std::string(row->textLines[2].text.View()); };
    EXPECT_TRUE(UntilPeer([&] { return players().starts_with("2/"); }, PeerFrames / 2)) << players();
    report.Put("status", SessionStatus());
    report.Put("session", std::string(row->label.View()));
    report.Put("players", players());
    EXPECT_EQ(SessionStatus(), Text(StartedStatus));
    Picture("network_rejoin_newcomer_list");

    ASSERT_TRUE(FocusItem(Select(), 0));
    Tap(Key::Return);
    const bool refused = engine_->current == &Select() && !Select().client->connected.load();
    report.Put("refused", refused ? 1 : 0);
    EXPECT_TRUE(refused) << "Return on a started session: " << ScreenName();
    report.Put("done", 1);
}

// ---- The host's side. ----

TEST_F(NetworkRejoin, AGuestKilledInPlayLeavesTheHostsTableAndTheOtherGuestUnharmedAndNobodyJoinsLate) {
    app::MPSelectScreen::sessionPort = RejoinPort;
    // Both guests start while this process opens its session: they search until it shows.
    const size_t guests[2] = {SpawnPeer("GuestOfTheMatch", RejoinPort), SpawnPeer("GuestOfTheMatch", RejoinPort)};
    ASSERT_NO_FATAL_FAILURE(OpenSessionList());
    ASSERT_NO_FATAL_FAILURE(HostSession());
    ASSERT_NO_FATAL_FAILURE(NameSession(SessionName));
    ASSERT_NO_FATAL_FAILURE(NameSelf(HostName));
    const auto bothRunning = [&] { return PeerRunning(guests[0]) && PeerRunning(guests[1]); };
    ASSERT_TRUE(UntilPeer([&] { return !bothRunning() || (PlayerCount() == 3 && RowsNamed()); }));
    ASSERT_TRUE(bothRunning()) << "a guest's process ended early";

    ClickReadyLight();
    ASSERT_TRUE(UntilPeer([&] { return !bothRunning() || StartEnabled(); })) << "the start never came on";
    ASSERT_TRUE(StartEnabled()) << "a guest's process ended early";
    ASSERT_TRUE(FocusItem(Lobby(), app::MPStartScreen::StartItem));
    Tap(Key::Return);
    ASSERT_NO_FATAL_FAILURE(LoadMatch(3));

    // Both guests' states arrive before the drop.
    FlightWatch first, second;
    ASSERT_TRUE(UntilPeer([&] { return FliesWith(1, GuestThrottle, first) && FliesWith(2, GuestThrottle, second); }, PlayFrames))
        << "the guests' fighters never flew with their pilots' throttle";

    // The guest with index 1 goes without a word; the other one stays.
    std::map<std::string, std::string> seen[2] = {PeerResults(guests[0]), PeerResults(guests[1])};
    ASSERT_TRUE(seen[0]["own_index"] == "1" || seen[1]["own_index"] == "1")
        << seen[0]["own_index"] << " " << seen[1]["own_index"];
    const size_t gone = seen[0]["own_index"] == "1" ? guests[0] : guests[1];
    const size_t stays = gone == guests[0] ? guests[1] : guests[0];
    KillPeer(gone);
    const size_t newcomer = SpawnPeer("GuestArrivingLate", RejoinPort);

    // The session notices the silence and drops the player; the match goes on.
    ASSERT_TRUE(UntilPeer([&] { return !PeerRunning(stays) || PlayerCount() == 2; }, PlayFrames))
        << "the killed guest never left the session";
    ASSERT_EQ(PlayerCount(), 2);
    EXPECT_EQ(engine_->current, menus_->gameScreen.get()) << "the host plays on: " << ScreenName();
    EXPECT_EQ(PlayerFighters().size(), size_t(3)) << "the departed player's aircraft stays";
    EXPECT_EQ(ScoreText(*app_), NoScores) << "no score changed";
    ASSERT_NO_FATAL_FAILURE(SetThrottle(HostThrottle));

    // The remaining guest's state still reaches the host, under its aircraft's id.
    FlightWatch later;
    ASSERT_TRUE(UntilPeer([&] { return !PeerRunning(stays) || FliesWith(2, LaterThrottle, later); }, PlayFrames))
        << "the remaining guest's fighter never flew with its later throttle";
    ASSERT_TRUE(FliesWith(2, LaterThrottle, later)) << "the remaining guest's process ended early";
    Picture("network_rejoin_host_after_drop");

    // The chase sets the throttle as it needs: first the guest sees the one chosen here.
    ASSERT_TRUE(UntilPeer([&] { return !PeerRunning(stays) || PeerResults(stays).count("host_seen") == 1; }, PlayFrames))
        << "the remaining guest never saw the host's throttle";
    ASSERT_TRUE(PeerRunning(stays)) << "the remaining guest's process ended early";

    // The host's pilot shoots it down with the guns. Its death counts in its own row, by the
    // host's fighter; the departed player's row stays.
    GunRun run;
    const bool down = ShootDownByGuns(2, [&] { return !PeerRunning(stays) || app_->scores[2].deaths == 1; }, &run);
    ASSERT_TRUE(down) << "the remaining guest's fighter was never shot down: " << ScoreText(*app_) << "; " << run.Text();
    ASSERT_EQ(app_->scores[2].deaths, 1) << "no kill report arrived (the remaining guest's process ended)";
    EXPECT_TRUE(run.healthFell) << "its health, as its state brings it, never fell under fire; " << run.Text();
    EXPECT_EQ(ScoreText(*app_), "1,0;0,0;0,1;0,0;0,0;0,0;0,0;0,0;");
    // Every row keeps its pilot's name beside its own scores, the departed pilot's row included.
    const std::string rows = "Hostie 1 0;Pilot1 0 0;Pilot2 0 1;";
    EXPECT_EQ(MatchRowsText(*app_, *menus_->gameScreen->netClient), rows);
    Picture("network_rejoin_host_after_kill");
    EXPECT_EQ(engine_->current, menus_->gameScreen.get()) << "the host plays on: " << ScreenName();

    ASSERT_TRUE(PeerPassed(stays)) << "the remaining guest failed (its output is above)";
    const std::map<std::string, std::string> guest = PeerResults(stays);
    EXPECT_EQ(guest.count("drop_seen"), size_t(1));
    EXPECT_EQ(std::atof(guest.count("host_seen") ? guest.at("host_seen").c_str() : "0"), HostThrottle);
    EXPECT_EQ(guest.count("scores") ? guest.at("scores") : "", ScoreText(*app_)) << "both hold the same score table";
    EXPECT_EQ(guest.count("rows") ? guest.at("rows") : "", rows) << "and name its rows alike";
    // Every hit there took the gun's damage off, and enough of them to bring the fighter down.
    const std::string fell = guest.count("falls") ? guest.at("falls") : "";
    const int damage = static_cast<int>(weapons::MachineGun::DefaultDamage);
    int hits = 0;
    for (std::istringstream in(fell); in.good();) {
        int fall = 0;
        char comma = 0;
        if (!(in >> fall >> comma)) break;
        EXPECT_EQ(fall, damage) << fell;
        ++hits;
    }
    EXPECT_GE(hits, 1000 / damage + 1) << fell;
    ASSERT_TRUE(PeerPassed(newcomer)) << "the newcomer failed (its output is above)";
    const std::map<std::string, std::string> late = PeerResults(newcomer);
    EXPECT_EQ(late.count("status") ? late.at("status") : "", Text(StartedStatus));
    EXPECT_EQ(late.count("session") ? late.at("session") : "", SessionName) << "the name the host gave it";
    EXPECT_EQ(late.count("players") ? late.at("players") : "", "2/8") << "two players left of at most eight";
    EXPECT_EQ(late.count("refused") ? late.at("refused") : "", "1");
    EXPECT_EQ(PlayerCount(), 2) << "nobody joined";
    EXPECT_EQ(engine_->current, menus_->gameScreen.get()) << "the host plays on: " << ScreenName();
}

}  // namespace
}  // namespace zk
