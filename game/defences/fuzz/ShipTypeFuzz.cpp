// Ship-type files of any bytes: the reader accepts or rejects them whole, without reading past the
// end or allocating for counts the file cannot hold. Each input is read once as it is and once
// laid over a valid file (bytes XORed in from an offset the input chooses), so that short runs
// reach the mounts.
#include "game/defences/ShipType.h"

#include "engine/render/fuzz/FuzzSupport.h"
#include "tools/writers/ShipTypeWriter.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

void EnterScratchFolder()
{
    static const bool entered = [] {
        const std::filesystem::path root =
            std::filesystem::temp_directory_path() / ("zkshiptypefuzz_" + std::to_string(::getpid()));
        std::filesystem::create_directories(root / "Ships");
        std::filesystem::current_path(root);
        return true;
    }();
    (void)entered;
}

std::vector<uint8_t> ValidFile()
{
    zk::ShipTypeFile f;
    f.kind = "Ship";
    f.meshName = "hull.zkm";
    f.hitPoints = 900.0f;
    f.mounts.resize(2);
    f.mounts[0].axis = zk::Vector3(0, 1, 0);
    f.mounts[0].text1 = "gun";
    f.mounts[1].text3 = "aft";
    return zk::EncodeShipType(f);
}

void ReadOne(const uint8_t* data, size_t size)
{
    if (std::FILE* f = std::fopen("Ships/FUZZ.yps", "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    // No mesh factory: only the reader runs.
    zk::defences::ShipType type(zk::SharedString("FUZZ.yps"));
    // A rejected file holds nothing.
    if (!type.IsValid() && (!type.kind.IsEmpty() || !type.mounts.empty() || type.hitPoints != 0.0f))
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0x10000)
        return 0;
    static zk::fuzz::DroppingView view;
    zk::Debugger::Get().SetView(&view);
    EnterScratchFolder();
    ReadOne(data, size);
    static const std::vector<uint8_t> valid = ValidFile();
    std::vector<uint8_t> laid = valid;
    if (size > 0) {
        const size_t at = data[0] % laid.size();
        for (size_t i = 1; i < size && at + i - 1 < laid.size(); ++i)
            laid[at + i - 1] ^= data[i];
    }
    ReadOne(laid.data(), laid.size());
    return 0;
}
