// The host's whole program (on the front-end rig) with two raw network clients on loopback: an
// honest member and a hostile peer that sends what no member of this game sends. In the lobby:
// bad player data, over-long chat lines and names; while loading: a control message with a
// payload; in the match: actions for other players' aircraft, score tables, unknown kinds, short
// and long messages, kills of others, states that are not finite or have no orientation, states
// for other aircraft. Each one is logged with the sender's index and dropped: the honest member
// hears none of it, the host's scores and fighters stay as they were, and the host plays on.
#include "game/e2e/FrontEndRig.h"

#include "game/app/ChatBox.h"
#include "game/app/LobbyRecord.h"
#include "game/app/MPLoadingScreen.h"
#include "game/units/FighterNetwork.h"

#include "engine/core/Quaternion.h"
#include "engine/net/ClientMessageHandler.h"
#include "engine/net/NetClient.h"
#include "engine/net/ReplicationManager.h"

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace zk {
namespace {

constexpr uint32_t HostilePort = 25690;  // within 25690-25749
constexpr int FrameCap = 600;
constexpr int LoadingFrames = 3000;

using Bytes = std::vector<uint8_t>;

void PutI32(Bytes& b, int32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
}
void PutF32(Bytes& b, float f) {
    uint32_t u = 0;
    std::memcpy(&u, &f, 4);
    PutI32(b, static_cast<int32_t>(u));
}
int32_t GetI32(const uint8_t* p) {
    uint32_t u = 0;
    for (int i = 0; i < 4; ++i) u |= static_cast<uint32_t>(p[i]) << (8 * i);
    return static_cast<int32_t>(u);
}
float GetF32(const uint8_t* p) {
    const int32_t i = GetI32(p);
    float f = 0.0f;
    std::memcpy(&f, &i, 4);
    return f;
}

// A fighter message: type 51, kind, two padding bytes, the id and, when given, the argument.
Bytes FighterMessage(uint8_t kind, int32_t id) {
    Bytes b{units::FighterMessage::Type, kind, 0, 0};
    PutI32(b, id);
    return b;
}
Bytes OneShort(Bytes b) {
    b.pop_back();
    return b;
}
Bytes OneLong(Bytes b) {
    b.push_back(0);
    return b;
}
Bytes FighterMessage(uint8_t kind, int32_t id, int32_t argument) {
    Bytes b = FighterMessage(kind, id);
    PutI32(b, argument);
    return b;
}

// A replicated state record of aircraft id: position, orientation (x, y, z, w), velocities,
// throttle, health.
Bytes State(uint32_t id, const std::array<float, 15>& values) {
    Bytes b{ReplicationManager::kMessageType};
    PutI32(b, static_cast<int32_t>(id));
    for (float v : values) PutF32(b, v);
    return b;
}
std::array<float, 15> SoundState() {
    return {12345.5f, 3000.0f, -777.0f, 0.0f, 0.0f, 0.0f, 1.0f, 10.0f, 0.0f, -200.0f, 0.0f, 0.0f, 0.0f, 5.0f, 100.0f};
}

// Every message of one type a client hears.
class Heard final : public ClientMessageHandler {
public:
    explicit Heard(uint8_t t) { type = t; }
    void HandleMessage(const uint8_t* payload, uint32_t size) override { messages.emplace_back(payload, payload + size); }
    std::vector<Bytes> messages;
};

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& l : lines) text += "\n  " + l;
    return text;
}

struct Snapshot {
    int32_t gunCalls = 0;
    int32_t weaponCalls = 0;
    int32_t lastWeapon = 0;
    float health = 0.0f;
};

class HostilePeer : public frontendtest::MultiplayerRig {
protected:
    void TearDown() override {
        for (NetClient* c : {&honest_, &hostile_}) {
            for (Heard* h : {&honestChat_, &honestStates_, &honestFighters_})
                c->UnregisterHandler(h);
            c->Disconnect();
        }
        frontendtest::MultiplayerRig::TearDown();
    }

    // The game's frames with the two raw clients' updates.
    bool Run(const std::function<bool()>& done, int cap) {
        for (int i = 0; i < cap; ++i) {
            if (done()) return true;
            Frame();
            honest_.Update(step_);
            hostile_.Update(step_);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }

    // A raw client finds the host's session on this machine and joins it.
    void Join(NetClient& client, const char* name, const Bytes& data) {
        client.EnumerateHosts(SharedString(), SharedString("127.0.0.1"), HostilePort);
        auto found = [&] {
            client.Lock();
            const bool any = !client.hosts.empty();
            client.Unlock();
            return any;
        };
        ASSERT_TRUE(Run(found, FrameCap)) << name << " never found the session";
        ASSERT_TRUE(client.Connect(0)) << name << " could not join";
        client.SetPlayerInfo(SharedString(name), data.data(), static_cast<uint32_t>(data.size()));
    }

    // What the host's client table holds as a player's data.
    Bytes HostTableData(int32_t index) {
        NetClient* client = Lobby().netClient.get();
        MutexLock lock(client->mutex);
        if (index < 0 || static_cast<size_t>(index) >= client->players.size()) return {};
        return client->players[static_cast<size_t>(index)].data;
    }

    // The hostile peer sends it; frames until the host logs an error line. Answers the new lines.
    std::vector<std::string> SendBad(const Bytes& message) {
        const size_t before = ErrorCount();
        EXPECT_TRUE(hostile_.Send(message.data(), static_cast<uint32_t>(message.size()), 0.0f, false, true, true));
        Run([&] { return ErrorCount() > before; }, FrameCap);
        return ErrorsFrom(before);
    }

    // One line, naming the sender.
    void ExpectLogged(const std::vector<std::string>& lines, const std::string& what) {
        const std::string sender = "player " + std::to_string(hostileIndex_);
        bool named = false;
        for (const auto& l : lines) named = named || l.find(sender) != std::string::npos;
        EXPECT_FALSE(lines.empty()) << what << ": no line logged";
        EXPECT_TRUE(named) << what << ": no line names " << sender << Joined(lines);
    }

    std::vector<Snapshot> Snapshots() {
        std::vector<Snapshot> s;
        for (units::Fighter* f : PlayerFighters())
            s.push_back(Snapshot{f->gunCalls, f->weaponCalls, f->lastWeapon, f->GetHealth(false)});
        return s;
    }

    void ExpectSoundFighters() {
        for (units::Fighter* f : PlayerFighters()) {
            Vector3 p;
            f->GetTargetBody()->GetPosition(p);
            EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << "fighter " << f->netId;
            Quaternion q;
            f->GetOrientation(&q);
            const float norm = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
            EXPECT_NEAR(norm, 1.0f, 1e-3f) << "fighter " << f->netId;
            EXPECT_TRUE(std::isfinite(f->throttle)) << "fighter " << f->netId;
        }
    }

    NetClient honest_;
    NetClient hostile_;
    Heard honestChat_{0};
    Heard honestStates_{ReplicationManager::kMessageType};
    Heard honestFighters_{units::FighterMessage::Type};
    int32_t hostileIndex_ = -1;
};

TEST_F(HostilePeer, EveryBadMessageIsLoggedAndDroppedAndTheHostPlaysOn) {
    app::MPSelectScreen::sessionPort = HostilePort;
    ASSERT_NO_FATAL_FAILURE(OpenSessionList());
    ASSERT_NO_FATAL_FAILURE(HostSession());
    const Bytes readyData = app::LobbyPlayerData{0, 1}.Bytes();
    const Bytes unreadyData = app::LobbyPlayerData{1, 0}.Bytes();
    ASSERT_NO_FATAL_FAILURE(Join(honest_, "Honest", readyData));
    ASSERT_NO_FATAL_FAILURE(Join(hostile_, "Hostile", unreadyData));
    honest_.RegisterHandler(&honestChat_);
    honest_.RegisterHandler(&honestStates_);
    honest_.RegisterHandler(&honestFighters_);
    ASSERT_TRUE(Run([&] { return PlayerCount() == 3 && HostTableData(2) == unreadyData; }, FrameCap));
    ASSERT_TRUE(Run([&] { return honest_.localIndex == 1 && hostile_.localIndex == 2; }, FrameCap));
    hostileIndex_ = hostile_.localIndex;

    // The lobby. The host's light on: an unready member keeps the start off.
    ClickReadyLight();
    ASSERT_TRUE(Run([&] { return PlayerReady(0) && PlayerReady(1); }, FrameCap));
    Run([] { return false; }, 10);
    EXPECT_FALSE(StartEnabled()) << "a member whose light is off holds the start";
    const Bytes record = Lobby().record.Bytes();

    // Player data that is not a member's: the sender counts as one who sent none.
    struct BadData {
        const char* what;
        Bytes data;
    };
    const BadData badData[] = {
        {"seven bytes", Bytes{0, 0, 0, 0, 1, 0, 0}},
        {"nine bytes", Bytes{0, 0, 0, 0, 1, 0, 0, 0, 0}},
        {"profile 3", Bytes{3, 0, 0, 0, 0, 0, 0, 0}},
        {"ready 2", Bytes{0, 0, 0, 0, 2, 0, 0, 0}},
    };
    for (const BadData& bad : badData) {
        SCOPED_TRACE(bad.what);
        const size_t before = ErrorCount();
        hostile_.SetPlayerInfo(SharedString("Hostile"), bad.data.data(), static_cast<uint32_t>(bad.data.size()));
        ASSERT_TRUE(Run([&] { return HostTableData(hostileIndex_) == bad.data; }, FrameCap));
        Run([&] { return ErrorCount() > before; }, 30);
        ExpectLogged(ErrorsFrom(before), bad.what);
        EXPECT_EQ(Lobby().record.Bytes(), record);
        EXPECT_TRUE(PlayerReady(0) && PlayerReady(1)) << "the other members' lights stay as they were";
        // Back to an unready member between the cases.
        hostile_.SetPlayerInfo(SharedString("Hostile"), unreadyData.data(), static_cast<uint32_t>(unreadyData.size()));
        ASSERT_TRUE(Run([&] { return HostTableData(hostileIndex_) == unreadyData && !StartEnabled(); }, FrameCap));
    }

    // Chat text of 64 KiB is not relayed, nor a line under a name longer than 255 bytes (the
    // network layer carries names of at most 256 bytes: a 64 KiB one never leaves the peer).
    Bytes longChat{0};
    longChat.insert(longChat.end(), 64 * 1024, 'x');
    longChat.push_back(0);
    ExpectLogged(SendBad(longChat), "64 KiB chat text");
    const std::string longName(256, 'n');
    hostile_.SetPlayerInfo(SharedString(longName.c_str()), unreadyData.data(), static_cast<uint32_t>(unreadyData.size()));
    ASSERT_TRUE(Run([&] {
        NetClient* client = Lobby().netClient.get();
        MutexLock lock(client->mutex);
        return client->players.size() == 3 && client->players[2].name.Length() > 255;
    }, FrameCap)) << "the long name never reached the host";
    ExpectLogged(SendBad(Bytes{0, 'h', 'i', 0}), "chat under a 256-byte name");
    hostile_.SetPlayerInfo(SharedString("Hostile"), readyData.data(), static_cast<uint32_t>(readyData.size()));
    // The honest member's line goes through; it is the only one it hears.
    const Bytes fine{0, 'f', 'i', 'n', 'e', 0};
    ASSERT_TRUE(honest_.Send(fine.data(), static_cast<uint32_t>(fine.size()), 0.0f, false, true, false));
    ASSERT_TRUE(Run([&] { return !honestChat_.messages.empty(); }, FrameCap)) << "the honest line never came back";
    ASSERT_EQ(honestChat_.messages.size(), size_t(1)) << "a hostile chat line was relayed";
    EXPECT_EQ(std::string(honestChat_.messages[0].begin(), honestChat_.messages[0].end()).substr(0, 12), "Honest: fine");
    ASSERT_NE(Lobby().Chat(), nullptr);
    for (const SharedString& line : Lobby().Chat()->history)
        EXPECT_LE(line.Length(), 1 + 255 + 2 + 255) << "the host's chat box kept an over-long line";

    // The start, with every light on.
    ASSERT_TRUE(Run([&] { return StartEnabled(); }, FrameCap)) << "the start never came on";
    ASSERT_TRUE(FocusItem(Lobby(), app::MPStartScreen::StartItem));
    Tap(Key::Return);
    // Frames of a slow machine: the loading bar takes fewer of them.
    step_ = 0.5f;
    app::MPLoadingScreen* loading = nullptr;
    ASSERT_TRUE(Run([&] { return (loading = dynamic_cast<app::MPLoadingScreen*>(engine_->current)) != nullptr; }, FrameCap))
        << "the start: no loading screen";
    ASSERT_EQ(loading->loaded.size(), size_t(3));
    // A loaded message with a payload does not count.
    ExpectLogged(SendBad(Bytes{app::MPLoadingScreen::ControlType, 1, 2, 3}), "a control message with a payload");
    EXPECT_EQ(loading->loaded[static_cast<size_t>(hostileIndex_)], 0);
    const Bytes loaded{app::MPLoadingScreen::ControlType};
    ASSERT_TRUE(honest_.Send(loaded.data(), 1, 0.0f, false, true, false));
    ASSERT_TRUE(hostile_.Send(loaded.data(), 1, 0.0f, false, true, false));
    ASSERT_TRUE(Run([&] { return MatchSetUp(3); }, LoadingFrames)) << "the match never started with three fighters";
    step_ = 0.1f;

    // The match: what the host and the honest member have before the hostile messages.
    Run([] { return false; }, 20);
    const std::vector<Snapshot> before = Snapshots();
    const auto scoresBefore = app_->scores;
    honestFighters_.messages.clear();
    honestStates_.messages.clear();
    const int32_t self = hostileIndex_;

    struct BadMessage {
        const char* what;
        Bytes bytes;
    };
    using namespace units::FighterMessage;
    std::array<float, 15> nan = SoundState();
    nan[0] = std::numeric_limits<float>::quiet_NaN();
    std::array<float, 15> infinite = SoundState();
    infinite[13] = std::numeric_limits<float>::infinity();
    std::array<float, 15> noTurn = SoundState();
    noTurn[3] = noTurn[4] = noTurn[5] = noTurn[6] = 0.0f;
    Bytes shortState = State(static_cast<uint32_t>(self), SoundState());
    shortState.resize(40);
    Bytes longState = State(static_cast<uint32_t>(self), SoundState());
    longState.resize(100, 0);
    Bytes table{units::FighterMessage::Type, ScoreTable, 0, 0};
    for (int i = 0; i < 16; ++i) PutI32(table, 7);
    Bytes longAction = FighterMessage(Flare, self);
    longAction.resize(4096, 0);
    const BadMessage bad[] = {
        {"guns of the host's aircraft", FighterMessage(Guns, 0)},
        {"a weapon of the honest member's aircraft", FighterMessage(Weapon, 1, 1)},
        {"a bomb of the host's aircraft", FighterMessage(Bomb, 0)},
        {"a flare of the honest member's aircraft", FighterMessage(Flare, 1)},
        {"a respawn of the host's aircraft", FighterMessage(Respawn, 0)},
        {"a score table", table},
        {"an unknown kind", FighterMessage(0x42, self)},
        {"the type byte alone", Bytes{units::FighterMessage::Type}},
        {"a kind without an id", Bytes{units::FighterMessage::Type, Guns}},
        {"an action one byte short", OneShort(FighterMessage(Guns, self))},
        {"an action one byte long", OneLong(FighterMessage(Flare, self))},
        {"a weapon without its number", FighterMessage(Weapon, self)},
        {"an action of 4 KiB", longAction},
        {"the host's kill by this peer", FighterMessage(Kill, self, 0)},
        {"the honest member's crash", FighterMessage(Kill, -1, 1)},
        {"an own death by shooter 9", FighterMessage(Kill, 9, self)},
        {"an own death, one byte short", OneShort(FighterMessage(Kill, 0, self))},
        {"a state with NaN", State(static_cast<uint32_t>(self), nan)},
        {"a state with an infinite throttle", State(static_cast<uint32_t>(self), infinite)},
        {"a state with a zero quaternion", State(static_cast<uint32_t>(self), noTurn)},
        {"a state of the host's aircraft", State(0, SoundState())},
        {"a state of aircraft 99", State(99, SoundState())},
        {"a short state", shortState},
        {"a long state", longState},
    };
    for (const BadMessage& m : bad) {
        SCOPED_TRACE(m.what);
        ExpectLogged(SendBad(m.bytes), m.what);
        EXPECT_EQ(engine_->current, menus_->gameScreen.get()) << "the host left play";
    }

    // A fence: the peer's own flare is relayed to everybody; what came before it has been
    // handled by then.
    const Bytes fence = FighterMessage(Flare, self);
    ASSERT_TRUE(hostile_.Send(fence.data(), static_cast<uint32_t>(fence.size()), 0.0f, false, true, true));
    ASSERT_TRUE(Run([&] { return !honestFighters_.messages.empty(); }, FrameCap)) << "the peer's own flare was not relayed";
    Run([] { return false; }, 20);
    ASSERT_EQ(honestFighters_.messages.size(), size_t(1)) << "a hostile fighter message was relayed";
    EXPECT_EQ(honestFighters_.messages[0], Bytes(fence.begin() + 1, fence.end()));
    for (const Bytes& state : honestStates_.messages) {
        ASSERT_GE(state.size(), size_t(4 + units::FighterStateSize));
        const int32_t id = GetI32(state.data());
        EXPECT_NE(id, self) << "a hostile state was relayed";
        EXPECT_NE(GetF32(state.data() + 4), SoundState()[0]) << "the forged state of aircraft " << id << " was relayed";
    }

    // Nothing changed on the host.
    for (size_t i = 0; i < app_->scores.size(); ++i) {
        EXPECT_EQ(app_->scores[i].kills, scoresBefore[i].kills) << "row " << i;
        EXPECT_EQ(app_->scores[i].deaths, scoresBefore[i].deaths) << "row " << i;
        EXPECT_EQ(app_->scores[i].kills, 0) << "row " << i;
        EXPECT_EQ(app_->scores[i].deaths, 0) << "row " << i;
    }
    const std::vector<Snapshot> after = Snapshots();
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i) {
        SCOPED_TRACE("fighter " + std::to_string(i));
        EXPECT_EQ(after[i].gunCalls, before[i].gunCalls);
        EXPECT_EQ(after[i].weaponCalls, before[i].weaponCalls);
        EXPECT_EQ(after[i].lastWeapon, before[i].lastWeapon);
        EXPECT_EQ(after[i].health, before[i].health);
    }
    ExpectSoundFighters();
    Run([] { return false; }, 20);
    EXPECT_EQ(engine_->current, menus_->gameScreen.get()) << "the host plays on";
}

}  // namespace
}  // namespace zk
