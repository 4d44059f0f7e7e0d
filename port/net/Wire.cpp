/*
 * Builds and parses the protocol's own messages: host queries and replies as bare datagrams,
 * welcomes and player information as messages inside ENet. Integers go out byte by byte, low byte
 * first, so the format does not depend on the machine. Encoders of variable-length fields return
 * an empty vector when one is too large, and decoders return nullopt unless the whole message fits
 * its format. LooksLikeEnet and the magic tests sort the datagrams that share one socket.
 */
#include "port/net/Wire.h"

#include <algorithm>
#include <cstring>

namespace port::net::wire {
namespace {

constexpr uint8_t kQueryMagic[4] = {'Z', 'K', 'E', 'Q'};
constexpr uint8_t kReplyMagic[4] = {'Z', 'K', 'E', 'R'};

// Low byte first: 0x1234 is written as 34 12.
void PutU16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void PutBytes(std::vector<uint8_t>& out, std::span<const uint8_t> bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
}

// Reads forward through a message; any read past the end fails the whole reader.
class Reader {
public:
    explicit Reader(std::span<const uint8_t> data) : data_(data) {}
    bool U16(uint16_t& v) {
        if (!Have(2)) return false;
        v = static_cast<uint16_t>(data_[pos_] | (data_[pos_ + 1] << 8));
        pos_ += 2;
        return true;
    }
    bool U32(uint32_t& v) {
        if (!Have(4)) return false;
        v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(data_[pos_ + i]) << (8 * i);
        pos_ += 4;
        return true;
    }
    bool Bytes(size_t n, std::span<const uint8_t>& out) {
        if (!Have(n)) return false;
        out = data_.subspan(pos_, n);
        pos_ += n;
        return true;
    }
    size_t Left() const { return data_.size() - pos_; }

private:
    // pos_ never passes the size, so the subtraction cannot wrap, whereas pos_ + n could for a
    // huge n. A failed read leaves pos_ where it was.
    bool Have(size_t n) const { return n <= data_.size() - pos_; }
    std::span<const uint8_t> data_;
    size_t pos_ = 0;
};

bool StartsWith(std::span<const uint8_t> d, const uint8_t (&magic)[4]) {
    return d.size() >= 4 && std::memcmp(d.data(), magic, 4) == 0;
}

}  // namespace

bool IsQuery(std::span<const uint8_t> datagram) { return StartsWith(datagram, kQueryMagic); }
bool IsReply(std::span<const uint8_t> datagram) { return StartsWith(datagram, kReplyMagic); }

std::vector<uint8_t> EncodeQuery(const Query& q) {
    std::vector<uint8_t> out(kQueryMagic, kQueryMagic + 4);
    PutBytes(out, q.guid);
    PutU32(out, q.token);
    return out;
}

std::optional<Query> DecodeQuery(std::span<const uint8_t> datagram) {
    // The exact size is checked first because the fixed offsets below rely on it: the guid at 4,
    // the token at 4 + 16 = 20.
    if (datagram.size() != kQuerySize || !IsQuery(datagram)) return std::nullopt;
    Query q;
    std::memcpy(q.guid.data(), datagram.data() + 4, 16);
    Reader r(datagram.subspan(20));
    r.U32(q.token);
    return q;
}

// The fixed fields take 36 bytes, so a 10-byte name and 100 bytes of data make 146. On an empty
// result the server tries again without the data.
std::vector<uint8_t> EncodeReply(const Reply& rep) {
    if (rep.session.name.size() > kMaxNameLength) return {};
    std::vector<uint8_t> out(kReplyMagic, kReplyMagic + 4);
    PutBytes(out, rep.guid);
    PutU32(out, rep.token);
    PutU32(out, rep.session.currentPlayers);
    PutU32(out, rep.session.maxPlayers);
    PutU16(out, static_cast<uint16_t>(rep.session.name.size()));
    PutBytes(out, std::span(reinterpret_cast<const uint8_t*>(rep.session.name.data()), rep.session.name.size()));
    if (rep.responseData.size() > kMaxReplySize) return {};
    PutU16(out, static_cast<uint16_t>(rep.responseData.size()));
    PutBytes(out, rep.responseData);
    // The earlier test bounds the data before its length is narrowed to 16 bits; this one counts
    // the name and the fixed fields too.
    if (out.size() > kMaxReplySize) return {};
    return out;
}

std::optional<Reply> DecodeReply(std::span<const uint8_t> datagram) {
    if (!IsReply(datagram) || datagram.size() > kMaxReplySize) return std::nullopt;
    Reader r(datagram.subspan(4));
    Reply rep;
    std::span<const uint8_t> guid, name, data;
    uint16_t nameLength = 0, dataLength = 0;
    // The order matters: each length is read and bounded before the bytes it measures, and the
    // first failure ends the chain. Trailing bytes also fail the message.
    if (!r.Bytes(16, guid) || !r.U32(rep.token) || !r.U32(rep.session.currentPlayers) ||
        !r.U32(rep.session.maxPlayers) || !r.U16(nameLength) || nameLength > kMaxNameLength ||
        !r.Bytes(nameLength, name) || !r.U16(dataLength) || !r.Bytes(dataLength, data) || r.Left() != 0) {
        return std::nullopt;
    }
    // A session cannot hold more players than it allows (0 allows any number).
    if (rep.session.maxPlayers != 0 && rep.session.currentPlayers > rep.session.maxPlayers) return std::nullopt;
    std::copy(guid.begin(), guid.end(), rep.guid.begin());
    rep.session.name.assign(name.begin(), name.end());
    rep.responseData.assign(data.begin(), data.end());
    return rep;
}

// Empty reply data still gives one byte, the kind, so an empty result can only mean too much data.
std::vector<uint8_t> EncodeWelcome(std::span<const uint8_t> replyData) {
    if (replyData.size() > kMaxWelcomeData) return {};
    std::vector<uint8_t> out{kWelcome};
    PutBytes(out, replyData);
    return out;
}

std::optional<std::vector<uint8_t>> DecodeWelcome(std::span<const uint8_t> message) {
    if (message.empty() || message[0] != kWelcome || message.size() - 1 > kMaxWelcomeData) return std::nullopt;
    return std::vector<uint8_t>(message.begin() + 1, message.end());
}

std::vector<uint8_t> EncodeInfo(uint8_t kind, const PlayerInfo& info) {
    if (info.name.size() > kMaxNameLength || info.data.size() > kMaxInfoData) return {};
    std::vector<uint8_t> out{kind};
    // Lengths are 32 bits wide here, not 16 as in a reply: a 5-byte name with 3 bytes of data
    // takes 1 + 4 + 5 + 4 + 3 = 17 bytes.
    PutU32(out, static_cast<uint32_t>(info.name.size()));
    PutBytes(out, std::span(reinterpret_cast<const uint8_t*>(info.name.data()), info.name.size()));
    PutU32(out, static_cast<uint32_t>(info.data.size()));
    PutBytes(out, info.data);
    return out;
}

std::optional<PlayerInfo> DecodeInfo(uint8_t kind, std::span<const uint8_t> message) {
    if (message.empty() || message[0] != kind) return std::nullopt;
    Reader r(message.subspan(1));
    uint32_t nameLength = 0, dataLength = 0;
    std::span<const uint8_t> name, data;
    if (!r.U32(nameLength) || nameLength > kMaxNameLength || !r.Bytes(nameLength, name) || !r.U32(dataLength) ||
        dataLength > kMaxInfoData || !r.Bytes(dataLength, data) || r.Left() != 0) {
        return std::nullopt;
    }
    PlayerInfo info;
    info.name.assign(name.begin(), name.end());
    info.data.assign(data.begin(), data.end());
    return info;
}

bool LooksLikeEnet(std::span<const uint8_t> d, size_t peerCount) {
    // Header: peer id with flag bits (big-endian), then the sent time when flagged; at least one
    // command header (command, channel, sequence number) follows.
    constexpr uint16_t kCompressed = 1u << 14, kSentTime = 1u << 15, kMaxPeerId = 0xFFF;
    if (d.size() < 2) return false;
    // For the bytes 80 05 the field is 0x8005: the time flag is set, so the header is 4 bytes, at
    // least 8 are needed, and the peer id is 5.
    const uint16_t peerField = static_cast<uint16_t>((d[0] << 8) | d[1]);
    if (peerField & kCompressed) return false;  // we never compress
    const size_t headerSize = (peerField & kSentTime) ? 4 : 2;
    if (d.size() < headerSize + 4) return false;
    const uint16_t peerId = peerField & kMaxPeerId;
    // The id 0xFFF marks a sender that has no peer slot yet, as in a connection request; any other
    // must name an existing slot.
    if (peerId != kMaxPeerId && peerId >= peerCount) return false;
    const uint8_t command = d[headerSize] & 0x0F;
    return command >= 1 && command <= 12;
}

// Folds the guid into the one 32-bit value that an ENet connection request carries. Both sides
// must compute it alike, so the wrapping arithmetic and the byte order are part of the protocol.
uint32_t ConnectToken(const AppGuid& guid) {
    uint32_t h = 2166136261u;  // FNV-1a
    for (uint8_t b : guid) {
        h ^= b;
        h *= 16777619u;
    }
    return h;
}

}  // namespace port::net::wire
