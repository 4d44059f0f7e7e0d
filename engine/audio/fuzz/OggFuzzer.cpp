#include "FuzzSupport.h"

#include "engine/audio/OggDecoder.h"

#include <ogg/ogg.h>

#include <cstring>
#include <vector>

namespace {

// Ogg pages carry a checksum that libogg verifies before anything reaches the decoder: nearly
// every mutation of a page would only be dropped as a damaged page, and long runs would never
// get past the container. Each whole page of the input gets its checksum set, so the mutations
// reach the Vorbis headers and packets; bytes that do not make a page stay as they were.
void SetPageChecksums(std::vector<uint8_t>& bytes) {
    size_t at = 0;
    while (at + 27 <= bytes.size()) {
        if (std::memcmp(bytes.data() + at, "OggS", 4) != 0) {
            ++at;
            continue;
        }
        const size_t segments = bytes[at + 26];
        const size_t headerLength = 27 + segments;
        if (at + headerLength > bytes.size()) break;
        size_t bodyLength = 0;
        for (size_t i = 0; i < segments; ++i) bodyLength += bytes[at + 27 + i];
        if (at + headerLength + bodyLength > bytes.size()) break;
        ogg_page page{};
        page.header = bytes.data() + at;
        page.header_len = static_cast<long>(headerLength);
        page.body = bytes.data() + at + headerLength;
        page.body_len = static_cast<long>(bodyLength);
        ogg_page_checksum_set(&page);
        at += headerLength + bodyLength;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    SetPageChecksums(bytes);
    zk::SoundDesc desc = zk::fuzz::WriteInput(bytes.data(), bytes.size(), ".ogg");
    zk::OggDecoder decoder(desc);
    zk::fuzz::Exercise(decoder);
    return 0;
}
