#include "tools/datagen/DataTree.h"

#include "engine/core/PathResolver.h"
#include "tools/writers/OggWriter.h"
#include "tools/writers/WavWriter.h"
#include "tools/writers/ZkmWriter.h"
#include "tools/writers/ZktWriter.h"

#include <filesystem>
#include <system_error>
#include <utility>

namespace zk::datagen {

const std::vector<std::string>& DataTree::Folders()
{
    static const std::vector<std::string> folders = {"Textures", "Menu",  "Models", "Fighters",
                                                     "Ships",    "Maps",  "Misc",   "Audio"};
    return folders;
}

DataTree::DataTree(std::string root) : root_(std::move(root)) {}

bool DataTree::CreateFolders()
{
    bool ok = true;
    for (const std::string& folder : Folders()) {
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(root_) / folder, ec);
        if (ec) ok = false;
    }
    return ok;
}

std::string DataTree::PathForWrite(const std::string& path) const
{
    const std::filesystem::path full = std::filesystem::path(root_) / path;
    const std::string wanted = full.filename().string();
    std::vector<std::filesystem::path> misspelt;
    std::error_code ec;
    // Folders below the tree's own (each sky has one under "Textures") are made on first use.
    std::filesystem::create_directories(full.parent_path(), ec);
    for (const auto& entry : std::filesystem::directory_iterator(full.parent_path(), ec)) {
        const std::string name = entry.path().filename().string();
        if (name != wanted && PathResolver::EqualNoCase(name, wanted)) misspelt.push_back(entry.path());
    }
    for (const std::filesystem::path& old : misspelt) std::filesystem::rename(old, full, ec);
    return full.string();
}

void DataTree::Record(const std::string& path, bool ok)
{
    (ok ? written_ : failed_).push_back(path);
}

void DataTree::Image(const std::string& path, const Canvas& canvas, bool withAlpha)
{
    Record(path, WriteZkt(SharedString(PathForWrite(path)), canvas.ToRecord(withAlpha), false));
}

void DataTree::Texture(const std::string& path, const Canvas& canvas, bool withAlpha)
{
    ImageRecord record = canvas.ToRecord(withAlpha);
    const size_t bpp = static_cast<size_t>(record.BytesPerPixel());
    bool square = canvas.Width() == canvas.Height() && canvas.Width() > 0 &&
                  (canvas.Width() & (canvas.Width() - 1)) == 0;
    while (square && record.levels.back().width > 1) {
        const TextureLevel& up = record.levels.back();
        TextureLevel down;
        down.width = up.width / 2;
        down.height = up.height / 2;
        down.pixels.resize(static_cast<size_t>(down.width) * static_cast<size_t>(down.height) * bpp);
        for (int y = 0; y < down.height; ++y) {
            for (int x = 0; x < down.width; ++x) {
                for (size_t c = 0; c < bpp; ++c) {
                    int sum = 0;
                    for (int k = 0; k < 4; ++k) {
                        const size_t sx = static_cast<size_t>(2 * x + k % 2), sy = static_cast<size_t>(2 * y + k / 2);
                        sum += up.pixels[(sy * static_cast<size_t>(up.width) + sx) * bpp + c];
                    }
                    down.pixels[(static_cast<size_t>(y) * static_cast<size_t>(down.width) + static_cast<size_t>(x)) * bpp + c] =
                        static_cast<uint8_t>((sum + 2) / 4);
                }
            }
        }
        record.levels.push_back(std::move(down));
    }
    Record(path, square && WriteZkt(SharedString(PathForWrite(path)), record, true));
}

void DataTree::Bytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    Record(path, !bytes.empty() && WriteFileBytes(SharedString(PathForWrite(path)), bytes));
}

void DataTree::Wav(const std::string& path, const Pcm& sound)
{
    const WavWriter writer(sound.channels, sound.rate, 16);
    Record(path, !sound.samples.empty() && writer.Write(SharedString(PathForWrite(path)), sound.samples));
}

void DataTree::Ogg(const std::string& path, const Pcm& sound, float quality)
{
    const OggWriter writer(sound.channels, sound.rate, quality);
    Record(path, !sound.samples.empty() && writer.Write(SharedString(PathForWrite(path)), sound.samples));
}

void DataTree::Language(const std::string& path, const LanguageFile& file)
{
    Record(path, WriteLanguageFile(SharedString(PathForWrite(path)), file));
}

void DataTree::Mesh(const std::string& path, const MeshData& mesh)
{
    Record(path, WriteZkm(SharedString(PathForWrite(path)), mesh));
}

}  // namespace zk::datagen
