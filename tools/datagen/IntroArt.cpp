/*
 * Renders a short title movie in memory, encodes it with FFmpeg and hands the finished bytes to
 * the data tree. IntroArt calls EncodeIntro, which sets up the container and two encoders, then
 * alternates one picture with the slice of sound that plays under it. Pictures go from IntroFrame
 * through FillYuv into a frame, sound comes from IntroSound, and Encode passes both to the muxer.
 * The muxer's output reaches MemoryFile through WriteBytes and SeekBytes. An Encoding owns the
 * handles throughout, so an early return at any step still releases them. The order is fixed: open
 * the encoders, write the header, send the frames, drain both encoders, write the trailer.
 */
#include "tools/datagen/Areas.h"
#include "tools/datagen/Style.h"
#include "tools/datagen/Synth.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
}

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace zk::datagen {

namespace {

// The intro: three seconds at 25 frames a second, 400 x 300 (the game shows it over the whole
// window), MPEG-4 part 2 video and 16-bit PCM sound in an AVI, as the video players of the day
// took it. FFmpeg's bit-exact flags (and one encoder thread) keep the bytes the same on every run.
constexpr int kWidth = 400;
constexpr int kHeight = 300;
constexpr int kFrameRate = 25;
constexpr int kFrames = 75;
constexpr int kSoundRate = 22050;
// 22050 / 25 divides exactly to 882, so 75 frames carry 66150 samples, which is three seconds. A
// rate that left a remainder would let the sound drift against the pictures.
constexpr int kSamplesPerFrame = kSoundRate / kFrameRate;

// The title's letters as strokes in a box 0.64 wide and 1 high (y down).
using Stroke = std::vector<Point2>;

// Gives each stroke as a polyline whose neighbouring points Title joins with straight segments. A
// character without a case, the space included, has no strokes and draws nothing, though Advance
// still moves the pen for it.
std::vector<Stroke> Letter(char c)
{
    auto arc = [](float cx, float cy, float rx, float ry, float from, float to) {
        Stroke s;
        // Seventeen points make sixteen segments, with both end angles included, so a full turn as
        // in 'O' closes on itself. Since y points down, the 'C' running from 0.75 to 5.53 radians
        // leaves its gap around angle 0, on the right.
        for (int i = 0; i <= 16; ++i) {
            const float a = from + (to - from) * static_cast<float>(i) / 16.0f;
            s.push_back({cx + rx * std::cos(a), cy + ry * std::sin(a)});
        }
        return s;
    };
    switch (c) {
    case 'C': return {arc(0.34f, 0.5f, 0.32f, 0.5f, 0.75f, 5.53f)};
    case 'O': return {arc(0.32f, 0.5f, 0.32f, 0.5f, 0.0f, 6.2832f)};
    case 'R':
        return {{{0.0f, 1.0f}, {0.0f, 0.0f}, {0.4f, 0.0f}, {0.6f, 0.12f}, {0.6f, 0.38f}, {0.4f, 0.5f}, {0.0f, 0.5f}},
                {{0.3f, 0.5f}, {0.62f, 1.0f}}};
    case 'V': return {{{0.0f, 0.0f}, {0.32f, 1.0f}, {0.64f, 0.0f}}};
    case 'A': return {{{0.0f, 1.0f}, {0.32f, 0.0f}, {0.64f, 1.0f}}, {{0.13f, 0.62f}, {0.51f, 0.62f}}};
    case 'N': return {{{0.0f, 1.0f}, {0.0f, 0.0f}, {0.6f, 1.0f}, {0.6f, 0.0f}}};
    case 'E': return {{{0.6f, 0.0f}, {0.0f, 0.0f}, {0.0f, 1.0f}, {0.6f, 1.0f}}, {{0.0f, 0.5f}, {0.45f, 0.5f}}};
    case 'I': return {{{0.0f, 0.0f}, {0.0f, 1.0f}}};
    default: return {};
    }
}

// The pen step is in units of the letter height. The usual 0.9 is the 0.64 box plus a gap of 0.26;
// the 'I' is a single vertical line and needs far less.
float Advance(char c)
{
    if (c == ' ') return 0.45f;
    if (c == 'I') return 0.3f;
    return 0.9f;
}

// The title centred at (cx, cy), letters `height` pixels high.
void Title(Canvas& c, const char* text, float cx, float cy, float height, float width, const Rgba& colour)
{
    float total = 0.0f;
    for (const char* p = text; *p; ++p) total += Advance(*p);
    total -= 0.26f;  // no gap after the last letter
    // For "CORVANE II" the steps add up to 7.35, less 0.26 is 7.09; at a height of 44 that is
    // about 312 pixels, so centring on 200 starts the pen near x = 44.
    float x = cx - total * height * 0.5f;
    const float top = cy - height * 0.5f;
    for (const char* p = text; *p; ++p) {
        for (const Stroke& s : Letter(*p)) {
            // Writing the test as i + 1 < size keeps an empty stroke from wrapping the unsigned
            // size below zero.
            for (size_t i = 0; i + 1 < s.size(); ++i)
                LineSegment(c, x + s[i].x * height, top + s[i].y * height, x + s[i + 1].x * height,
                            top + s[i + 1].y * height, width, colour);
        }
        x += Advance(*p) * height;
    }
}

// Frame i over the menus' backdrop (painted once): a drifting light, the horizon grid running
// towards the viewer, the emblem sweeping across, and the title fading in over the first second
// and a half.
Canvas IntroFrame(const Canvas& backdrop, int i)
{
    using namespace palette;
    const float t = static_cast<float>(i) / kFrameRate;
    // Works on a copy, because the same backdrop serves as the base of each frame.
    Canvas c = backdrop;
    GlowDot(c, 60.0f + 95.0f * t, 70.0f + 20.0f * t, 20.0f, 110.0f, WithAlpha(Slate, 0.35f));
    // Lines of a horizon grid running towards the viewer.
    for (int k = 0; k < 8; ++k) {
        // Eight lines start an eighth of a cycle apart, and fmod sends a line that reaches the
        // bottom back to the horizon. Squaring the phase spreads the lines as they come nearer:
        // phase 0.5 lies at y = 225, only a quarter of the way down.
        const float phase = std::fmod(static_cast<float>(k) / 8.0f + t * 0.45f, 1.0f);
        const float y = 200.0f + 100.0f * phase * phase;
        LineSegment(c, 0.0f, y, static_cast<float>(kWidth), y, 1.0f, WithAlpha(Ice, 0.12f + 0.3f * phase));
    }
    for (int k = -6; k <= 6; ++k) {
        // The lines stand 20 pixels apart on the horizon and 90 apart at the bottom edge, which
        // makes them fan out from a point above the horizon.
        const float x = 200.0f + static_cast<float>(k) * 20.0f;
        LineSegment(c, x, 200.0f, 200.0f + static_cast<float>(k) * 90.0f, 300.0f, 1.0f, WithAlpha(Ice, 0.18f));
    }
    LineSegment(c, 0.0f, 200.0f, static_cast<float>(kWidth), 200.0f, 1.5f, WithAlpha(Mist, 0.5f));
    // The centre starts 60 pixels left of the picture and, at the last frame's t = 2.96, has
    // reached about x = 443, beyond the right edge.
    Emblem(c, -60.0f + 170.0f * t, 160.0f - 25.0f * t, 70.0f, WithAlpha(Slate, 0.8f), WithAlpha(AccentHot, 0.7f));
    const float fade = SmoothStep(0.2f, 1.5f, t);
    Title(c, "CORVANE II", 200.0f, 110.0f, 44.0f, 4.0f, WithAlpha(Accent, fade));
    // The rule under the title grows outwards from the centre with the same fade, reaching from x
    // = 50 to x = 350 when fade is 1.
    LineSegment(c, 200.0f - 150.0f * fade, 146.0f, 200.0f + 150.0f * fade, 146.0f, 1.5f, WithAlpha(AccentHot, fade));
    return c;
}

// A tone rising over the whole intro, with a soft swell of its octave.
std::vector<int16_t> IntroSound()
{
    Signal s(kSoundRate, static_cast<double>(kFrames) / kFrameRate);
    AddTone(s, Tone{0.0, 3.0, 180.0, 540.0, 0.4, 10.0, 1.0f, -1, {1.0f, 0.45f, 0.2f, 0.08f}});
    AddTone(s, Tone{1.2, 1.8, 360.0, 1080.0, 0.8, 1.2, 0.35f, -1, {1.0f, 0.3f}});
    // The sound ends softly instead of clicking off.
    const size_t fadeFrames = static_cast<size_t>(kSoundRate) / 5;
    for (size_t f = 0; f < fadeFrames; ++f) {
        const size_t at = s.Frames() - fadeFrames + f;
        s.Set(at, 0, s.Get(at, 0) * (1.0f - static_cast<float>(f) / static_cast<float>(fadeFrames)));
    }
    return s.ToPcm(0.7f).samples;
}

// The encoded file in memory: the AVI writer seeks back to fill in its sizes.
struct MemoryFile {
    std::vector<uint8_t> bytes;
    size_t position = 0;
};

// Output callback for the AVIO context. It overwrites bytes at the current position and grows the
// vector only when the write runs past its end; a gap left by an earlier seek beyond the end is
// filled with zeros by resize. Returning the full size reports that everything was taken.
int WriteBytes(void* opaque, uint8_t* data, int size)
{
    auto* file = static_cast<MemoryFile*>(opaque);
    const size_t n = static_cast<size_t>(size);
    if (file->bytes.size() < file->position + n) file->bytes.resize(file->position + n);
    std::memcpy(file->bytes.data() + file->position, data, n);
    file->position += n;
    return size;
}

// Seek callback for the same MemoryFile. AVSEEK_SIZE is a query that answers with the length and
// leaves the position alone. AVSEEK_FORCE is only a modifier bit, so it is masked off before the
// switch. A negative target or an unknown mode returns -1 without moving.
int64_t SeekBytes(void* opaque, int64_t offset, int whence)
{
    auto* file = static_cast<MemoryFile*>(opaque);
    const auto size = static_cast<int64_t>(file->bytes.size());
    switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE: return size;
    case SEEK_SET: break;
    case SEEK_CUR: offset += static_cast<int64_t>(file->position); break;
    case SEEK_END: offset += size; break;
    default: return -1;
    }
    if (offset < 0) return -1;
    file->position = static_cast<size_t>(offset);
    return offset;
}

// Straight RGB of the canvas to BT.601 limited-range YUV 4:2:0, chroma from 2 x 2 averages.
void FillYuv(const Canvas& c, AVFrame* frame)
{
    auto channel = [](float v) { return Clamp01(v) * 255.0f; };
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const Rgba p = c.Get(x, y);
            // The weights add up to 219, so black gives 16 and white gives 235, the two ends of
            // limited-range luma.
            const float luma = 16.0f + (65.481f * channel(p.r) + 128.553f * channel(p.g) + 24.966f * channel(p.b)) / 255.0f;
            // Rows are addressed through linesize because FFmpeg may pad them beyond the picture's
            // width.
            frame->data[0][y * frame->linesize[0] + x] = static_cast<uint8_t>(std::lround(std::clamp(luma, 16.0f, 235.0f)));
        }
    }
    for (int y = 0; y < kHeight / 2; ++y) {
        for (int x = 0; x < kWidth / 2; ++x) {
            float r = 0.0f, g = 0.0f, b = 0.0f;
            for (int k = 0; k < 4; ++k) {
                // k walks the 2 x 2 block as (0,0), (1,0), (0,1), (1,1). The loops rely on an even
                // width and height to cover the whole picture.
                const Rgba p = c.Get(2 * x + k % 2, 2 * y + k / 2);
                r += channel(p.r) * 0.25f;
                g += channel(p.g) * 0.25f;
                b += channel(p.b) * 0.25f;
            }
            // The weights of each chroma formula cancel out for equal r, g and b, so greys land on
            // 128. Pure red gives cr = 128 + 112 = 240, the upper limit.
            const float cb = 128.0f + (-37.797f * r - 74.203f * g + 112.0f * b) / 255.0f;
            const float cr = 128.0f + (112.0f * r - 93.786f * g - 18.214f * b) / 255.0f;
            frame->data[1][y * frame->linesize[1] + x] = static_cast<uint8_t>(std::lround(std::clamp(cb, 16.0f, 240.0f)));
            frame->data[2][y * frame->linesize[2] + x] = static_cast<uint8_t>(std::lround(std::clamp(cr, 16.0f, 240.0f)));
        }
    }
}

// Every handle of one encoding, given back whatever happens.
struct Encoding {
    ~Encoding()
    {
        // FFmpeg's free functions accept null handles, so this works after a setup that stopped
        // half way.
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        av_frame_free(&frame);
        av_packet_free(&packet);
        if (format != nullptr) {
            if (format->pb != nullptr) {
                // The I/O buffer is freed through the context, since FFmpeg may have replaced the
                // one first passed in, and avio_context_free does not release it. This has to come
                // before the format context goes, which does not free a custom pb itself.
                av_freep(&format->pb->buffer);
                avio_context_free(&format->pb);
            }
            avformat_free_context(format);
        }
    }
    MemoryFile file;
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    // The streams belong to the format context and are released with it, so the destructor leaves
    // them alone.
    AVStream* videoStream = nullptr;
    AVStream* audioStream = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
};

// Sends one frame (null: the end) and writes every packet the encoder hands back.
bool Encode(Encoding& e, AVCodecContext* codec, AVStream* stream, AVFrame* frame)
{
    if (avcodec_send_frame(codec, frame) < 0) return false;
    for (;;) {
        const int r = avcodec_receive_packet(codec, e.packet);
        // EAGAIN means the encoder wants another frame first; EOF means it is fully drained after
        // the null frame. Both end the call successfully, possibly with no packet written.
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
        if (r < 0) return false;
        // Encoder timestamps count in the codec's time base, but writing the header may have given
        // the stream a different one.
        av_packet_rescale_ts(e.packet, codec->time_base, stream->time_base);
        e.packet->stream_index = stream->index;
        // The muxer takes over the packet's data and leaves the packet blank, so the same one can
        // receive again.
        if (av_interleaved_write_frame(e.format, e.packet) < 0) return false;
    }
}

// Fills out only on success; on a false return it is left as it was.
bool EncodeIntro(std::vector<uint8_t>& out)
{
    Encoding e;
    if (avformat_alloc_output_context2(&e.format, nullptr, "avi", nullptr) < 0 || e.format == nullptr) return false;
    auto* ioBuffer = static_cast<uint8_t*>(av_malloc(65536));
    if (ioBuffer == nullptr) return false;
    // The context writes only, hence the 1 and the missing read callback. It keeps the address of
    // e.file, so e must stay where it is while the context lives.
    e.format->pb = avio_alloc_context(ioBuffer, 65536, 1, &e.file, nullptr, WriteBytes, SeekBytes);
    if (e.format->pb == nullptr) {
        // Without a context the Encoding's destructor cannot find the buffer, so it is freed here.
        av_free(ioBuffer);
        return false;
    }
    e.format->flags |= AVFMT_FLAG_BITEXACT;

    const AVCodec* videoCodec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    const AVCodec* audioCodec = avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE);
    if (videoCodec == nullptr || audioCodec == nullptr) return false;
    e.video = avcodec_alloc_context3(videoCodec);
    e.audio = avcodec_alloc_context3(audioCodec);
    e.frame = av_frame_alloc();
    e.packet = av_packet_alloc();
    if (e.video == nullptr || e.audio == nullptr || e.frame == nullptr || e.packet == nullptr) return false;

    e.video->width = kWidth;
    e.video->height = kHeight;
    e.video->pix_fmt = AV_PIX_FMT_YUV420P;
    e.video->time_base = AVRational{1, kFrameRate};
    e.video->framerate = AVRational{kFrameRate, 1};
    e.video->gop_size = kFrameRate;
    // Without B-frames the packets come out in display order.
    e.video->max_b_frames = 0;
    e.video->thread_count = 1;
    e.video->flags |= AV_CODEC_FLAG_BITEXACT | AV_CODEC_FLAG_QSCALE;
    // With the QSCALE flag this asks for a constant quantiser of 3, expressed in FFmpeg's lambda
    // units, rather than a target bit rate.
    e.video->global_quality = 3 * FF_QP2LAMBDA;
    if (avcodec_open2(e.video, videoCodec, nullptr) < 0) return false;

    e.audio->sample_fmt = AV_SAMPLE_FMT_S16;
    e.audio->sample_rate = kSoundRate;
    const AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    if (av_channel_layout_copy(&e.audio->ch_layout, &mono) < 0) return false;
    e.audio->time_base = AVRational{1, kSoundRate};
    e.audio->flags |= AV_CODEC_FLAG_BITEXACT;
    if (avcodec_open2(e.audio, audioCodec, nullptr) < 0) return false;

    e.videoStream = avformat_new_stream(e.format, nullptr);
    e.audioStream = avformat_new_stream(e.format, nullptr);
    if (e.videoStream == nullptr || e.audioStream == nullptr) return false;
    // Copied after the encoders are opened, because opening may fill in parameters the header
    // needs.
    if (avcodec_parameters_from_context(e.videoStream->codecpar, e.video) < 0 ||
        avcodec_parameters_from_context(e.audioStream->codecpar, e.audio) < 0)
        return false;
    e.videoStream->time_base = e.video->time_base;
    e.audioStream->time_base = e.audio->time_base;
    if (avformat_write_header(e.format, nullptr) < 0) return false;

    const std::vector<int16_t> sound = IntroSound();
    Canvas backdrop(kWidth, kHeight);
    PaintBackdrop(backdrop, 77, 200.0f, 90.0f, 0);
    for (int i = 0; i < kFrames; ++i) {
        // One AVFrame serves pictures and sound in turn. Unref drops the old buffer and resets the
        // fields, so format and dimensions must be set again before a new buffer is requested.
        av_frame_unref(e.frame);
        e.frame->format = AV_PIX_FMT_YUV420P;
        e.frame->width = kWidth;
        e.frame->height = kHeight;
        if (av_frame_get_buffer(e.frame, 0) < 0) return false;
        FillYuv(IntroFrame(backdrop, i), e.frame);
        e.frame->pts = i;
        if (!Encode(e, e.video, e.videoStream, e.frame)) return false;

        // The frame's share of the sound follows it.
        av_frame_unref(e.frame);
        e.frame->format = AV_SAMPLE_FMT_S16;
        e.frame->sample_rate = kSoundRate;
        e.frame->nb_samples = kSamplesPerFrame;
        if (av_channel_layout_copy(&e.frame->ch_layout, &mono) < 0 || av_frame_get_buffer(e.frame, 0) < 0) return false;
        const size_t from = static_cast<size_t>(i) * kSamplesPerFrame;
        // The test before subtracting avoids unsigned wrap-around when the sound is shorter than
        // the movie. The block is cleared first, so whatever the sound does not cover is silence.
        const size_t count = std::min<size_t>(kSamplesPerFrame, sound.size() > from ? sound.size() - from : 0);
        std::memset(e.frame->data[0], 0, static_cast<size_t>(kSamplesPerFrame) * sizeof(int16_t));
        if (count > 0) std::memcpy(e.frame->data[0], sound.data() + from, count * sizeof(int16_t));
        // Sound timestamps count samples and picture timestamps count frames: block 1 starts at
        // 882 / 22050 = 0.04 s, exactly where picture 1 does.
        e.frame->pts = static_cast<int64_t>(from);
        if (!Encode(e, e.audio, e.audioStream, e.frame)) return false;
    }
    // Null frames drain what the encoders still hold, which must reach the muxer before the
    // trailer completes the file.
    if (!Encode(e, e.video, e.videoStream, nullptr) || !Encode(e, e.audio, e.audioStream, nullptr)) return false;
    if (av_write_trailer(e.format) < 0) return false;
    // Bytes still waiting in the I/O buffer must arrive in e.file before its vector is moved out.
    avio_flush(e.format->pb);
    out = std::move(e.file.bytes);
    return true;
}

}  // namespace

void IntroArt(DataTree& tree)
{
    std::vector<uint8_t> movie;
    if (!EncodeIntro(movie)) {
        // An empty file: the game skips an intro it cannot play, with a line saying so.
        std::fprintf(stderr, "zkdata: the intro movie could not be encoded\n");
        movie.clear();
    }
    tree.Bytes("Intro.AVI", movie);
}

}  // namespace zk::datagen
