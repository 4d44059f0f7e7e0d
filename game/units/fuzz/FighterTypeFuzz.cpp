// Fighter-type files of any bytes: the reader accepts or rejects them whole, without reading past
// the end or allocating for counts the file cannot hold. Each input is read once as it is and once
// laid over a valid file (bytes XORed in from an offset the input chooses), so that short runs
// reach the counts deep in the file.
#include "game/units/FighterType.h"

#include "engine/render/fuzz/FuzzSupport.h"
#include "tools/writers/FighterTypeWriter.h"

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
            std::filesystem::temp_directory_path() / ("zkfightertypefuzz_" + std::to_string(::getpid()));
        std::filesystem::create_directories(root / "Fighters");
        std::filesystem::current_path(root);
        return true;
    }();
    (void)entered;
}

std::vector<uint8_t> ValidFile()
{
    zk::FighterTypeFile f;
    f.typeName = "Tornado";
    f.requestName = "TORNADO";
    f.hullMesh = "hull.zkm";
    f.partMeshes = {"a.zkm"};
    f.propellerFlag = "P";
    f.propellerPositions = {zk::Vector3(1, 2, 3)};
    f.steerFlapPivots = {zk::Vector3(0, 1, 2)};
    f.tailFlapPivots = {zk::Vector3(1, 0, 0), zk::Vector3(-1, 0, 0)};
    f.frontFlapPivots = {zk::Vector3(2, 0, 0), zk::Vector3(-2, 0, 0)};
    f.pointList1 = {zk::Vector3(0, 0, 5)};
    f.pointList3 = {zk::Vector3(0, 0, 0), zk::Vector3(1, 1, 1)};
    f.turretPositions = {zk::Vector3(0, -1, 0)};
    f.referencePoints = {zk::Vector3(0, 0, 0), zk::Vector3(0, 0, 0), zk::Vector3(0, 0, -0.5f)};
    f.flightParameters.assign(25, 1.0f);
    f.flightParameters[4] = 2000.0f;
    return zk::EncodeFighterType(f);
}

void ReadOne(const uint8_t* data, size_t size)
{
    if (std::FILE* f = std::fopen("Fighters/FUZZ.YPF", "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    // No mesh factory: only the reader runs.
    zk::FighterType type(zk::SharedString("FUZZ.YPF"));
    // An accepted file holds what the fighter reads unconditionally; a rejected one holds nothing.
    if (type.IsValid()) {
        const bool whole = type.referencePoints.size() >= 3 && type.flightParameters.size() >= 25 &&
                           type.flightParameters[4] > 0.0f && !type.pointList3.empty() &&
                           type.steerFlapPivots.size() == size_t(type.steerFlapCount) &&
                           type.tailFlapPivots.size() == size_t(type.tailFlapCount) &&
                           type.frontFlapPivots.size() == size_t(type.frontFlapCount);
        if (!whole)
            __builtin_trap();
    } else if (!type.requestName.IsEmpty() || !type.flightParameters.empty() || !type.referencePoints.empty()) {
        __builtin_trap();
    }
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
