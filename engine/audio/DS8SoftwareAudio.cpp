/*
 * Mixes sounds in software and writes the result into one ring buffer of the device. Sources hold
 * decoded samples, voices hold a place in a source, and a mixer thread renders them into the ring
 * ahead of the device's cursor. Whole sources are cached and shared, streamed sources are
 * one-second rings refilled by a thread each, and one-shots are decoded and started by workers,
 * then released by Update. deviceMutex guards the lists, the mixer's own mutex a voice's place,
 * and a stream's fill mutex its source and decoder. The mixer thread exists only after
 * InitWithDevice has got a mix buffer.
 */
#include "engine/audio/DS8SoftwareAudio.h"
#include "engine/core/Debugger.h"
#include "engine/core/Matrix.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <utility>

namespace zk {

namespace {

constexpr auto kCursorPoll = std::chrono::microseconds(2500);
constexpr auto kMixInterval = std::chrono::microseconds(10000);
constexpr auto kRefillInterval = std::chrono::milliseconds(1);
constexpr int kRefillPasses = 4;

// SoundSource describes its samples with two flags, so only PCM in mono or stereo, 8 or 16 bits,
// gets through. The block size must match the layout: 16-bit stereo needs 2 * 16 / 8 = 4. A rate
// above zero also ensures that a streamed source has frames.
bool Mixable(const SoundFormat& f) {
    return f.formatTag == 1 && (f.channels == 1 || f.channels == 2) && (f.bitsPerSample == 8 || f.bitsPerSample == 16) &&
           f.blockAlign == f.channels * f.bitsPerSample / 8 && f.samplesPerSecond > 0 && f.samplesPerSecond <= 200000;
}

} // namespace

DS8SoftwareAudio::DS8SoftwareAudio() {
    for (const std::string& name : port::sound::Device::Enumerate()) {
        deviceNames.emplace_back(SharedString(name));
    }
    workers.Start([this](OneShotWorkers<SoftSound>::Job& job) { DecodeOneShot(job); },
                  [this](std::unique_ptr<SoftSound> sound) { oneShots.push_back(std::move(sound)); });
}

DS8SoftwareAudio::~DS8SoftwareAudio() {
    // The mixer thread is stopped and waited for before anything it reads goes away.
    if (mixerThread.joinable()) {
        {
            // The mixer thread holds this mutex from testing running until it starts to wait, so
            // the wake cannot fall into that gap.
            std::lock_guard<std::mutex> lock(mixerWaitMutex);
            running = false;
        }
        mixerWake.notify_all();
        mixerLooked.notify_all();
        mixerThread.join();
    }
    workers.Stop();
    streams.EndAll(deviceMutex);
    MutexLock lock(deviceMutex);
    oneShots.clear();
    sounds.clear();
    cache.clear();
    mixBuffer.reset();
    directSound.reset();
}

void DS8SoftwareAudio::Init(int /*deviceIndex*/, Window* /*window*/) { InitWithDevice(port::sound::Device::Open(0)); }

void DS8SoftwareAudio::InitWithDevice(std::unique_ptr<port::sound::Device> device) {
    Debugger& log = Debugger::Get();
    if (!device) {
        log.Printf("DS8Audio: Failed initing DirectSound");
        return;
    }
    directSound = std::move(device);
    log.Log(3, "DS8Audio: DirectSound inited");
    log.Log(3, "DS8Audio: CooperativeLevel set");
    SoundFormat format;
    format.formatTag = 1;
    format.channels = 2;
    format.samplesPerSecond = Mixer::mixRate;
    format.averageBytesPerSecond = Mixer::mixBytesPerSecond;
    format.blockAlign = 4;
    format.bitsPerSample = 16;
    bool configured = directSound->SetPrimaryFormat(format);
    mixBuffer = directSound->CreatePrimaryStream(kMixBufferBytes);
    if (!mixBuffer) {
        log.Printf("DS8Audio: Failed creating primary buffer");
        return;
    }
    log.Log(3, "DS8Audio: Primary buffer created");
    if (configured) {
        log.Log(3, "DS8Audio: Primary buffer configured");
    } else {
        log.Printf("DS8Audio: Failed configuring primary buffer");
    }
    // The size and running are set before the thread starts: RunMixer copies the size once and
    // returns at once if running is false.
    mixBufferSize = mixBuffer->Size();
    log.Log(3, "DS8Audio: BufferSize = %d", static_cast<int>(mixBufferSize));
    running = true;
    mixerThread = std::thread([this] { RunMixer(); });
    mixBuffer->Play(true);
    listener = this;
}

// Body of the mixer thread. Each look at the cursor is counted at its start and end for
// WaitForMixer. The wait mutex is let go while mixing, so other threads are not held up by it.
void DS8SoftwareAudio::RunMixer() {
    uint32_t write = 0;
    const uint32_t size = mixBufferSize;
    std::unique_lock<std::mutex> wait(mixerWaitMutex);
    while (running) {
        ++mixerLooksBegun;
        wait.unlock();
        // Every chunk the cursor has passed is mixed before the thread rests. Mixing one chunk
        // a rest falls behind an output that takes more than a chunk in that time (one rendered
        // faster than real time, or any after the thread was held up): the ring then plays old
        // chunks again and the voices, whose places move only as they are mixed, fall behind
        // what is heard.
        bool passed = false;
        for (;;) {
            uint32_t cursor = 0;
            mixBuffer->GetCurrentPosition(nullptr, &cursor);
            // The write position is passed unless it is at most the lead ahead of the cursor.
            if ((write + size - cursor) % size <= kAheadBytes) {
                break;
            }
            passed = true;
            port::sound::LockedRegion region;
            if (!mixBuffer->Lock((write + kAheadBytes) % size, kChunkBytes, region)) {
                break;
            }
            // A chunk that crosses the ring's end comes in two regions; they are mixed in playing
            // order because mixing moves the voices on.
            mixer.MixInto(region.first, region.firstBytes);
            if (region.second != nullptr) {
                mixer.MixInto(region.second, region.secondBytes);
            }
            mixBuffer->Unlock(region);
            write = (write + kChunkBytes) % size;
        }
        wait.lock();
        ++mixerLooksEnded;
        mixerLooked.notify_all();
        // running may have been cleared while the mutex was free, and that wake is already gone;
        // waiting now would only hold up the join.
        if (!running) {
            break;
        }
        // After mixing (or a lock that failed) the next chunk is due in 0.01 s; a cursor that
        // has not moved on is looked at again sooner.
        mixerWake.wait_for(wait, passed ? kMixInterval : kCursorPoll);
    }
}

bool DS8SoftwareAudio::WaitForMixer(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mixerWaitMutex);
    if (!running) {
        return false;
    }
    // A look already under way may have read the cursor before this call, so it does not count.
    // With 7 begun and 6 ended the target is 8: look 7 finishes, then a complete new one follows.
    const uint64_t target = mixerLooksBegun + 1;
    mixerWake.notify_all();
    return mixerLooked.wait_for(lock, timeout, [&] { return !running || mixerLooksEnded >= target; });
}

std::shared_ptr<SoundSource> DS8SoftwareAudio::MakeSource(const SoundDesc& desc, bool streamed) {
    if (!desc.decoder || !Mixable(desc.decoder->format)) {
        return nullptr;
    }
    const SoundFormat& f = desc.decoder->format;
    auto source = std::make_shared<SoundSource>();
    source->rate = static_cast<int32_t>(f.samplesPerSecond);
    source->stereo = f.channels == 2;
    source->sixteenBit = f.bitsPerSample == 16;
    // A streamed source is a ring of one second, so its frame count equals its rate. A whole one
    // takes its length from the data: 176400 bytes at 4 bytes a frame are 44100 frames.
    source->frames = streamed ? source->rate : static_cast<int32_t>(desc.decoder->dataSize / f.blockAlign);
    if (source->frames <= 0) {
        return nullptr;
    }
    source->data.assign(static_cast<size_t>(source->frames) * static_cast<size_t>(source->BytesPerFrame()),
                        source->sixteenBit ? uint8_t{0} : uint8_t{0x80});
    return source;
}

void DS8SoftwareAudio::Keep(std::unique_ptr<SoftSound> sound) {
    MutexLock lock(deviceMutex);
    sounds.push_back(std::move(sound));
}

Sound* DS8SoftwareAudio::CreateSound(SoundDesc& desc) {
    std::shared_ptr<SoundSource> source;
    if (!desc.streamed) {
        MutexLock lock(deviceMutex);
        for (const CacheEntry& entry : cache) {
            // Unlike in DS8Audio the 3D setting is not compared: it belongs to the sound, while
            // the cached source is only samples and can be shared by 3D and flat sounds alike.
            if (entry.path == desc.path) {
                source = entry.source;
                desc.decoder.reset();
                break;
            }
        }
    }
    bool cached = source != nullptr;
    if (!cached) {
        source = MakeSource(desc, desc.streamed);
        if (!source) {
            Debugger::Get().Log(1, "DS8Audio: Failed creating buffer for %s", desc.path.CStr());
        }
    }
    auto sound = std::make_unique<SoftSound>(*this);
    sound->voice.source = source;
    if (desc.is3D) {
        sound->record3D = std::make_unique<SoftSound::Record3D>();
    }
    sound->SetVolume(1.0f);
    SoftSound* result = sound.get();
    if (desc.streamed) {
        std::unique_ptr<SoftStream> stream;
        if (source) {
            stream = StreamList<SoftSound, SoftStream>::StartStream(result, std::move(desc.decoder),
                                                                    [this](SoftStream& s) { RunStream(s); });
        }
        desc.decoder.reset();
        MutexLock lock(deviceMutex);
        streams.Add(std::move(sound), std::move(stream));
        return result;
    }
    if (source && !cached) {
        // The source enters the cache only after it has been filled, so another thread cannot pick
        // up a half-decoded one. deviceMutex is not held during the decoding, so other threads can
        // use the lists meanwhile.
        ReadWhole(*desc.decoder, source->data.data(), static_cast<uint32_t>(source->data.size()));
        MutexLock lock(deviceMutex);
        cache.push_back({desc.path, source});
    }
    desc.decoder.reset();
    Keep(std::move(sound));
    return result;
}

void DS8SoftwareAudio::DestroySound(Sound* sound) {
    if (sound == nullptr) {
        return;
    }
    streams.Destroy(sound, deviceMutex, [&](std::unique_ptr<SoftSound>& doomed) {
        for (auto it = sounds.begin(); it != sounds.end(); ++it) {
            if (it->get() == sound) {
                // Only the sound goes: its source lives on while the cache or another voice still
                // shares it.
                doomed = std::move(*it);
                sounds.erase(it);
                return;
            }
        }
    });
}

void DS8SoftwareAudio::PrimeStream(SoftStream& stream, bool once) {
    std::lock_guard<std::mutex> fill(stream.fill);
    PrimeFilling(stream, once);
}

void DS8SoftwareAudio::RewindStream(SoftStream& stream) {
    // The source and the play-once count-down describe where the sound was: both start afresh.
    std::lock_guard<std::mutex> fill(stream.fill);
    Voice& voice = stream.sound->voice;
    const bool playing = mixer.Contains(&voice);
    if (playing) {
        // The voice leaves the mixer before its place is changed and its source rewritten, and
        // returns at the end once the new data is in.
        mixer.Remove(&voice);
    }
    {
        MutexLock lock(mixer.mutex);
        voice.position = 0;
    }
    if (stream.decoder) {
        stream.decoder->Rewind();
    }
    stream.end.Reset();
    // Without this PrimeFilling would return at once. If the voice is not playing it stays set,
    // and RunStream keeps off the source until the next priming.
    stream.fresh = true;
    if (playing) {
        bool once = false;
        {
            std::lock_guard<std::mutex> lock(stream.mutex);
            once = stream.once;
        }
        PrimeFilling(stream, once);
        mixer.Add(&voice);
    }
}

void DS8SoftwareAudio::PrimeFilling(SoftStream& stream, bool once) {
    if (!stream.fresh) {
        return;
    }
    Voice& voice = stream.sound->voice;
    SoundSource& source = *voice.source;
    const int32_t frames = source.frames;
    const size_t bytesPerFrame = static_cast<size_t>(source.BytesPerFrame());
    const uint8_t silence = source.sixteenBit ? 0x00 : 0x80;
    if (frames <= 0) {
        return;
    }
    int32_t cursor = 0;
    {
        MutexLock lock(mixer.mutex);
        cursor = voice.position % frames;
    }
    if (stream.decoder) {
        stream.decoder->loop = stream.decoderLoops && !once;
    }
    // The whole source from the voice's place round to it again.
    bool ended = stream.decoder == nullptr;
    uint32_t got = 0;
    // Places are counted in frames here, not bytes. The two ranges run from the cursor to the end
    // and from the start back to the cursor; at cursor 0 the second is empty and skipped.
    for (auto [from, to] : {std::pair{cursor, frames}, std::pair{0, cursor}}) {
        uint8_t* at = source.data.data() + static_cast<size_t>(from) * bytesPerFrame;
        const uint32_t bytes = static_cast<uint32_t>(static_cast<size_t>(to - from) * bytesPerFrame);
        if (bytes == 0) {
            continue;
        }
        if (ended) {
            std::memset(at, silence, bytes);
            continue;
        }
        const uint32_t n = ReadWhole(*stream.decoder, at, bytes);
        got += n;
        ended = n < bytes;
    }
    stream.end.Reset();
    if (ended && once && stream.decoder) {
        // The whole sound is in the source: what follows it is the last to be heard.
        const uint32_t end = (static_cast<uint32_t>(cursor) + got / static_cast<uint32_t>(bytesPerFrame)) %
                             static_cast<uint32_t>(frames);
        // With 22050 frames of 16-bit mono, cursor 20000 and 10000 bytes read, the end is (20000 +
        // 5000) % 22050 = 2950.
        stream.end.Mark(end, static_cast<uint32_t>(cursor), static_cast<uint32_t>(frames));
    }
    stream.write = static_cast<uint32_t>(cursor);
    stream.fresh = false;
}

// Works like the refill loop of DS8Audio, but in frames and straight in the source's memory, so
// there is no buffer to lock. The voice and source are bound once at the start, so the sound must
// outlive the thread.
void DS8SoftwareAudio::RunStream(SoftStream& stream) {
    Voice& voice = stream.sound->voice;
    SoundSource& source = *voice.source;
    const int32_t frames = source.frames;
    const int32_t bytesPerFrame = source.BytesPerFrame();
    const uint8_t silence = source.sixteenBit ? 0x00 : 0x80;
    bool once = false;
    while (stream.WaitUntilActive(once)) {
        {
            std::lock_guard<std::mutex> fill(stream.fill);
            OnceEnd& end = stream.end;
            int32_t write = static_cast<int32_t>(stream.write);
            if (!once) {
                end.Reset();
            }
            if (stream.decoder) {
                stream.decoder->loop = stream.decoderLoops && !once;
            }
            bool heardToTheEnd = false;
            for (int pass = 0; pass < kRefillPasses && !stream.fresh; ++pass) {
                int32_t cursor = 0;
                {
                    MutexLock lock(mixer.mutex);
                    cursor = voice.position % frames;
                }
                if (end.Pending() && end.Heard(static_cast<uint32_t>(cursor), static_cast<uint32_t>(frames))) {
                    heardToTheEnd = true;
                    break;
                }
                int32_t play = cursor;
                bool wraps = false;
                // A stretch that crosses the end is filled in two passes. With 44100 frames, write
                // 40000 and cursor 10000, the first takes 4100 frames and the next 10000 from the
                // start.
                if (play < write) {
                    play = frames;
                    wraps = true;
                }
                int32_t free = play - write;
                if ((free < kMinRefillFrames && !wraps) || free <= 0) {
                    break;
                }
                uint8_t* at = source.data.data() + static_cast<size_t>(write) * static_cast<size_t>(bytesPerFrame);
                uint32_t bytes = static_cast<uint32_t>(free * bytesPerFrame);
                uint32_t got = 0;
                if (stream.decoder && !end.Pending()) {
                    got = std::min(stream.decoder->Read(at, bytes), bytes);
                    if (got == 0 && once) {
                        // The data has run out: what was written up to here is the last to be heard.
                        end.Mark(static_cast<uint32_t>(write), static_cast<uint32_t>(cursor),
                                 static_cast<uint32_t>(frames));
                    }
                }
                if (!stream.decoder || end.Pending()) {
                    std::memset(at, silence, bytes);
                    got = bytes;
                }
                // A stream that got nothing and is not playing once tries again in the next round
                // instead of using up its passes.
                if (got == 0) {
                    break;
                }
                write = (write + static_cast<int32_t>(got) / bytesPerFrame) % frames;
            }
            stream.write = static_cast<uint32_t>(write);
            if (heardToTheEnd) {
                // Played once and heard to its end: the sound stops, ready to play from the
                // start; the next play fills the source again first.
                stream.sound->Stop();
                stream.fresh = true;
                end.Reset();
                if (stream.decoder) {
                    stream.decoder->Rewind();
                }
            }
        }
        if (!stream.Rest(kRefillInterval)) {
            break;
        }
    }
    stream.state = 2;
}

void DS8SoftwareAudio::DecodeOneShot(OneShotWorkers<SoftSound>::Job& job) {
    if (!job.sound) {
        return;
    }
    SoundDesc desc;
    desc.decoder = std::move(job.decoder);
    std::shared_ptr<SoundSource> source = MakeSource(desc, false);
    if (source) {
        ReadWhole(*desc.decoder, source->data.data(), static_cast<uint32_t>(source->data.size()));
        // The source must be filled before Play lets the mixer reach it. Play in turn comes before
        // the sound is handed to oneShots, where Update drops a sound the mixer does not hold; one
        // with no usable source is not played and is dropped that way.
        job.sound->voice.source = source;
        job.sound->SetVolume(job.sound->volume);
        job.sound->Play(false);
    }
}

void DS8SoftwareAudio::StartOneShot(SoundDesc& desc, float volume, const Vector3* position, float minDistance,
                                    float maxDistance) {
    bool assigned = workers.Assign([&](OneShotWorkers<SoftSound>::Job& job) {
        job.sound = std::make_unique<SoftSound>(*this);
        job.sound->volume = volume;
        if (desc.is3D) {
            job.sound->record3D = std::make_unique<SoftSound::Record3D>();
            job.sound->SetPosition(position);
            job.sound->SetDistances(minDistance, maxDistance);
        }
        job.decoder = std::move(desc.decoder);
    });
    if (!assigned) {
        desc.decoder.reset();
    }
}

void DS8SoftwareAudio::PlaySound(SoundDesc& desc, float volume) {
    // Set whatever the caller left in desc: StartOneShot decides by this flag whether to use the
    // position and distances.
    desc.is3D = false;
    StartOneShot(desc, volume, nullptr, 0.0f, 0.0f);
}

void DS8SoftwareAudio::PlaySound3D(SoundDesc& desc, const Vector3* position, float minDistance, float maxDistance,
                                   float volume) {
    desc.is3D = true;
    StartOneShot(desc, volume, position, minDistance, maxDistance);
}

void DS8SoftwareAudio::Update(float /*seconds*/) {
    MutexLock lock(deviceMutex);
    // Whether a one-shot is finished is asked of the mixer; no started flag is kept as in
    // DS8Audio, since the worker has already called Play.
    oneShots.erase(std::remove_if(oneShots.begin(), oneShots.end(),
                                  [this](const std::unique_ptr<SoftSound>& s) { return !mixer.Contains(&s->voice); }),
                   oneShots.end());
}

void DS8SoftwareAudio::SetMasterVolume(float volume) {
    if (directSound) {
        directSound->SetMuted(volume <= 0.0f);
    }
}

size_t DS8SoftwareAudio::OneShotCount() {
    MutexLock lock(deviceMutex);
    return oneShots.size();
}

void DS8SoftwareAudio::SetPosition(const Vector3* position) {
    if (position != nullptr) {
        // Apply3D copies these values under the same mutex, so it cannot see a half-written
        // vector.
        std::lock_guard<std::mutex> lock(listenerMutex);
        listenerPosition = *position;
    }
}

void DS8SoftwareAudio::SetOrientation(const Quaternion& orientation) {
    std::lock_guard<std::mutex> lock(listenerMutex);
    listenerOrientation = orientation;
}

void DS8SoftwareAudio::SetVelocity(const Vector3* velocity) {
    if (velocity != nullptr) {
        std::lock_guard<std::mutex> lock(listenerMutex);
        listenerVelocity = *velocity;
    }
}

void DS8SoftwareAudio::Gains3D(const SoftSound::Record3D& record, float effectiveVolume, const Vector3& listenerAt,
                               const Quaternion& orientation, float& gain, float& pan) {
    Vector3 toSound = record.position - listenerAt;
    float distance = std::sqrt(toSound.Dot(toSound));
    pan = 0.0f;
    if (distance > 0.0f && std::isfinite(distance)) {
        Matrix m;
        orientation.ToMatrix(m);
        // The direction rotated by the listener's orientation; its x is the first column, the
        // listener's right in the same axes as the sound device's (front third column, top second).
        float side = (toSound.x * m.m[0][0] + toSound.y * m.m[1][0] + toSound.z * m.m[2][0]) / distance;
        // With an identity orientation and an offset of (3, 0, 4) the distance is 5 and side is 3
        // / 5 = 0.6, to the right. The clamp catches rounding just past 1.
        pan = std::clamp(side, -1.0f, 1.0f);
    }
    float maxDistance = record.maxDistance;
    if (!(maxDistance > 0.0f) || !std::isfinite(distance)) {
        // Without a usable range there is no fading: full volume within minDistance, silence
        // outside. A NaN distance fails the comparison and is silent.
        gain = distance <= record.minDistance ? effectiveVolume : 0.0f;
        return;
    }
    float attenuation = std::clamp(distance - record.minDistance, 0.0f, maxDistance);
    // maxDistance is the length of the fade, counted from minDistance: with 10 and 100, a sound at
    // 35 has an attenuation of 25 and a gain of 0.75 times its volume, and silence comes at 110.
    gain = (maxDistance - attenuation) / maxDistance * effectiveVolume;
}

// The sound must have a record3D, which is used without a test. The listener is copied under its
// lock and the sums are done afterwards, so the lock is held only briefly.
void DS8SoftwareAudio::Apply3D(SoftSound& sound) {
    Vector3 position;
    Quaternion orientation;
    {
        std::lock_guard<std::mutex> lock(listenerMutex);
        position = listenerPosition;
        orientation = listenerOrientation;
    }
    float gain = 0.0f;
    float pan = 0.0f;
    Gains3D(*sound.record3D, sound.effectiveVolume, position, orientation, gain, pan);
    sound.voice.SetGains(gain, pan);
    sound.voice.pitch = sound.pitch;
}

} // namespace zk
