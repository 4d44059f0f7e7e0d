// Bytes as a movie file through an in-memory reader: the demuxer, the decoders and the
// conversions must refuse or decode them without a fault.

#include "port/video/Movie.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    port::video::OutputFormat output;
    output.width = 64;
    output.height = 48;
    output.audioRate = 11025;
    output.audioChannels = 2;
    std::string why;
    auto movie = port::video::Movie::Open(port::video::MemorySource({data, size}), output, why);
    if (!movie) return 0;
    // Bounded: a tiny input can still declare a long run of empty frames.
    for (int i = 0; i < 200; ++i) {
        const auto item = movie->Next();
        if (item == port::video::Movie::Item::End || item == port::video::Movie::Item::Fault) break;
    }
    return 0;
}
