/*
 * Checks the byte record that carries the server's own data and the player table: what Build
 * writes, Parse must read back unchanged. Parse reports a damaged record by returning false and
 * must then leave both outputs as they were. The last test stands apart and checks how a host name
 * is cut out of an address text.
 */
#include "engine/net/ServerInfoRecord.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/net/NetClient.h"
#include "engine/net/NetSession.h"

namespace zk {
namespace {

// The view leaves out the terminating NUL and owns nothing, so the string must outlive it; the
// literals used here do.
std::span<const uint8_t> Bytes(const char* s) { return {reinterpret_cast<const uint8_t*>(s), std::strlen(s)}; }

std::vector<uint8_t> TwoPlayerRecord() {
    const uint8_t server[] = {1, 2, 3};
    const uint8_t d1[] = {9};
    const ServerInfoRecord::Entry entries[] = {{0, Bytes("Host"), d1}, {5, Bytes("Wing"), {}}};
    return ServerInfoRecord::Build(server, entries);
}

TEST(ServerInfoRecord, RoundTrip) {
    std::vector<uint8_t> data;
    std::vector<NetPlayerRecord> players;
    ASSERT_TRUE(ServerInfoRecord::Parse(TwoPlayerRecord(), data, players));
    EXPECT_EQ(data, (std::vector<uint8_t>{1, 2, 3}));
    ASSERT_EQ(players.size(), 2u);
    EXPECT_EQ(players[0].id, 0u);
    EXPECT_TRUE(players[0].name == "Host");
    EXPECT_EQ(players[0].data, std::vector<uint8_t>{9});
    EXPECT_EQ(players[1].id, 5u);
    EXPECT_TRUE(players[1].name == "Wing");
    EXPECT_TRUE(players[1].data.empty());
}

TEST(ServerInfoRecord, EveryTruncationAndTrailingByteIsRejectedWhole) {
    const std::vector<uint8_t> record = TwoPlayerRecord();
    // Recognizable old contents: a failed Parse that cleared or half filled its outputs would
    // change the 7 or the count of 1.
    std::vector<uint8_t> data{7};
    std::vector<NetPlayerRecord> players(1);
    for (size_t n = 0; n < record.size(); ++n) {
        EXPECT_FALSE(ServerInfoRecord::Parse(std::span(record.data(), n), data, players)) << n;
    }
    std::vector<uint8_t> longer = record;
    longer.push_back(0);
    EXPECT_FALSE(ServerInfoRecord::Parse(longer, data, players));
    EXPECT_EQ(data, std::vector<uint8_t>{7});  // untouched
    EXPECT_EQ(players.size(), 1u);
}

TEST(ServerInfoRecord, CountsBeyondTheBytesOrTheCapAreRejected) {
    struct Case {
        uint32_t count;
        size_t extraBytes;
        bool ok;
    };
    // A record is three 32-bit words plus at least 16 bytes an entry. Count 1 with 16 extra bytes
    // makes 28 and fits; count 2 would need 44, so the same 28 bytes are refused.
    const Case cases[] = {
        {0, 0, true},
        {1, 16, true},
        {2, 16, false},                                  // the second entry is not there
        {0xFFFFFFFF, 16, false},                         // absurd count
        {ServerInfoRecord::kMaxPlayers + 1, 16 * (ServerInfoRecord::kMaxPlayers + 1), false},
        {ServerInfoRecord::kMaxPlayers, 16 * ServerInfoRecord::kMaxPlayers, true},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> record;
        PutU32(record, 0);
        PutU32(record, 0);
        PutU32(record, c.count);
        record.resize(record.size() + c.extraBytes, 0);  // empty entries: all lengths 0
        std::vector<uint8_t> data;
        std::vector<NetPlayerRecord> players;
        EXPECT_EQ(ServerInfoRecord::Parse(record, data, players), c.ok) << c.count;
        if (c.ok) {
            EXPECT_EQ(players.size(), c.count);
        }
    }
}

TEST(ServerInfoRecord, NameStopsAtNul) {
    // The length given is 4, but the NUL at index 2 ends the name, leaving two characters.
    const char name[] = {'A', 'c', 0, 'e'};
    const ServerInfoRecord::Entry entries[] = {{3, std::span(reinterpret_cast<const uint8_t*>(name), 4), {}}};
    std::vector<uint8_t> data;
    std::vector<NetPlayerRecord> players;
    ASSERT_TRUE(ServerInfoRecord::Parse(ServerInfoRecord::Build({}, entries), data, players));
    EXPECT_TRUE(players[0].name == "Ac");
}

TEST(NetClientAddressText, HostNameIsCutAtTheNextSemicolon) {
    struct Case {
        const char* text;
        const char* host;
    };
    const Case cases[] = {
        {"x-zknet:/hostname=127.0.0.1;port=44003", "127.0.0.1"},
        {"x-zknet:/hostname=gamehost", "gamehost"},
        {"x-zknet:/port=44003;hostname=host;a=b;", "host"},
        {";x;hostname=", ""},
        {"x-zknet:/port=44003", "0.0.0.0"},
        {"", "0.0.0.0"},
    };
    for (const Case& c : cases) EXPECT_TRUE(HostNameFromAddressText(c.text) == c.host) << c.text;
}

}  // namespace
}  // namespace zk
