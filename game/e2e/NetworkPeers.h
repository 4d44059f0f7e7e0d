#pragma once

// Network games between processes of the whole program on loopback: the test binary runs itself
// again for the other players' roles, each with its own settings folder, and each such process
// writes what it saw into a file of "key value" lines that the first process reads. Everything
// is driven by SDL events, the console and what the screens show.
#include "game/e2e/ChildProcess.h"
#include "game/e2e/FrontEndRig.h"
#include "game/e2e/GunPilot.h"

#include "game/app/ChatBox.h"
#include "game/app/MPLoadingScreen.h"
#include "game/app/MultiplayerScreens.h"
#include "game/player/Player.h"
#include "game/units/Fighter.h"
#include "game/units/FighterEquipment.h"
#include "game/units/FighterManager.h"
#include "game/units/FighterType.h"

#include "engine/net/NetClient.h"
#include "engine/ui/ListItem.h"
#include "engine/ui/TextEditItem.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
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
// Frames of a dogfight: from wherever the two aircraft start until one is down. A chase that
// loses the other aircraft after some hits needs the room for a second pass.
constexpr int DogfightFrames = 2500;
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
// In play, a frame that waits on the others is this long at most: the mouse pilot that holds the
// aircraft level meanwhile overshoots in half-second frames and dives.
constexpr float LevelStep = 0.1f;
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

// A UDP relay on loopback between the players who send to its port and a session on another
// port: each sender gets a socket of its own towards the session, whose answers go back to the
// sender from the relay's port, so the session's search answers and connections all pass through
// it. While dropping, every datagram either way is dropped: the traffic of the players behind it
// is lost, and no one is told. It runs on a thread of its own.
class LossyRelay {
public:
    LossyRelay(uint16_t port, uint16_t sessionPort) : session_(Loopback(sessionPort)) {
        listen_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const sockaddr_in at = Loopback(port);
        if (listen_ < 0 || ::bind(listen_, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0) {
            ADD_FAILURE() << "the relay could not take port " << port;
            return;
        }
        thread_ = std::thread([this] { Run(); });
    }
    ~LossyRelay() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        for (const Route& r : routes_) ::close(r.upstream);
        if (listen_ >= 0) ::close(listen_);
    }
    LossyRelay(const LossyRelay&) = delete;
    LossyRelay& operator=(const LossyRelay&) = delete;

    void Drop(bool on) { dropping_ = on; }
    uint64_t Passed() const { return passed_; }
    uint64_t Dropped() const { return dropped_; }

private:
    struct Route {
        sockaddr_in sender;
        int upstream;
    };
    static sockaddr_in Loopback(uint16_t port) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return a;
    }
    void Pass(int to, const uint8_t* data, ssize_t size, const sockaddr_in* where) {
        if (dropping_) {
            ++dropped_;
            return;
        }
        ++passed_;
        if (where) {
            ::sendto(to, data, static_cast<size_t>(size), 0, reinterpret_cast<const sockaddr*>(where), sizeof *where);
        } else {
            ::send(to, data, static_cast<size_t>(size), 0);
        }
    }
    void Run() {
        uint8_t buffer[65536];
        while (!stop_) {
            std::vector<pollfd> fds{{listen_, POLLIN, 0}};
            for (const Route& r : routes_) fds.push_back({r.upstream, POLLIN, 0});
            if (::poll(fds.data(), fds.size(), 20) <= 0) continue;
            if (fds[0].revents & POLLIN) {
                sockaddr_in from{};
                socklen_t length = sizeof from;
                const ssize_t n = ::recvfrom(listen_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
                if (n >= 0) {
                    Route* route = nullptr;
                    for (Route& r : routes_)
                        if (r.sender.sin_port == from.sin_port && r.sender.sin_addr.s_addr == from.sin_addr.s_addr) route = &r;
                    if (!route) {
                        const int up = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
                        if (up >= 0 && ::connect(up, reinterpret_cast<const sockaddr*>(&session_), sizeof session_) == 0) {
                            routes_.push_back(Route{from, up});
                            route = &routes_.back();
                        } else if (up >= 0) {
                            ::close(up);
                        }
                    }
                    if (route) Pass(route->upstream, buffer, n, nullptr);
                }
            }
            for (size_t i = 1; i < fds.size(); ++i) {
                if (!(fds[i].revents & POLLIN)) continue;
                const ssize_t n = ::recv(fds[i].fd, buffer, sizeof buffer, 0);
                if (n >= 0) Pass(listen_, buffer, n, &routes_[i - 1].sender);
            }
        }
    }

    sockaddr_in session_;
    int listen_ = -1;
    std::vector<Route> routes_;  // the relay's thread alone touches it once started
    std::atomic<bool> stop_{false};
    std::atomic<bool> dropping_{false};
    std::atomic<uint64_t> passed_{0};
    std::atomic<uint64_t> dropped_{0};
    std::thread thread_;
};

// What a process of another role is told: "<session port> <result file>".
struct Role {
    uint32_t port = 0;
    std::string resultFile;
};

class PeerRig : public frontendtest::MultiplayerRig {
protected:
    // variable: the environment variable that carries a role; suite: the test suite's name.
    PeerRig(const char* variable, const char* suite) : variable_(variable), suite_(suite) {}

    // The process that started this one (the third word of the role's variable).
    pid_t ParentOfPeer() const {
        std::istringstream in(std::getenv(variable_));
        std::string port, file;
        pid_t parent = 0;
        in >> port >> file >> parent;
        return parent;
    }
    bool ChildRole(Role* role) const {
        const char* text = std::getenv(variable_);
        if (!text) return false;
        std::istringstream in(text);
        in >> role->port >> role->resultFile;
        return true;
    }

    // The other processes' parts (tests named "Guest..." or, for a host run in another process,
    // "Peer...") run only there, the first process's parts only in the first process: the rig is
    // not even started for a part that skips.
    void SetUp() override {
        Role role;
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        const bool childPart = name.starts_with("Guest") || name.starts_with("Peer");
        if (childPart != ChildRole(&role)) GTEST_SKIP() << "a part of another process";
        // Another process's part ends with the process that started it (it holds the test's
        // output open, so CTest would wait on it and then leave it running).
        if (childPart) zk::testing::EndWithParent(ParentOfPeer());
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
            WaitFrame();
        }
        return done();
    }
    // One frame that leaves the processor to the others. In play the own pilot holds its
    // aircraft level meanwhile, as a waiting player would: left alone in half-second frames, it
    // swings between some 8000 and 0 in height within a minute, and a swing into the ground is a
    // crash that the score table counts. The slower the other processes, the longer the wait.
    void WaitFrame() {
        const float step = step_;
        if (HoldLevel()) step_ = std::min(step_, LevelStep);
        Frame();
        step_ = step;
        std::this_thread::sleep_for(std::chrono::milliseconds(PeerWaitMs));
    }

    // Runs this binary again for the named role test; returns the process's number. The process
    // plays this test's seed (the one printed), so that one seed replays every process of a run.
    size_t SpawnPeer(const char* roleTest, uint32_t port) {
        Peer peer;
        peer.resultFile = (std::filesystem::temp_directory_path() /
                           ("zkpeer_" + std::to_string(::getpid()) + "_" + std::to_string(peers_.size()) + ".txt"))
                              .string();
        std::filesystem::remove(peer.resultFile);
        const std::string prefix = std::string(variable_) + "=";
        const std::string seedPrefix = std::string(testing::SeedVariable) + "=";
        const std::string variable = prefix + std::to_string(port) + " " + peer.resultFile + " " + std::to_string(::getpid());
        std::vector<std::string> env{variable, seedPrefix + std::to_string(seed_)};
        for (char** e = environ; *e; ++e) {
            if (std::string_view(*e).starts_with(prefix) || std::string_view(*e).starts_with(seedPrefix)) continue;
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
                                     << Select().focus << ", connected "
                                     << (Select().client ? Select().client->connected.load() : false) << ")";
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

    // Until the start message brings the match's loading screen. A member's light goes off when
    // the host changes the match (every member confirms again), which can fall after the member
    // lit it: the member lights it again on seeing it off, as a player does. The start is the
    // host's, another process's: the wait is a peer's.
    bool UntilLoading() {
        return UntilPeer([&] {
            if (dynamic_cast<app::MPLoadingScreen*>(engine_->current) != nullptr) return true;
            if (engine_->current == &Lobby() && !Lobby().netServer && Lobby().fade == 0.0f && !Lobby().member.ready)
                ClickReadyLight();
            return false;
        });
    }

    // Into play after the start message: the loading screen, then the in-game screen with the
    // match set up for the given number of players.
    void LoadMatch(size_t players) {
        ASSERT_TRUE(UntilLoading()) << "the start message: no loading screen";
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

    // ---- Lobby choices, each made by keys on the lobby's items. ----

    // The host's session name: its item focused, Return, the old name erased, the new one
    // typed, Return.
    void NameSession(const std::string& session) {
        ASSERT_TRUE(FocusItem(Lobby(), app::MPStartScreen::SessionNameItem));
        auto* field = dynamic_cast<TextEditItem*>(Lobby().Item(app::MPStartScreen::SessionNameItem));
        ASSERT_NE(field, nullptr);
        ASSERT_TRUE(field->IsEnabled()) << "the host names the session";
        Tap(Key::Return);
        ASSERT_TRUE(field->IsEditing());
        for (int i = 0; i < 64 && !field->edited.text.IsEmpty(); ++i) Tap(Key::Backspace);
        Type(session.c_str());
        Tap(Key::Return);
        ASSERT_FALSE(field->IsEditing());
        EXPECT_EQ(std::string(SessionNameSetting::Instance().Get().View()), session);
    }
    // A list of the host's (map, limits): focused, then Return steps it forward (`back`: Left
    // steps it back) until it shows the entry; the entry's text is returned.
    std::string ChooseInList(int32_t item, int32_t entry, bool back = false) {
        EXPECT_TRUE(FocusItem(Lobby(), item));
        auto* list = dynamic_cast<ListItem*>(Lobby().Item(item));
        EXPECT_NE(list, nullptr);
        if (list == nullptr) return {};
        for (int i = 0; i < 64 && list->Selected() != entry; ++i) Tap(back ? Key::Left : Key::Return);
        EXPECT_EQ(list->Selected(), entry);
        return list->Selected() >= 0 ? std::string(list->values[static_cast<size_t>(list->Selected())].View()) : "";
    }
    // The own fighter: the own row focused, Right steps to the previous profile, Left to the
    // next; the picture drawn in the row changes with it.
    void ChooseFighter(uint32_t profile) {
        const int32_t own = OwnIndex();
        ASSERT_GE(own, 0);
        ASSERT_TRUE(FocusItem(Lobby(), own)) << "the own row takes the focus";
        for (int i = 0; i < 8 && Lobby().member.profile != profile; ++i) Tap(Key::Right);
        ASSERT_EQ(Lobby().member.profile, profile);
    }
    // The profile (the fighter) a player of the table chose, as this member's client holds it.
    std::string ProfileOf(int32_t index) {
        NetClient* client = Lobby().netClient.get();
        if (!client) return {};
        MutexLock lock(client->mutex);
        if (index < 0 || static_cast<size_t>(index) >= client->players.size()) return {};
        app::LobbyPlayerData data;
        if (!app::ParseLobbyPlayerData(client->players[static_cast<size_t>(index)].data, &data)) return {};
        return std::to_string(data.profile);
    }
    static std::string TypeOf(units::Fighter* f) {
        return f && f->type ? std::string(f->type->typeName.View()) : std::string();
    }

    // ---- A dogfight, flown by input on both sides. ----

    // Seconds a frame in a dogfight. Close by, both sides fly the program's own frame: a gun's
    // shot hits in the frame it is fired whatever that frame's length, so the one shot at needs
    // no shorter frames. The one being shot at flies every frame at the close step. The
    // chaser's frames are longer far off, so that it gains on the other in real time. Each side
    // reads the distance from what it sees, and the two views differ by the network's delay:
    // had the one chased lengthened its frames by its own view as well, near a threshold it
    // could fly twice the chaser's pace, which hid the closing speed from the chaser until it
    // was too late to slow down.
    static constexpr float CloseStep = frontendtest::ProgramFrame;
    static float ChaseStep(float distance) {
        if (distance > 8000.0f) return 0.25f;
        return distance > 3500.0f ? 0.1f : CloseStep;
    }
    // Far off, the chaser makes for no point lower than this; the one chased keeps a height
    // between the safe one and the highest: above that the flight pushes the nose down (from
    // 0.55 of the ceiling, 4950 on the land map), so a chaser trailing a little below could
    // not bring its nose up onto the other aircraft.
    static constexpr float ChaseFloor = 1500.0f;
    static constexpr float SafeHeight = 3000.0f;
    static constexpr float HighestTarget = 4000.0f;
    // A frame of a dogfight leaves the processor to the other processes for this long.
    static constexpr int DogfightWaitMs = 25;

    player::PlayerController& Stick() { return *dynamic_cast<player::Player&>(*app_->profile).controller; }
    units::Fighter* OwnFighter() {
        const std::vector<units::Fighter*> list = PlayerFighters();
        const int32_t own = Fighters() ? Fighters()->LocalPlayerIndex() : -1;
        return own >= 0 && static_cast<size_t>(own) < list.size() ? list[static_cast<size_t>(own)] : nullptr;
    }

    // What a gun run saw.
    struct GunRun {
        int frames = 0;
        int triggerFrames = 0;   // frames with the gun button held
        float closest = 1e9f;    // the nearest the two came
        float victimHealth = 0;  // the other aircraft's health as this member last saw it
        bool healthFell = false; // it fell once the button had been held
        std::string Text() const {
            return std::to_string(frames) + " frames, " + std::to_string(triggerFrames) + " with the trigger held, " +
                   "the nearest " + std::to_string(static_cast<int>(closest)) + ", its health last seen " +
                   std::to_string(static_cast<int>(victimHealth));
        }
    };
    // The own pilot goes after aircraft `victim` and shoots it down with the guns, by the mouse
    // (stick and left button) and the throttle digits only, until done() or the frame cap.
    // The hits themselves count on the victim's machine, where this aircraft's gun fire arrives
    // as messages; the kill comes back in the host's score table.
    bool ShootDownByGuns(size_t victim, const std::function<bool()>& done, GunRun* run) {
        gunpilot::Gunner gunner;
        bool held = false;
        float seenHealth = -1.0f;
        const auto hold = [&](bool on) {
            if (on == held) return;
            Button(SDL_BUTTON_LEFT, on);
            held = on;
        };
        bool finished = false;
        for (int i = 0; i < DogfightFrames && !(finished = done()); ++i) {
            units::Fighter* own = OwnFighter();
            const std::vector<units::Fighter*> list = PlayerFighters();
            if (own == nullptr || victim >= list.size() || list[victim] == nullptr) break;
            units::Fighter& other = *list[victim];
            const float distance = Distance(PositionOf(*own), PositionOf(other));
            run->closest = std::min(run->closest, distance);
            step_ = ChaseStep(distance);
            const gunpilot::Hands hands = gunner.Pursue(*own, Stick(), other, step_, ChaseFloor);
            if (hands.throttle > 0) Key(Key::Digit1 + hands.throttle - 1, true);
            if (hands.dx != 0 || hands.dy != 0) Motion(hands.dx, hands.dy);
            hold(hands.trigger);
            const float health = other.GetTargetBody() ? other.target->GetHealth(nullptr) : 0.0f;
            if (run->triggerFrames > 0 && seenHealth >= 0.0f && health < seenHealth) run->healthFell = true;
            seenHealth = health;
            run->victimHealth = health;
            if (held) ++run->triggerFrames;
            ++run->frames;
            Frame();
            if (hands.throttle > 0) Key(Key::Digit1 + hands.throttle - 1, false);
            std::this_thread::sleep_for(std::chrono::milliseconds(DogfightWaitMs));
        }
        hold(false);
        Frame();
        step_ = MatchStep;
        return finished;
    }

    // The own pilot flies straight and level (by the mouse) while aircraft `shooter` comes after
    // it, in close-step frames, until done() or the frame cap. Each fall of the own health is
    // kept: what the other aircraft's gun fire did to it here. It starts before the chaser
    // (which waits to hear that it has), so it may fly twice the chaser's frames.
    bool FlyAsTarget(size_t shooter, const std::function<bool()>& done, std::vector<float>* falls) {
        gunpilot::Gunner pilot;
        float last = -1.0f;
        float height = -1.0f;
        bool finished = false;
        for (int i = 0; i < 2 * DogfightFrames && !(finished = done()); ++i) {
            units::Fighter* own = OwnFighter();
            const std::vector<units::Fighter*> list = PlayerFighters();
            if (own == nullptr || shooter >= list.size() || list[shooter] == nullptr) break;
            step_ = CloseStep;
            const float health = own->target->GetHealth(nullptr);
            if (last >= 0.0f && health < last && falls) falls->push_back(last - health);
            last = health;
            // The height it had when the chase began, brought within the target's heights; a
            // downed pilot's hands rest.
            if (height < 0.0f) height = std::clamp(PositionOf(*own).y, SafeHeight, HighestTarget);
            if (health > 0.0f) {
                const gunpilot::Hands hands = pilot.Level(*own, Stick(), height, step_);
                if (hands.dx != 0 || hands.dy != 0) Motion(hands.dx, hands.dy);
            }
            Frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(DogfightWaitMs));
        }
        step_ = MatchStep;
        return finished || done();
    }

    bool rigUp_ = false;

private:
    // The height held is the one the aircraft had when the first wait began, within the safe
    // heights; another aircraft (the next match's) gets a height and a pilot of its own.
    bool HoldLevel() {
        units::Fighter* own = engine_->current == menus_->gameScreen.get() ? OwnFighter() : nullptr;
        if (own == nullptr || own->GetTargetBody() == nullptr || own->target->GetHealth(nullptr) <= 0.0f) return false;
        if (own != levelFighter_) {
            levelFighter_ = own;
            levelPilot_ = gunpilot::Gunner();
            levelHeight_ = std::clamp(PositionOf(*own).y, SafeHeight, HighestTarget);
        }
        const gunpilot::Hands hands = levelPilot_.Level(*own, Stick(), levelHeight_, LevelStep);
        if (hands.dx != 0 || hands.dy != 0) Motion(hands.dx, hands.dy);
        return true;
    }

    units::Fighter* levelFighter_ = nullptr;
    gunpilot::Gunner levelPilot_;
    float levelHeight_ = 0.0f;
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
