/*
 * Tests how the replication numbers objects, grows its send buffer, applies received states and
 * lets go of its handlers. Probe stands in for a game object and records each capacity it was
 * offered and each state it was given, so the tests can check the calls themselves. No session is
 * connected here: states are handed straight to the client handler, or made by Update and sent
 * nowhere.
 */
#include "engine/net/ReplicationManager.h"

#include <gtest/gtest.h>

#include "engine/net/NetClient.h"
#include "engine/net/NetServer.h"
#include "engine/net/tests/NetTestUtil.h"

namespace zk {
namespace {

struct Probe : ReplicatedObject {
    std::vector<uint32_t> capacities;  // every capacity Serialize was offered
    uint32_t stateSize = 8;
    std::vector<std::vector<uint8_t>> applied;

    uint32_t Serialize(uint8_t* buffer, uint32_t capacity) override {
        capacities.push_back(capacity);
        if (capacity >= stateSize) std::fill(buffer, buffer + stateSize, static_cast<uint8_t>(id));
        // Answers the full size even when nothing was written, which is how an object asks for a
        // larger buffer.
        return stateSize;
    }
    void Deserialize(const uint8_t* data, uint32_t size) override { applied.emplace_back(data, data + size); }
};

TEST(Replication, IdsFollowAdditionAndResetRestartsThem) {
    ReplicationManager m;
    Probe a, b, c;
    m.Add(&a);
    m.Add(&b);
    m.Remove(&a);
    m.Add(&c);
    // Remove takes the object off the list but does not touch the id it holds.
    EXPECT_EQ(a.id, 0u);
    EXPECT_EQ(b.id, 1u);
    EXPECT_EQ(c.id, 2u);  // ids are not reused
    m.Reset();
    EXPECT_TRUE(m.objects.empty());
    Probe d;
    m.Add(&d);
    EXPECT_EQ(d.id, 0u);
}

TEST(Replication, SendOnceFlagAndBufferGrowth) {
    NetClient client;  // not connected: the states are made but go nowhere
    ReplicationManager m;
    // Update serializes only while the handler belongs to a client, so without this registration
    // no capacity would be recorded.
    client.RegisterHandler(&m.clientHandler);
    Probe once, big;
    once.flags = ReplicatedObject::kSendEveryUpdate | ReplicatedObject::kSendOnce;
    big.flags = ReplicatedObject::kSendEveryUpdate;
    big.stateSize = 100;
    m.Add(&once);
    m.Add(&big);

    m.Update(0.05f);
    EXPECT_EQ(once.capacities.size(), 1u);
    // The first Update cleared this bit but left kSendOnce set.
    EXPECT_EQ(once.flags & ReplicatedObject::kSendEveryUpdate, 0);
    ASSERT_EQ(big.capacities.size(), 2u);
    EXPECT_EQ(big.capacities[0], 27u);  // 32-byte buffer less the 5-byte header
    EXPECT_EQ(big.capacities[1], 100u);
    // The 100-byte state plus the 5-byte header.
    EXPECT_EQ(m.sendBuffer.size(), 105u);

    m.Update(0.05f);
    EXPECT_EQ(once.capacities.size(), 1u);  // not sent again
    // Two calls came from the first Update and just one from the second, as the state now fits at
    // the first try.
    EXPECT_EQ(big.capacities.size(), 3u);   // the grown buffer is kept
    client.UnregisterHandler(&m.clientHandler);
}

TEST(Replication, BrokenSerializeAskingForHugeBufferIsSkipped) {
    nettest::LogRecorder log;
    NetClient client;
    ReplicationManager m;
    client.RegisterHandler(&m.clientHandler);
    Probe huge;
    huge.flags = ReplicatedObject::kSendEveryUpdate;
    // Adding the 5-byte header to this size would wrap to 4 in 32 bits, so the limit has to apply
    // before the buffer grows.
    huge.stateSize = 0xFFFFFFFFu;
    m.Add(&huge);
    m.Update(0.05f);
    // The object was offered 27 bytes once and not asked again.
    EXPECT_EQ(huge.capacities.size(), 1u);
    EXPECT_EQ(m.sendBuffer.size(), 32u);
    EXPECT_EQ(log.Count("asks for"), 1u);
    client.UnregisterHandler(&m.clientHandler);
}

TEST(Replication, ReceivedStatesGoToTheObjectWithTheId) {
    nettest::LogRecorder log;
    ReplicationManager m;
    Probe a, b;
    m.Add(&a);
    m.Add(&b);
    // The id 1 in little-endian order, then a state of two bytes.
    const uint8_t forB[] = {1, 0, 0, 0, 7, 8};
    const uint8_t forNobody[] = {9, 0, 0, 0, 7};
    // One byte less than an id needs; this is the only one of the four messages that is logged.
    const uint8_t tooShort[] = {1, 0, 0};
    m.clientHandler.HandleMessage(forB, sizeof forB);
    m.clientHandler.HandleMessage(forNobody, sizeof forNobody);
    m.clientHandler.HandleMessage(tooShort, sizeof tooShort);
    m.clientHandler.HandleMessage(forB, 4);  // an empty state is still a state
    EXPECT_TRUE(a.applied.empty());
    ASSERT_EQ(b.applied.size(), 2u);
    EXPECT_EQ(b.applied[0], (std::vector<uint8_t>{7, 8}));
    EXPECT_TRUE(b.applied[1].empty());
    EXPECT_EQ(log.Count("short replication message"), 1u);
}

// A manager that goes before the client and the server leaves no handler of its own behind for
// them to call.
TEST(Replication, DestroyedManagerLeavesNoHandlerRegistered) {
    NetClient client;
    NetServer server("t", "Replication", 25217, 2);  // within the net tests' ports 25200-25249
    {
        ReplicationManager m;
        client.RegisterHandler(&m.clientHandler);
        server.RegisterHandler(&m.serverHandler);
        // Shows that both handlers really were registered, without which the empty lists below
        // would prove nothing.
        ASSERT_EQ(client.handlers.size(), 1u);
        ASSERT_EQ(server.handlers.size(), 1u);
    }
    // Client and server outlive the manager here, so only its destructor can have emptied their
    // lists.
    EXPECT_TRUE(client.handlers.empty());
    EXPECT_TRUE(server.handlers.empty());
}

}  // namespace
}  // namespace zk
