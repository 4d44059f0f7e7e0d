// A network match between two processes of the whole program on loopback, each with its own
// settings folder, driven only by SDL events, the console and what the screens show: this test
// binary runs itself again as the second player. The host hosts a session with a kill limit of
// one; the other process finds it on the session list, joins, both name themselves, a chat line
// reaches both, both switch their ready lights on, the host starts, both load and fly, each sees
// the other's fighter follow its pilot's throttle, the host's fighter shoots the other one down,
// both hold the same score table and both end on the multiplayer highscores with the same rows.
// A second run: the host leaving the lobby sends the other player back to the session list.
#include "game/player/tests/FrontEndRig.h"

#include "game/app/ChatBox.h"
#include "game/app/MPLoadingScreen.h"
#include "game/app/MultiplayerScreens.h"
#include "game/units/Fighter.h"
#include "game/units/FighterEquipment.h"
#include "game/units/FighterManager.h"
#include "game/world/GameServices.h"
#include "game/world/Target.h"

#include "engine/net/NetClient.h"
#include "engine/net/NetServer.h"
#include "engine/ui/ListItem.h"
#include "engine/ui/TextEditItem.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace zk {
namespace {

// Within this binary's range 45680-45689; the hostile-peer test uses 45690 and up.
constexpr uint32_t MatchPort = 45680;
constexpr uint32_t LeavePort = 45681;
// "<port> <result file>" in the second process.
constexpr const char* RoleVariable = "ZK_NETWORK_MATCH_ROLE";

// Frame caps. The other process needs real time (its start, its own menus, the network), so the
// waits on it are long; every such frame also yields a little of the processor to it.
constexpr int LocalFrames = 400;
constexpr int PeerFrames = 6000;
// Once loaded, each update of a network loading screen sleeps a second.
constexpr int LoadingFrames = 600;
// In play a frame draws the world: far fewer of them.
constexpr int MatchFrames = 1500;

constexpr const char* HostName = "Hostie";
constexpr const char* GuestName = "Farpilot";
constexpr const char* ChatText = "hello over there";
constexpr float HostThrottle = 9.0f;
constexpr float GuestThrottle = 2.0f;

struct Role {
    uint32_t port = 0;
    std::string resultFile;
};

bool ChildRole(Role* role) {
    const char* text = std::getenv(RoleVariable);
    if (!text) return false;
    std::istringstream in(text);
    in >> role->port >> role->resultFile;
    return true;
}

// The second process writes what it saw, one "key value" line each, as it goes.
class ResultFile {
public:
    explicit ResultFile(const std::string& path) : out_(path, std::ios::trunc) {}
    template <typename T>
    void Put(const std::string& key, const T& value) {
        out_ << key << ' ' << value << '\n';
        out_.flush();
    }

private:
    std::ofstream out_;
};

std::map<std::string, std::string> ReadResults(const std::string& path) {
    std::map<std::string, std::string> results;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        const size_t blank = line.find(' ');
        if (blank == std::string::npos) {
            results[line] = "";
        } else {
            results[line.substr(0, blank)] = line.substr(blank + 1);
        }
    }
    return results;
}

std::string Text(int key) { return std::string(Engine::Get().language.GetText(key).View()); }

float Distance(const Vector3& a, const Vector3& b) {
    const Vector3 d = a - b;
    return std::sqrt(d.Dot(d));
}

Vector3 PositionOf(units::Fighter& f) {
    Vector3 p;
    f.GetTargetBody()->GetPosition(p);
    return p;
}

std::string ScoreText(const GameApp& app) {
    std::string text;
    for (const GameApp::Score& s : app.scores) text += std::to_string(s.kills) + "," + std::to_string(s.deaths) + ";";
    return text;
}

std::string HighscoreText(const app::MPHighscoresScreen& screen) {
    std::string text;
    for (size_t i = 0; i < screen.scores.size(); ++i) {
        text += std::string(i < screen.names.size() ? screen.names[i].View() : "") + "/" +
                std::string(i < screen.fighterTypes.size() ? screen.fighterTypes[i].View() : "") + "/" +
                std::to_string(screen.scores[i].kills) + "/" + std::to_string(screen.scores[i].deaths) + ";";
    }
    return text;
}

class NetworkMatch : public frontendtest::MultiplayerRig {
protected:
    // The second process's parts run only there, the host's parts only in the first process:
    // the rig is not even started for a part that skips.
    void SetUp() override {
        Role role;
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        if (name.starts_with("Guest") != ChildRole(&role)) GTEST_SKIP() << "a part of the other process";
        rigUp_ = true;
        frontendtest::MultiplayerRig::SetUp();
    }

    void TearDown() override {
        if (child_ > 0) {
            // A child still running here means the test failed already; it must not outlive it.
            ::kill(child_, SIGKILL);
            int status = 0;
            ::waitpid(child_, &status, 0);
            child_ = 0;
        }
        if (!resultFile_.empty()) {
            if (HasFailure()) {
                for (const auto& [key, value] : PeerResults()) std::fprintf(stderr, "second process: %s %s\n", key.c_str(), value.c_str());
            }
            std::error_code ec;
            std::filesystem::remove(resultFile_, ec);
        }
        if (rigUp_) frontendtest::MultiplayerRig::TearDown();
    }

    bool UntilPeer(const std::function<bool()>& done, int cap = PeerFrames) { return Until(done, cap, true); }

    std::string FighterIds() {
        std::string ids = "fighters";
        for (units::Fighter* f : PlayerFighters()) ids += " " + std::to_string(f ? f->netId : -99);
        if (auto* loading = dynamic_cast<app::MPLoadingScreen*>(engine_->current))
            ids += ", loading screen started " + std::to_string(loading->started) + " initialised " +
                   std::to_string(menus_->gameScreen->IsInitialised());
        return ids;
    }

    std::string ScreenName() {
        MLP* s = engine_->current;
        if (s == &Select()) return "session list";
        if (s == &Lobby()) return "lobby (fade " + std::to_string(Lobby().fade) + ")";
        if (s == &menus_->mainMenu) return "main menu";
        if (s == menus_->gameScreen.get()) return "in-game screen";
        if (s == &menus_->mpHighscores) return "multiplayer highscores";
        if (dynamic_cast<app::MPLoadingScreen*>(s)) return "network loading screen";
        return s ? "another screen" : "none";
    }

    // Row 0 of the session list names an open session (status text 3000); Return on it joins.
    void JoinFirstSession(ResultFile* report) {
        MenuItem* row = Select().Item(0);
        ASSERT_NE(row, nullptr);
        auto found = [&] { return row->IsEnabled() && row->textLines.size() == 4 && !row->textLines[1].text.IsEmpty(); };
        bool seen = UntilPeer(found, PeerFrames / 2);
        if (!seen) {
            // The search of the entry found nothing: the address of this machine, typed in.
            ASSERT_TRUE(FocusItem(Select(), app::MPSelectScreen::AddressItem));
            Tap(Key::Return);
            Type("127.0.0.1");
            Tap(Key::Return);
            seen = UntilPeer(found, PeerFrames / 2);
        }
        ASSERT_TRUE(seen) << "the host's session never showed on the session list";
        const std::string status(row->textLines[1].text.View());
        if (report) report->Put("status", status);
        EXPECT_EQ(status, Text(3000)) << "an open session shows status text 3000";
        ASSERT_TRUE(FocusItem(Select(), 0));
        Tap(Key::Return);
        ASSERT_TRUE(FadeIn(Lobby())) << "Return on the session row: no lobby (" << ScreenName() << ", focus "
                                     << Select().focus << ", connected " << Select().client->connected.load() << ")";
        EXPECT_FALSE(Lobby().netServer) << "a member's lobby has no server";
        ASSERT_TRUE(Lobby().netClient);
    }

    // The own row's name field: focused, emptied, typed, committed.
    void NameSelf(const char* name) {
        const int32_t own = OwnIndex();
        ASSERT_GE(own, 0);
        ASSERT_TRUE(FocusItem(Lobby(), own)) << "the own row takes the focus";
        auto* field = dynamic_cast<TextEditItem*>(Lobby().Item(own));
        ASSERT_NE(field, nullptr);
        Tap(Key::Return);
        ASSERT_TRUE(field->IsEditing());
        for (int i = 0; i < 64 && !field->edited.text.IsEmpty(); ++i) Tap(Key::Backspace);
        Type(name);
        Tap(Key::Return);
        ASSERT_FALSE(field->IsEditing());
        EXPECT_EQ(std::string(Lobby().name.View()), name);
    }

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
    bool ChatHolds(const std::string& line) {
        app::ChatBox* chat = Lobby().Chat();
        if (!chat) return false;
        for (const SharedString& l : chat->history)
            if (l.View() == line) return true;
        return false;
    }

    // Runs this binary again as the second player of the named role test.
    void SpawnPeer(const char* roleTest, uint32_t port) {
        resultFile_ = (std::filesystem::temp_directory_path() / ("zkmatch_" + std::to_string(::getpid()) + ".txt")).string();
        std::filesystem::remove(resultFile_);
        const std::string variable = std::string(RoleVariable) + "=" + std::to_string(port) + " " + resultFile_;
        std::vector<std::string> env{variable};
        for (char** e = environ; *e; ++e) {
            if (std::string_view(*e).starts_with(std::string(RoleVariable) + "=")) continue;
            env.emplace_back(*e);
        }
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string self = "/proc/self/exe", filter = std::string("--gtest_filter=NetworkMatch.") + roleTest;
        char* argv[] = {self.data(), filter.data(), nullptr};
        ASSERT_EQ(posix_spawn(&child_, "/proc/self/exe", nullptr, nullptr, argv, envp.data()), 0);
    }
    bool PeerRunning() {
        if (child_ <= 0) return false;
        if (::waitpid(child_, &childStatus_, WNOHANG) == child_) {
            child_ = 0;
            return false;
        }
        return true;
    }
    // Frames (the network goes on) until the second process has ended; true when it passed.
    bool PeerPassed() {
        UntilPeer([&] { return !PeerRunning(); });
        return child_ == 0 && WIFEXITED(childStatus_) && WEXITSTATUS(childStatus_) == 0;
    }
    std::map<std::string, std::string> PeerResults() { return ReadResults(resultFile_); }

    // Into play after the start message: the loading screen, then the in-game screen with the
    // match set up.
    void LoadMatch() {
        // Frames of a slow machine: the loading bar takes fewer of them.
        step_ = 0.5f;
        ASSERT_TRUE(UntilPeer([&] { return dynamic_cast<app::MPLoadingScreen*>(engine_->current) != nullptr; }, LocalFrames))
            << "the start message: no loading screen";
        ASSERT_TRUE(UntilPeer([&] { return MatchSetUp(2); }, LoadingFrames))
            << "the match never started with two fighters: " << ScreenName() << ", " << FighterIds();
        step_ = 0.1f;
        ASSERT_NE(Fighters(), nullptr);
        EXPECT_EQ(Fighters()->LocalPlayerIndex(), OwnIndex());
        EXPECT_EQ(app_->multiplayerKillLimit, 1);
    }

    // Flies on until the other player's fighter shows the throttle its pilot chose (only the
    // replicated state can set it here), with the own throttle kept at `own` by its digit key
    // (0: left alone). A second go message sets the match up afresh, so the key is pressed again
    // whenever the own throttle is not the chosen one.
    void FlyUntilOtherThrottle(float own, int32_t other, float throttle, ResultFile* report) {
        Vector3 before;
        bool placed = false;
        auto seen = [&] {
            const std::vector<units::Fighter*> list = PlayerFighters();
            if (list.size() != 2) return false;
            units::Fighter* mine = list[static_cast<size_t>(OwnIndex())];
            if (own != 0.0f && mine->throttle != own) Tap(Key::Digit1 + static_cast<int>(own) - 1);
            units::Fighter* theirs = list[static_cast<size_t>(other)];
            if (theirs->throttle != throttle) return false;
            if (!placed) {
                before = PositionOf(*theirs);
                placed = true;
            }
            // It moves on.
            return Distance(PositionOf(*theirs), before) > 1.0f;
        };
        ASSERT_TRUE(UntilPeer(seen, MatchFrames)) << "the other player's fighter never flew with its pilot's throttle";
        units::Fighter* theirs = PlayerFighters()[static_cast<size_t>(other)];
        const Vector3 after = PositionOf(*theirs);
        EXPECT_TRUE(std::isfinite(after.x) && std::isfinite(after.y) && std::isfinite(after.z));
        if (report) {
            report->Put("other_throttle", theirs->throttle);
            report->Put("other_moved", Distance(after, before));
        }
    }
    // The own throttle by its digit key.
    void SetThrottle(float value) {
        Tap(Key::Digit1 + static_cast<int>(value) - 1);
        EXPECT_EQ(PlayerFighters().at(static_cast<size_t>(OwnIndex()))->throttle, value);
    }

    bool rigUp_ = false;
    pid_t child_ = 0;
    int childStatus_ = -1;
    std::string resultFile_;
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

    ASSERT_NO_FATAL_FAILURE(LoadMatch());
    report.Put("match", 1);
    report.Put("own_index", OwnIndex());
    // The host answers the own throttle with its own only once it has seen it.
    ASSERT_NO_FATAL_FAILURE(SetThrottle(GuestThrottle));
    ASSERT_NO_FATAL_FAILURE(FlyUntilOtherThrottle(GuestThrottle, 0, HostThrottle, &report));
    report.Put("seen_flying", 1);

    // The host's fighter shoots this one down: its gun's hit on this fighter, as the hit test of
    // the physics world reports it (the two aircraft start far apart, so no key input can aim it).
    std::vector<units::Fighter*> list = PlayerFighters();
    units::Fighter* host = list.at(0);
    units::Fighter* own = list.at(1);
    ASSERT_NE(host->guns[0], nullptr);
    units::FighterGun& gun = *host->guns[0];
    for (int i = 0; i < 100 && own->GetHealth(false) > 0.0f; ++i) {
        gun.shotPending = true;
        gun.shotTimer = 0.0f;
        Vector3 at = PositionOf(*own), normal(0.0f, 1.0f, 0.0f);
        float depth = 0.0f;
        gun.OnContact(nullptr, own->collisionBox, &at, &normal, &depth);
    }
    ASSERT_LE(own->GetHealth(false), 0.0f) << "the hits never killed this fighter";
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
    ASSERT_NO_FATAL_FAILURE(OpenSessionList());
    ASSERT_NO_FATAL_FAILURE(HostSession());
    ASSERT_EQ(OwnIndex(), 0);
    ASSERT_NO_FATAL_FAILURE(NameSelf(HostName));
    // A kill limit of one through its list.
    ASSERT_TRUE(FocusItem(Lobby(), app::MPStartScreen::KillLimitItem));
    Tap(Key::Return);
    EXPECT_EQ(app::KillLimitSetting::Instance().value.AsInt(), 1);
    EXPECT_EQ(Lobby().record.killLimit, 1);

    ASSERT_NO_FATAL_FAILURE(SpawnPeer("GuestOfTheMatch", MatchPort));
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

    ASSERT_NO_FATAL_FAILURE(LoadMatch());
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
    ASSERT_NO_FATAL_FAILURE(OpenSessionList());
    ASSERT_NO_FATAL_FAILURE(HostSession());
    ASSERT_NO_FATAL_FAILURE(SpawnPeer("GuestOfTheLeftLobby", LeavePort));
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
