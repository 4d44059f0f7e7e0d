// Network matches of processes of the whole program on loopback under faults that the players do
// not cause: this test binary runs itself again for the other roles, and the players act only by
// input events. The faults are the test's own doing: a process killed outright, and a UDP relay
// between one guest and the host that loses every datagram both ways for a while.
// - The host killed in play (SIGKILL, no goodbye): every guest goes back to the session list,
//   which tells it the connection to the host was lost. The same for a guest that has loaded
//   the match and waits for the host's go.
// - Ten seconds of lost traffic between a guest and the host: both sides ride it out and the
//   match goes on both ways once it is back. Lost for good: the host drops the guest after the
//   network's time-out and the guest goes back to the session list with the same message.
// - A member flooding the host with well-formed messages out of turn (its own death reported
//   again and again, actions for others' aircraft, others' states, a loaded message in play):
//   the host's score table counts the one death, the host relays none of the rest, and its log
//   tells the flood in a few lines.
#include "game/e2e/NetworkPeers.h"

#include "game/app/LobbyRecord.h"
#include "game/app/MPLoadingScreen.h"
#include "game/units/FighterNetwork.h"

#include "engine/net/ClientMessageHandler.h"
#include "engine/net/NetClient.h"
#include "engine/net/ReplicationManager.h"
#include "engine/render/tests/GLTestSupport.h"

#include "port/net/Net.h"

#include <chrono>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace zk {
namespace {

using namespace networktest;

// Within this binary's range 25820-25829.
constexpr uint32_t KilledHostPort = 25820;
constexpr uint32_t FaultsPort = 25821;
constexpr uint16_t RelayPort = 25822;
constexpr uint32_t LoadingHostPort = 25823;

constexpr float HostThrottle = 9.0f;
// Fast enough to hold their height without input.
constexpr float GuestThrottle = 4.0f;
constexpr float LaterThrottle = 5.0f;
// Frames in play: each draws the world and leaves the processor to the others for a while, so
// these caps are far longer than the network's time-out.
constexpr int PlayFrames = 600;
// Frames of a loaded network loading screen (a second each at least): far more than the
// network's time-out takes.
constexpr int LoadedFrames = 120;
// The language text of the session list after a lost host.
constexpr int HostLostText = app::MPSelectScreen::HostLostText;
// The lost traffic the match rides out, and the time-out it must not outlast.
constexpr auto Hiccup = std::chrono::seconds(10);
static_assert(std::chrono::milliseconds(port::net::kPeerTimeoutMs) > Hiccup + std::chrono::seconds(3));

using Bytes = std::vector<uint8_t>;

void PutI32(Bytes& b, int32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
}
Bytes FighterMessage(uint8_t kind, int32_t id) {
    Bytes b{units::FighterMessage::Type, kind, 0, 0};
    PutI32(b, id);
    return b;
}
Bytes FighterMessage(uint8_t kind, int32_t id, int32_t argument) {
    Bytes b = FighterMessage(kind, id);
    PutI32(b, argument);
    return b;
}
// A sound state record of an aircraft: position, orientation, velocities, throttle, health.
Bytes State(int32_t id) {
    Bytes b{ReplicationManager::kMessageType};
    PutI32(b, id);
    const float values[15] = {100.0f, 3000.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, -200.0f, 0.0f, 0.0f, 0.0f, 5.0f, 1000.0f};
    for (float v : values) {
        uint32_t u = 0;
        std::memcpy(&u, &v, 4);
        PutI32(b, static_cast<int32_t>(u));
    }
    return b;
}

// The fighter messages a raw member hears: score tables and relayed actions.
class Heard final : public ClientMessageHandler {
public:
    Heard() { type = units::FighterMessage::Type; }
    void HandleMessage(const uint8_t* payload, uint32_t size) override {
        if (size > 0 && payload[0] == units::FighterMessage::ScoreTable) ++tables;
        if (size > 0 && payload[0] == units::FighterMessage::Flare) ++flares;
    }
    int tables = 0;
    int flares = 0;
};

class NetworkFaults : public PeerRig {
protected:
    NetworkFaults() : PeerRig("ZK_NETWORK_FAULTS_ROLE", "NetworkFaults") {}

    void Picture(const char* name) {
        const RenderFacility::PixelArray pixels = Capture();
        EXPECT_EQ(pixels.size(), size_t(frontendtest::Width) * frontendtest::Height) << name;
        testing::SavePpm("pictures", name, pixels, frontendtest::Width, frontendtest::Height);
    }

    bool OnSessionList() { return engine_->current == &Select(); }

    // A member's way into the match: the session found and joined, the ready light on, the
    // match loaded, the throttle set.
    void JoinAndFly(ResultFile& report, size_t players) {
        ASSERT_NO_FATAL_FAILURE(OpenSessionList());
        ASSERT_NO_FATAL_FAILURE(JoinFirstSession(&report));
        ASSERT_TRUE(UntilPeer([&] { return OwnIndex() >= 0; }, LocalFrames)) << "this member never showed in the table";
        const int32_t own = OwnIndex();
        report.Put("own_index", own);
        ClickReadyLight();
        ASSERT_TRUE(UntilPeer([&] { return PlayerReady(own); }, LocalFrames)) << "the ready light click";
        ASSERT_NO_FATAL_FAILURE(LoadMatch(players));
        ASSERT_NO_FATAL_FAILURE(SetThrottle(GuestThrottle));
        report.Put("match", 1);
    }

    // A raw client of this process joins the session at the port, ready with the first fighter.
    void JoinRaw(NetClient& client, const char* name, uint32_t port) {
        client.EnumerateHosts(SharedString(), SharedString("127.0.0.1"), port);
        ASSERT_TRUE(UntilPeer([&] {
            client.Lock();
            const bool any = !client.hosts.empty();
            client.Unlock();
            return any;
        }, LocalFrames)) << name << " never found the session";
        ASSERT_TRUE(client.Connect(0)) << name << " could not join";
        const Bytes ready = app::LobbyPlayerData{0, 1}.Bytes();
        client.SetPlayerInfo(SharedString(name), ready.data(), static_cast<uint32_t>(ready.size()));
    }

    // Frames until the session list shows; what it showed goes in the report.
    void BackToTheSessionList(ResultFile& report, int cap = PlayFrames) {
        const auto began = std::chrono::steady_clock::now();
        const bool back = UntilPeer([&] { return OnSessionList(); }, cap);
        report.Put("seconds_to_list",
                   std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - began).count());
        ASSERT_TRUE(back) << "never went back to the session list: " << ScreenName();
        report.Put("screen", "session_list");
        report.Put("notice", std::string(Select().notice.View()));
        EXPECT_EQ(std::string(Select().notice.View()), Text(HostLostText));
        EXPECT_FALSE(menus_->gameScreen->netClient) << "the match's network is closed";
        // The list fades in and searches again; its notice is drawn.
        UntilPeer([&] { return Select().fade <= 0.0f; }, LocalFrames);
        report.Put("searching", Select().client ? 1 : 0);
    }
};

// ---- The other processes' parts; each skips when run alone. ----

// The host of the match whose process is killed: it hosts, starts when both guests are ready,
// and flies until it is killed.
TEST_F(NetworkFaults, PeerHostToBeKilled) {
    Role role;
    ASSERT_TRUE(ChildRole(&role));
    ResultFile report(role.resultFile);
    app::MPSelectScreen::sessionPort = role.port;
    ASSERT_NO_FATAL_FAILURE(OpenSessionList());
    ASSERT_NO_FATAL_FAILURE(HostSession());
    ASSERT_TRUE(UntilPeer([&] { return PlayerCount() == 3 && PlayerReady(1) && PlayerReady(2); }))
        << "the two guests never joined with their lights on";
    ClickReadyLight();
    ASSERT_TRUE(UntilPeer([&] { return StartEnabled(); }, LocalFrames)) << "the start never came on";
    ASSERT_TRUE(FocusItem(Lobby(), app::MPStartScreen::StartItem));
    Tap(Key::Return);
    ASSERT_NO_FATAL_FAILURE(LoadMatch(3));
    ASSERT_NO_FATAL_FAILURE(SetThrottle(HostThrottle));
    report.Put("match", 1);
    // Flies on until the first process kills it.
    UntilPeer([] { return false; }, PeerFrames);
}

// A guest of the match whose host is killed (the first process is the other one).
TEST_F(NetworkFaults, GuestOfTheKilledHost) {
    Role role;
    ASSERT_TRUE(ChildRole(&role));
    ResultFile report(role.resultFile);
    app::MPSelectScreen::sessionPort = role.port;
    ASSERT_NO_FATAL_FAILURE(JoinAndFly(report, 3));
    FlightWatch host;
    ASSERT_TRUE(UntilPeer([&] { return FliesWith(0, HostThrottle, host); }, PlayFrames)) << "the host's fighter never flew";
    report.Put("host_seen", 1);
    ASSERT_NO_FATAL_FAILURE(BackToTheSessionList(report));
    report.Put("done", 1);
}

// The guest behind the lossy relay.
TEST_F(NetworkFaults, GuestBehindTheRelay) {
    Role role;
    ASSERT_TRUE(ChildRole(&role));
    ResultFile report(role.resultFile);
    app::MPSelectScreen::sessionPort = role.port;
    ASSERT_NO_FATAL_FAILURE(JoinAndFly(report, 3));
    // The host sets its throttle only once the first loss is over: its fighter flying with it
    // here shows the traffic from the host back; this guest answers with a throttle of its own.
    FlightWatch host;
    bool left = false;
    ASSERT_TRUE(UntilPeer([&] { return (left = !InPlay()) || FliesWith(0, HostThrottle, host); }, PlayFrames))
        << "the host's throttle never arrived after the loss";
    ASSERT_FALSE(left) << "the match was left over ten seconds of lost traffic: " << ScreenName()
                       << ", notice '" << std::string(Select().notice.View()) << "'";
    report.Put("host_seen", 1);
    ASSERT_NO_FATAL_FAILURE(SetThrottle(LaterThrottle));
    report.Put("later", 1);
    // Then the traffic goes for good.
    ASSERT_NO_FATAL_FAILURE(BackToTheSessionList(report));
    Picture("network_faults_host_lost_list");
    report.Put("done", 1);
}

// The host of a match that never starts: a raw client of its own process joins ready and never
// loads, so the host waits on its loading screen (it has no time-out) until it is killed.
TEST_F(NetworkFaults, PeerHostWaitingForAStraggler) {
    Role role;
    ASSERT_TRUE(ChildRole(&role));
    ResultFile report(role.resultFile);
    app::MPSelectScreen::sessionPort = role.port;
    ASSERT_NO_FATAL_FAILURE(OpenSessionList());
    ASSERT_NO_FATAL_FAILURE(HostSession());
    NetClient straggler;
    ASSERT_NO_FATAL_FAILURE(JoinRaw(straggler, "Straggler", role.port));
    ASSERT_TRUE(UntilPeer([&] { return PlayerCount() == 3 && PlayerReady(1) && PlayerReady(2); }))
        << "the guest and the straggler never joined with their lights on";
    ClickReadyLight();
    ASSERT_TRUE(UntilPeer([&] { return StartEnabled(); }, LocalFrames)) << "the start never came on";
    ASSERT_TRUE(FocusItem(Lobby(), app::MPStartScreen::StartItem));
    Tap(Key::Return);
    ASSERT_TRUE(UntilPeer([&] { return dynamic_cast<app::MPLoadingScreen*>(engine_->current) != nullptr; }, LocalFrames));
    report.Put("loading", 1);
    step_ = LoadingStep;
    // Waits until the first process kills it.
    UntilPeer([] { return false; }, PeerFrames);
}

// ---- The first process's parts. ----

// This process is a guest that has loaded the match and waits for the host's go; the host is a
// process of its own, killed meanwhile.
TEST_F(NetworkFaults, TheHostKilledWhileTheMatchLoadsSendsTheGuestBackToTheSessionListToldWhy) {
    app::MPSelectScreen::sessionPort = LoadingHostPort;
    const size_t host = SpawnPeer("PeerHostWaitingForAStraggler", LoadingHostPort);
    const std::string ownFile =
        (std::filesystem::temp_directory_path() / ("zkfaults_" + std::to_string(::getpid()) + ".txt")).string();
    ResultFile report(ownFile);
    ASSERT_NO_FATAL_FAILURE(OpenSessionList());
    ASSERT_NO_FATAL_FAILURE(JoinFirstSession(&report));
    ASSERT_TRUE(UntilPeer([&] { return OwnIndex() >= 0; }, LocalFrames)) << "this member never showed in the table";
    const int32_t own = OwnIndex();
    ClickReadyLight();
    ASSERT_TRUE(UntilPeer([&] { return PlayerReady(own); }, LocalFrames)) << "the ready light click";
    ASSERT_TRUE(UntilPeer([&] { return dynamic_cast<app::MPLoadingScreen*>(engine_->current) != nullptr; }, LocalFrames))
        << "the start message: no loading screen";
    step_ = LoadingStep;
    ASSERT_TRUE(UntilPeer([&] { return !PeerRunning(host) || menus_->gameScreen->IsInitialised(); }, LoadingFrames))
        << "the match never loaded here";
    ASSERT_TRUE(PeerRunning(host)) << "the host's process ended early";
    // Loaded, waiting for the go that the straggler holds back.
    Frames(2);
    ASSERT_NE(dynamic_cast<app::MPLoadingScreen*>(engine_->current), nullptr) << ScreenName();

    KillPeer(host);
    // Each update of a loaded network loading screen sleeps a second.
    ASSERT_NO_FATAL_FAILURE(BackToTheSessionList(report, LoadedFrames));
    const std::map<std::string, std::string> seen = ReadResults(ownFile);
    std::fprintf(stderr, "back on the session list %s s after the host was killed\n",
                 seen.count("seconds_to_list") ? seen.at("seconds_to_list").c_str() : "?");
    std::error_code ec;
    std::filesystem::remove(ownFile, ec);
}

// This process is a guest; the host and the other guest are processes of their own.
TEST_F(NetworkFaults, TheHostKilledInPlaySendsEveryGuestBackToTheSessionListToldWhy) {
    app::MPSelectScreen::sessionPort = KilledHostPort;
    const size_t host = SpawnPeer("PeerHostToBeKilled", KilledHostPort);
    const size_t other = SpawnPeer("GuestOfTheKilledHost", KilledHostPort);
    // This guest's own lines go where the other processes' go.
    const std::string ownFile =
        (std::filesystem::temp_directory_path() / ("zkfaults_" + std::to_string(::getpid()) + ".txt")).string();
    ResultFile report(ownFile);
    ASSERT_NO_FATAL_FAILURE(JoinAndFly(report, 3));
    FlightWatch watch;
    ASSERT_TRUE(UntilPeer([&] { return !PeerRunning(host) || FliesWith(0, HostThrottle, watch); }, PlayFrames))
        << "the host's fighter never flew with its pilot's throttle";
    ASSERT_TRUE(UntilPeer([&] { return !PeerRunning(other) || PeerResults(other).count("host_seen") == 1; }, PlayFrames))
        << "the other guest never saw the host fly";
    ASSERT_TRUE(PeerRunning(host) && PeerRunning(other)) << "a process ended early";

    KillPeer(host);
    ASSERT_NO_FATAL_FAILURE(BackToTheSessionList(report));
    Picture("network_faults_killed_host_list");
    ASSERT_TRUE(PeerPassed(other)) << "the other guest failed (its output is above)";
    const std::map<std::string, std::string> seen = PeerResults(other);
    EXPECT_EQ(seen.count("notice") ? seen.at("notice") : "", Text(HostLostText));
    EXPECT_EQ(seen.count("done"), size_t(1));
    const std::map<std::string, std::string> own = ReadResults(ownFile);
    std::fprintf(stderr, "back on the session list after %s s here, %s s there\n",
                 own.count("seconds_to_list") ? own.at("seconds_to_list").c_str() : "?",
                 seen.count("seconds_to_list") ? seen.at("seconds_to_list").c_str() : "?");
    std::error_code ec;
    std::filesystem::remove(ownFile, ec);
}

// This process hosts; one guest is a process behind the relay, the other a raw client of this
// process that floods.
TEST_F(NetworkFaults, TheMatchRidesOutTenSecondsOfLostTrafficAndAFloodOutOfTurnButNotASilenceForGood) {
    app::MPSelectScreen::sessionPort = FaultsPort;
    LossyRelay relay(RelayPort, static_cast<uint16_t>(FaultsPort));
    const size_t guest = SpawnPeer("GuestBehindTheRelay", RelayPort);
    ASSERT_NO_FATAL_FAILURE(OpenSessionList());
    ASSERT_NO_FATAL_FAILURE(HostSession());

    // The flooding member: a raw client straight to the session, ready with the first fighter.
    // The handler outlives the client, whichever way the test ends.
    Heard heard;
    NetClient flooder;
    ASSERT_NO_FATAL_FAILURE(JoinRaw(flooder, "Flooder", FaultsPort));
    flooder.RegisterHandler(&heard);
    const auto Pump = [&] { flooder.Update(step_); };

    ASSERT_TRUE(UntilPeer([&] { Pump(); return !PeerRunning(guest) || (PlayerCount() == 3 && PlayerReady(1) && PlayerReady(2)); }))
        << "the guest and the flooder never joined with their lights on";
    ASSERT_TRUE(PeerRunning(guest)) << "the guest's process ended early";
    const int32_t flooderIndex = flooder.localIndex;
    ASSERT_TRUE(flooderIndex == 1 || flooderIndex == 2) << flooderIndex;
    const size_t guestRow = flooderIndex == 1 ? 2 : 1;
    ClickReadyLight();
    ASSERT_TRUE(UntilPeer([&] { Pump(); return StartEnabled(); }, LocalFrames)) << "the start never came on";
    ASSERT_TRUE(FocusItem(Lobby(), app::MPStartScreen::StartItem));
    Tap(Key::Return);
    ASSERT_TRUE(UntilPeer([&] { Pump(); return dynamic_cast<app::MPLoadingScreen*>(engine_->current) != nullptr; }, LocalFrames));
    const Bytes loaded{app::MPLoadingScreen::ControlType};
    ASSERT_TRUE(flooder.Send(loaded.data(), 1, 0.0f, false, true, false));
    ASSERT_NO_FATAL_FAILURE(LoadMatch(3));
    FlightWatch first;
    ASSERT_TRUE(UntilPeer([&] { Pump(); return FliesWith(guestRow, GuestThrottle, first); }, PlayFrames))
        << "the guest's fighter never flew with its pilot's throttle";

    // ---- The flood: a fixed number of the host's frames, a fixed number of messages each. ----
    const int32_t self = flooderIndex;
    const int32_t guestAircraft = static_cast<int32_t>(guestRow);
    const std::vector<Bytes> outOfTurn = {
        FighterMessage(units::FighterMessage::Kill, 0, self),            // its own death by the host, again
        FighterMessage(units::FighterMessage::Kill, guestAircraft, self),  // and by the guest
        FighterMessage(units::FighterMessage::Guns, 0),                   // the host's guns
        FighterMessage(units::FighterMessage::Respawn, guestAircraft),    // the guest's respawn
        State(0),                                                          // the host's state
        loaded,                                                            // loaded, in play
    };
    constexpr int FloodFrames = 20;
    constexpr int PerFrame = 250;
    const size_t linesBefore = ErrorCount();
    const auto began = std::chrono::steady_clock::now();
    int sent = 0;
    for (int frame = 0; frame < FloodFrames; ++frame) {
        for (int i = 0; i < PerFrame; ++i) {
            const Bytes& m = outOfTurn[static_cast<size_t>(sent++) % outOfTurn.size()];
            flooder.Send(m.data(), static_cast<uint32_t>(m.size()), 0.0f, false, true, false);
        }
        Frame();
        Pump();
        ASSERT_TRUE(InPlay()) << "the host left play in the flood: " << ScreenName();
    }
    // A fence: the flooder's own flare comes back relayed once all before it has been handled.
    const Bytes fence = FighterMessage(units::FighterMessage::Flare, self);
    ASSERT_TRUE(flooder.Send(fence.data(), static_cast<uint32_t>(fence.size()), 0.0f, false, true, false));
    ASSERT_TRUE(UntilPeer([&] { Pump(); return heard.flares > 0; }, PlayFrames)) << "the fence never came back";
    Frames(2);
    Pump();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - began).count();
    // The host's lines about the fighter messages and states it dropped.
    size_t lines = 0;
    for (const std::string& l : ErrorsFrom(linesBefore))
        if (l.starts_with("Fighter message:") || l.starts_with("Fighter state:") || l.starts_with("Fighter network:")) ++lines;
    std::fprintf(stderr, "flood: %d messages over %d frames and %lld s, %zu error lines, %d score tables heard\n", sent,
                 FloodFrames, static_cast<long long>(seconds), lines, heard.tables);
    // The first report was in turn: one death, the host's kill. The rest counted nothing.
    std::string expected = "1,0;0,0;0,0;0,0;0,0;0,0;0,0;0,0;";
    expected.replace(static_cast<size_t>(self) * 4, 3, "0,1");
    EXPECT_EQ(ScoreText(*app_), expected) << "the score table after the flood";
    EXPECT_EQ(heard.tables, 1) << "the host sent a score table for each report counted";
    // The host's two kinds of drop lines (fighter messages, states): their bursts, then one a
    // second each; the loaded messages in play write nothing.
    EXPECT_LE(lines, 2 * units::DropLines::Burst + 2 * static_cast<size_t>(seconds + 1))
        << "of " << sent << " messages";
    EXPECT_TRUE(InPlay());

    // ---- Ten seconds of lost traffic between the guest and the host. ----
    relay.Drop(true);
    const auto lossEnd = std::chrono::steady_clock::now() + Hiccup;
    int lossFrames = 0;
    while (std::chrono::steady_clock::now() < lossEnd) {
        ASSERT_EQ(PlayerCount(), 3) << "the host dropped the guest " << lossFrames << " frames into the loss";
        ASSERT_TRUE(InPlay());
        WaitFrame();
        Pump();
        ++lossFrames;
    }
    relay.Drop(false);
    std::fprintf(stderr, "the loss: %d host frames, %llu datagrams dropped\n", lossFrames,
                 static_cast<unsigned long long>(relay.Dropped()));
    EXPECT_GT(relay.Dropped(), 0u) << "no traffic was lost";
    ASSERT_NO_FATAL_FAILURE(SetThrottle(HostThrottle));
    // The guest sees the host's throttle and answers with its own: both ways again.
    FlightWatch later;
    ASSERT_TRUE(UntilPeer([&] { Pump(); return !PeerRunning(guest) || FliesWith(guestRow, LaterThrottle, later); }, PlayFrames))
        << "the guest's later throttle never arrived";
    ASSERT_TRUE(PeerRunning(guest)) << "the guest's process ended early";
    EXPECT_EQ(PlayerCount(), 3);

    // ---- The traffic lost for good: the host drops the guest, and plays on. ----
    relay.Drop(true);
    ASSERT_TRUE(UntilPeer([&] { Pump(); return PlayerCount() == 2; }, PlayFrames)) << "the silent guest was never dropped";
    EXPECT_TRUE(InPlay()) << "the host plays on: " << ScreenName();
    EXPECT_EQ(ScoreText(*app_), expected) << "no score changed";
    ASSERT_TRUE(PeerPassed(guest)) << "the guest behind the relay failed (its output is above)";
    const std::map<std::string, std::string> seen = PeerResults(guest);
    EXPECT_EQ(seen.count("later"), size_t(1));
    EXPECT_EQ(seen.count("notice") ? seen.at("notice") : "", Text(HostLostText));
    std::fprintf(stderr, "the guest was back on the session list %s s after its last frame in play\n",
                 seen.count("seconds_to_list") ? seen.at("seconds_to_list").c_str() : "?");

    flooder.UnregisterHandler(&heard);
    flooder.Disconnect();
}

}  // namespace
}  // namespace zk
