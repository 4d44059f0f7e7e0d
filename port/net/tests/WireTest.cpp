/*
 * Checks the encoders and decoders on bytes in memory, without a socket. Values go through an
 * encoder and back; then the bytes are cut, lengthened or altered and must be refused. A decoder
 * refuses with an empty optional, an encoder with an empty vector.
 */
#include "port/net/Wire.h"

#include <gtest/gtest.h>

namespace wire = port::net::wire;
using port::net::PlayerInfo;

namespace {

const port::net::AppGuid kGuid{0xBA, 0xBE, 0xCA, 0xFE, 0xDE, 0xAD, 0xBA, 0xBE, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};

// A view of the first n bytes without a copy: n must not exceed v.size(), and v must outlive the
// view.
std::span<const uint8_t> Prefix(const std::vector<uint8_t>& v, size_t n) { return std::span(v.data(), n); }

TEST(NetWire, QueryRoundTripAndExactSize) {
    const std::vector<uint8_t> q = wire::EncodeQuery({kGuid, 0x12345678});
    ASSERT_EQ(q.size(), wire::kQuerySize);
    auto back = wire::DecodeQuery(q);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->guid, kGuid);
    EXPECT_EQ(back->token, 0x12345678u);
    // Tries each shorter length, 0 to 23 bytes, and prints the one that was wrongly accepted.
    for (size_t n = 0; n < q.size(); ++n) EXPECT_FALSE(wire::DecodeQuery(Prefix(q, n))) << n;
    std::vector<uint8_t> longer = q;
    longer.push_back(0);
    EXPECT_FALSE(wire::DecodeQuery(longer));
}

TEST(NetWire, ReplyRoundTripAndEveryTruncationRejected) {
    wire::Reply r;
    r.guid = kGuid;
    r.token = 7;
    r.session = {"Dogfight", 9, 3};
    r.responseData = {1, 2, 3, 4};
    const std::vector<uint8_t> d = wire::EncodeReply(r);
    auto back = wire::DecodeReply(d);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->session.name, "Dogfight");
    EXPECT_EQ(back->session.maxPlayers, 9u);
    EXPECT_EQ(back->session.currentPlayers, 3u);
    EXPECT_EQ(back->responseData, r.responseData);
    for (size_t n = 0; n < d.size(); ++n) EXPECT_FALSE(wire::DecodeReply(Prefix(d, n))) << n;
}

TEST(NetWire, ReplyWithImpossibleCountsOrOversizeIsRejected) {
    wire::Reply r;
    r.session = {"x", 2, 3};  // more players than the session allows
    EXPECT_FALSE(wire::DecodeReply(wire::EncodeReply(r)));
    r.session = {"x", 0, 30};  // no limit
    EXPECT_TRUE(wire::DecodeReply(wire::EncodeReply(r)));
    // The data alone fills the 1200 bytes, which leaves no room for the guid, the token and the
    // session.
    r.responseData.assign(wire::kMaxReplySize, 0);
    EXPECT_TRUE(wire::EncodeReply(r).empty());
    // Emptied again so that only the name, one character over its limit, can cause the next
    // refusal.
    r.responseData.clear();
    r.session.name.assign(wire::kMaxNameLength + 1, 'n');
    EXPECT_TRUE(wire::EncodeReply(r).empty());
}

TEST(NetWire, InfoRoundTripAndLengthChecks) {
    PlayerInfo info{"Ace", {9, 8, 7}};
    const std::vector<uint8_t> m = wire::EncodeInfo(wire::kClientInfo, info);
    auto back = wire::DecodeInfo(wire::kClientInfo, m);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->name, "Ace");
    EXPECT_EQ(back->data, info.data);
    EXPECT_FALSE(wire::DecodeInfo(wire::kServerInfo, m));  // wrong kind
    for (size_t n = 0; n < m.size(); ++n) EXPECT_FALSE(wire::DecodeInfo(wire::kClientInfo, Prefix(m, n))) << n;

    // Declared lengths larger than the message or than the limits.
    std::vector<uint8_t> bad = m;
    // Byte 0 is the kind, so this one belongs to the name length. It was 3 and now declares at
    // least 255 bytes, far more than the message holds.
    bad[1] = 0xFF;  // name length 0x...FF
    EXPECT_FALSE(wire::DecodeInfo(wire::kClientInfo, bad));
    bad = m;
    bad.push_back(0);  // trailing byte
    EXPECT_FALSE(wire::DecodeInfo(wire::kClientInfo, bad));
    EXPECT_TRUE(wire::EncodeInfo(wire::kClientInfo, {std::string(wire::kMaxNameLength + 1, 'a'), {}}).empty());
}

TEST(NetWire, Welcome) {
    const std::vector<uint8_t> reply{0, 0, 0, 0};
    auto back = wire::DecodeWelcome(wire::EncodeWelcome(reply));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, reply);
    EXPECT_FALSE(wire::DecodeWelcome({}));
    const std::vector<uint8_t> other{wire::kServerInfo, 0};
    EXPECT_FALSE(wire::DecodeWelcome(other));
}

TEST(NetWire, LooksLikeEnet) {
    struct Case {
        std::vector<uint8_t> bytes;
        bool expected;
    };
    // Header fields are big-endian, with the peer id in the low 12 bits and flags above: 0x0063 is
    // peer 99. The command byte comes at offset 2, or at 4 when the 0x80 flag announces a sent
    // time. Its low four bits name the command, so 0x86 is command 6 with the acknowledge flag.
    const Case cases[] = {
        {{}, false},
        {{0x0F, 0xFF}, false},                          // header only
        {{0x0F, 0xFF, 0x02, 0xFF, 0x00, 0x01}, true},   // connect to the unassigned peer id
        {{0x80, 0x00, 0x12, 0x34, 0x86, 0, 0, 1}, true},  // sent time, peer 0, send-reliable
        {{0x40, 0x00, 0x12, 0x34, 0x86, 0, 0, 1}, false}, // compressed
        {{0x00, 0x63, 0x05, 0, 0, 1}, false},             // peer 99 of 64
        {{0x00, 0x01, 0x0E, 0, 0, 1}, false},             // no such command
    };
    for (const Case& c : cases) EXPECT_EQ(wire::LooksLikeEnet(c.bytes, 64), c.expected);
}

}  // namespace
