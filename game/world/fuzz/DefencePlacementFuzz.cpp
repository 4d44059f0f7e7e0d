// Feeds arbitrary bytes to the turret and SAM placement reader as "Misc\turrets.gtf": it must
// take exactly the files whose entries all fit, in full, and reject every other one whole.
#include "game/world/interfaces/GunTurretInterface.h"
#include "game/world/interfaces/SamSiteInterface.h"
#include "game/world/World.h"
#include "game/world/testing/RecordingServices.h"

#include "engine/core/Debugger.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

// The entries of a file whose declared entries all fit, decoded apart from the reader.
std::optional<std::vector<zk::DefencePlacement>> Decode(const uint8_t* data, size_t size)
{
    std::vector<zk::DefencePlacement> entries;
    if (size < 10)
        return entries;
    size_t at = 0;
    auto int32 = [&](int32_t& out) {
        if (size - at < 4)
            return false;
        std::memcpy(&out, data + at, 4);
        at += 4;
        return true;
    };
    int32_t count = 0;
    int32(count);
    if (count < 0)
        return std::nullopt;
    for (int32_t i = 0; i < count; ++i) {
        int32_t length = 0;
        if (!int32(length) || length < 0 || size_t(length) > size - at)
            return std::nullopt;
        std::string name(reinterpret_cast<const char*>(data + at), size_t(length));
        for (char& c : name)
            c = static_cast<char>(~static_cast<unsigned char>(c));
        at += size_t(length);
        float xyz[3];
        if (size - at < sizeof xyz)
            return std::nullopt;
        std::memcpy(xyz, data + at, sizeof xyz);
        at += sizeof xyz;
        entries.push_back(zk::DefencePlacement{zk::Vector3(xyz[0], xyz[2], xyz[1]), zk::SharedString(name)});
    }
    return entries;
}

void Setup()
{
    // One data root beside the fuzzer, reused by every run (libFuzzer offers no end hook).
    const auto root = std::filesystem::current_path() / "DefencePlacementFuzzData";
    std::filesystem::create_directories(root / "Misc");
    std::filesystem::current_path(root);
    // The rejections' error lines would pile up in the debugger's queue.
    zk::Debugger::Get().SetWarningLevel(0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = (Setup(), true);
    (void)ready;
    {
        std::ofstream out("Misc/turrets.gtf", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    // One world for every run (its physics world is the costly part); the reader starts empty.
    static zk::testing::ScopedRecordingServices services;
    static zk::World world;
    world.defencePlacements.clear();
    world.samSites.clear();
    world.gunTurrets.clear();
    services.log.clear();
    world.LoadDefencePlacement();
    const auto expected = Decode(data, size);
    const size_t units = world.samSites.size() + world.gunTurrets.size();
    if (!expected) {
        if (!world.defencePlacements.empty() || units != 0)
            std::abort();
        return 0;
    }
    // Accepted: the entries outside the exclusion zone, in file order, one unit each.
    size_t next = 0;
    for (const zk::DefencePlacement& e : *expected) {
        const zk::Vector3 d = e.position - zk::World::DefenceExclusionCentre();
        if (std::sqrt(d.Dot(d)) < zk::World::DefenceExclusionRadius)
            continue;
        if (next >= world.defencePlacements.size() || world.defencePlacements[next].name != e.name)
            std::abort();
        ++next;
    }
    if (next != world.defencePlacements.size() || units != next)
        std::abort();
    return 0;
}
