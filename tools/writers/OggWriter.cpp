/*
 * Encodes interleaved 16-bit samples as an Ogg Vorbis stream in memory and optionally saves it to
 * a file. Samples go through the Vorbis analysis in chunks; the resulting packets are gathered
 * into Ogg pages, and each finished page is appended to the output. An empty result means that
 * encoding could not start.
 */
#include "tools/writers/OggWriter.h"
#include "engine/core/FileWriter.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>

namespace zk {

namespace {

void Append(std::vector<uint8_t>& out, const ogg_page& page) {
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
}

} // namespace

std::vector<uint8_t> OggWriter::Encode(const std::vector<int16_t>& samples) const {
    std::vector<uint8_t> out;
    if (channels_ == 0) {
        return out;
    }
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, channels_, static_cast<long>(rate_), quality_) != 0) {
        // Only info has been set up by now, so it is all there is to clear.
        vorbis_info_clear(&info);
        return out;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_comment_add_tag(&comment, "ENCODER", "Corvane II tools");
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    // A fixed serial number keeps the output the same from run to run.
    ogg_stream_init(&stream, 0x2C0A7E);

    ogg_packet header;
    ogg_packet headerComment;
    ogg_packet headerCode;
    vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &headerComment);
    ogg_stream_packetin(&stream, &headerCode);
    ogg_page page;
    // Flushing forces the three header packets out, so that audio begins on a new page as Ogg
    // Vorbis requires.
    while (ogg_stream_flush(&stream, &page) != 0) {
        Append(out, page);
    }

    // A frame is one sample per channel. An incomplete last frame is dropped: 7 stereo samples
    // make 3 frames.
    const size_t frames = samples.size() / channels_;
    const size_t chunk = 4096;
    size_t done = 0;
    bool ended = false;
    while (!ended) {
        // For 10000 frames the passes take 4096, 4096, 1808 and then 0.
        size_t n = std::min(chunk, frames - done);
        if (n == 0) {
            // Writing zero frames tells the encoder that the input has ended, so that it releases
            // its last blocks and marks the final packet.
            vorbis_analysis_wrote(&dsp, 0);
        } else {
            float** input = vorbis_analysis_buffer(&dsp, static_cast<int>(n));
            for (size_t i = 0; i < n; ++i) {
                for (uint16_t c = 0; c < channels_; ++c) {
                    // Scales to the range -1.0 to just under 1.0, as -32768 gives exactly -1.0,
                    // and splits the interleaved samples into one array per channel.
                    input[c][i] = static_cast<float>(samples[(done + i) * channels_ + c]) / 32768.0f;
                }
            }
            vorbis_analysis_wrote(&dsp, static_cast<int>(n));
            done += n;
        }
        // One chunk may yield no block or several, so each stage is drained before more input is
        // given.
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet) != 0) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page) != 0) {
                    Append(out, page);
                    if (ogg_page_eos(&page) != 0) {
                        ended = true;
                    }
                }
            }
        }
        if (n == 0) {
            // Pushes out a last page that is not yet full. Setting ended below stops the loop
            // whether or not an end-of-stream page was seen.
            while (ogg_stream_flush(&stream, &page) != 0) {
                Append(out, page);
            }
            ended = true;
        }
    }
    // Cleared in reverse order of setup, with info last because the analysis state refers to it.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

bool OggWriter::Write(const SharedString& path, const std::vector<int16_t>& samples) const {
    std::vector<uint8_t> bytes = Encode(samples);
    // Empty input still yields headers, so this catches only zero channels or settings the encoder
    // refused, before a file is created.
    if (bytes.empty()) {
        return false;
    }
    FileWriter out(path);
    if (!out.IsOpen()) {
        return false;
    }
    out.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
    return out.Close();
}

} // namespace zk
