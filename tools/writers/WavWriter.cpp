/*
 * Builds a WAVE file in memory from the format given at construction and the PCM passed in. Both
 * Write overloads go through an Encode, and the 16-bit Encode splits its samples into bytes for
 * the other one, so the layout lives in one place. Extra chunks and format overrides must be set
 * before encoding.
 */
#include "tools/writers/WavWriter.h"
#include "tools/writers/ByteBuilder.h"
#include "engine/core/FileWriter.h"

namespace zk {

namespace {

void Short(ByteBuilder& out, uint16_t v) {
    out.Byte(static_cast<uint8_t>(v));
    out.Byte(static_cast<uint8_t>(v >> 8));
}

// Pads a short id with spaces and cuts a long one, so an id always takes four bytes: "ab" is
// followed by two spaces.
void Tag(ByteBuilder& out, const std::string& id) {
    std::string four = id;
    four.resize(4, ' ');
    out.Raw(four.data(), 4);
}

} // namespace

void WavWriter::AddChunk(const std::string& id, const std::vector<uint8_t>& bytes) { chunks_.emplace_back(id, bytes); }

std::vector<uint8_t> WavWriter::Encode(const std::vector<uint8_t>& pcm) const {
    ByteBuilder body;
    Tag(body, "WAVE");
    Tag(body, "fmt ");
    body.Int(static_cast<int32_t>(fmtSize_));
    // Bytes per frame: 2 channels of 16 bits give 4, and at 44100 frames per second the byte rate
    // below is 176400.
    uint16_t blockAlign = static_cast<uint16_t>(channels_ * bits_ / 8);
    Short(body, tag_);
    Short(body, channels_);
    body.Int(static_cast<int32_t>(rate_));
    body.Int(static_cast<int32_t>(rate_ * blockAlign));
    Short(body, blockAlign);
    Short(body, bits_);
    for (uint32_t i = 16; i < fmtSize_; ++i) {
        body.Byte(0);
    }
    for (const auto& [id, bytes] : chunks_) {
        Tag(body, id);
        body.Int(static_cast<int32_t>(bytes.size()));
        body.Raw(bytes.data(), bytes.size());
        // The pad byte is left out of the chunk's own size: 3 bytes are stored with size 3 but
        // take up 4.
        if (bytes.size() % 2 != 0) {
            body.Byte(0);
        }
    }
    Tag(body, "data");
    // A separate flag lets even 0 be declared; the real bytes still follow.
    body.Int(static_cast<int32_t>(declare_ ? declaredData_ : pcm.size()));
    body.Raw(pcm.data(), pcm.size());

    ByteBuilder file;
    Tag(file, "RIFF");
    // The RIFF size covers everything after this field, which is why the body is built first.
    file.Int(static_cast<int32_t>(body.bytes.size()));
    file.Raw(body.bytes.data(), body.bytes.size());
    return file.bytes;
}

std::vector<uint8_t> WavWriter::Encode(const std::vector<int16_t>& samples) const {
    std::vector<uint8_t> pcm;
    pcm.reserve(samples.size() * 2);
    for (int16_t s : samples) {
        // Going through unsigned keeps the two's complement bits: -2 becomes 0xFFFE, stored as FE
        // FF.
        auto u = static_cast<uint16_t>(s);
        pcm.push_back(static_cast<uint8_t>(u));
        pcm.push_back(static_cast<uint8_t>(u >> 8));
    }
    return Encode(pcm);
}

bool WavWriter::Write(const SharedString& path, const std::vector<uint8_t>& pcm) const {
    std::vector<uint8_t> bytes = Encode(pcm);
    FileWriter out(path);
    if (!out.IsOpen()) {
        return false;
    }
    out.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
    return out.Close();
}

bool WavWriter::Write(const SharedString& path, const std::vector<int16_t>& samples) const {
    std::vector<uint8_t> bytes = Encode(samples);
    FileWriter out(path);
    if (!out.IsOpen()) {
        return false;
    }
    out.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
    return out.Close();
}

} // namespace zk
