// The fighter messages and the replicated state of a network game: what each machine sends, what
// the host relays and counts, what every receiver does, and how peers' bad messages are dropped.
#include "game/units/FighterManager.h"
#include "game/units/tests/FighterNetworkTestSupport.h"
#include "game/units/tests/FighterTestSupport.h"

#include "engine/net/ReplicationManager.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace zk::units {
namespace {

using testing::Bytes;
using testing::ClientRecorder;
using testing::FighterWorld;
using testing::Loopback;
using testing::ServerRecorder;
using nettest::LogRecorder;

// Ports of this test: 25625-25659.
constexpr uint32_t BasePort = 25625;
// Valid aircraft ids are 0 to 3; 4 is the first id past the list and serves as a bad one below.
constexpr size_t AircraftCount = 4;
// The tests count log lines by this text and the next one, so a changed wording in the handlers
// has to be changed here too.
constexpr const char* Dropped = "Fighter message: dropped";
constexpr const char* StateDropped = "Fighter state: dropped";

using Scores = std::array<int32_t, 16>;

using ScoreApp = zk::testing::ScoringGameApp;

// Appends four bytes, lowest first: 258 becomes 02 01 00 00 and -1 becomes FF FF FF FF. The cast
// to unsigned keeps the shift of a negative value free of sign bits.
void Put(Bytes& m, int32_t v)
{
    for (int i = 0; i < 4; ++i)
        m.push_back(uint8_t(uint32_t(v) >> (8 * i)));
}

// Copies the bits instead of converting the value, so NaN, infinity and negative zero reach the
// record exactly as given.
void PutFloat(Bytes& m, float f)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &f, 4);
    Put(m, int32_t(bits));
}

// The reverse of PutFloat. The bytes are widened to unsigned before shifting, as a top byte of
// 0x80 or more would otherwise be shifted into the sign of an int.
float FloatAt(const uint8_t* at)
{
    const uint32_t bits = uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
    float f = 0.0f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// A fighter message: type 51, kind, two bytes of padding, id, and the argument when given.
Bytes Message(uint8_t kind, int32_t id)
{
    // Eight bytes in all, the full size of guns, respawn, bomb and flare messages.
    Bytes m{51, kind, 0, 0};
    Put(m, id);
    return m;
}
// Twelve bytes, used for weapons and kills. Mind the order: a weapon message has the aircraft
// first and the weapon second, but a kill has the shooter first and the victim, who reports it,
// second.
Bytes Message(uint8_t kind, int32_t id, int32_t argument)
{
    Bytes m = Message(kind, id);
    Put(m, argument);
    return m;
}
// Sixteen scores after the four leading bytes make 4 + 64 = 68 bytes. Player p has its kills at
// index 2p and its deaths at 2p + 1.
Bytes Table(const Scores& s)
{
    Bytes m{51, 0x11, 0, 0};
    for (int32_t v : s)
        Put(m, v);
    return m;
}
// Cuts a message short or pads it with zeros. The size counts the type byte, which the handlers
// never see, so a length of 7 reaches them as 6 bytes.
Bytes Resized(Bytes m, size_t size)
{
    m.resize(size, 0);
    return m;
}

// The state record of the given values, in record order.
Bytes Record(const std::array<float, 15>& values)
{
    // The order is position (3), orientation (4), linear velocity (3), angular velocity (3),
    // throttle and health: 15 floats, 60 bytes.
    Bytes r;
    for (float f : values)
        PutFloat(r, f);
    return r;
}

// What a message may change on an aircraft.
struct Snapshot {
    // Taken before and after a message that must change nothing. A new field that messages can
    // alter belongs here and in the comparison, or a change to it goes unseen.
    int32_t gunCalls, weaponCalls, lastWeapon;
    float flareTimer, health, throttle;
    uint8_t wrecked;
    Vector3 position, velocity, spin;
    Quaternion orientation;

    explicit Snapshot(Fighter* f)
        : gunCalls(f->gunCalls), weaponCalls(f->weaponCalls), lastWeapon(f->lastWeapon), flareTimer(f->flareTimer),
          health(f->target->health), throttle(f->throttle), wrecked(f->wrecked),
          velocity(f->target->body.GetLinearVelocity()), spin(f->target->body.GetAngularVelocity())
    {
        // The body hands out pose through reference parameters, so these two are filled here and
        // not in the initialiser list.
        f->target->body.GetPosition(position);
        f->target->body.GetOrientation(orientation);
    }
    // Compares floats exactly on purpose: an untouched aircraft keeps the very same bits. A NaN
    // that slipped into an aircraft also makes this false, as NaN equals nothing.
    bool operator==(const Snapshot& o) const
    {
        auto same = [](const Vector3& a, const Vector3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; };
        return gunCalls == o.gunCalls && weaponCalls == o.weaponCalls && lastWeapon == o.lastWeapon &&
               flareTimer == o.flareTimer && health == o.health && throttle == o.throttle && wrecked == o.wrecked &&
               same(position, o.position) && same(velocity, o.velocity) && same(spin, o.spin) &&
               orientation.x == o.orientation.x && orientation.y == o.orientation.y &&
               orientation.z == o.orientation.z && orientation.w == o.orientation.w;
    }
};

// Four network players' aircraft in side 0 (player i flies aircraft i), this machine flying
// aircraft 0, and the application's score table.
class FighterNetworkTest : public FighterWorld {
protected:
    // The order counts: the score application goes into the services first, then the type, the
    // manager, the player index and the four spawns. A fighter's network id is its place in side
    // 0, so spawn i becomes aircraft i.
    FighterNetworkTest()
    {
        // Copies the installed services and changes only the application, which leaves the rest of
        // what the base fixture installed in place.
        GameServices s = InstalledGameServices();
        s.app = &scoreApp;
        InstallGameServices(std::move(s));
        MakeType("Bandit");
        auto made = std::make_unique<FighterManager>(world.get(), 10);
        manager = made.get();
        Globals().fighterManager = std::move(made);
        manager->SetLocalPlayerIndex(0);
        for (size_t i = 0; i < AircraftCount; ++i) {
            Fighter* f =
                manager->SpawnNetworkFighter(SharedString("Bandit"), Vector3(0, 3000, 2000.0f * float(i)), MapLand);
            // Joining gives the aircraft its replicated object, whose id equals the network id;
            // state messages name the aircraft by it.
            f->JoinReplication(replication);
            aircraft.push_back(f);
        }
    }
    ~FighterNetworkTest() override
    {
        // Comes first because some tests leave this pointing at a client of their own, which is
        // already gone when the fixture is destroyed. The release below must not find it.
        scoreApp.gameScreen.netClient = nullptr;
        manager->ReleaseAllFighters();
        Globals().fighterManager.reset();
        GameServices s = InstalledGameServices();
        // scoreApp is a member of this class and goes before the base fixture does, so the
        // services get the base's application back.
        s.app = &app;
        InstallGameServices(std::move(s));
    }

    // A message as the local player's client handler gets it: without its type byte.
    void AtClient(const Bytes& m) { aircraft[0]->ClientHandler().HandleMessage(m.data() + 1, uint32_t(m.size() - 1)); }
    // Hands over a message as the server would, with the sender's index beside it. No network is
    // involved, so the effect is there when the call returns, and a test can use senders that no
    // connection could have.
    void AtHost(int player, const Bytes& m)
    {
        aircraft[0]->ServerHandler().HandleMessage(player, m.data() + 1, uint32_t(m.size() - 1));
    }
    std::vector<Snapshot> Snapshots() const
    {
        std::vector<Snapshot> s;
        for (Fighter* f : aircraft)
            s.emplace_back(f);
        return s;
    }
    // The record of aircraft i as Serialize writes it.
    Bytes RecordOf(size_t i)
    {
        // Reads the present state of the aircraft, so two calls agree only while nothing has moved
        // it in between.
        Bytes r(FighterStateSize);
        EXPECT_EQ(aircraft[i]->Serialize(r.data(), FighterStateSize), FighterStateSize);
        return r;
    }
    // A type-1 state message of object id with the record.
    static Bytes StateMessage(uint32_t id, const Bytes& record)
    {
        // One type byte, a four-byte id and the 60-byte record: 65 bytes, of which a handler gets
        // 64.
        Bytes m{1};
        Put(m, int32_t(id));
        m.insert(m.end(), record.begin(), record.end());
        return m;
    }

    ScoreApp scoreApp;
    FighterManager* manager = nullptr;
    // Sends nothing by itself: just the first test calls Update, while others use it for the
    // aircraft's ids and for the state relay.
    ReplicationManager replication;
    std::vector<Fighter*> aircraft;
};

TEST_F(FighterNetworkTest, PlayerIFliesAircraftIAndOnlyTheOneFlownHereSendsItsState)
{
    for (size_t i = 0; i < AircraftCount; ++i) {
        EXPECT_EQ(aircraft[i]->netId, int32_t(i));
        EXPECT_EQ(aircraft[i]->Replica().id, uint32_t(i));
        const bool here = i == 0;
        EXPECT_EQ(aircraft[i]->IsLocalPlayer(), here) << i;
        EXPECT_EQ((aircraft[i]->Replica().flags & ReplicatedObject::kSendEveryUpdate) != 0, here) << i;
    }

    // One server and one client in this process; a port of its own for each test keeps them from
    // meeting.
    Loopback net(BasePort, 1);
    ASSERT_EQ(net.clients.size(), 1u);
    ServerRecorder states(ReplicationManager::kMessageType);
    net.server->RegisterHandler(&states);
    net.clients[0]->RegisterHandler(&replication.clientHandler);
    // The states go unguaranteed: the manager keeps sending until enough have arrived.
    EXPECT_TRUE(net.Poll([&] {
        replication.Update(0.05f);
        return states.messages.size() >= 5;
    }));
    // Whatever arrived is checked, not just five messages, so a single state of an aircraft flown
    // elsewhere fails the test.
    for (const Bytes& m : states.messages) {
        ASSERT_EQ(m.size(), 1u + 4u + FighterStateSize);
        EXPECT_EQ(m[1] | m[2] << 8 | m[3] << 16 | m[4] << 24, 0) << "only aircraft 0 is flown here";
        // The world is never stepped here, so aircraft 0 still has the state it had when the
        // message was written.
        EXPECT_EQ(Bytes(m.begin() + 5, m.end()), RecordOf(0));
    }
    net.clients[0]->UnregisterHandler(&replication.clientHandler);
    // states was declared after net and so is destroyed before it; the server must not be left
    // with a handler that no longer exists.
    net.server->UnregisterHandler(&states);

    // Taken back by the manager in a network game: none is flown here any more.
    scoreApp.gameScreen.netClient = net.clients[0].get();
    manager->ReleaseAllFighters();
    // The release pools the fighters and does not destroy them, so these pointers can still be
    // read.
    for (Fighter* f : aircraft) {
        EXPECT_EQ(f->replicationFlags & Fighter::FlownHere, 0);
        EXPECT_EQ(f->Replica().flags & ReplicatedObject::kSendEveryUpdate, 0);
    }
}

TEST_F(FighterNetworkTest, SendersSendTheirMessagesOnlyInANetworkGameAndNoGunsBelowFifteenPercent)
{
    Loopback net(BasePort + 1, 1);
    ASSERT_EQ(net.clients.size(), 1u);
    ServerRecorder host(51);
    net.server->RegisterHandler(&host);
    Fighter* f = aircraft[2];
    // Called on aircraft 2, which another player flies: the senders write the network id of the
    // fighter they are called on, whoever the local player is.
    auto sendAll = [&] {
        f->SendGunFire();
        f->SendRespawn();
        f->SendFireWeapon(1);
        f->SendDropBomb();
        f->SendFlare();
        f->SendKill(3);
    };
    // Single player: the client exists but the in-game screen has none.
    sendAll();
    scoreApp.gameScreen.netClient = net.clients[0].get();
    // Full health is 1000, so 149 lies just under the 15 % limit and 150 exactly on it. The call
    // between the two must send nothing; the guns in sendAll at 150 must send.
    f->target->health = 149.0f;  // 14.9 %
    f->SendGunFire();
    f->target->health = 150.0f;
    sendAll();
    // The order is that of sendAll. The last one reads shooter 3, victim 2.
    const std::vector<Bytes> expected = {
        Message(0x66, 2), Message(0x22, 2), Message(0x77, 2, 1),
        Message(0x55, 2), Message(0x88, 2), Message(0x99, 3, 2),
    };
    // Guaranteed messages keep their order: anything sent before would arrive first.
    ASSERT_TRUE(net.Poll([&] { return host.messages.size() >= expected.size(); }));
    EXPECT_EQ(host.messages, expected);
    EXPECT_EQ(host.senders, std::vector<int>(expected.size(), 0));
    // The flag allows one kill report a life. The earlier call outside a network game must not
    // have used it up, or the sixth message above would be missing.
    EXPECT_EQ(f->killReported, 1);
    net.server->UnregisterHandler(&host);
}

TEST_F(FighterNetworkTest, ActionsActOnTheAircraftTheyName)
{
    struct Case {
        const char* what;
        Bytes message;
        std::function<bool(Fighter*)> acted;
    };
    // Each check looks for the trace its action leaves. The bomb has no field of its own: it shows
    // as a weapon call with number 3.
    const Case cases[] = {
        {"respawn", Message(0x22, 3), [](Fighter* f) { return f->wrecked == 0; }},
        {"guns", Message(0x66, 1), [](Fighter* f) { return f->gunCalls == 1; }},
        // The seeker holds nothing: the launch does nothing, the call is made.
        {"weapon 1", Message(0x77, 2, 1), [](Fighter* f) { return f->weaponCalls == 1 && f->lastWeapon == 1; }},
        {"bomb", Message(0x55, 0), [](Fighter* f) { return f->weaponCalls == 1 && f->lastWeapon == 3; }},
        {"flare", Message(0x88, 3), [](Fighter* f) { return f->flareTimer == 2.0f; }},
    };
    // The starting values differ from what the actions produce: wrecked is 1 so that a respawn can
    // clear it, and the flare timer is -3 so that its new value of 2 stands out.
    for (const Case& c : cases) {
        for (Fighter* f : aircraft) {
            f->wrecked = 1;
            f->gunCalls = f->weaponCalls = 0;
            f->lastWeapon = -1;
            f->flareTimer = -3.0f;
        }
        AtClient(c.message);
        // Byte 4 is the lowest byte of the id, which is enough for ids below 256.
        const auto named = size_t(c.message[4]);
        for (size_t i = 0; i < AircraftCount; ++i)
            EXPECT_EQ(c.acted(aircraft[i]), i == named) << c.what << ", aircraft " << i;
    }
}

TEST_F(FighterNetworkTest, TheHostsScoreTableReplacesTheGamesAndKillReportsAreIgnored)
{
    LogRecorder log;
    Scores sent{};
    // Gives -7, -4, -1, 2 and so on up to 38: sixteen different values, some negative, so a
    // swapped cell or a lost sign would show.
    for (size_t i = 0; i < sent.size(); ++i)
        sent[i] = int32_t(i * 3) - 7;
    AtClient(Table(sent));
    EXPECT_EQ(scoreApp.scores, sent);

    // A client takes its scores from the host's table alone. A kill report reaching it is of a
    // known kind and the right size, so it is passed over without a log line.
    const auto before = Snapshots();
    AtClient(Message(0x99, 1, 2));
    EXPECT_EQ(scoreApp.scores, sent);
    EXPECT_TRUE(Snapshots() == before);
    EXPECT_EQ(log.Count(Dropped), 0u);
}

TEST_F(FighterNetworkTest, BadMessagesAtAClientAreLoggedAndDropped)
{
    struct Case {
        const char* what;
        Bytes message;
    };
    // Sizes are tried just below and above the right one, and with the length of another kind. Ids
    // are tried on both sides of the list; the negative ones would pass a check that looked at the
    // upper end only.
    const Case cases[] = {
        {"empty", {51}},
        {"unknown kind", Message(0x42, 1)},
        {"kind 0", Message(0x00, 1)},
        {"short guns", Resized(Message(0x66, 1), 7)},
        {"long guns", Resized(Message(0x66, 1), 12)},
        {"short weapon", Message(0x77, 1)},
        {"long weapon", Resized(Message(0x77, 1, 1), 13)},
        {"short kill", Message(0x99, 1)},
        {"long kill", Resized(Message(0x99, 1, 2), 16)},
        {"short table", Resized(Table(Scores{}), 67)},
        {"long table", Resized(Table(Scores{}), 69)},
        {"table the size of a kill", Resized(Table(Scores{}), 12)},
        {"aircraft -1", Message(0x66, -1)},
        {"aircraft past the list", Message(0x88, int32_t(AircraftCount))},
        {"far aircraft", Message(0x77, 0x7FFFFFFF, 1)},
        {"lowest aircraft", Message(0x22, std::numeric_limits<int32_t>::min())},
    };
    // A table that is not all zero, so that a bad message clearing the scores would be noticed as
    // well as one writing to them.
    Scores kept{};
    kept[3] = 5;
    scoreApp.scores = kept;
    for (Fighter* f : aircraft)
        f->flareTimer = -3.0f;
    const auto before = Snapshots();
    for (const Case& c : cases) {
        // A new recorder for each case starts its count at zero, so one line per case can be
        // demanded.
        LogRecorder log;
        AtClient(c.message);
        EXPECT_EQ(log.Count(Dropped), 1u) << c.what;
        EXPECT_EQ(scoreApp.scores, kept) << c.what;
        EXPECT_TRUE(Snapshots() == before) << c.what;
    }
}

// A host with its own client (player 0) and two more; every client records the fighter messages.
class FighterNetworkHostTest : public FighterNetworkTest {
protected:
    // Called by each test and not from SetUp, because the port differs. The server part of
    // aircraft 0, the local player's, handles the messages of all players.
    void Start(uint32_t port)
    {
        net = std::make_unique<Loopback>(port, 3);
        ASSERT_EQ(net->clients.size(), 3u);
        net->server->RegisterHandler(&aircraft[0]->ServerHandler());
        for (size_t i = 0; i < 3; ++i)
            net->clients[i]->RegisterHandler(&received[i]);
    }
    // Runs before the fixture's destructor, so the handlers come off while aircraft 0 still
    // exists, and the network is gone before the fighters are released. net is null when a test
    // never called Start.
    void TearDown() override
    {
        if (net) {
            net->server->UnregisterHandler(&aircraft[0]->ServerHandler());
            for (size_t i = 0; i < net->clients.size(); ++i)
                net->clients[i]->UnregisterHandler(&received[i]);
        }
        net.reset();
    }
    // Waits for at least count messages at every client. It cannot tell that there are no more, so
    // the tests compare the full lists afterwards.
    bool EveryClientHas(size_t count)
    {
        return net->Poll([&] {
            for (const ClientRecorder& r : received)
                if (r.messages.size() < count)
                    return false;
            return true;
        });
    }
    // Goes over the wire, so the server works out the sender's index from the connection; AtHost
    // lets the test choose it.
    void Send(size_t client, const Bytes& m)
    {
        net->clients[client]->Send(m.data(), uint32_t(m.size()), 0, false, true, true);
    }

    std::unique_ptr<Loopback> net;
    std::array<ClientRecorder, 3> received{ClientRecorder(51), ClientRecorder(51), ClientRecorder(51)};
};

TEST_F(FighterNetworkHostTest, KillReportsBecomeOneScoreTableForEveryPlayer)
{
    Start(BasePort + 2);
    LogRecorder log;
    // Shooter 2 kills 5 (reported by player 5's machine).
    AtHost(5, Message(0x99, 2, 5));
    Scores expect{};
    // Shooter 2's kills are at 2 * 2 = 4 and victim 5's deaths at 2 * 5 + 1 = 11. Player 5 has no
    // aircraft here: the table has rows for eight players, however many fly.
    expect[2 * 2] = 1;
    expect[2 * 5 + 1] = 1;
    EXPECT_EQ(scoreApp.scores, expect);
    ASSERT_TRUE(EveryClientHas(1));
    for (const ClientRecorder& r : received)
        EXPECT_EQ(r.messages[0], Table(expect));

    // Player 3 crashes: it loses a kill and gains a death.
    AtHost(3, Message(0x99, -1, 3));
    expect[2 * 3] = -1;
    expect[2 * 3 + 1] = 1;
    EXPECT_EQ(scoreApp.scores, expect);
    ASSERT_TRUE(EveryClientHas(2));
    for (const ClientRecorder& r : received)
        EXPECT_EQ(r.messages[1], Table(expect));

    // Over the wire: player 1's machine reports its aircraft shot down by player 0.
    Send(1, Message(0x99, 0, 1));
    ASSERT_TRUE(EveryClientHas(3));
    expect[0] = 1;
    expect[2 * 1 + 1] = 1;
    EXPECT_EQ(scoreApp.scores, expect);
    for (const ClientRecorder& r : received) {
        // Exactly three: one table for each counted kill, and the kill report itself is not passed
        // on.
        EXPECT_EQ(r.messages.size(), 3u);
        EXPECT_EQ(r.messages[2], Table(expect));
    }
    EXPECT_EQ(log.Count(Dropped), 0u);
}

TEST_F(FighterNetworkHostTest, ActionsAreRelayedWholeToEveryPlayerTheSenderIncluded)
{
    Start(BasePort + 3);
    const std::vector<Bytes> sent = {Message(0x66, 1), Message(0x77, 1, 2), Message(0x22, 1), Message(0x55, 1),
                                     Message(0x88, 1)};
    for (const Bytes& m : sent)
        Send(1, m);
    ASSERT_TRUE(EveryClientHas(sent.size()));
    // Compares whole lists, so the order and bytes are checked too. Player 1's own client is among
    // them: the sender hears its action back from the host.
    for (const ClientRecorder& r : received)
        EXPECT_EQ(r.messages, sent);
    EXPECT_EQ(scoreApp.scores, Scores{});
}

TEST_F(FighterNetworkHostTest, PeersBadMessagesAreLoggedAndNeitherRelayedNorCounted)
{
    Start(BasePort + 4);
    struct Case {
        const char* what;
        int player;
        Bytes message;
    };
    // Filled with 99 so that even one accepted cell would differ from the zero table expected
    // after each case.
    Scores forged{};
    forged.fill(99);
    // Several cases satisfy one check and must fail another. Sender -1 names aircraft -1 and
    // player 8 reports victim 8, so sender and aircraft match but neither is a player. Shooter 8
    // would write at index 16, one past the table, and -1 is the only negative shooter with a
    // meaning.
    const Case cases[] = {
        {"guns for another's aircraft", 1, Message(0x66, 2)},
        {"weapon for another's aircraft", 2, Message(0x77, 0, 1)},
        {"respawn of the host's aircraft", 1, Message(0x22, 0)},
        {"flare from an unknown sender", -1, Message(0x88, -1)},
        {"score table", 1, Table(forged)},
        {"score table of kill size", 1, Resized(Table(forged), 12)},
        {"unknown kind", 1, Message(0x42, 1)},
        {"unknown long kind", 1, Message(0xFF, 1, 1)},
        {"empty", 1, {51}},
        {"short guns", 1, Resized(Message(0x66, 1), 7)},
        {"long guns", 1, Resized(Message(0x66, 1), 9)},
        {"short weapon", 1, Message(0x77, 1)},
        {"long weapon", 1, Resized(Message(0x77, 1, 1), 16)},
        {"short kill", 1, Message(0x99, 0)},
        {"long kill", 1, Resized(Message(0x99, 0, 1), 13)},
        {"kill of another's aircraft", 1, Message(0x99, 0, 2)},
        {"kill from an unknown sender", -1, Message(0x99, 0, -1)},
        {"kill by shooter 9", 1, Message(0x99, 9, 1)},
        {"kill by shooter -2", 1, Message(0x99, -2, 1)},
        {"kill by shooter 8", 1, Message(0x99, 8, 1)},
        {"kill of row 8 by its own player", 8, Message(0x99, 0, 8)},
    };
    for (const Case& c : cases) {
        LogRecorder log;
        AtHost(c.player, c.message);
        EXPECT_EQ(log.Count(Dropped), 1u) << c.what;
        EXPECT_EQ(scoreApp.scores, Scores{}) << c.what;
    }
    // The same over the wire, from player 2: the sender's index is the server's.
    {
        LogRecorder log;
        Send(2, Message(0x66, 1));
        Send(2, Message(0x99, 0, 1));
        Send(2, Table(forged));
        Send(2, Message(0x88, 2));  // its own: relayed, and it follows the others
        ASSERT_TRUE(EveryClientHas(1));
        EXPECT_EQ(log.Count(Dropped), 3u);
    }
    // The flare was sent last and is the single message each client holds. A relay of any earlier
    // bad message, from the cases above or over the wire, would have arrived before it.
    for (const ClientRecorder& r : received)
        EXPECT_EQ(r.messages, std::vector<Bytes>{Message(0x88, 2)});
    EXPECT_EQ(scoreApp.scores, Scores{});
}

// A player who leaves closes the session's table up (here the player of aircraft 1 has gone, so
// table rows 1 and 2 fly aircraft 2 and 3): each sender still acts, reports and sends states for
// the aircraft the match gave it, and only for that one.
TEST_F(FighterNetworkHostTest, SendersKeepTheirMatchAircraftWhenTheTableClosesUp)
{
    Start(BasePort + 6);
    MatchRoster roster;
    {
        // The player table belongs to the running server, so it is read under the server's mutex.
        MutexLock lock(net->server->mutex);
        // The position in this list is the aircraft and the value is the player's id. Id 99 holds
        // the place of the player who left, so the id in table row 1 is found at position 2 and
        // flies aircraft 2.
        roster.playerIds = {net->server->players[0].id, 99u, net->server->players[1].id, net->server->players[2].id};
    }
    // The accessor returns the general handler type; the roster is a member of the server part
    // behind it.
    auto& part = static_cast<FighterServerPart&>(aircraft[0]->ServerHandler());
    part.roster = &roster;
    struct Case {
        const char* what;
        int player;
        Bytes message;
        bool relayed;
    };
    // The player here is a row of the closed-up table. Row 1 looked up by its id gives aircraft 2,
    // so guns for 2 pass and guns for 1 are dropped. Row 3 no longer exists, though aircraft 3
    // does.
    const Case cases[] = {
        {"row 1's guns for aircraft 2", 1, Message(0x66, 2), true},
        {"row 1's guns for aircraft 1", 1, Message(0x66, 1), false},
        {"row 2's flare for aircraft 3", 2, Message(0x88, 3), true},
        {"row 2's flare for aircraft 2", 2, Message(0x88, 2), false},
        {"the host's respawn", 0, Message(0x22, 0), true},
        {"a row past the table", 3, Message(0x66, 3), false},
        {"an unknown sender", -1, Message(0x66, 0), false},
    };
    std::vector<Bytes> relayed;
    for (const Case& c : cases) {
        LogRecorder log;
        AtHost(c.player, c.message);
        EXPECT_EQ(log.Count(Dropped), c.relayed ? 0u : 1u) << c.what;
        if (c.relayed)
            relayed.push_back(c.message);
    }
    // Refused messages would stand between the relayed ones, so comparing the whole lists also
    // shows that none got through.
    ASSERT_TRUE(EveryClientHas(relayed.size()));
    for (const ClientRecorder& r : received)
        EXPECT_EQ(r.messages, relayed);

    // Row 1 reports its aircraft (2) shot down by the host's; a report for aircraft 1 is not its.
    {
        LogRecorder log;
        AtHost(1, Message(0x99, 0, 1));
        EXPECT_EQ(log.Count(Dropped), 1u);
        // The count stays at 1 from the refused report before it: this one is accepted and adds no
        // line.
        AtHost(1, Message(0x99, 0, 2));
        EXPECT_EQ(log.Count(Dropped), 1u);
    }
    Scores expect{};
    expect[0] = 1;
    expect[2 * 2 + 1] = 1;
    EXPECT_EQ(scoreApp.scores, expect);

    // The host's state relay judges by the same roster.
    StateRelay relay(replication);
    // The relay holds a copy of the roster, while the server part above points at the local one.
    relay.roster = roster;
    net->server->RegisterHandler(&relay);
    struct State {
        int player;
        uint32_t id;
        bool relayed;
    };
    // The pairs follow the same table: rows 0, 1 and 2 own aircraft 0, 2 and 3. Aircraft 1 belongs
    // to nobody present, and row 3 is past the end.
    const State states[] = {{1, 2, true}, {2, 3, true}, {0, 0, true}, {1, 1, false}, {2, 2, false}, {3, 3, false}};
    for (const State& st : states) {
        LogRecorder log;
        const Bytes m = StateMessage(st.id, RecordOf(st.id));
        relay.HandleMessage(st.player, m.data() + 1, uint32_t(m.size() - 1));
        EXPECT_EQ(log.Count(StateDropped), st.relayed ? 0u : 1u) << "row " << st.player << ", aircraft " << st.id;
    }
    net->server->UnregisterHandler(&relay);
    // The handler belongs to aircraft 0 and is still used after this test body ends, when the
    // local roster is gone.
    part.roster = nullptr;
}

// A member's machine reports each death of its aircraft once, before its respawn. The same
// death reported again, in a flood or not, counts nothing and is neither relayed nor told line
// by line; once the aircraft's respawn has been relayed, its next death counts.
TEST_F(FighterNetworkHostTest, ADeathCountsOnceUntilTheAircraftRespawnsAndAFloodOfReportsIsToldInFewLines)
{
    Start(BasePort + 7);
    MatchRoster roster;
    {
        MutexLock lock(net->server->mutex);
        for (size_t i = 0; i < 3; ++i)
            roster.playerIds.push_back(net->server->players[i].id);
    }
    // One mark for each roster entry, 0 while the aircraft is up. It needs the same length as
    // playerIds, so it is sized after the ids are in.
    roster.down.assign(roster.playerIds.size(), 0);
    auto& part = static_cast<FighterServerPart&>(aircraft[0]->ServerHandler());
    part.roster = &roster;

    LogRecorder log;
    AtHost(1, Message(0x99, 0, 1));
    Scores expect{};
    expect[0] = 1;
    expect[2 * 1 + 1] = 1;
    EXPECT_EQ(scoreApp.scores, expect);
    EXPECT_EQ(log.Count(Dropped), 0u);

    constexpr int Flood = 2000;
    const auto began = std::chrono::steady_clock::now();
    // The shooter changes among 0, 1 and 2, so a repeated report cannot pass as a new death merely
    // by naming someone else.
    for (int i = 0; i < Flood; ++i)
        AtHost(1, Message(0x99, i % 3, 1));
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - began);
    EXPECT_EQ(scoreApp.scores, expect) << "a death counted again before its respawn";
    // The first lines as they come, then one a second.
    EXPECT_GE(log.Count(Dropped), 1u);
    // The log's allowance grows with time, so the bound is built from the measured time. The cast
    // cuts 1.9 seconds to 1; the extra line makes up for the part cut off.
    EXPECT_LE(log.Count(Dropped), DropLines::Burst + static_cast<uint32_t>(seconds.count()) + 1);

    // The respawn is relayed; the next death counts, and every player hears the one table of
    // each counted death.
    AtHost(1, Message(0x22, 1));
    // Another shooter this time: player 2 gains a kill at index 4 and player 1 a second death at
    // index 3, while the first shooter's kill stays.
    AtHost(1, Message(0x99, 2, 1));
    expect[2 * 2] = 1;
    expect[2 * 1 + 1] = 2;
    EXPECT_EQ(scoreApp.scores, expect);
    // Three messages in all: table, respawn, table. One relayed or counted report from the flood
    // would make the lists below differ.
    ASSERT_TRUE(EveryClientHas(3));
    Scores first{};
    first[0] = 1;
    first[2 * 1 + 1] = 1;
    for (const ClientRecorder& r : received)
        EXPECT_EQ(r.messages, (std::vector<Bytes>{Table(first), Message(0x22, 1), Table(expect)}));
    part.roster = nullptr;
}

TEST_F(FighterNetworkTest, TheStateRecordCarriesPoseVelocitiesThrottleAndHealth)
{
    Fighter* from = aircraft[1];
    // The squares of x, y and z add up to 0.01 + 0.04 + 0.09 = 0.14, so this w gives a quaternion
    // of length one.
    const Quaternion q(0.1f, -0.2f, 0.3f, std::sqrt(1.0f - 0.14f));
    from->target->body.SetPosition(Vector3(100.5f, 2000.25f, -300.0f));
    from->target->body.SetOrientation(q);
    from->target->body.SetLinearVelocity(Vector3(10, -20, 30));
    from->target->body.SetAngularVelocity(Vector3(0.5f, -0.25f, 0.125f));
    from->throttle = 5.5f;
    from->target->health = 432.0f;
    const Bytes record = RecordOf(1);
    // Read back from the body, so the record is compared with what the body holds, whatever
    // rounding happened when it was set.
    Quaternion written;
    from->target->body.GetOrientation(written);
    const std::array<float, 15> fields = {100.5f, 2000.25f, -300.0f, written.x, written.y, written.z, written.w,
                                          10, -20, 30, 0.5f, -0.25f, 0.125f, 5.5f, 432.0f};
    for (size_t i = 0; i < fields.size(); ++i)
        EXPECT_EQ(FloatAt(&record[4 * i]), fields[i]) << "float " << i;

    // A remote aircraft takes the record, health and all.
    NetClient client;
    // Health is taken from the network only in a network game and only for an aircraft flown
    // elsewhere. Aircraft 3 qualifies once this client is set.
    scoreApp.gameScreen.netClient = &client;
    Fighter* to = aircraft[3];
    ASSERT_TRUE(to->IsHealthRemote());
    to->Deserialize(record.data(), uint32_t(record.size()));
    // Writing the state out again gives the same bytes, which proves every field was taken and
    // none was changed on the way.
    EXPECT_EQ(RecordOf(3), record);

    // A longer record applies too; only its first 60 bytes count.
    Bytes longer = Record({1, 2, 3, 0, 0, 0, 1, 4, 5, 6, 7, 8, 9, 2, 50});
    // Four bytes of 0xFF follow the 60 that count. The orientation in them is already of length
    // one, so normalising leaves it alone and the bytes can be compared exactly.
    longer.resize(64, 0xFF);
    to->Deserialize(longer.data(), uint32_t(longer.size()));
    EXPECT_EQ(RecordOf(3), Bytes(longer.begin(), longer.begin() + 60));
}

TEST_F(FighterNetworkTest, SerializeBelowSixtyBytesWritesNothing)
{
    Bytes buffer(64, 0xA5);
    // With too little room the call returns the size it needs and leaves the buffer alone. The
    // fill pattern shows that not even part of a record was written, at 59 bytes or at 0.
    EXPECT_EQ(aircraft[0]->Serialize(buffer.data(), 59), 60u);
    EXPECT_EQ(buffer, Bytes(64, 0xA5));
    EXPECT_EQ(aircraft[0]->Serialize(buffer.data(), 0), 60u);
    EXPECT_EQ(buffer, Bytes(64, 0xA5));
}

TEST_F(FighterNetworkTest, ReceivedOrientationsAreNormalised)
{
    // Near the top of the float range, so its square overflows to infinity in float arithmetic.
    // The tiny case, 1e-40, squares to zero instead. Dividing by a length worked out plainly in
    // floats fails for both.
    const float big = 3e38f;
    const float half = std::sqrt(0.5f);
    struct Case {
        const char* what;
        std::array<float, 4> sent;
        std::array<float, 4> expect;
    };
    // For example {0, -4, 0, 0} has length 4 and becomes {0, -1, 0, 0}: the sign is kept, not
    // turned to the equivalent positive rotation.
    const Case cases[] = {
        {"twice the unit", {0, 0, 0, 2}, {0, 0, 0, 1}},
        {"huge", {big, big, 0, 0}, {half, half, 0, 0}},
        {"tiny", {0, 0, 1e-40f, 0}, {0, 0, 1, 0}},
        {"negative", {0, -4, 0, 0}, {0, -1, 0, 0}},
    };
    for (const Case& c : cases) {
        const auto [x, y, z, w] = c.sent;
        const Bytes r = Record({1, 2, 3, x, y, z, w, 0, 0, 0, 0, 0, 0, 4, 1000});
        aircraft[1]->Deserialize(r.data(), uint32_t(r.size()));
        Quaternion q;
        aircraft[1]->target->body.GetOrientation(q);
        EXPECT_NEAR(q.x, c.expect[0], 1e-6f) << c.what;
        EXPECT_NEAR(q.y, c.expect[1], 1e-6f) << c.what;
        EXPECT_NEAR(q.z, c.expect[2], 1e-6f) << c.what;
        EXPECT_NEAR(q.w, c.expect[3], 1e-6f) << c.what;
    }
}

// The state records no aircraft may take: every float not finite in turn, a zero orientation,
// short records.
std::vector<std::pair<std::string, Bytes>> BadRecords()
{
    // Acceptable as it stands, so a record made from it is bad for the one float replaced and for
    // no other reason.
    const std::array<float, 15> good = {1, 2, 3, 0, 0, 0, 1, 4, 5, 6, 0.1f, 0.2f, 0.3f, 4, 900};
    std::vector<std::pair<std::string, Bytes>> bad;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Fifteen floats with three values each give 45 records; the zero orientations and the short
    // records below bring the total to 49.
    for (size_t i = 0; i < good.size(); ++i) {
        for (float v : {nan, inf, -inf}) {
            std::array<float, 15> r = good;
            r[i] = v;
            bad.emplace_back("float " + std::to_string(i) + " = " + std::to_string(v), Record(r));
        }
    }
    bad.emplace_back("zero orientation", Record({1, 2, 3, 0, 0, 0, 0, 4, 5, 6, 0, 0, 0, 4, 900}));
    // Negative zero equals zero as a number but has its sign bit set, so a test that looked for
    // all-zero bytes would let it through.
    bad.emplace_back("negative zero orientation",
                     Record({1, 2, 3, -0.0f, -0.0f, -0.0f, -0.0f, 4, 5, 6, 0, 0, 0, 4, 900}));
    bad.emplace_back("59 bytes", Resized(Record(good), 59));
    bad.emplace_back("empty", Bytes{});
    return bad;
}

TEST_F(FighterNetworkTest, BadStateRecordsAreLoggedAndLeaveTheAircraftAlone)
{
    const auto before = Snapshots();
    for (const auto& [what, record] : BadRecords()) {
        LogRecorder log;
        aircraft[2]->Deserialize(record.data(), uint32_t(record.size()));
        EXPECT_EQ(log.Count(StateDropped), 1u) << what;
        // The snapshot dates from before the first case, so a change made by any earlier record
        // shows here too. A record is refused whole: good floats standing before the bad one must
        // not be applied.
        EXPECT_TRUE(Snapshots() == before) << what;
    }
}

TEST_F(FighterNetworkTest, TheHostRelaysOnlyEachPeersOwnWholeFiniteState)
{
    Loopback net(BasePort + 5, 3);
    ASSERT_EQ(net.clients.size(), 3u);
    StateRelay relay(replication);
    net.server->RegisterHandler(&relay);
    std::array<ClientRecorder, 3> received{ClientRecorder(1), ClientRecorder(1), ClientRecorder(1)};
    for (size_t i = 0; i < 3; ++i)
        net.clients[i]->RegisterHandler(&received[i]);
    // Calls the relay directly with a chosen sender and without the type byte, so a dropped
    // message is logged by the time it returns.
    auto deliver = [&](int player, const Bytes& m) {
        relay.HandleMessage(player, m.data() + 1, uint32_t(m.size() - 1));
    };

    const Bytes good = RecordOf(1);
    // The names give the length the relay sees, one less than the size passed to Resized: 64
    // becomes 63 bytes, where a whole state has 64.
    std::vector<std::pair<std::string, Bytes>> cases = {
        {"another's aircraft", StateMessage(2, good)},
        {"63 bytes", Resized(StateMessage(1, good), 64)},
        {"65 bytes", Resized(StateMessage(1, good), 66)},
        {"id only", Resized(StateMessage(1, good), 5)},
        {"short id", Resized(StateMessage(1, good), 3)},
    };
    // Takes the full-size records only, so these are refused for their values; wrong lengths have
    // their own cases above.
    for (const auto& [what, record] : BadRecords())
        if (record.size() == FighterStateSize)
            cases.emplace_back(what, StateMessage(1, record));
    for (const auto& [what, m] : cases) {
        LogRecorder log;
        // More cases than the lines a flood gets told in: each is judged as if it came alone.
        relay.dropLines = DropLines{};
        deliver(1, m);
        EXPECT_EQ(log.Count(StateDropped), 1u) << what;
    }
    {
        LogRecorder log;
        // As an unsigned id, sender -1 is 0xFFFFFFFF. The two match, so comparing sender and
        // aircraft alone would accept this message.
        deliver(-1, StateMessage(0xFFFFFFFFu, good));
        EXPECT_EQ(log.Count(StateDropped), 1u) << "unknown sender";
    }
    EXPECT_EQ(replication.serverHandler.server, nullptr) << "the manager's relay has the server only while it sends";

    // States travel unguaranteed: each is sent again now and then until it has arrived.
    auto until = [&](const std::function<void()>& send, const std::function<bool()>& done) {
        // Counts the polls: the state goes out on the first and then on every 25th, until done
        // holds or Poll gives up. Clients may therefore receive the same state several times.
        int round = 0;
        return net.Poll([&] {
            if (round++ % 25 == 0)
                send();
            return done();
        });
    };
    auto has = [&](size_t client, const Bytes& m) {
        const auto& got = received[client].messages;
        return std::find(got.begin(), got.end(), m) != got.end();
    };
    // Player 1's own state, over the wire: to everyone but player 1.
    const Bytes own = StateMessage(1, good);
    // Arriving at clients 0 and 2 is awaited here; that client 1 did not get its own state back is
    // settled by the final check.
    EXPECT_TRUE(until([&] { net.clients[1]->Send(own.data(), uint32_t(own.size()), 0, false, true, true); },
                      [&] { return has(0, own) && has(2, own); }));
    // Called directly as well, with player 2's state after it: the marker for player 1's client.
    const Bytes marker = StateMessage(2, RecordOf(2));
    EXPECT_TRUE(until(
        [&] {
            // The marker is sent after the state in each round, so when client 1 holds the marker,
            // a state wrongly returned to it has had its chance to arrive.
            deliver(1, own);
            deliver(2, marker);
        },
        [&] { return has(0, marker) && has(1, marker) && received[2].messages.size() >= 2; }));
    // Nothing dropped above arrived anywhere; no one got its own state back.
    const std::array<std::vector<Bytes>, 3> allowed = {
        std::vector<Bytes>{own, marker}, std::vector<Bytes>{marker}, std::vector<Bytes>{own}};
    // Looks for each received message in the client's allowed list instead of comparing lists,
    // because repeats are expected. Client 1 may hold the marker alone, client 2 only player 1's
    // state, and client 0 both.
    for (size_t i = 0; i < 3; ++i)
        for (const Bytes& m : received[i].messages)
            EXPECT_NE(std::find(allowed[i].begin(), allowed[i].end(), m), allowed[i].end()) << "client " << i;

    for (size_t i = 0; i < 3; ++i)
        net.clients[i]->UnregisterHandler(&received[i]);
    // relay and the recorders are declared after net and are destroyed before it, so they are
    // taken off the network first.
    net.server->UnregisterHandler(&relay);
}

} // namespace
} // namespace zk::units
