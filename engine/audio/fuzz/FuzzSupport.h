#pragma once

// Shared by the loader fuzzers: the input goes to a file of the process's own, log lines are
// dropped, and the decoder is read as the device would read it.

#include "engine/audio/SoundDecoder.h"
#include "engine/audio/SoundDesc.h"
#include "engine/core/DebugView.h"
#include "engine/core/Debugger.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace zk::fuzz {

class NullView : public DebugView {
public:
    void Receive(const SharedString&) override {}
};

inline SoundDesc WriteInput(const uint8_t* data, size_t size, const char* extension) {
    static NullView view;
    static bool once = [] {
        Debugger::Get().SetView(&view);
        return true;
    }();
    (void)once;
    static const std::string dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string path = dir + "/zkfuzz" + std::to_string(getpid()) + extension;
    static const std::string last = path;
    static const bool cleanup = [] {
        std::atexit([] { std::remove(last.c_str()); });
        return true;
    }();
    (void)cleanup;
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    SoundDesc desc;
    desc.path = SharedString(path);
    return desc;
}

// Reads a bounded amount in the pieces a refill thread uses, looping, then once without.
inline void Exercise(SoundDecoder& decoder) {
    std::vector<uint8_t> buffer(8192);
    for (int i = 0; i < 8; ++i) {
        decoder.Read(buffer.data(), static_cast<uint32_t>(buffer.size()) - static_cast<uint32_t>(i * 1000));
    }
    decoder.Rewind();
    decoder.Seek();
    decoder.loop = false;
    for (int i = 0; i < 8; ++i) {
        decoder.Read(buffer.data(), 4096);
    }
    if (decoder.dataSize > 0 && decoder.dataSize <= (1u << 20)) {
        std::vector<uint8_t> whole(decoder.dataSize);
        decoder.Rewind();
        ReadWhole(decoder, whole.data(), decoder.dataSize);
    }
}

} // namespace zk::fuzz
