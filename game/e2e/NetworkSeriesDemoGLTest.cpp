// Two network matches in a row between the same two processes of the whole program, then a
// single-player mission in one of them, all driven by SDL events and what the screens show (this
// test binary runs itself again as the second player). The first process hosts the first match
// on the air map (whose mission shows a message at its start) with a time limit of one minute;
// the other joins. Both fly until the limit ends the match and leave its highscores for the main
// menu. Then the second process hosts on the same port (trying again while the first one's match
// still holds it) and the first joins: a match on the sea, in which the new host's pilot dives
// into the water, a death that the machines report to the map's mission. In both matches no
// single-player message stays past its time, and none says the mission failed. Then the first
// process flies the first mission: the aircraft is the player's (it is flown here, hits would
// flash, it has the player's health and the HUD's health bar shows it full, it burns fuel).
// The pictures are written under $ZK_TEST_BINARY_DIR/pictures:
// "network_series_match1_hud", "network_series_match2_hud": the first process's view in each
//     match once the opening messages are gone (the HUD, the score table at the top right);
// "network_series_peer_match1_hud", "network_series_peer_match2_hud": the second process's;
// "network_series_mission_hud": the first mission in play, the player's HUD with a full health
//     bar, the radar with the two bandits.
#include "game/e2e/NetworkPeers.h"

#include "game/app/HighscoresScreen.h"
#include "game/app/MissionLoadingScreen.h"
#include "game/mission/MissionRunner.h"
#include "game/player/Player.h"
#include "game/world/MapKind.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace zk {
namespace {

using namespace networktest;
using frontendtest::Height;
using frontendtest::Width;

// Within this binary's range 25830-25839.
constexpr uint32_t SeriesPort = 25830;
// The time limit's entry of one minute.
constexpr int32_t OneMinute = 1;
// The longest a mission message is shown, in seconds of play: the opening messages' 12.
constexpr float LongestMessage = 12.0f;
// Seconds a frame while the pilot steers (a dive, the mission's flight).
constexpr float SteerStep = 0.1f;
// The match's seconds after which the opening messages are gone and the view is taken.
constexpr float PictureTime = 8.0f;
// Frames of a dive from the start height into the sea.
constexpr int DiveFrames = 1500;
// Frames of the mission flown.
constexpr int MissionFrames = 60;
// Tries at hosting while the port is taken, and the frames waited between two.
constexpr int HostTries = 30;
constexpr int HostRetryFrames = 20;

// What the mission's message lines did during a match: the longest any lines stayed, in seconds
// of play, and whether one said the mission failed.
struct MessageWatch {
    std::string lines;
    float shownFor = 0.0f;
    float longest = 0.0f;
    std::string longestText;
    std::string failure;
    std::vector<std::string> seen;

    void Look(float frameTime) {
        std::string text;
        for (const SharedString& line : mission::MissionRunner::ShownMessages()) text += std::string(line.View()) + " | ";
        if (text.find("failure") != std::string::npos) failure = text;
        if (text.empty() || text != lines) shownFor = 0.0f;
        if (!text.empty()) {
            shownFor += frameTime;
            if (std::find(seen.begin(), seen.end(), text) == seen.end()) seen.push_back(text);
        }
        if (shownFor > longest) {
            longest = shownFor;
            longestText = text;
        }
        lines = text;
    }
    std::string Seen() const {
        std::string all;
        for (const std::string& s : seen) all += "[" + s + "]";
        return all;
    }
};

class NetworkSeries : public PeerRig {
protected:
    NetworkSeries() : PeerRig("ZK_NETWORK_SERIES_ROLE", "NetworkSeries") {}

    player::Player& Pilot() { return dynamic_cast<player::Player&>(*app_->profile); }

    // One frame of play, with the message lines looked at after it.
    void PlayFrame(MessageWatch& watch) {
        Frame();
        watch.Look(engine_->frameTime);
    }

    // The host's lobby: hosted from the session list (while the other process's last match
    // still holds the port, the list says that hosting failed, and the player tries again a
    // little later), the map and a time limit of one minute chosen by keys, the other player
    // awaited, both lights on, started.
    void HostMatch(int32_t map, const char* mapText, ResultFile* report = nullptr) {
        ASSERT_NO_FATAL_FAILURE(OpenSessionList());
        bool hosted = false;
        for (int tries = 0; tries < HostTries && !hosted; ++tries) {
            ASSERT_TRUE(FocusItem(Select(), app::MPSelectScreen::HostItem));
            Tap(Key::Return);
            hosted = FadeIn(Lobby(), 60);
            if (hosted) break;
            ASSERT_EQ(engine_->current, &Select());
            ASSERT_EQ(std::string(Select().notice.View()), Text(app::MPSelectScreen::HostFailedText))
                << "hosting failed without a word";
            ++hostFailures_;
            UntilPeer([] { return false; }, HostRetryFrames);
        }
        ASSERT_TRUE(hosted) << "hosting failed " << hostFailures_ << " times: the port stayed taken";
        ASSERT_TRUE(Lobby().netServer) << "the host's lobby holds the server";
        if (report) {
            report->Put("host_failures", hostFailures_);
            report->Put("hosting", 1);
        }
        ASSERT_EQ(OwnIndex(), 0);
        EXPECT_EQ(ChooseInList(app::MPStartScreen::MapItem, map), mapText);
        EXPECT_EQ(ChooseInList(app::MPStartScreen::TimeLimitItem, OneMinute), Text(607));
        ASSERT_TRUE(UntilPeer([&] { return PlayerCount() == 2; })) << "the other player never joined";
        ClickReadyLight();
        ASSERT_TRUE(UntilPeer([&] { return PlayerReady(0); }, LocalFrames)) << "the ready light click";
        ASSERT_TRUE(UntilPeer([&] { return StartEnabled(); })) << "the other player never got ready";
        ASSERT_TRUE(FocusItem(Lobby(), app::MPStartScreen::StartItem));
        Tap(Key::Return);
    }

    int hostFailures_ = 0;

    // The member's lobby: the session found and joined, the own light on.
    void JoinMatch() {
        ASSERT_NO_FATAL_FAILURE(OpenSessionList());
        ASSERT_NO_FATAL_FAILURE(JoinFirstSession(nullptr));
        ASSERT_TRUE(UntilPeer([&] { return PlayerCount() == 2; })) << "the lobby never held two players";
        EXPECT_EQ(OwnIndex(), 1);
        ClickReadyLight();
        ASSERT_TRUE(UntilPeer([&] { return PlayerReady(1); }, LocalFrames)) << "the ready light click";
    }

    // The match from its loading to the main menu: the view once the opening messages are gone
    // is saved; a diving pilot then puts the nose into the sea; everyone flies on until the time
    // limit ends the match, and Return leaves its highscores.
    void PlayMatch(int32_t map, bool dive, const std::string& picture, MessageWatch& watch, ResultFile* report) {
        ASSERT_NO_FATAL_FAILURE(LoadMatch(2));
        EXPECT_EQ(app_->multiplayerMapKind, map);
        EXPECT_EQ(app_->multiplayerTimeLimit, static_cast<float>(OneMinute));
        const auto over = [&] { return engine_->current == &menus_->mpHighscores; };

        // Level flight, by the mouse, until the view is taken.
        bool pictured = false;
        gunpilot::Gunner level;
        step_ = SteerStep;
        units::Fighter* own = OwnFighter();
        ASSERT_NE(own, nullptr);
        const float height = std::clamp(PositionOf(*own).y, SafeHeight, HighestTarget);
        for (int i = 0; i < MatchFrames && !over() && !pictured; ++i) {
            if (own->target->GetHealth(nullptr) > 0.0f) {
                const gunpilot::Hands hands = level.Level(*own, Stick(), height, step_);
                if (hands.dx != 0 || hands.dy != 0) Motion(hands.dx, hands.dy);
            }
            PlayFrame(watch);
            if (Pilot().matchTime >= PictureTime && watch.lines.empty()) {
                const RenderFacility::PixelArray view = Capture();
                ASSERT_EQ(view.size(), size_t(Width) * Height);
                testing::SavePpm("pictures", picture, view, Width, Height);
                pictured = true;
            }
        }
        EXPECT_TRUE(pictured) << "the match's view was never taken: match time " << Pilot().matchTime << ", lines "
                              << watch.lines;
        EXPECT_GT(own->target->GetHealth(nullptr), 0.0f) << "down before the view was taken";
        step_ = MatchStep;

        if (dive) {
            gunpilot::Gunner diver;
            step_ = SteerStep;
            bool down = false;
            for (int i = 0; i < DiveFrames && !over() && !down; ++i) {
                if (own->target->GetHealth(nullptr) <= 0.0f) {
                    down = true;
                    break;
                }
                const gunpilot::Hands hands = diver.Level(*own, Stick(), -2000.0f, step_);
                if (hands.dx != 0 || hands.dy != 0) Motion(hands.dx, hands.dy);
                PlayFrame(watch);
            }
            step_ = MatchStep;
            EXPECT_TRUE(down) << "the dive never reached the sea";
            if (report) report->Put("dived", down ? 1 : 0);
        }

        for (int i = 0; i < MatchFrames && !over(); ++i) PlayFrame(watch);
        ASSERT_TRUE(over()) << "the time limit never ended the match: match time " << Pilot().matchTime;
        if (report) report->Put("scores", ScoreText(*app_));
        step_ = MenuStep;
        Tap(Key::Return);
        ASSERT_TRUE(FadeIn(menus_->mainMenu)) << "Return on the highscores: no main menu";
    }

    // What no match may show: a message past its time, or the single-player verdict.
    static void ExpectMatchMessages(const MessageWatch& watch, bool startMessage, const char* match) {
        if (startMessage) EXPECT_FALSE(watch.seen.empty()) << match << ": the map's start message never showed";
        EXPECT_LE(watch.longest, LongestMessage + 2.0f * MatchStep)
            << match << ": '" << watch.longestText << "' stayed " << watch.longest << " s";
        EXPECT_EQ(watch.failure, "") << match << ": a single-player verdict showed";
    }
};

// ---- The second process's part; it skips when run alone. ----

TEST_F(NetworkSeries, PeerOfTheSeries) {
    Role role;
    ASSERT_TRUE(ChildRole(&role));
    ResultFile report(role.resultFile);
    app::MPSelectScreen::sessionPort = role.port;
    report.Put("started", 1);

    // The first match: this process joins.
    ASSERT_NO_FATAL_FAILURE(JoinMatch());
    report.Put("joined1", 1);
    MessageWatch first;
    ASSERT_NO_FATAL_FAILURE(PlayMatch(MapAir, false, "network_series_peer_match1_hud", first, nullptr));
    report.Put("longest1", first.longest);
    report.Put("seen1", first.Seen());
    report.Put("failure1", first.failure);
    report.Put("match1", 1);

    // The second match: this process hosts on the same port, on the sea, and dives into it.
    ASSERT_NO_FATAL_FAILURE(HostMatch(MapSea, Text(602).c_str(), &report));
    report.Put("hosted2", 1);
    MessageWatch second;
    ASSERT_NO_FATAL_FAILURE(PlayMatch(MapSea, true, "network_series_peer_match2_hud", second, &report));
    report.Put("longest2", second.longest);
    report.Put("seen2", second.Seen());
    report.Put("failure2", second.failure);
    report.Put("match2", 1);
    ExpectMatchMessages(first, true, "the first match");
    ExpectMatchMessages(second, false, "the second match");
    report.Put("done", 1);
}

// ---- The first process's side. ----

TEST_F(NetworkSeries, TwoMatchesWithTheRolesSwappedThenTheFirstMissionIsFlownAsThePlayers) {
    std::printf("seed 7 (the rig's); replay with --gtest_filter=NetworkSeries.*\n");
    app::MPSelectScreen::sessionPort = SeriesPort;
    SpawnPeer("PeerOfTheSeries", SeriesPort);

    // The first match: this process hosts, on the air map, whose mission shows a message at its
    // start.
    ASSERT_NO_FATAL_FAILURE(HostMatch(MapAir, Text(600).c_str()));
    MessageWatch first;
    ASSERT_NO_FATAL_FAILURE(PlayMatch(MapAir, false, "network_series_match1_hud", first, nullptr));
    ExpectMatchMessages(first, true, "the first match (host)");

    // The second match: the other process hosts on the same port, this one joins.
    ASSERT_TRUE(UntilPeer([&] { return !PeerRunning() || PeerResults()["hosting"] == "1"; }))
        << "the other process never hosted";
    ASSERT_TRUE(PeerRunning()) << "the second process ended early";
    ASSERT_NO_FATAL_FAILURE(JoinMatch());
    MessageWatch second;
    ASSERT_NO_FATAL_FAILURE(PlayMatch(MapSea, false, "network_series_match2_hud", second, nullptr));
    ExpectMatchMessages(second, false, "the second match (member)");
    ASSERT_TRUE(PeerPassed()) << "the second process failed (its output is above)";
    std::map<std::string, std::string> seen = PeerResults();
    EXPECT_EQ(seen["hosted2"], "1");
    EXPECT_EQ(seen["dived"], "1");
    EXPECT_EQ(seen["failure1"], "");
    EXPECT_EQ(seen["failure2"], "");
    EXPECT_EQ(seen["done"], "1");

    // The first mission: main menu, selection, briefing, the single-player screen, play.
    ASSERT_TRUE(FocusItem(menus_->mainMenu, 0));
    Tap(Key::Return);
    ASSERT_TRUE(FadeIn(menus_->missionSelection)) << "Return on the main menu: no mission selection";
    ASSERT_TRUE(FocusItem(menus_->missionSelection, 0));
    Tap(Key::Return);
    ASSERT_TRUE(FadeIn(menus_->missionBriefing)) << "Return on a mission: no briefing";
    Tap(Key::Return);
    ASSERT_TRUE(FadeIn(menus_->singlePlayer)) << "Return on the briefing: no single-player screen";
    ASSERT_NO_FATAL_FAILURE(LoadAndTakeOff());
    EXPECT_EQ(menus_->gameScreen->netClient, nullptr) << "a single-player game without the network";

    auto* own = dynamic_cast<units::Fighter*>(Fighters()->GetPlayerFighter());
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->name.View(), "Player");
    EXPECT_TRUE(own->IsLocalPlayer()) << "the player's aircraft is not flown here";
    EXPECT_EQ(own->target->GetHealth(nullptr), player::Player::FullHealth) << "not the player's health";
    const float fuel = own->fuel;
    EXPECT_NE(own->hitFlashEnabled, 0) << "hits would not flash";

    // Straight and level for a while, by the mouse.
    gunpilot::Gunner pilot;
    step_ = SteerStep;
    const float height = PositionOf(*own).y;
    for (int i = 0; i < MissionFrames && engine_->current == menus_->gameScreen.get(); ++i) {
        const gunpilot::Hands hands = pilot.Level(*own, Stick(), height, step_);
        if (hands.dx != 0 || hands.dy != 0) Motion(hands.dx, hands.dy);
        Frame();
    }
    ASSERT_EQ(engine_->current, menus_->gameScreen.get()) << "the mission ended";
    EXPECT_LT(own->fuel, fuel) << "the engine burns no fuel";
    const RenderFacility::PixelArray view = Capture();
    ASSERT_EQ(view.size(), size_t(Width) * Height);
    testing::SavePpm("pictures", "network_series_mission_hud", view, Width, Height);
    // The health bar at the bottom (x 190 to 445, y 561 to 573) is full: its right half, past
    // the fifth of the bar that an aircraft of another machine's scale would fill, is green.
    int green = 0;
    for (int y = 561; y < 573; ++y)
        for (int x = 330; x < 440; ++x) {
            const uint32_t c = view[size_t(y) * Width + size_t(x)];
            const int r = int((c >> 16) & 0xFF), g = int((c >> 8) & 0xFF), b = int(c & 0xFF);
            green += g > 150 && g > r + 60 && g > b + 60 ? 1 : 0;
        }
    EXPECT_GT(green, 300) << "the health bar is not full";
}

}  // namespace
}  // namespace zk
