// Two network matches in a row between the same two processes of the whole program, then a
// single-player mission in one of them, all driven by SDL events and what the screens show (this
// test binary runs itself again as the second player; both play the seed printed, which
// CORVANE2_SEED gives them both). The first process hosts the first match on the air map (whose
// mission file is the first single-player mission's); the players name themselves "Alpha" and
// "Bravo" in the lobby and Bravo picks the F14. Each loading screen names its own pilot with the
// lobby's name and aircraft. No single-player text shows at any moment of either match. Once
// the first match runs, the host leaves it through the menus (Escape, then "Single player"): its
// guest is back on the session list within a few seconds, told that the connection to the host
// was lost. Then the second process hosts on the same port, the lobby names are the ones kept
// from the first visit, and a match to one kill is played on the air map (open sky for a
// chase): the first process's pilot shoots the other's aircraft down with the guns, and the kill
// ends the match with the same scores on both screens. Then the first process flies the first mission: the
// aircraft is the player's (it is flown here, hits would flash, it has the player's health and
// the HUD's health bar shows it full, it burns fuel).
// The pictures are written under $ZK_TEST_BINARY_DIR/pictures:
// "network_series_loading", "network_series_peer_loading": each process's loading screen of the
//     first match (its pilot's name and aircraft at the top left; once loaded, the host's line
//     says its key starts the match, the guest's that it waits for the host);
// "network_series_match1_hud", "network_series_peer_match1_hud": each process's view of the
//     first match (the HUD, the score table at the top right, no mission message);
// "network_series_peer_host_left": the second process's session list after the host left;
// "network_series_match2_highscores": the first process's highscores of the second match (Alpha
//     with the kill first, Bravo with the death);
// "network_series_mission_hud": the first mission in play, the player's HUD with a full health
//     bar, the radar with the two bandits.
#include "game/e2e/NetworkPeers.h"

#include "game/app/HighscoresScreen.h"
#include "game/app/MissionLoadingScreen.h"
#include "game/mission/MissionRunner.h"
#include "game/player/Player.h"
#include "game/world/MapKind.h"

#include <algorithm>
#include <chrono>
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
// Seconds a frame while the pilot steers (level flight, the mission's flight).
constexpr float SteerStep = 0.1f;
// The match's seconds after which the view is taken.
constexpr float PictureTime = 8.0f;
// The throttles of the second match's dogfight: the one chased flies slowly, the chaser fast.
constexpr float TargetThrottle = 4.0f;
constexpr float ChaserThrottle = 9.0f;
// A guest whose host left is back on its session list within this many milliseconds: a few
// seconds of its slow frames, far below the network's time-out of 15 s.
constexpr int64_t HostLeftMs = 6000;
// Frames of the mission flown.
constexpr int MissionFrames = 60;
// Tries at hosting while the port is taken, and the frames waited between two.
constexpr int HostTries = 30;
constexpr int HostRetryFrames = 20;

// What the mission's message lines did during a match: every text shown, the longest any lines
// stayed, in seconds of play, and whether one said the mission failed.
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

    static int64_t NowMs() {
        // The system-wide monotonic clock: both processes read the same one.
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    // One frame of play, with the message lines looked at after it.
    void PlayFrame(MessageWatch& watch) {
        Frame();
        watch.Look(engine_->frameTime);
    }

    // The own row's name: typed in the first lobby, kept from then on.
    void Name(const std::string& name) {
        if (std::string(Lobby().name.View()) != name) ASSERT_NO_FATAL_FAILURE(NameSelf(name));
    }

    // The host's lobby: hosted from the session list (while the other process's last match
    // still holds the port, the list says that hosting failed, and the player tries again a
    // little later), named, the map and the limits chosen by keys, the other player awaited,
    // both lights on, started.
    void HostMatch(int32_t map, const char* mapText, int32_t killLimit, int32_t timeLimit, const std::string& name,
                   uint32_t profile, ResultFile* report = nullptr) {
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
            report->Put("entered_as", std::string(Lobby().name.View()));
            report->Put("hosting", 1);
        }
        ASSERT_EQ(OwnIndex(), 0);
        ASSERT_NO_FATAL_FAILURE(Name(name));
        ASSERT_NO_FATAL_FAILURE(ChooseFighter(profile));
        EXPECT_EQ(ChooseInList(app::MPStartScreen::MapItem, map), mapText);
        EXPECT_EQ(Lobby().record.mapKind, map);
        ChooseInList(app::MPStartScreen::KillLimitItem, killLimit);
        EXPECT_EQ(Lobby().record.killLimit, killLimit);
        ChooseInList(app::MPStartScreen::TimeLimitItem, timeLimit);
        EXPECT_EQ(Lobby().record.timeLimit, timeLimit);
        ASSERT_TRUE(UntilPeer([&] { return PlayerCount() == 2; })) << "the other player never joined";
        ClickReadyLight();
        ASSERT_TRUE(UntilPeer([&] { return PlayerReady(0); }, LocalFrames)) << "the ready light click";
        ASSERT_TRUE(UntilPeer([&] { return StartEnabled(); })) << "the other player never got ready";
        ASSERT_TRUE(FocusItem(Lobby(), app::MPStartScreen::StartItem));
        Tap(Key::Return);
    }

    int hostFailures_ = 0;

    // The member's lobby: the session found and joined, the name and the fighter chosen, the own
    // light on.
    void JoinMatch(const std::string& name, uint32_t profile, ResultFile* report = nullptr) {
        ASSERT_NO_FATAL_FAILURE(OpenSessionList());
        ASSERT_NO_FATAL_FAILURE(JoinFirstSession(nullptr));
        if (report) report->Put("entered_as", std::string(Lobby().name.View()));
        ASSERT_TRUE(UntilPeer([&] { return PlayerCount() == 2; })) << "the lobby never held two players";
        EXPECT_EQ(OwnIndex(), 1);
        ASSERT_NO_FATAL_FAILURE(Name(name));
        ASSERT_NO_FATAL_FAILURE(ChooseFighter(profile));
        ClickReadyLight();
        ASSERT_TRUE(UntilPeer([&] { return PlayerReady(1); }, LocalFrames)) << "the ready light click";
    }

    // The match's loading screen: its caption names the own pilot as the lobby did; the picture
    // is taken once the bar is full (or on its last frame when the match starts before).
    void WatchLoading(const std::string& caption, const std::string& picture, ResultFile* report) {
        ASSERT_TRUE(UntilLoading()) << "the start message: no loading screen";
        auto* loading = dynamic_cast<app::MPLoadingScreen*>(engine_->current);
        EXPECT_EQ(std::string(loading->caption.View()), caption) << "the loading screen's pilot";
        if (report) report->Put("caption", std::string(loading->caption.View()));
        step_ = LoadingStep;
        RenderFacility::PixelArray last;
        UntilPeer(
            [&] {
                if (engine_->current != loading) return true;
                last = Capture();
                return menus_->gameScreen->IsInitialised() && loading->shown >= 1.0f;
            },
            LoadingFrames);
        if (last.size() == size_t(Width) * Height) testing::SavePpm("pictures", picture, last, Width, Height);
    }

    // Into the match: the loading screen watched, then play with the match set up; no message
    // shows from the start on.
    void EnterMatch(int32_t map, const std::string& caption, const std::string& loadingPicture, MessageWatch& watch,
                    ResultFile* report) {
        ASSERT_NO_FATAL_FAILURE(WatchLoading(caption, loadingPicture, report));
        ASSERT_NO_FATAL_FAILURE(LoadMatch(2));
        watch.Look(0.0f);
        EXPECT_EQ(app_->multiplayerMapKind, map);
    }

    // Level flight, by the mouse, until the match time has passed PictureTime; the view is then
    // taken.
    void FlyToThePicture(const std::string& picture, MessageWatch& watch) {
        gunpilot::Gunner level;
        step_ = SteerStep;
        units::Fighter* own = OwnFighter();
        ASSERT_NE(own, nullptr);
        const float height = std::clamp(PositionOf(*own).y, SafeHeight, HighestTarget);
        for (int i = 0; i < MatchFrames && InPlay() && Pilot().matchTime < PictureTime; ++i) {
            if (own->target->GetHealth(nullptr) > 0.0f) {
                const gunpilot::Hands hands = level.Level(*own, Stick(), height, step_);
                if (hands.dx != 0 || hands.dy != 0) Motion(hands.dx, hands.dy);
            }
            PlayFrame(watch);
        }
        step_ = MatchStep;
        ASSERT_TRUE(InPlay()) << "the match ended early: " << ScreenName();
        ASSERT_GE(Pilot().matchTime, PictureTime);
        const RenderFacility::PixelArray view = Capture();
        ASSERT_EQ(view.size(), size_t(Width) * Height);
        testing::SavePpm("pictures", picture, view, Width, Height);
    }

    // What no match may show: any of a single-player mission's messages or its verdict.
    static void ExpectNoMissionText(const MessageWatch& watch, const char* match) {
        EXPECT_EQ(watch.Seen(), "") << match << ": a single-player message showed";
        EXPECT_EQ(watch.failure, "") << match << ": a single-player verdict showed";
    }
};

// ---- The second process's part; it skips when run alone. ----

TEST_F(NetworkSeries, PeerOfTheSeries) {
    Role role;
    ASSERT_TRUE(ChildRole(&role));
    ResultFile report(role.resultFile);
    report.Put("seed", seed_);
    app::MPSelectScreen::sessionPort = role.port;
    report.Put("started", 1);

    // The first match: this process joins as Bravo in the F14.
    ASSERT_NO_FATAL_FAILURE(JoinMatch("Bravo", 2));
    report.Put("joined1", 1);
    MessageWatch first;
    ASSERT_NO_FATAL_FAILURE(EnterMatch(MapAir, "Bravo (F14)", "network_series_peer_loading", first, &report));
    ASSERT_NO_FATAL_FAILURE(FlyToThePicture("network_series_peer_match1_hud", first));
    report.Put("match1", 1);
    // The host leaves through its menus: this pilot lands on the session list, told why.
    ASSERT_TRUE(UntilPeer(
        [&] {
            if (InPlay()) first.Look(engine_->frameTime);
            return engine_->current == &Select();
        },
        MatchFrames))
        << "the host left, this member is still on " << ScreenName();
    report.Put("back_at", NowMs());
    report.Put("notice", std::string(Select().notice.View()));
    ASSERT_TRUE(FadeIn(Select()));
    const RenderFacility::PixelArray list = Capture();
    ASSERT_EQ(list.size(), size_t(Width) * Height);
    testing::SavePpm("pictures", "network_series_peer_host_left", list, Width, Height);
    report.Put("seen1", first.Seen());
    report.Put("failure1", first.failure);

    // The second match: this process hosts on the same port, on the air map, to one kill, under the
    // name kept from the first lobby, and is shot down.
    ASSERT_NO_FATAL_FAILURE(HostMatch(MapAir, Text(600).c_str(), 1, 0, "Bravo", 2, &report));
    report.Put("hosted2", 1);
    MessageWatch second;
    ASSERT_NO_FATAL_FAILURE(EnterMatch(MapAir, "Bravo (F14)", "network_series_peer_loading2", second, nullptr));
    // A slow target, so that the chaser closes in.
    ASSERT_NO_FATAL_FAILURE(SetThrottle(TargetThrottle));
    report.Put("in_play2", 1);
    std::vector<float> falls;
    const bool down = FlyAsTarget(1, [&] { return app_->scores[0].deaths == 1 && app_->scores[1].kills == 1; }, &falls);
    second.Look(0.0f);
    report.Put("scores", ScoreText(*app_));
    ASSERT_TRUE(down) << "never shot down: " << ScoreText(*app_) << " after " << falls.size() << " hits";
    ASSERT_TRUE(UntilPeer([&] { return engine_->current == &menus_->mpHighscores; }, MatchFrames))
        << "no highscores after the kill limit";
    report.Put("seen2", second.Seen());
    report.Put("failure2", second.failure);
    step_ = MenuStep;
    Tap(Key::Return);
    ASSERT_TRUE(FadeIn(menus_->mainMenu)) << "Return on the highscores: no main menu";
    ExpectNoMissionText(first, "the first match");
    ExpectNoMissionText(second, "the second match");
    report.Put("done", 1);
}

// ---- The first process's side. ----

TEST_F(NetworkSeries, AHostLeavesItsMatchThenTheRolesSwapForAKillThenTheFirstMissionIsFlownAsThePlayers) {
    app::MPSelectScreen::sessionPort = SeriesPort;
    SpawnPeer("PeerOfTheSeries", SeriesPort);

    // The first match: this process hosts as Alpha, on the air map, to no limit.
    ASSERT_NO_FATAL_FAILURE(HostMatch(MapAir, Text(600).c_str(), 0, 0, "Alpha", 0));
    // The other process plays the seed printed here: one seed replays the whole run.
    EXPECT_EQ(PeerResults()["seed"], std::to_string(seed_)) << "the second process played another seed";
    MessageWatch first;
    ASSERT_NO_FATAL_FAILURE(EnterMatch(MapAir, "Alpha (F16)", "network_series_loading", first, nullptr));
    EXPECT_EQ(TypeOf(PlayerFighters().at(1)), "F14") << "the guest's chosen fighter";
    ASSERT_NO_FATAL_FAILURE(FlyToThePicture("network_series_match1_hud", first));
    ASSERT_TRUE(UntilPeer([&] { return !PeerRunning() || PeerResults()["match1"] == "1"; }, MatchFrames))
        << "the guest never flew the match";
    ASSERT_TRUE(PeerRunning()) << "the second process ended early";
    ExpectNoMissionText(first, "the first match (host)");

    // The host leaves: Escape to the menus, "Single player".
    step_ = MenuStep;
    Tap(Key::Escape);
    ASSERT_TRUE(FadeIn(menus_->mainMenu)) << "Escape in play: no main menu";
    ASSERT_NE(menus_->gameScreen->netClient, nullptr) << "Escape alone leaves the match running beneath the menus";
    ASSERT_TRUE(FocusItem(menus_->mainMenu, 0));
    const int64_t left = NowMs();
    Tap(Key::Return);
    EXPECT_EQ(menus_->gameScreen->netServer, nullptr) << "the host's server outlived its leaving";
    EXPECT_FALSE(menus_->resumeItem->IsEnabled()) << "nothing is left to resume";
    ASSERT_TRUE(FadeIn(menus_->missionSelection)) << "the single-player item: no mission selection";
    ASSERT_TRUE(UntilPeer([&] { return !PeerRunning() || PeerResults().count("back_at") == 1; }, MatchFrames))
        << "the guest never got back to the session list";
    std::map<std::string, std::string> seen = PeerResults();
    ASSERT_EQ(seen.count("back_at"), size_t(1)) << "the second process ended early";
    EXPECT_EQ(seen["notice"], Text(app::MPSelectScreen::HostLostText));
    const int64_t after = std::atoll(seen["back_at"].c_str()) - left;
    std::printf("the guest was back on its session list %lld ms after the host left\n", static_cast<long long>(after));
    EXPECT_LT(after, HostLeftMs) << "the guest was told only after the network's time-out";

    // The second match: the other process hosts on the same port, this one joins, under the
    // name kept from the first lobby, and shoots the host's aircraft down.
    ASSERT_TRUE(UntilPeer([&] { return !PeerRunning() || PeerResults()["hosting"] == "1"; }))
        << "the other process never hosted";
    ASSERT_TRUE(PeerRunning()) << "the second process ended early";
    ASSERT_NO_FATAL_FAILURE(JoinMatch("Alpha", 0));
    MessageWatch second;
    ASSERT_NO_FATAL_FAILURE(EnterMatch(MapAir, "Alpha (F16)", "network_series_loading2", second, nullptr));
    EXPECT_EQ(TypeOf(PlayerFighters().at(0)), "F14") << "the host's chosen fighter";
    // The chase begins once the one chased is seen flying with its slow throttle.
    ASSERT_NO_FATAL_FAILURE(SetThrottle(ChaserThrottle));
    FlightWatch target;
    ASSERT_TRUE(UntilPeer([&] { return !PeerRunning() || FliesWith(0, TargetThrottle, target); }, MatchFrames))
        << "the host's fighter was never seen flying with its pilot's throttle";
    ASSERT_TRUE(PeerRunning()) << "the second process ended early";
    GunRun run;
    const bool down = ShootDownByGuns(0, [&] { return !PeerRunning() || app_->scores[0].deaths == 1; }, &run);
    second.Look(0.0f);
    ASSERT_TRUE(down) << "the host's fighter was never shot down: " << ScoreText(*app_) << "; " << run.Text();
    EXPECT_EQ(ScoreText(*app_), "0,1;1,0;0,0;0,0;0,0;0,0;0,0;0,0;") << "one kill, one death";
    ASSERT_TRUE(UntilPeer([&] { return engine_->current == &menus_->mpHighscores; }, MatchFrames))
        << "no highscores after the kill limit";
    ASSERT_TRUE(FadeIn(menus_->mpHighscores));
    {
        const RenderFacility::PixelArray end = Capture();
        ASSERT_EQ(end.size(), size_t(Width) * Height);
        testing::SavePpm("pictures", "network_series_match2_highscores", end, Width, Height);
    }
    ExpectNoMissionText(second, "the second match (member)");
    step_ = MenuStep;
    Tap(Key::Return);
    ASSERT_TRUE(FadeIn(menus_->mainMenu)) << "Return on the highscores: no main menu";
    ASSERT_TRUE(PeerPassed()) << "the second process failed (its output is above)";
    seen = PeerResults();
    EXPECT_EQ(seen["entered_as"], "Bravo") << "the name typed in the first lobby was not kept";
    EXPECT_EQ(seen["caption"], "Bravo (F14)");
    EXPECT_EQ(seen["scores"], ScoreText(*app_)) << "the kill counted differently on the two screens";
    EXPECT_EQ(seen["seen1"], "");
    EXPECT_EQ(seen["seen2"], "");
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
