// Feeds arbitrary bytes to the sky box as its sky file: a file shorter than 29 bytes must leave
// every default, a longer one gives the first 17 bytes' colour and flag and a sun direction of
// length 1, or one too short to normalise.
#include "game/world/SkyBox.h"

#include "engine/core/Debugger.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

void Setup()
{
    const auto root = std::filesystem::current_path() / "SkyFileFuzzData";
    std::filesystem::create_directories(root / "Textures" / "Fuzz");
    std::filesystem::current_path(root);
    // The rejections' lines would pile up in the debugger's queue.
    zk::Debugger::Get().SetWarningLevel(0);
}

// Zero, or large and small enough that squares and sums stay normal floats.
bool Moderate(float v) { return v == 0.0f || (std::abs(v) > 1e-15f && std::abs(v) < 1e15f); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = (Setup(), true);
    (void)ready;
    {
        std::ofstream out("Textures/Fuzz/Fuzz.sky", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const zk::SkyBox sky("Fuzz");
    if (size < 29) {
        if (sky.colour.a != 255 || sky.colour.r != 255 || sky.colour.g != 255 || sky.colour.b != 255 ||
            sky.flare != 0 || sky.sunDirection.x != 0.0f || sky.sunDirection.y != 0.0f || sky.sunDirection.z != 0.0f)
            std::abort();
        return 0;
    }
    if (sky.colour.r != data[0] || sky.colour.g != data[4] || sky.colour.b != data[8] || sky.colour.a != data[12] ||
        sky.flare != data[16])
        std::abort();
    float sun[3];
    std::memcpy(sun, data + 17, sizeof sun);
    if (Moderate(sun[0]) && Moderate(sun[1]) && Moderate(sun[2])) {
        const zk::Vector3& d = sky.sunDirection;
        // A direction too short to normalise (its squared length 0) is left as it is.
        const float squared = d.Dot(d);
        if (!std::isfinite(squared) || (squared != 0.0f && std::abs(std::sqrt(squared) - 1.0f) > 1e-3f))
            std::abort();
    }
    return 0;
}
