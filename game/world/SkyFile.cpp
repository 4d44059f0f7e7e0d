#include "game/world/SkyFile.h"

#include "engine/core/FileStream.h"

namespace zk {

SkyFileResult ReadSkyFile(const SharedString& path, SkyFile& out)
{
    FileStream file(path);
    if (!file.IsOpen())
        return SkyFileResult::Missing;
    // A short file would otherwise read as zeros past its end.
    if (file.Size() < SkyFile::Size)
        return SkyFileResult::TooShort;
    SkyFile read;
    for (int32_t& channel : read.channels)
        channel = file.ReadInt();
    read.flare = file.ReadByte();
    for (float& component : read.sun)
        component = file.ReadFloat();
    out = read;
    return SkyFileResult::Read;
}

} // namespace zk
