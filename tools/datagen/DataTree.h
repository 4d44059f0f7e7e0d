#pragma once

#include "tools/datagen/Canvas.h"
#include "engine/render/MeshData.h"
#include "tools/writers/LanguageFileWriter.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zk::datagen {

// Interleaved 16-bit sound as the writers take it.
struct Pcm {
    uint16_t channels = 1;
    uint32_t rate = 22050;
    std::vector<int16_t> samples;
};

// The data tree being written: its root folder, the files written so far and whether every
// write succeeded. Areas name files relative to the root with '/' ("Menu/Menu.ZKT").
class DataTree {
public:
    // The folders of the game's data tree, created by CreateFolders.
    static const std::vector<std::string>& Folders();

    explicit DataTree(std::string root);

    // Creates the root and every folder of the tree; false when one cannot be made.
    bool CreateFolders();

    // A sprite or texture of one level (sprites are cut into tiles by the engine; textures of
    // the interface are drawn at their own size, so neither needs a mip chain).
    void Image(const std::string& path, const Canvas& canvas, bool withAlpha);
    // A world texture: the canvas (square, a power of two) with a box-filtered mip chain down to
    // 1 x 1, so that distant surfaces do not shimmer.
    void Texture(const std::string& path, const Canvas& canvas, bool withAlpha);
    // Bytes encoded by a writer of their own format.
    void Bytes(const std::string& path, const std::vector<uint8_t>& bytes);
    void Wav(const std::string& path, const Pcm& sound);
    // Ogg Vorbis at the given quality (-0.1 to 1.0).
    void Ogg(const std::string& path, const Pcm& sound, float quality);
    void Language(const std::string& path, const LanguageFile& file);
    void Mesh(const std::string& path, const MeshData& mesh);

    const std::vector<std::string>& Written() const { return written_; }
    const std::vector<std::string>& Failed() const { return failed_; }
    bool Ok() const { return failed_.empty(); }

private:
    // The full path of a file about to be written. The writers reuse the spelling of an existing
    // file whose name matches without regard to case, so a file of an older tree spelt otherwise
    // ("Intro.OGG" for "intro.ogg") is first renamed to the name asked for.
    std::string PathForWrite(const std::string& path) const;
    void Record(const std::string& path, bool ok);

    std::string root_;
    std::vector<std::string> written_;
    std::vector<std::string> failed_;
};

}  // namespace zk::datagen
