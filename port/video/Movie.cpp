/*
 * Turns a movie read through a ByteSource into a series of converted pictures and sound blocks,
 * with FFmpeg doing the demuxing, decoding, scaling and resampling. Open builds the chain once:
 * I/O callbacks, demuxer, a video decoder and, when asked for and possible, a sound decoder. Next
 * drains the decoder that took the last packet before it reads another, and at the end of the file
 * empties both decoders. State owns the whole chain, and its single packet, frame, picture and
 * sound block are reused. A fault or the end is final: later calls repeat it.
 */
#include "port/video/Movie.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/imgutils.h>
#include <libavutil/mem.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace port::video {

namespace {

constexpr int kIoBufferBytes = 32768;

std::string ErrorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// FFmpeg's own chatter would go to the terminal; the caller reports faults in its own words.
void QuietLibraries() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

// The source says 0 at the end and a negative number on failure; FFmpeg expects error codes for
// both, and a plain 0 is not a valid way to report the end.
int ReadPacket(void* opaque, uint8_t* buffer, int size) {
    const int got = static_cast<ByteSource*>(opaque)->Read(buffer, size);
    if (got < 0) return AVERROR(EIO);
    return got == 0 ? AVERROR_EOF : got;
}

// Turns FFmpeg's relative requests into the absolute offset SeekTo takes: SEEK_END with -100 in a
// source of 5000 bytes goes to 4900. A target outside the source is an error.
int64_t SeekSource(void* opaque, int64_t offset, int whence) {
    auto* source = static_cast<ByteSource*>(opaque);
    // AVSEEK_FORCE may be combined with the mode and is masked off. AVSEEK_SIZE asks for the
    // length alone and must not move the position.
    switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE:
        return source->Size();
    case SEEK_SET:
        break;
    case SEEK_CUR:
        offset += source->Position();
        break;
    case SEEK_END:
        offset += source->Size();
        break;
    default:
        return AVERROR(EINVAL);
    }
    return source->SeekTo(offset) ? offset : AVERROR(EINVAL);
}

struct CodecDeleter {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameDeleter {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketDeleter {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct ScaleDeleter {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};
struct ResampleDeleter {
    void operator()(SwrContext* s) const { swr_free(&s); }
};

// One opened stream's decoder.
struct Decoder {
    int stream = -1;
    AVRational timeBase{1, 1};
    std::unique_ptr<AVCodecContext, CodecDeleter> context;
    bool finished = false;  // drained after the end of the file
};

}  // namespace

struct Movie::State {
    // Runs before the members are destroyed, so the demuxer closes first, then the I/O context it
    // reads through, while source is still alive. Closing the demuxer does not free a custom I/O
    // context, so that takes a second step.
    ~State() {
        if (format != nullptr) avformat_close_input(&format);
        if (io != nullptr) {
            // FFmpeg may have replaced the buffer Open allocated, so the current one is freed
            // through the context.
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
    }

    std::unique_ptr<ByteSource> source;
    OutputFormat output;
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    Decoder video;
    Decoder audio;
    std::unique_ptr<AVPacket, PacketDeleter> packet{av_packet_alloc()};
    std::unique_ptr<AVFrame, FrameDeleter> frame{av_frame_alloc()};
    std::unique_ptr<SwsContext, ScaleDeleter> scale;
    std::unique_ptr<SwrContext, ResampleDeleter> resample;
    Decoder* draining = nullptr;  // the decoder that took the last packet and may hold frames
    bool endOfFile = false;
    bool done = false;
    Item last = Item::End;
    double nextVideoTime = 0.0;
    // In seconds; stays at 0.04, 25 frames a second, when Open learns no rate.
    double frameDuration = 0.04;
    int64_t soundSamplesOut = 0;
    double soundStart = 0.0;
    bool soundStarted = false;
    Picture picture;
    SoundBlock sound;
    std::string fault;

    // Latches the fault: done makes every later Next return last without touching the decoders
    // again.
    Item Fail(std::string why) {
        fault = std::move(why);
        done = true;
        last = Item::Fault;
        return last;
    }

    // A stamp of 180000 in a time base of 1/90000 is 2.0 s.
    double Seconds(const Decoder& d, int64_t stamp) const {
        return static_cast<double>(stamp) * av_q2d(d.timeBase);
    }

    Item ConvertPicture() {
        AVFrame* f = frame.get();
        // The size is checked on each frame because a stream can change it after Open has looked
        // at the header.
        if (f->width <= 0 || f->height <= 0 || f->width > kMaxFrameSide || f->height > kMaxFrameSide) {
            return Fail("a frame of " + std::to_string(f->width) + "x" + std::to_string(f->height) +
                        " pixels is outside 1x1 to 4096x4096");
        }
        // sws_getCachedContext either returns the context it was given or frees it and makes
        // another for the new size or format. Ownership is released to it first; otherwise the
        // unique_ptr would free a context that is already gone or still in use.
        scale.reset(sws_getCachedContext(scale.release(), f->width, f->height, static_cast<AVPixelFormat>(f->format),
                                         output.width, output.height,
                                         output.bgra ? AV_PIX_FMT_BGRA : AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr,
                                         nullptr));
        if (!scale) return Fail("its frames cannot be converted");
        picture.width = output.width;
        picture.height = output.height;
        picture.rgba.resize(static_cast<size_t>(output.width) * static_cast<size_t>(output.height) * 4);
        uint8_t* planes[4] = {picture.rgba.data(), nullptr, nullptr, nullptr};
        int strides[4] = {output.width * 4, 0, 0, 0};
        if (sws_scale(scale.get(), f->data, f->linesize, 0, f->height, planes, strides) != output.height)
            return Fail("a frame could not be converted");
        // Frames without a time follow the one before by one frame's length.
        const int64_t stamp = f->best_effort_timestamp;
        picture.time = stamp != AV_NOPTS_VALUE ? Seconds(video, stamp) : nextVideoTime;
        // At 25 frames a second a picture at 2.00 s makes 2.04 the time of an untimed follower.
        nextVideoTime = picture.time + frameDuration;
        last = Item::Picture;
        return last;
    }

    // Resamples the current frame into sound, or with flush hands the resampler no input so that
    // it gives up what it kept back. End means that no samples came out, not that the movie is
    // over.
    Item ConvertSound(bool flush) {
        AVFrame* f = frame.get();
        if (!flush && !resample) {
            AVChannelLayout layout;
            av_channel_layout_default(&layout, output.audioChannels);
            SwrContext* made = nullptr;
            const int r = swr_alloc_set_opts2(&made, &layout, AV_SAMPLE_FMT_S16, static_cast<int>(output.audioRate),
                                              &f->ch_layout, static_cast<AVSampleFormat>(f->format), f->sample_rate, 0,
                                              nullptr);
            av_channel_layout_uninit(&layout);
            resample.reset(made);
            if (r < 0 || !resample || swr_init(resample.get()) < 0) return Fail("its sound cannot be converted");
        }
        if (!resample) return Item::End;
        const int inSamples = flush ? 0 : f->nb_samples;
        // room is an upper bound per channel; the block is sized for it, then cut to the samples
        // actually made.
        const int room = swr_get_out_samples(resample.get(), inSamples);
        if (room < 0) return Fail("its sound cannot be converted");
        sound.samples.resize(static_cast<size_t>(room) * static_cast<size_t>(output.audioChannels));
        uint8_t* out[1] = {reinterpret_cast<uint8_t*>(sound.samples.data())};
        const int made = swr_convert(resample.get(), out, room,
                                     flush ? nullptr : const_cast<const uint8_t**>(f->extended_data), inSamples);
        if (made < 0) return Fail("its sound could not be converted");
        sound.samples.resize(static_cast<size_t>(made) * static_cast<size_t>(output.audioChannels));
        // The sound runs on without gaps from where its first frame starts.
        if (!soundStarted) {
            soundStarted = true;
            if (!flush && f->best_effort_timestamp != AV_NOPTS_VALUE) soundStart = Seconds(audio, f->best_effort_timestamp);
        }
        // The time comes from the samples handed out before this block, so the count is raised
        // only afterwards: a start of 1.0 s plus 22050 samples at 44100 gives 1.5 s.
        sound.time = soundStart + static_cast<double>(soundSamplesOut) / output.audioRate;
        soundSamplesOut += made;
        if (made == 0) return Item::End;
        last = Item::Sound;
        return last;
    }

    // One frame from the decoder d when it has one: Picture or Sound; End when it needs more
    // (or has finished); Fault on damaged data.
    Item Receive(Decoder& d) {
        const int r = avcodec_receive_frame(d.context.get(), frame.get());
        if (r == AVERROR(EAGAIN)) return Item::End;
        if (r == AVERROR_EOF) {
            // The flush happens once. After it returns sound, Next calls Receive again, the
            // decoder reports its end a second time, and wasFinished turns that into End.
            const bool wasFinished = d.finished;
            d.finished = true;
            // The resampler keeps a few samples back until it is told the sound has ended.
            if (&d == &audio && !wasFinished) return ConvertSound(true);
            return Item::End;
        }
        if (r < 0) return Fail("its data cannot be decoded (" + ErrorText(r) + ")");
        const Item item = &d == &video ? ConvertPicture() : ConvertSound(false);
        av_frame_unref(frame.get());
        return item;
    }

    Item Next() {
        if (done) return last;
        for (;;) {
            // One packet can yield several frames, so the same decoder is asked on each call until
            // it has no more. Emptying it first also makes room for the next packet.
            if (draining != nullptr) {
                const Item item = Receive(*draining);
                if (item != Item::End) return item;
                draining = nullptr;
            }
            if (endOfFile) {
                // The video decoder is emptied before the sound decoder; finished keeps either
                // from being chosen again.
                for (Decoder* d : {&video, &audio}) {
                    if (d->context && !d->finished) {
                        draining = d;
                        break;
                    }
                }
                if (draining != nullptr) continue;
                done = true;
                last = Item::End;
                return last;
            }
            const int r = av_read_frame(format, packet.get());
            if (r == AVERROR_EOF) {
                endOfFile = true;
                // A null packet tells a decoder that no input follows, so it releases the frames
                // it was still holding.
                for (Decoder* d : {&video, &audio})
                    if (d->context) avcodec_send_packet(d->context.get(), nullptr);
                continue;
            }
            if (r < 0) return Fail("it cannot be read (" + ErrorText(r) + ")");
            Decoder* target = nullptr;
            if (packet->stream_index == video.stream) target = &video;
            if (audio.context && packet->stream_index == audio.stream) target = &audio;
            if (target == nullptr) {
                av_packet_unref(packet.get());
                continue;
            }
            const int sent = avcodec_send_packet(target->context.get(), packet.get());
            av_packet_unref(packet.get());
            if (sent < 0 && sent != AVERROR(EAGAIN))
                return Fail("its data cannot be decoded (" + ErrorText(sent) + ")");
            draining = target;
        }
    }
};

namespace {

// The decoder of stream index, or an empty one with why set.
bool OpenDecoder(AVFormatContext* format, int index, const AVCodec* codec, Decoder& d, std::string& why) {
    AVStream* stream = format->streams[index];
    d.stream = index;
    d.timeBase = stream->time_base;
    d.context.reset(avcodec_alloc_context3(codec));
    if (!d.context || avcodec_parameters_to_context(d.context.get(), stream->codecpar) < 0) {
        why = "its decoder cannot be set up";
        return false;
    }
    // Damaged data is an error, not something to paper over; one thread keeps the order plain.
    d.context->err_recognition |= AV_EF_EXPLODE;
    d.context->thread_count = 1;
    const int r = avcodec_open2(d.context.get(), codec, nullptr);
    if (r < 0) {
        why = "its decoder cannot be opened (" + ErrorText(r) + ")";
        d.context.reset();
        return false;
    }
    return true;
}

}  // namespace

Movie::Movie(std::unique_ptr<State> state) : state_(std::move(state)) {}
// Defaulted here because destroying state_ needs the full definition of State.
Movie::~Movie() = default;

// Builds the chain step by step; on failure it returns null with the reason in why, and State's
// destructor releases whatever was already set up. The source is consumed even then.
std::unique_ptr<Movie> Movie::Open(std::unique_ptr<ByteSource> source, const OutputFormat& output, std::string& why) {
    QuietLibraries();
    if (!source) {
        why = "it cannot be read";
        return nullptr;
    }
    if (output.width <= 0 || output.height <= 0 || output.width > kMaxFrameSide || output.height > kMaxFrameSide ||
        output.audioRate == 0 || output.audioChannels < 1 || output.audioChannels > 2) {
        why = "the output format is not usable";
        return nullptr;
    }
    auto state = std::make_unique<State>();
    state->source = std::move(source);
    state->output = output;
    if (!state->packet || !state->frame) {
        why = "out of memory";
        return nullptr;
    }
    // Allocated with FFmpeg's allocator because the I/O context may free or replace it. It belongs
    // to the context once that exists; until then a failure must free it here.
    auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferBytes));
    if (buffer == nullptr) {
        why = "out of memory";
        return nullptr;
    }
    // The callbacks get a plain pointer to the source, which stays valid when state moves because
    // the source object itself stays where it is. The 0 makes the context read-only.
    state->io = avio_alloc_context(buffer, kIoBufferBytes, 0, state->source.get(), ReadPacket, nullptr, SeekSource);
    if (state->io == nullptr) {
        av_free(buffer);
        why = "out of memory";
        return nullptr;
    }
    state->format = avformat_alloc_context();
    if (state->format == nullptr) {
        why = "out of memory";
        return nullptr;
    }
    state->format->pb = state->io;
    state->format->flags |= AVFMT_FLAG_CUSTOM_IO;
    // The movie is one file: nothing in it may make the demuxer open other files or addresses.
    state->format->protocol_whitelist = av_strdup("none");
    int r = avformat_open_input(&state->format, nullptr, nullptr, nullptr);
    if (r < 0) {
        state->format = nullptr;  // freed by the failed open
        why = "it is not a movie FFmpeg can read (" + ErrorText(r) + ")";
        return nullptr;
    }
    r = avformat_find_stream_info(state->format, nullptr);
    if (r < 0) {
        why = "its streams cannot be read (" + ErrorText(r) + ")";
        return nullptr;
    }

    const AVCodec* videoCodec = nullptr;
    r = av_find_best_stream(state->format, AVMEDIA_TYPE_VIDEO, -1, -1, &videoCodec, 0);
    if (r == AVERROR_STREAM_NOT_FOUND) {
        why = "it has no video stream";
        return nullptr;
    }
    if (r < 0 || videoCodec == nullptr) {
        why = "there is no decoder for its video";
        return nullptr;
    }
    const AVCodecParameters* par = state->format->streams[r]->codecpar;
    // A size of 0 passes: the header need not know it, and ConvertPicture checks the decoded
    // frames anyway.
    if (par->width > kMaxFrameSide || par->height > kMaxFrameSide || par->width < 0 || par->height < 0) {
        why = "its frames of " + std::to_string(par->width) + "x" + std::to_string(par->height) +
              " pixels are larger than 4096x4096";
        return nullptr;
    }
    if (!OpenDecoder(state->format, r, videoCodec, state->video, why)) return nullptr;
    const AVRational rate = av_guess_frame_rate(state->format, state->format->streams[r], nullptr);
    // The duration is the inverse of the rate: 30000/1001 frames a second gives about 0.0334 s.
    if (rate.num > 0 && rate.den > 0) state->frameDuration = av_q2d(av_inv_q(rate));

    if (output.audio) {
        const AVCodec* audioCodec = nullptr;
        const int a = av_find_best_stream(state->format, AVMEDIA_TYPE_AUDIO, -1, r, &audioCodec, 0);
        // A sound stream that cannot be decoded leaves a silent movie, not a broken one.
        std::string ignored;
        if (a >= 0 && audioCodec != nullptr && !OpenDecoder(state->format, a, audioCodec, state->audio, ignored))
            state->audio = Decoder{};
    }
    // Only the chosen streams' packets are read.
    for (unsigned i = 0; i < state->format->nb_streams; ++i) {
        const int index = static_cast<int>(i);
        if (index != state->video.stream && !(state->audio.context && index == state->audio.stream))
            state->format->streams[i]->discard = AVDISCARD_ALL;
    }
    return std::unique_ptr<Movie>(new Movie(std::move(state)));
}

Movie::Item Movie::Next() { return state_->Next(); }
// The reference is to storage the next picture overwrites. Its pixels are resized for each
// conversion, so a caller may move them out.
Picture& Movie::CurrentPicture() { return state_->picture; }
SoundBlock& Movie::CurrentSound() { return state_->sound; }
const std::string& Movie::FaultText() const { return state_->fault; }
bool Movie::HasSound() const { return state_->audio.context != nullptr; }
// These are the decoder's dimensions, not the converted ones in Output.
int Movie::SourceWidth() const { return state_->video.context ? state_->video.context->width : 0; }
int Movie::SourceHeight() const { return state_->video.context ? state_->video.context->height : 0; }
const OutputFormat& Movie::Output() const { return state_->output; }

}  // namespace port::video
