/*
 * Writes the files of a data tree below one root folder and keeps a tally of how the writes ended.
 * A write method takes a path relative to the root, has PathForWrite turn it into a full path,
 * gives that to the writer of its format and hands the outcome to Record. Texture first bleeds
 * colour into clear texels and builds a mip chain. The write methods return nothing, so a caller
 * learns of a failure from Ok or Failed; CreateFolders reports through its return value alone.
 */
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
        // A folder that already exists sets no error, so an old tree can be written over. After a
        // failure the remaining folders are still tried.
        if (ec) ok = false;
    }
    return ok;
}

std::string DataTree::PathForWrite(const std::string& path) const
{
    const std::filesystem::path full = std::filesystem::path(root_) / path;
    const std::string wanted = full.filename().string();
    // Matches are collected here and renamed after the loop, since changing a folder while
    // iterating over it leaves open what the iterator returns.
    std::vector<std::filesystem::path> misspelt;
    std::error_code ec;
    // Folders below the tree's own (each sky has one under "Textures") are made on first use.
    std::filesystem::create_directories(full.parent_path(), ec);
    for (const auto& entry : std::filesystem::directory_iterator(full.parent_path(), ec)) {
        const std::string name = entry.path().filename().string();
        if (name != wanted && PathResolver::EqualNoCase(name, wanted)) misspelt.push_back(entry.path());
    }
    // A rename replaces a file already at the target, so of several other spellings the last one
    // renamed remains.
    for (const std::filesystem::path& old : misspelt) std::filesystem::rename(old, full, ec);
    return full.string();
}

// Keeps the relative path as given. A path written twice is listed twice, and a later success does
// not clear an earlier failure, so Ok stays false.
void DataTree::Record(const std::string& path, bool ok)
{
    (ok ? written_ : failed_).push_back(path);
}

void DataTree::Image(const std::string& path, const Canvas& canvas, bool withAlpha)
{
    Record(path, WriteZkt(SharedString(PathForWrite(path)), canvas.ToRecord(withAlpha), false));
}

namespace {

// Cut-out and blended art leaves its uncovered texels black. Filtering mixes them into the
// covered ones, which draws dark rims round leaves and puffs: each uncovered texel takes the
// colour of its covered neighbours instead (spreading outwards a few texels; the rest take the
// mean covered colour). Alpha is kept, so nothing new is drawn.
void BleedColourIntoClearTexels(TextureLevel& level)
{
    const int w = level.width, h = level.height;
    // Byte offset of a texel at four bytes each, so the level must carry alpha: with w = 8, at(3,
    // 2) is (2 * 8 + 3) * 4 = 76.
    auto at = [&](int x, int y) { return (static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4; };
    std::vector<uint8_t> known(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
    long sum[3] = {0, 0, 0};
    long covered = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (level.pixels[at(x, y) + 3] != 0) {
                known[static_cast<size_t>(y * w + x)] = 1;
                for (int c = 0; c < 3; ++c) sum[c] += level.pixels[at(x, y) + static_cast<size_t>(c)];
                ++covered;
            }
    // With nothing covered there is no colour to spread, and the mean at the end would divide by
    // zero.
    if (covered == 0) return;
    for (int pass = 0; pass < 8; ++pass) {
        // Texels filled in this pass are marked in next only. Marking them in known at once would
        // let a single scan carry a colour far right and down instead of one texel per pass.
        std::vector<uint8_t> next = known;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                if (known[static_cast<size_t>(y * w + x)]) continue;
                int total[3] = {0, 0, 0}, n = 0;
                const int nx[4] = {x - 1, x + 1, x, x}, ny[4] = {y, y, y - 1, y + 1};
                for (int k = 0; k < 4; ++k) {
                    if (nx[k] < 0 || ny[k] < 0 || nx[k] >= w || ny[k] >= h || !known[static_cast<size_t>(ny[k] * w + nx[k])]) continue;
                    for (int c = 0; c < 3; ++c) total[c] += level.pixels[at(nx[k], ny[k]) + static_cast<size_t>(c)];
                    ++n;
                }
                if (n == 0) continue;
                for (int c = 0; c < 3; ++c) level.pixels[at(x, y) + static_cast<size_t>(c)] = static_cast<uint8_t>(total[c] / n);
                next[static_cast<size_t>(y * w + x)] = 1;
            }
        }
        known.swap(next);
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (!known[static_cast<size_t>(y * w + x)])
                for (int c = 0; c < 3; ++c) level.pixels[at(x, y) + static_cast<size_t>(c)] = static_cast<uint8_t>(sum[c] / covered);
}

// One level down: each texel the box average of four. With alpha the colour is weighted by it,
// so clear texels do not darken the covered ones.
TextureLevel HalfLevel(const TextureLevel& up, size_t bpp)
{
    TextureLevel down;
    down.width = up.width / 2;
    down.height = up.height / 2;
    down.pixels.resize(static_cast<size_t>(down.width) * static_cast<size_t>(down.height) * bpp);
    for (int y = 0; y < down.height; ++y) {
        for (int x = 0; x < down.width; ++x) {
            size_t source[4];
            for (int k = 0; k < 4; ++k) {
                // k walks the 2 x 2 block above: k % 2 picks the column and k / 2 the row, so x =
                // 3, k = 2 reads column 6 of the lower row.
                const size_t sx = static_cast<size_t>(2 * x + k % 2), sy = static_cast<size_t>(2 * y + k / 2);
                source[k] = (sy * static_cast<size_t>(up.width) + sx) * bpp;
            }
            const size_t out = (static_cast<size_t>(y) * static_cast<size_t>(down.width) + static_cast<size_t>(x)) * bpp;
            int alphaSum = 0;
            if (bpp == 4)
                for (size_t s : source) alphaSum += up.pixels[s + 3];
            for (size_t c = 0; c < bpp; ++c) {
                int sum = 0;
                // One texel of colour 200 and alpha 255 beside three clear black ones gives (51000
                // + 127) / 255 = 200, where a plain average gives 50. If all four are clear the
                // plain average is used, which avoids dividing by zero and keeps the bled colour.
                if (bpp == 4 && c < 3 && alphaSum > 0) {
                    for (size_t s : source) sum += up.pixels[s + c] * up.pixels[s + 3];
                    down.pixels[out + c] = static_cast<uint8_t>((sum + alphaSum / 2) / alphaSum);
                } else {
                    for (size_t s : source) sum += up.pixels[s + c];
                    down.pixels[out + c] = static_cast<uint8_t>((sum + 2) / 4);
                }
            }
        }
    }
    return down;
}

}  // namespace

void DataTree::Texture(const std::string& path, const Canvas& canvas, bool withAlpha)
{
    ImageRecord record = canvas.ToRecord(withAlpha);
    const size_t bpp = static_cast<size_t>(record.BytesPerPixel());
    // A power of two has a single bit set: 128 & 127 is 0, but 96 & 95 is 64. Only such sizes
    // halve evenly down to 1.
    const bool square = canvas.Width() == canvas.Height() && canvas.Width() > 0 &&
                        (canvas.Width() & (canvas.Width() - 1)) == 0;
    // Bleeding comes before the chain so that the smaller levels are averaged from filled texels.
    // A 128 canvas ends with eight levels, 128 to 1.
    if (withAlpha) BleedColourIntoClearTexels(record.levels.front());
    while (square && record.levels.back().width > 1) record.levels.push_back(HalfLevel(record.levels.back(), bpp));
    // A canvas of another shape is recorded as failed before PathForWrite touches the disk.
    Record(path, square && WriteZkt(SharedString(PathForWrite(path)), record, true));
}

void DataTree::Bytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    // Empty data counts as a failure, and a file already there is left alone.
    Record(path, !bytes.empty() && WriteFileBytes(SharedString(PathForWrite(path)), bytes));
}

void DataTree::Wav(const std::string& path, const Pcm& sound)
{
    // 16 bits matches the int16_t samples of Pcm.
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
    // There is no check for an empty mesh here; the writer's result alone decides.
    Record(path, WriteZkm(SharedString(PathForWrite(path)), mesh));
}

}  // namespace zk::datagen
