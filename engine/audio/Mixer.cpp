/*
 * Sums the listed voices into 32-bit stereo accumulators and can write the sum out as 16-bit
 * samples. Each voice steps through its source at the source's rate times its pitch, wraps or ends
 * at the end of the data, and leaves the list once it has ended. Voices beyond the limit move on
 * unheard. The mutex guards the list, but the frame count and accumulators are set up before it is
 * taken, so calls to Mix must not overlap.
 */
#include "engine/audio/Mixer.h"

#include <algorithm>
#include <cstring>

namespace zk {

// Pan lowers only the side turned away from and never raises the other. At volume 1 and pan 0.5, a
// 16-bit source gets gains of 32767 left and 65535 right, an 8-bit one 127 and 255. The scale
// depends on the source, so the source must be set first; pan is expected within -1 to 1.
void Voice::SetGains(float newVolume, float pan) {
    volume = newVolume;
    float left = pan > 0.0f ? newVolume * (1.0f - pan) : newVolume;
    float right = pan <= 0.0f ? newVolume * (1.0f + pan) : newVolume;
    float scale = source && !source->sixteenBit ? 255.0f : 65535.0f;
    leftGain = static_cast<int32_t>(left * scale);
    rightGain = static_cast<int32_t>(right * scale);
}

void Mixer::Add(Voice* voice) {
    MutexLock lock(mutex);
    // A voice listed twice would be mixed twice and would run through its source at double speed.
    if (!voice->inMixer) {
        voice->inMixer = true;
        voices.push_back(voice);
    }
}

void Mixer::Remove(Voice* voice) {
    // Mix holds this mutex for its whole pass over the voices, so after Remove returns no pass is
    // still using the voice.
    MutexLock lock(mutex);
    auto it = std::find(voices.begin(), voices.end(), voice);
    if (it != voices.end()) {
        voices.erase(it);
    }
    voice->inMixer = false;
}

bool Mixer::Contains(const Voice* voice) {
    MutexLock lock(mutex);
    return std::find(voices.begin(), voices.end(), voice) != voices.end();
}

namespace {

// A source frame at or past the end: the voice either ends or goes round again. Answers false
// when it has ended. The finished voice is left at its start, so that playing it again plays it.
bool Wrap(Voice& voice, int32_t& position, int64_t& index) {
    const int32_t length = voice.source->frames;
    // An endless voice drops all its full rounds in one division. The position falls by the same
    // amount as the index, because later frames are reckoned from it, and may turn negative for a
    // while. With length 1000, position 900 and half speed, the index reaches 1000 at frame 200
    // and becomes 0, the position becomes -100, and after 882 frames it stands at 341.
    if (voice.loop == -1 && length > 0 && index >= length) {
        int64_t rounds = index / length;
        index -= rounds * length;
        position = static_cast<int32_t>(position - rounds * length);
    }
    while (index >= length) {
        // The count includes the round being played: from 3, the end is passed twice and the third
        // time ends the voice. An empty source ends here too, as subtracting 0 would never finish.
        if (voice.loop == 1 || length <= 0) {
            voice.position = 0;
            return false;
        }
        index -= length;
        position -= length;
        if (voice.loop != -1) {
            --voice.loop;
        }
    }
    return true;
}

void ReadFrame(const SoundSource& source, int64_t index, int32_t& left, int32_t& right) {
    const uint8_t* at = source.data.data() + index * source.BytesPerFrame();
    if (source.sixteenBit) {
        int16_t l = 0;
        std::memcpy(&l, at, 2);
        int16_t r = l;
        if (source.stereo) {
            std::memcpy(&r, at + 2, 2);
        }
        left = l;
        right = r;
    } else {
        // 8-bit samples are unsigned around 128; their gains carry the 255 scale.
        left = static_cast<int32_t>(at[0]) - 128;
        right = source.stereo ? static_cast<int32_t>(at[1]) - 128 : left;
    }
}

} // namespace

bool Mixer::MixVoice(Voice& voice) {
    const SoundSource& source = *voice.source;
    // The frame count is checked against the bytes really held, so ReadFrame cannot run past the
    // data.
    if (source.frames <= 0 || source.data.size() < static_cast<size_t>(source.frames) * source.BytesPerFrame()) {
        return false;
    }
    const int64_t rate = static_cast<int64_t>(static_cast<float>(source.rate) * voice.pitch);
    int32_t position = voice.position;
    const bool sixteen = source.sixteenBit;
    for (int32_t i = 0; i < frames; ++i) {
        // The nearest earlier source frame is taken, without interpolation: at 22050 Hz and pitch
        // 1, each source frame is heard twice.
        int64_t index = rate == mixRate ? position : position + static_cast<int64_t>(i) * rate / mixRate;
        if (!Wrap(voice, position, index)) {
            return false;
        }
        int32_t left = 0;
        int32_t right = 0;
        ReadFrame(source, index, left, right);
        if (sixteen) {
            // The product needs 64 bits because a volume above 1 gives a gain above 65535. The
            // 8-bit branch needs no division: 127 times 255 is 32385, already on the 16-bit scale.
            accumulator[static_cast<size_t>(i)].first += static_cast<int32_t>(int64_t(left) * voice.leftGain / 65535);
            accumulator[static_cast<size_t>(i)].second += static_cast<int32_t>(int64_t(right) * voice.rightGain / 65535);
        } else {
            accumulator[static_cast<size_t>(i)].first += left * voice.leftGain;
            accumulator[static_cast<size_t>(i)].second += right * voice.rightGain;
        }
        if (rate == mixRate) {
            ++position;
        }
    }
    if (rate != mixRate) {
        position += static_cast<int32_t>(static_cast<int64_t>(frames) * rate / mixRate);
    }
    voice.position = position;
    return true;
}

// Moves a voice on by the time of the block without reading samples, so it still ends on time and
// is in the right place if it is mixed again later.
bool Mixer::AdvanceVoice(Voice& voice) {
    const SoundSource& source = *voice.source;
    const int64_t rate = static_cast<int64_t>(static_cast<float>(source.rate) * voice.pitch);
    int32_t position = voice.position;
    int64_t index = position + static_cast<int64_t>(frames) * rate / mixRate;
    position = static_cast<int32_t>(std::min<int64_t>(index, INT32_MAX));
    if (!Wrap(voice, position, index)) {
        return false;
    }
    voice.position = position;
    return true;
}

void Mixer::Mix(uint32_t bytes) {
    frames = static_cast<int32_t>(bytes / 4);
    accumulator.assign(static_cast<size_t>(frames), {0, 0});
    MutexLock lock(mutex);
    if (voices.size() > maxVoices) {
        // Neighbours swap until none does: highest priority first, loudest first among equals.
        bool swapped = true;
        while (swapped) {
            swapped = false;
            for (size_t i = 0; i + 1 < voices.size(); ++i) {
                Voice* a = voices[i];
                Voice* b = voices[i + 1];
                // Both comparisons are strict: equal voices keep their order, and swapping them
                // would keep this loop going for ever.
                if (b->priority > a->priority || (b->priority == a->priority && b->volume > a->volume)) {
                    std::swap(voices[i], voices[i + 1]);
                    swapped = true;
                }
            }
        }
    }
    finished.clear();
    for (size_t i = 0; i < voices.size(); ++i) {
        Voice& voice = *voices[i];
        bool running = voice.source && (i < maxVoices ? MixVoice(voice) : AdvanceVoice(voice));
        if (!running) {
            finished.push_back(&voice);
        }
    }
    // Ended voices are taken out after the pass, since erasing during it would shift the indices
    // and skip the next voice.
    for (Voice* voice : finished) {
        voices.erase(std::find(voices.begin(), voices.end(), voice));
        voice->inMixer = false;
    }
}

void Mixer::MixInto(uint8_t* out, uint32_t bytes) {
    Mix(bytes);
    for (int32_t i = 0; i < frames; ++i) {
        // The clamp is on the sum, not on single voices: two samples of 30000 make 60000 and are
        // written as 32767.
        int16_t pair[2] = {
            static_cast<int16_t>(std::clamp(accumulator[static_cast<size_t>(i)].first, -32768, 32767)),
            static_cast<int16_t>(std::clamp(accumulator[static_cast<size_t>(i)].second, -32768, 32767))};
        std::memcpy(out + static_cast<size_t>(i) * 4, pair, 4);
    }
}

} // namespace zk
