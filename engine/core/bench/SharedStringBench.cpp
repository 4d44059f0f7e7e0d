/*
 * Times formatting a path, formatting a number into an existing string and copying a string, with
 * DoNotOptimize keeping each result in use.
 */
#include "engine/core/SharedString.h"

#include <benchmark/benchmark.h>

namespace {

void SharedString_Format(benchmark::State& state) {
    zk::SharedString out;
    int i = 0;
    for (auto _ : state) {
        // The counter makes each pass format different text, beginning with ground_1.
        zk::SharedString::Format(out, "Textures\\%s_%d.zkt", "ground", ++i);
        benchmark::DoNotOptimize(out.CStr());
    }
}
BENCHMARK(SharedString_Format);

void SharedString_FormatInto(benchmark::State& state) {
    zk::SharedString counter("        ");
    int i = 0;
    for (auto _ : state) {
        zk::SharedString::FormatInto(counter, "%d", ++i);
        benchmark::DoNotOptimize(counter.CStr());
    }
}
BENCHMARK(SharedString_FormatInto);

void SharedString_Copy(benchmark::State& state) {
    zk::SharedString s("Misc\\Default.QMS");
    for (auto _ : state) {
        // The copy dies at the end of each pass, so its destruction is timed too.
        zk::SharedString copy(s);
        benchmark::DoNotOptimize(copy.Rep());
    }
}
BENCHMARK(SharedString_Copy);

}  // namespace
