/*
 * Times Mixer::MixInto on one 3528-byte chunk while 16 or 256 looping voices share a single
 * generated sound, with all set-up done before the timed loop.
 */
#include "engine/audio/Mixer.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

// One 20 ms chunk of the mixer thread with a number of looping voices at mixed rates.
void BM_MixChunk(benchmark::State& state) {
    auto source = std::make_shared<zk::SoundSource>();
    source->rate = 22050;
    source->frames = 22050;
    source->stereo = false;
    source->data.assign(static_cast<size_t>(source->frames) * 2, 0x11);
    zk::Mixer mixer;
    // Sized once and never grown: the mixer is handed the address of each element, and a
    // reallocation would move the voices.
    std::vector<zk::Voice> voices(static_cast<size_t>(state.range(0)));
    for (size_t i = 0; i < voices.size(); ++i) {
        voices[i].source = source;
        voices[i].loop = -1;
        voices[i].pitch = i % 2 == 0 ? 1.0f : 2.0f;
        voices[i].SetGains(0.5f, 0.0f);
        mixer.Add(&voices[i]);
    }
    std::vector<uint8_t> out(3528);
    for (auto _ : state) {
        mixer.MixInto(out.data(), static_cast<uint32_t>(out.size()));
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_MixChunk)->Arg(16)->Arg(256);

} // namespace
