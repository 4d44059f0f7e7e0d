/*
 * Writes and reads the server information record. Build appends the fields in wire order; Parse
 * walks the same order through a bounds-checked Reader and fills the caller's outputs only once
 * the last byte is accounted for.
 */
#include "engine/net/ServerInfoRecord.h"

#include <cstring>

#include "engine/net/NetSession.h"

namespace zk::ServerInfoRecord {
namespace {

class Reader {
public:
    explicit Reader(std::span<const uint8_t> d) : d_(d) {}
    bool U32(uint32_t& v) {
        // pos_ never passes the end, so this subtraction cannot wrap.
        if (d_.size() - pos_ < 4) return false;
        v = GetU32(d_.data() + pos_);
        pos_ += 4;
        return true;
    }
    bool Bytes(uint32_t n, std::span<const uint8_t>& out) {
        if (d_.size() - pos_ < n) return false;
        out = d_.subspan(pos_, n);
        pos_ += n;
        return true;
    }
    size_t Left() const { return d_.size() - pos_; }

private:
    std::span<const uint8_t> d_;
    size_t pos_ = 0;
};

}  // namespace

// Two bytes of server data and one player with a 3-byte name and no data give 14 + 16 + 3 = 33
// bytes. Parse refuses more than kMaxPlayers entries, so callers must stay within that.
std::vector<uint8_t> Build(std::span<const uint8_t> serverData, std::span<const Entry> players) {
    std::vector<uint8_t> out;
    PutU32(out, 0);
    PutU32(out, static_cast<uint32_t>(serverData.size()));
    out.insert(out.end(), serverData.begin(), serverData.end());
    PutU32(out, static_cast<uint32_t>(players.size()));
    for (const Entry& p : players) {
        PutU32(out, 0);
        PutU32(out, p.id);
        PutU32(out, static_cast<uint32_t>(p.name.size()));
        out.insert(out.end(), p.name.begin(), p.name.end());
        PutU32(out, static_cast<uint32_t>(p.data.size()));
        out.insert(out.end(), p.data.begin(), p.data.end());
    }
    return out;
}

bool Parse(std::span<const uint8_t> record, std::vector<uint8_t>& serverData, std::vector<NetPlayerRecord>& players) {
    Reader r(record);
    uint32_t reserved = 0, size = 0, count = 0;
    std::span<const uint8_t> data;
    if (!r.U32(reserved) || !r.U32(size) || !r.Bytes(size, data) || !r.U32(count)) return false;
    // Every entry takes at least its header, so the count cannot exceed what the bytes hold.
    if (count > kMaxPlayers || count > r.Left() / kEntryHeaderSize) return false;
    // Allocated only after the count was checked against the bytes: 40 bytes left allow at most 2
    // entries.
    std::vector<NetPlayerRecord> parsed(count);
    for (NetPlayerRecord& p : parsed) {
        uint32_t nameLength = 0, dataLength = 0;
        std::span<const uint8_t> name, bytes;
        if (!r.U32(reserved) || !r.U32(p.id) || !r.U32(nameLength) || !r.Bytes(nameLength, name) ||
            !r.U32(dataLength) || !r.Bytes(dataLength, bytes)) {
            return false;
        }
        const void* nul = std::memchr(name.data(), 0, name.size());
        // The bytes 'A', 'b', 0, 'c' give a name of length 2; the reader has still consumed all
        // four.
        const size_t shown = nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - name.data()) : name.size();
        p.name = SharedString(reinterpret_cast<const char*>(name.data()), static_cast<int32_t>(shown));
        p.data.assign(bytes.begin(), bytes.end());
    }
    // Leftover bytes mean that some length or count was wrong, so the record is refused whole.
    if (r.Left() != 0) return false;
    serverData.assign(data.begin(), data.end());
    players = std::move(parsed);
    return true;
}

}  // namespace zk::ServerInfoRecord
