#include "engine/audio/VorbisSetupCheck.h"

#include <ogg/ogg.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>

namespace zk {

namespace {

constexpr long kReadChunk = 16 * 1024;
// A stream's headers are its first three packets: the identification, the comments and the setup.
constexpr int kHeaderPackets = 3;

enum class Verdict { Usable, Unusable, Unread };

// The bits of a number, as the codebook format counts them.
int BitCount(uint32_t value) {
    int bits = 0;
    while (value != 0) {
        ++bits;
        value >>= 1;
    }
    return bits;
}

// The values of a lattice codebook: the largest r with r^dimensions <= entries.
uint64_t LatticeValues(uint32_t entries, uint32_t dimensions) {
    uint64_t r = static_cast<uint64_t>(std::floor(std::pow(static_cast<double>(entries), 1.0 / dimensions)));
    auto fits = [&](uint64_t base) {
        uint64_t product = 1;
        for (uint32_t i = 0; i < dimensions; ++i) {
            product *= base;
            if (product > entries) return false;
        }
        return true;
    };
    while (r > 0 && !fits(r)) --r;
    while (fits(r + 1)) ++r;
    return r;
}

// Reads one codebook of a setup header: Unusable when its code lengths do not make a whole
// prefix code (too many codes for the lengths, or codes missing), Unread when the packet does
// not hold a whole codebook here.
Verdict ReadCodebook(oggpack_buffer& bits, long packetBytes) {
    if (oggpack_read(&bits, 24) != 0x564342) return Verdict::Unread;
    const long dimensions = oggpack_read(&bits, 16);
    const long entries = oggpack_read(&bits, 24);
    if (dimensions < 0 || entries < 0) return Verdict::Unread;
    // Each code of length n takes 2^(32-n) of the 2^32 leaves of a whole code tree.
    constexpr uint64_t kWhole = uint64_t{1} << 32;
    uint64_t taken = 0;
    long used = 0;
    long onlyLength = 0;
    auto take = [&](long length) {
        taken += uint64_t{1} << (32 - length);
        ++used;
        onlyLength = length;
    };
    const long ordered = oggpack_read(&bits, 1);
    if (ordered < 0) return Verdict::Unread;
    if (ordered == 0) {
        const long sparse = oggpack_read(&bits, 1);
        if (sparse < 0) return Verdict::Unread;
        for (long i = 0; i < entries; ++i) {
            const long present = sparse ? oggpack_read(&bits, 1) : 1;
            if (present < 0) return Verdict::Unread;
            if (present == 0) continue;
            const long length = oggpack_read(&bits, 5);
            if (length < 0) return Verdict::Unread;
            take(length + 1);
        }
    } else {
        long length = oggpack_read(&bits, 5);
        if (length < 0) return Verdict::Unread;
        ++length;
        long entry = 0;
        while (entry < entries) {
            const long number = oggpack_read(&bits, BitCount(static_cast<uint32_t>(entries - entry)));
            if (number < 0 || length > 32 || number > entries - entry) return Verdict::Unread;
            for (long i = 0; i < number; ++i) take(length);
            entry += number;
            ++length;
        }
    }
    // libvorbis reads such lengths but fails to build its decoding tables from them later, and a
    // second start of the decoder then decodes with the tables it left empty (a division by the
    // dimension 0 they hold, SIGFPE). A single code of one bit is the one exception it allows.
    const bool single = used == 1 && onlyLength == 1;
    if (used > 0 && taken != kWhole && !single) return Verdict::Unusable;
    const long lookup = oggpack_read(&bits, 4);
    if (lookup == 0) return Verdict::Usable;
    if (lookup != 1 && lookup != 2) return Verdict::Unread;
    oggpack_read(&bits, 32);  // the least value
    oggpack_read(&bits, 32);  // the step
    const long valueBits = oggpack_read(&bits, 4);
    if (valueBits < 0 || oggpack_read(&bits, 1) < 0 || dimensions == 0) return Verdict::Unread;
    const uint64_t values = lookup == 1 ? LatticeValues(static_cast<uint32_t>(entries), static_cast<uint32_t>(dimensions))
                                        : static_cast<uint64_t>(entries) * static_cast<uint64_t>(dimensions);
    const uint64_t skip = values * static_cast<uint64_t>(valueBits + 1);
    const uint64_t left = static_cast<uint64_t>(packetBytes) * 8u - static_cast<uint64_t>(oggpack_bits(&bits));
    if (skip > left) return Verdict::Unread;
    oggpack_adv(&bits, static_cast<int>(skip));
    return Verdict::Usable;
}

// The codebooks of a setup header packet, the first part of it.
Verdict ReadSetup(ogg_packet& packet) {
    oggpack_buffer bits;
    oggpack_readinit(&bits, packet.packet, packet.bytes);
    oggpack_adv(&bits, 7 * 8);  // the packet type and "vorbis"
    const long books = oggpack_read(&bits, 8);
    if (books < 0) return Verdict::Unread;
    for (long i = 0; i <= books; ++i) {
        const Verdict verdict = ReadCodebook(bits, packet.bytes);
        if (verdict != Verdict::Usable) return verdict;
    }
    return Verdict::Usable;
}

bool IsSetupHeader(const ogg_packet& packet) {
    return packet.bytes > 7 && packet.packet[0] == 5 && std::memcmp(packet.packet + 1, "vorbis", 6) == 0;
}

// The header packets of each logical stream of the file, as vorbisfile reads them at the start
// of each link of a chained file.
class HeaderScan {
public:
    HeaderScan() { ogg_sync_init(&sync_); }
    ~HeaderScan() {
        for (auto& [serial, stream] : streams_) ogg_stream_clear(&stream.state);
        ogg_sync_clear(&sync_);
    }
    HeaderScan(const HeaderScan&) = delete;
    HeaderScan& operator=(const HeaderScan&) = delete;

    bool Usable(std::FILE* file) {
        for (;;) {
            char* buffer = ogg_sync_buffer(&sync_, kReadChunk);
            if (buffer == nullptr) return true;
            const size_t got = std::fread(buffer, 1, static_cast<size_t>(kReadChunk), file);
            ogg_sync_wrote(&sync_, static_cast<long>(got));
            ogg_page page;
            int result = 0;
            while ((result = ogg_sync_pageout(&sync_, &page)) != 0) {
                if (result > 0 && !PageUsable(page)) return false;
            }
            if (got == 0) return true;
        }
    }

private:
    struct Stream {
        ogg_stream_state state{};
        int packets = 0;
    };

    bool PageUsable(ogg_page& page) {
        const int serial = ogg_page_serialno(&page);
        auto found = streams_.find(serial);
        if (found == streams_.end()) {
            if (!ogg_page_bos(&page)) return true;
            found = streams_.emplace(serial, Stream{}).first;
            ogg_stream_init(&found->second.state, serial);
        }
        Stream& stream = found->second;
        if (ogg_page_bos(&page) && stream.packets > 0) {
            // A later link of a chained file that takes up the serial number again.
            ogg_stream_reset(&stream.state);
            stream.packets = 0;
        }
        if (stream.packets >= kHeaderPackets) return true;
        ogg_stream_pagein(&stream.state, &page);
        ogg_packet packet;
        int result = 0;
        while (stream.packets < kHeaderPackets && (result = ogg_stream_packetout(&stream.state, &packet)) != 0) {
            if (result < 0) continue;
            ++stream.packets;
            if (IsSetupHeader(packet) && ReadSetup(packet) == Verdict::Unusable) return false;
        }
        return true;
    }

    ogg_sync_state sync_{};
    std::map<int, Stream> streams_;
};

} // namespace

bool VorbisSetupUsable(std::FILE* file) {
    std::rewind(file);
    bool usable = true;
    {
        HeaderScan scan;
        usable = scan.Usable(file);
    }
    std::rewind(file);
    return usable;
}

} // namespace zk
