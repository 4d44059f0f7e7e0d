/*
 * Gives each sound a device buffer of its own and keeps the buffers filled. Whole sounds are
 * decoded on the calling thread and kept in the cache, streamed ones get a looping ring that a
 * refill thread tops up behind the play cursor, and one-shots are filled by workers, then started
 * and released by Update. A stream's fill mutex guards its ring, decoder and write place;
 * bufferMutex is taken inside it for short device calls. Without a device the sounds still exist
 * but have no buffer, so Init or InitWithDevice must come before sounds that are to be heard.
 */
#include "engine/audio/DS8Audio.h"
#include "engine/core/Debugger.h"
#include "engine/core/Matrix.h"

#include <chrono>
#include <cstring>
#include <utility>

namespace zk {

namespace {

// A refill pass that would gain less than this waits for the play cursor to move on.
constexpr uint32_t kMinRefillBytes = 8192;
constexpr int kRefillPasses = 4;
constexpr auto kRefillInterval = std::chrono::milliseconds(10);

void LogFormat(const SoundFormat& f, uint32_t size) {
    Debugger& log = Debugger::Get();
    log.Log(3, "-----WAVEFORMAT-----");
    log.Log(3, "FormatTag = %d", f.formatTag);
    log.Log(3, "Channels = %d", f.channels);
    log.Log(3, "SampleRate = %d", static_cast<int>(f.samplesPerSecond));
    log.Log(3, "AvgBytesPerSec = %d", static_cast<int>(f.averageBytesPerSecond));
    log.Log(3, "BlockAlign = %d", f.blockAlign);
    log.Log(3, "BitsPerSample = %d", f.bitsPerSample);
    log.Log(3, "Size = %d", static_cast<int>(size));
    log.Log(3, "--------------------");
}

} // namespace

DS8Audio::DS8Audio() {
    for (const std::string& name : port::sound::Device::Enumerate()) {
        deviceNames.emplace_back(SharedString(name));
    }
    workers.Start([this](OneShotWorkers<DS8Sound>::Job& job) { FillOneShot(job); },
                  [this](std::unique_ptr<DS8Sound> sound) { started.push_back({std::move(sound), false}); });
}

DS8Audio::~DS8Audio() {
    // Workers first: one may be filling a sound that it will still hand to the started list.
    workers.Stop();
    streams.EndAll(cacheMutex);
    {
        MutexLock lock(listMutex);
        started.clear();
    }
    {
        MutexLock lock(cacheMutex);
        cache.clear();
    }
    directSound.reset();
}

void DS8Audio::Init(int index, Window* /*window*/) {
    deviceIndex = index;
    // Set before the index is checked, so a silent device has a listener too; its setters do
    // nothing while directSound is null.
    listener = this;
    if (index < 0 || index >= static_cast<int>(deviceNames.size())) {
        return;  // a silent device
    }
    InitWithDevice(port::sound::Device::Open(index));
}

void DS8Audio::InitWithDevice(std::unique_ptr<port::sound::Device> device) {
    Debugger& log = Debugger::Get();
    listener = this;
    if (!device) {
        log.Log(3, "DS8Audio: Failed initing DirectSound");
        return;
    }
    directSound = std::move(device);
    log.Log(3, "DS8Audio: DirectSound inited");
    log.Log(3, "DS8Audio: CooperativeLevel set");
    log.Log(3, "DS8Audio: Primary buffer created");
    SoundFormat primary;
    primary.formatTag = 1;
    primary.channels = 2;
    primary.samplesPerSecond = 22050;
    primary.averageBytesPerSecond = 88200;
    primary.blockAlign = 4;
    primary.bitsPerSample = 16;
    log.Log(3, directSound->SetPrimaryFormat(primary) ? "DS8Audio: Primary buffer configured"
                                                      : "DS8Audio: Failed configuring primary buffer");
    hasListener = true;
    log.Log(3, "DS8Audio: 3D interface obtained");
    directSound->GetListener().SetDistanceFactor(0.1f, false);
    directSound->GetListener().SetDopplerFactor(1.0f, false);
    // SetMasterVolume may have run before there was a device to mute, so the stored volume is
    // applied now.
    directSound->SetMuted(masterVolume <= 0.0f);
    log.Log(3, "DS8Audio: Init completed. Ready for use!");
}

// Gives back a sound even when no buffer could be made; callers test sound->buffer before they
// lock it. The decoder is only looked at for its format and size, and stays in desc for the caller
// to read from.
std::unique_ptr<DS8Sound> DS8Audio::CreateBuffer(SoundDesc& desc) {
    auto sound = std::make_unique<DS8Sound>(*this);
    SoundFormat format = desc.decoder ? desc.decoder->format : SoundFormat{};
    port::sound::BufferDesc bufferDesc;
    bufferDesc.format = format;
    bufferDesc.flags = port::sound::kBufferCtrlVolume;
    // 3D control and panning exclude each other here, and so do effects and frequency control.
    bufferDesc.flags |= desc.is3D ? port::sound::kBufferCtrl3D | port::sound::kBufferMute3DAtMaxDistance
                                  : port::sound::kBufferCtrlPan;
    bufferDesc.flags |= desc.effects ? port::sound::kBufferCtrlEffects : port::sound::kBufferCtrlFrequency;
    if (desc.streamed) {
        bufferDesc.flags |= port::sound::kBufferStreaming;
        // One second of sound: 44100 Hz in 16-bit stereo gives a ring of 176400 bytes.
        bufferDesc.bytes = format.averageBytesPerSecond;
    } else {
        bufferDesc.bytes = desc.decoder ? desc.decoder->dataSize : 0;
    }
    {
        MutexLock lock(bufferMutex);
        if (directSound) {
            sound->buffer = directSound->CreateBuffer(bufferDesc);
        }
    }
    if (!sound->buffer) {
        Debugger::Get().Log(1, "DS8Audio: Failed creating buffer for %s", desc.path.CStr());
        LogFormat(format, bufferDesc.bytes);
    } else {
        Debugger::Get().Log(3, "DS8Audio: Buffer created for %s", desc.path.CStr());
    }
    sound->pitch = 1.0f;
    sound->baseFrequency = format.samplesPerSecond & 0x7FFFFFFFu;
    sound->priority = 0.5f;
    return sound;
}

void DS8Audio::AddToCache(const SharedString& path, std::unique_ptr<DS8Sound> sound) {
    MutexLock lock(cacheMutex);
    cache.push_back({path, std::move(sound)});
}

Sound* DS8Audio::CreateSound(SoundDesc& desc) {
    // A whole sound already loaded is duplicated instead of decoded again. The path alone is not
    // enough for a match, because a 3D buffer and a panned one are made with different control
    // flags. Streamed sounds skip this, since a ring holds only a moving part of one playback.
    if (!desc.streamed) {
        MutexLock lock(cacheMutex);
        for (CacheEntry& entry : cache) {
            if (entry.path == desc.path && entry.sound->Has3D() == desc.is3D) {
                desc.decoder.reset();
                return entry.sound->Clone();
            }
        }
    }
    std::unique_ptr<DS8Sound> sound = CreateBuffer(desc);
    DS8Sound* result = sound.get();
    if (desc.streamed) {
        std::unique_ptr<DS8Stream> stream;
        // Only a sound with a ring to fill gets a refill thread.
        if (result->buffer) {
            stream = StreamList<DS8Sound, DS8Stream>::StartStream(result, std::move(desc.decoder),
                                                                  [this](DS8Stream& s) { RunStream(s); });
        }
        desc.decoder.reset();
        MutexLock lock(cacheMutex);
        streams.Add(std::move(sound), std::move(stream));
        return result;
    }
    if (result->buffer) {
        port::sound::LockedRegion region;
        if (result->buffer->Lock(0, 0, region)) {
            if (desc.decoder) {
                ReadWhole(*desc.decoder, region.first, region.firstBytes);
            } else {
                std::memset(region.first, 0, region.firstBytes);
            }
            result->buffer->Unlock(region);
        }
    }
    desc.decoder.reset();
    // The cache owns the sound from here on, with or without a buffer; result stays valid until
    // DestroySound removes the entry or the device goes.
    AddToCache(desc.path, std::move(sound));
    return result;
}

void DS8Audio::DestroySound(Sound* sound) {
    if (sound == nullptr) {
        return;
    }
    // The refill thread ends before its sound and decoder go.
    streams.Destroy(sound, cacheMutex, [&](std::unique_ptr<DS8Sound>& doomed) {
        for (auto it = cache.begin(); it != cache.end(); ++it) {
            if (it->sound.get() == sound) {
                doomed = std::move(it->sound);
                cache.erase(it);
                return;
            }
        }
    });
}

void DS8Audio::PrimeStream(DS8Stream& stream, bool once) {
    std::lock_guard<std::mutex> fill(stream.fill);
    PrimeFilling(stream, once);
}

void DS8Audio::RewindStream(DS8Stream& stream) {
    // The ring and the play-once count-down describe where the sound was: both start afresh.
    std::lock_guard<std::mutex> fill(stream.fill);
    port::sound::Buffer& buffer = *stream.sound->buffer;
    const bool playing = buffer.IsPlaying();
    {
        MutexLock lock(bufferMutex);
        if (playing) {
            buffer.Stop();
        }
        buffer.SetCurrentPosition(0);
    }
    if (stream.decoder) {
        stream.decoder->Rewind();
    }
    stream.end.Reset();
    // PrimeFilling does nothing unless this is set. If the sound is not playing the flag stays
    // set, and RunStream leaves the ring alone until it has been primed.
    stream.fresh = true;
    if (playing) {
        bool once = false;
        {
            std::lock_guard<std::mutex> lock(stream.mutex);
            once = stream.once;
        }
        PrimeFilling(stream, once);
        MutexLock lock(bufferMutex);
        // The ring loops even for a play once; its end is found by the count-down in RunStream,
        // not by the buffer running out.
        buffer.Play(true);
    }
}

void DS8Audio::PrimeFilling(DS8Stream& stream, bool once) {
    if (!stream.fresh) {
        return;
    }
    port::sound::Buffer& buffer = *stream.sound->buffer;
    const uint32_t size = buffer.Size();
    // 8-bit samples are unsigned, so their silence is the middle value 0x80; 16-bit samples are
    // signed and rest at zero.
    const uint8_t silence = buffer.Format().bitsPerSample == 8 ? 0x80 : 0x00;
    uint32_t cursor = 0;
    {
        MutexLock lock(bufferMutex);
        buffer.GetCurrentPosition(&cursor, nullptr);
    }
    port::sound::LockedRegion region;
    // Locking the full size from the cursor gives two regions: with 88200 bytes and the cursor at
    // 30000, 58200 bytes up to the end and then 30000 from the start. After a failed lock fresh
    // stays set, so a later call tries again.
    if (size == 0 || !buffer.Lock(cursor, size, region)) {
        return;
    }
    if (stream.decoder) {
        // A play once turns looping off, because running out of data is how its end is recognised.
        stream.decoder->loop = stream.decoderLoops && !once;
    }
    // The whole ring from the cursor round to it again.
    bool ended = stream.decoder == nullptr;
    uint32_t got = 0;
    for (auto [at, bytes] : {std::pair{region.first, region.firstBytes}, std::pair{region.second, region.secondBytes}}) {
        if (at == nullptr || bytes == 0) {
            continue;
        }
        if (ended) {
            std::memset(at, silence, bytes);
            continue;
        }
        const uint32_t n = ReadWhole(*stream.decoder, at, bytes);
        got += n;
        // A short read means the data has run out; a region still to come is filled with silence.
        ended = n < bytes;
    }
    buffer.Unlock(region);
    {
        // What the device had read ahead of the cursor before it stopped is read again.
        MutexLock lock(bufferMutex);
        buffer.SetCurrentPosition(cursor);
    }
    stream.end.Reset();
    // With size 88200, cursor 30000 and 60000 bytes read, the end lies at 90000 % 88200 = 1800. A
    // sound that fills the ring exactly is not marked here; RunStream marks it when a read gives
    // nothing.
    if (ended && once && stream.decoder) {
        // The whole sound is in the ring: what follows it is the last to be heard.
        stream.end.Mark((cursor + got) % size, cursor, size);
    }
    // The ring is full, so the next write belongs at the cursor; RunStream finds nothing free
    // there until playback has moved on.
    stream.write = cursor;
    stream.fresh = false;
}

// Body of one stream's refill thread. Each round waits for the sound to be active, writes into the
// part already played, and rests. The fill lock is held for the passes only, so PrimeStream and
// RewindStream can get in between rounds.
void DS8Audio::RunStream(DS8Stream& stream) {
    port::sound::Buffer& buffer = *stream.sound->buffer;
    const uint32_t size = buffer.Size();
    const uint8_t silence = buffer.Format().bitsPerSample == 8 ? 0x80 : 0x00;
    bool once = false;
    while (stream.WaitUntilActive(once)) {
        {
            std::lock_guard<std::mutex> fill(stream.fill);
            uint32_t& write = stream.write;
            OnceEnd& end = stream.end;
            if (!once) {
                end.Reset();
            }
            if (stream.decoder) {
                stream.decoder->loop = stream.decoderLoops && !once;
            }
            bool heardToTheEnd = false;
            for (int pass = 0; pass < kRefillPasses && !stream.fresh; ++pass) {
                uint32_t cursor = 0;
                {
                    MutexLock lock(bufferMutex);
                    buffer.GetCurrentPosition(&cursor, nullptr);
                }
                if (end.Pending() && end.Heard(cursor, size)) {
                    heardToTheEnd = true;
                    break;
                }
                uint32_t play = cursor;
                bool wraps = false;
                // Free space is written up to the ring's end first. With size 88200, write 80000
                // and cursor 20000, this pass takes 8200 bytes and the next one 20000 from the
                // start.
                if (play < write) {
                    play = size;
                    wraps = true;
                }
                uint32_t free = play - write;
                // A short stretch is still filled when it reaches the end of the ring; otherwise
                // write would stay before the end and never get back to the start.
                if (free < kMinRefillBytes && !wraps) {
                    break;
                }
                port::sound::LockedRegion region;
                if (free == 0 || !buffer.Lock(write, free, region)) {
                    break;
                }
                uint32_t got = 0;
                if (stream.decoder && !end.Pending()) {
                    got = stream.decoder->Read(region.first, region.firstBytes);
                    got = got > region.firstBytes ? region.firstBytes : got;
                    if (got == 0 && once) {
                        // The data has run out: what was written up to here is the last to be heard.
                        end.Mark(write, cursor, size);
                    }
                }
                // Silence follows the end so that old sound left in the ring is not heard while
                // the last data plays out. A stream without a decoder gets silence throughout.
                if (!stream.decoder || end.Pending()) {
                    std::memset(region.first, silence, region.firstBytes);
                    got = region.firstBytes;
                }
                buffer.Unlock(region);
                write = (write + got) % size;
            }
            if (heardToTheEnd) {
                // Played once and heard to its end: the sound stops, ready to play from the
                // start; the next play fills the ring again first.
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

// Runs on a worker thread and only fills the buffer; starting is left to Update. With no buffer or
// a failed lock the sound is handed back as it is.
void DS8Audio::FillOneShot(OneShotWorkers<DS8Sound>::Job& job) {
    DS8Sound* sound = job.sound.get();
    SoundDecoder* decoder = job.decoder.get();
    if (sound && sound->buffer) {
        port::sound::LockedRegion region;
        if (sound->buffer->Lock(0, 0, region)) {
            if (decoder) {
                ReadWhole(*decoder, region.first, region.firstBytes);
            } else {
                std::memset(region.first, 0, region.firstBytes);
            }
            sound->buffer->Unlock(region);
        }
    }
}

void DS8Audio::StartOneShot(SoundDesc& desc, float volume, const Vector3* position, float minDistance,
                            float maxDistance, bool positioned) {
    bool assigned = workers.Assign([&](OneShotWorkers<DS8Sound>::Job& job) {
        // Must come before the decoder is moved away, since CreateBuffer reads the format and size
        // from it.
        job.sound = CreateBuffer(desc);
        job.decoder = std::move(desc.decoder);
        job.sound->volume = volume;
        if (positioned) {
            job.sound->SetPosition(position);
            job.sound->SetDistances(minDistance, maxDistance);
        }
    });
    if (!assigned) {
        desc.decoder.reset();  // every worker is busy: the sound is dropped
    }
}

void DS8Audio::PlaySound(SoundDesc& desc, float volume) { StartOneShot(desc, volume, nullptr, 0.0f, 0.0f, false); }

void DS8Audio::PlaySound3D(SoundDesc& desc, const Vector3* position, float minDistance, float maxDistance,
                           float volume) {
    StartOneShot(desc, volume, position, minDistance, maxDistance, true);
}

void DS8Audio::Update(float seconds) {
    // The timer restarts from zero rather than carrying the excess: with an interval of 0.1 and
    // frames of 0.03 s, every fourth frame commits, at 0.12.
    commitTimer += seconds;
    if (commitTimer >= listenerInterval) {
        commitTimer = 0.0f;
        if (hasListener && directSound) {
            directSound->CommitDeferredSettings();
        }
    }
    MutexLock lock(listMutex);
    // Going backwards lets an entry be erased without skipping the one that moves into its place.
    for (size_t i = started.size(); i-- > 0;) {
        Started& entry = started[i];
        if (!entry.started) {
            entry.sound->SetVolume(entry.sound->volume);
            entry.sound->Play(false);
            entry.started = true;
        } else if (!entry.sound->IsPlaying()) {
            started.erase(started.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
}

// Kept sounds are given their own volume again after the new master value is stored. Playing
// one-shots are not visited; only the mute below reaches them.
void DS8Audio::SetMasterVolume(float volume) {
    masterVolume = volume;
    {
        MutexLock lock(cacheMutex);
        for (CacheEntry& entry : cache) {
            entry.sound->SetVolume(entry.sound->volume);
        }
        streams.ForEachSound([](DS8Sound& sound) { sound.SetVolume(sound.volume); });
    }
    // Master volume 0 (the -S switch) silences everything, one-shot sounds included.
    if (directSound) {
        directSound->SetMuted(volume <= 0.0f);
    }
}

size_t DS8Audio::OneShotCount() {
    MutexLock lock(listMutex);
    return started.size();
}

// A null position leaves the last one in force. The change is deferred until Update commits it.
void DS8Audio::SetPosition(const Vector3* position) {
    if (hasListener && directSound && position != nullptr) {
        directSound->GetListener().SetPosition({position->x, position->y, position->z}, true);
    }
}

void DS8Audio::SetOrientation(const Quaternion& orientation) {
    if (!hasListener || !directSound) {
        return;
    }
    Matrix m;
    orientation.ToMatrix(m);
    // Front is the third column, top the second.
    directSound->GetListener().SetOrientation({m.m[0][2], m.m[1][2], m.m[2][2]}, {m.m[0][1], m.m[1][1], m.m[2][1]},
                                              true);
}

void DS8Audio::SetVelocity(const Vector3* velocity) {
    if (hasListener && directSound && velocity != nullptr) {
        directSound->GetListener().SetVelocity({velocity->x, velocity->y, velocity->z}, true);
    }
}

} // namespace zk
