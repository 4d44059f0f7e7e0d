#pragma once

// Network games between processes of the whole program on loopback: the test binary runs itself
// again for the other players' roles, each with its own settings folder, and each such process
// writes what it saw into a file of "key value" lines that the first process reads. Everything
// is driven by SDL events, the console and what the screens show.
#include "game/e2e/FrontEndRig.h"

#include "game/app/ChatBox.h"
#include "game/app/MPLoadingScreen.h"
#include "game/app/MultiplayerScreens.h"
#include "game/units/Fighter.h"
#include "game/units/FighterEquipment.h"
#include "game/units/FighterManager.h"

#include "engine/net/NetClient.h"
#include "engine/ui/TextEditItem.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace zk::networktest {

// Frame caps. The other processes need real time (their start, their own menus, the network),
// so the waits on them are long; every such frame also yields a little of the processor.
constexpr int LocalFrames = 400;
constexpr int PeerFrames = 6000;
// Once loaded, each update of a network loading screen sleeps a second.
constexpr int LoadingFrames = 600;
// In play a frame draws the world: far fewer of them.
constexpr int MatchFrames = 1500;
// Seconds a frame in the menus, in the match's loading (until the mission has started) and in
// play: a slow machine's frames, so that fades, the loading bar and the match clock need few of
// them. Menu frames stay below the key repeat's first delay (0.25 s), so a tap is one press.
constexpr float MenuStep = 0.1f;
constexpr float LoadingStep = 1.0f;
constexpr float MatchStep = 0.5f;
// While a frame waits on another process, it leaves the processor to the others for this long.
constexpr int PeerWaitMs = 100;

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

inline std::map<std::string, std::string> ReadResults(const std::string& path) {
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

inline std::string Text(int key) { return std::string(Engine::Get().language.GetText(key).View()); }

inline float Distance(const Vector3& a, const Vector3& b) {
    const Vector3 d = a - b;
    return std::sqrt(d.Dot(d));
}

inline Vector3 PositionOf(units::Fighter& f) {
    Vector3 p;
    f.GetTargetBody()->GetPosition(p);
    return p;
}

// "kills,deaths;" of each of the eight rows.
inline std::string ScoreText(const GameApp& app) {
    std::string text;
    for (const GameApp::Score& s : app.scores) text += std::to_string(s.kills) + "," + std::to_string(s.deaths) + ";";
    return text;
}

// What a process of another role is told: "<session port> <result file>".
struct Role {
    uint32_t port = 0;
    std::string resultFile;
};

class PeerRig : public frontendtest::MultiplayerRig {
protected:
    // The shooter's gun hits the victim, as the physics world's hit test reports a hit, until
    // the victim dies (the aircraft start far apart, so no key input can aim one at the other).
    static void ShootDown(units::Fighter& shooter, units::Fighter& victim) {
        ASSERT_NE(shooter.guns[0], nullptr);
        units::FighterGun& gun = *shooter.guns[0];
        for (int i = 0; i < 100 && victim.GetHealth(false) > 0.0f; ++i) {
            gun.shotPending = true;
            gun.shotTimer = 0.0f;
            Vector3 at = PositionOf(victim), normal(0.0f, 1.0f, 0.0f);
            float depth = 0.0f;
            gun.OnContact(nullptr, victim.collisionBox, &at, &normal, &depth);
        }
        ASSERT_LE(victim.GetHealth(false), 0.0f) << "the hits never killed the fighter";
    }
    // variable: the environment variable that carries a role; suite: the test suite's name.
    PeerRig(const char* variable, const char* suite) : variable_(variable), suite_(suite) {}

    bool ChildRole(Role* role) const {
        const char* text = std::getenv(variable_);
        if (!text) return false;
        std::istringstream in(text);
        in >> role->port >> role->resultFile;
        return true;
    }

    // The other processes' parts (tests named "Guest...") run only there, the first process's
    // parts only in the first process: the rig is not even started for a part that skips.
    void SetUp() override {
        Role role;
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        if (name.starts_with("Guest") != ChildRole(&role)) GTEST_SKIP() << "a part of another process";
        rigUp_ = true;
        frontendtest::MultiplayerRig::SetUp();
        step_ = MenuStep;
    }

    void TearDown() override {
        for (size_t i = 0; i < peers_.size(); ++i) {
            Peer& peer = peers_[i];
            // A process still running here means the test failed already; it must not outlive it.
            if (peer.pid > 0) KillPeer(i);
            if (HasFailure()) {
                for (const auto& [key, value] : ReadResults(peer.resultFile))
                    std::fprintf(stderr, "process %zu: %s %s\n", i + 1, key.c_str(), value.c_str());
            }
            std::error_code ec;
            std::filesystem::remove(peer.resultFile, ec);
        }
        if (rigUp_) frontendtest::MultiplayerRig::TearDown();
    }

    // Frames until done, each leaving the processor to the other processes for a while (their
    // start, their own frames and the network take real time); false when the cap is reached.
    bool UntilPeer(const std::function<bool()>& done, int cap = PeerFrames) {
        for (int i = 0; i < cap; ++i) {
            if (done()) return true;
            Frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(PeerWaitMs));
        }
        return done();
    }

    // Runs this binary again for the named role test; returns the process's number.
    size_t SpawnPeer(const char* roleTest, uint32_t port) {
        Peer peer;
        peer.resultFile = (std::filesystem::temp_directory_path() /
                           ("zkpeer_" + std::to_string(::getpid()) + "_" + std::to_string(peers_.size()) + ".txt"))
                              .string();
        std::filesystem::remove(peer.resultFile);
        const std::string prefix = std::string(variable_) + "=";
        const std::string variable = prefix + std::to_string(port) + " " + peer.resultFile;
        std::vector<std::string> env{variable};
        for (char** e = environ; *e; ++e) {
            if (std::string_view(*e).starts_with(prefix)) continue;
            env.emplace_back(*e);
        }
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string self = "/proc/self/exe", filter = "--gtest_filter=" + suite_ + "." + roleTest;
        char* argv[] = {self.data(), filter.data(), nullptr};
        const int spawned = posix_spawn(&peer.pid, "/proc/self/exe", nullptr, nullptr, argv, envp.data());
        EXPECT_EQ(spawned, 0) << "the process for " << roleTest << " was not started";
        if (spawned != 0) peer.pid = 0;
        peers_.push_back(peer);
        return peers_.size() - 1;
    }
    bool PeerRunning(size_t i = 0) {
        Peer& peer = peers_.at(i);
        if (peer.pid <= 0) return false;
        if (::waitpid(peer.pid, &peer.status, WNOHANG) == peer.pid) {
            peer.pid = 0;
            return false;
        }
        return true;
    }
    // Frames (the network goes on) until the process has ended; true when it passed.
    bool PeerPassed(size_t i = 0) {
        UntilPeer([&] { return !PeerRunning(i); });
        const Peer& peer = peers_.at(i);
        return peer.pid == 0 && WIFEXITED(peer.status) && WEXITSTATUS(peer.status) == 0;
    }
    // The process killed at once (no clean-up of its own runs): its settings folder goes too.
    void KillPeer(size_t i) {
        Peer& peer = peers_.at(i);
        if (peer.pid <= 0) return;
        ::kill(peer.pid, SIGKILL);
        ::waitpid(peer.pid, &peer.status, 0);
        std::error_code ec;
        std::filesystem::remove_all(std::filesystem::temp_directory_path() / ("zkfront_" + std::to_string(peer.pid)), ec);
        peer.pid = 0;
    }
    std::map<std::string, std::string> PeerResults(size_t i = 0) { return ReadResults(peers_.at(i).resultFile); }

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

    // Frames until row 0 of the session list names a session; when the search of the entry
    // finds nothing, the address of this machine is typed in. False when none shows.
    bool FindSession() {
        MenuItem* row = Select().Item(0);
        if (row == nullptr) return false;
        auto found = [&] { return row->IsEnabled() && row->textLines.size() == 4 && !row->textLines[1].text.IsEmpty(); };
        if (UntilPeer(found, PeerFrames / 2)) return true;
        if (!FocusItem(Select(), app::MPSelectScreen::AddressItem)) return false;
        Tap(Key::Return);
        Type("127.0.0.1");
        Tap(Key::Return);
        return UntilPeer(found, PeerFrames / 2);
    }
    // The status text of row 0.
    std::string SessionStatus() {
        MenuItem* row = Select().Item(0);
        return row && row->textLines.size() == 4 ? std::string(row->textLines[1].text.View()) : std::string();
    }

    // Row 0 of the session list names an open session (status text 3000); Return on it joins.
    void JoinFirstSession(ResultFile* report) {
        ASSERT_TRUE(FindSession()) << "the host's session never showed on the session list";
        const std::string status = SessionStatus();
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
    void NameSelf(const std::string& name) {
        const int32_t own = OwnIndex();
        ASSERT_GE(own, 0);
        ASSERT_TRUE(FocusItem(Lobby(), own)) << "the own row takes the focus";
        auto* field = dynamic_cast<TextEditItem*>(Lobby().Item(own));
        ASSERT_NE(field, nullptr);
        Tap(Key::Return);
        ASSERT_TRUE(field->IsEditing());
        for (int i = 0; i < 64 && !field->edited.text.IsEmpty(); ++i) Tap(Key::Backspace);
        Type(name.c_str());
        Tap(Key::Return);
        ASSERT_FALSE(field->IsEditing());
        EXPECT_EQ(std::string(Lobby().name.View()), name);
    }

    // Into play after the start message: the loading screen, then the in-game screen with the
    // match set up for the given number of players.
    void LoadMatch(size_t players) {
        ASSERT_TRUE(UntilPeer([&] { return dynamic_cast<app::MPLoadingScreen*>(engine_->current) != nullptr; }, LocalFrames))
            << "the start message: no loading screen";
        const auto setUp = [&] {
            step_ = menus_->gameScreen->IsInitialised() ? MatchStep : LoadingStep;
            return MatchSetUp(players);
        };
        ASSERT_TRUE(UntilPeer(setUp, LoadingFrames))
            << "the match never started with " << players << " fighters: " << ScreenName() << ", " << FighterIds();
        step_ = MatchStep;
        ASSERT_NE(Fighters(), nullptr);
        EXPECT_EQ(Fighters()->LocalPlayerIndex(), OwnIndex());
    }

    // The own throttle by its digit key.
    void SetThrottle(float value) {
        Tap(Key::Digit1 + static_cast<int>(value) - 1);
        EXPECT_EQ(PlayerFighters().at(static_cast<size_t>(Fighters()->LocalPlayerIndex()))->throttle, value);
    }

    // Whether a player's fighter flies with the throttle its pilot chose (only the replicated
    // state sets another player's) and has moved on since it was first seen with it.
    struct FlightWatch {
        bool placed = false;
        Vector3 before;
        float moved = 0.0f;
    };
    bool FliesWith(size_t other, float throttle, FlightWatch& watch) {
        const std::vector<units::Fighter*> list = PlayerFighters();
        if (other >= list.size() || list[other] == nullptr) return false;
        units::Fighter* theirs = list[other];
        if (theirs->throttle != throttle) return false;
        const Vector3 at = PositionOf(*theirs);
        if (!std::isfinite(at.x) || !std::isfinite(at.y) || !std::isfinite(at.z)) return false;
        if (!watch.placed) {
            watch.before = at;
            watch.placed = true;
        }
        watch.moved = Distance(at, watch.before);
        return watch.moved > 1.0f;
    }

    bool ChatHolds(const std::string& line) {
        app::ChatBox* chat = Lobby().Chat();
        if (!chat) return false;
        for (const SharedString& l : chat->history)
            if (l.View() == line) return true;
        return false;
    }

    bool rigUp_ = false;

private:
    struct Peer {
        pid_t pid = 0;
        int status = -1;
        std::string resultFile;
    };
    const char* variable_;
    std::string suite_;
    std::vector<Peer> peers_;
};

}  // namespace zk::networktest
