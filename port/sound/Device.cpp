/*
 * Opens OpenAL outputs or loopback devices, makes buffers on them and keeps their streams fed. A
 * real output gets a thread that runs ServiceStreams about every five milliseconds; a loopback
 * device has none, so Render services the streams before each slice it mixes. Listener changes
 * gather in pendingListener and reach OpenAL once copied to appliedListener. All of this shares
 * one process-wide lock, which AlScope takes before making the device's context current.
 */
#include "port/sound/Device.h"
#include "port/sound/DeviceCore.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>

namespace port::sound {

namespace {

// Recursive because locked calls nest: CommitDeferred holds it while ApplyListener takes it again.
std::recursive_mutex& AlMutex() {
    static std::recursive_mutex mutex;
    return mutex;
}

// Non-zero: the rate of the loopback devices Open gives instead of outputs.
std::atomic<uint32_t> loopbackOutputRate{0};

// Streams are fed in slices small enough that no queue runs dry between two services.
constexpr uint32_t kRenderSliceFrames = 256;
constexpr auto kServiceInterval = std::chrono::milliseconds(5);

// Needs the device's context to be current. The clamped model stops lowering the gain at the
// maximum distance instead of reaching zero, so silence beyond it has to be produced separately.
void SetUpContext() {
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    alDopplerFactor(1.0f);
    alSpeedOfSound(343.3f);
}

} // namespace

// The lock comes first, so no other thread can switch contexts between this check and the caller's
// OpenAL calls.
AlScope::AlScope(const DeviceCore& core) : lock_(AlMutex()) {
    if (alcGetCurrentContext() != core.context) {
        alcMakeContextCurrent(core.context);
    }
}

void DeviceCore::ServiceStreams() {
    AlScope scope(*this);
    for (Buffer* buffer : buffers) {
        buffer->Service();
    }
}

void DeviceCore::ApplyListener() {
    AlScope scope(*this);
    ALfloat position[3];
    ALfloat velocity[3];
    ToAl(appliedListener.position, position);
    ToAl(appliedListener.velocity, velocity);
    ALfloat orientation[6];
    ToAl(appliedListener.front, orientation);
    ToAl(appliedListener.top, orientation + 3);
    alListenerfv(AL_POSITION, position);
    alListenerfv(AL_VELOCITY, velocity);
    alListenerfv(AL_ORIENTATION, orientation);
    // Repeats the mute state, so a listener change cannot undo SetMuted.
    alListenerf(AL_GAIN, muted ? 0.0f : 1.0f);
    alDopplerFactor(appliedListener.dopplerFactor);
    // The speed of sound is wanted in world units per second: at 0.5 metres per unit it becomes
    // 686.6. A zero or negative factor counts as 1, which avoids dividing by zero.
    float factor = appliedListener.distanceFactor > 0.0f ? appliedListener.distanceFactor : 1.0f;
    alSpeedOfSound(343.3f / factor);
}

void DeviceCore::CommitDeferred() {
    AlScope scope(*this);
    // The listener goes first, because the buffers below are given its new position.
    appliedListener = pendingListener;
    ApplyListener();
    for (Buffer* buffer : buffers) {
        if (buffer->Is3D()) {
            buffer->ApplyCommitted(appliedListener.position);
        }
    }
}

void DeviceCore::ApplyListenerNow() {
    AlScope scope(*this);
    // Copies the whole pending state, so listener settings deferred earlier take effect here too.
    // Buffers only have their distance mute worked out again.
    appliedListener = pendingListener;
    ApplyListener();
    for (Buffer* buffer : buffers) {
        if (buffer->Is3D()) {
            buffer->UpdateMute(appliedListener.position);
        }
    }
}

// The thread is joined before AlMutex is taken: ServiceStreams needs that lock, so joining while
// holding it could deadlock. The null checks let a core that Open gave up on halfway be destroyed
// as well.
DeviceCore::~DeviceCore() {
    if (serviceThread.joinable()) {
        {
            std::lock_guard<std::mutex> guard(serviceMutex);
            serviceQuit = true;
        }
        serviceWake.notify_all();
        serviceThread.join();
    }
    std::lock_guard<std::recursive_mutex> lock(AlMutex());
    // A context must not be current when it is destroyed, and it has to go before its device.
    if (alcGetCurrentContext() == context) {
        alcMakeContextCurrent(nullptr);
    }
    if (context != nullptr) {
        alcDestroyContext(context);
    }
    if (device != nullptr) {
        alcCloseDevice(device);
    }
}

// The listener refers to the core through core_, which is declared first and therefore already
// holds it; the parameter is empty by then.
Device::Device(std::unique_ptr<DeviceCore> core)
    : core_(std::move(core)), listener_(std::make_unique<Listener>(*core_)) {}

Device::~Device() = default;

std::vector<std::string> Device::Enumerate() {
    std::lock_guard<std::recursive_mutex> lock(AlMutex());
    std::vector<std::string> names;
    bool all = alcIsExtensionPresent(nullptr, "ALC_ENUMERATE_ALL_EXT") == ALC_TRUE;
    const ALCchar* defaultName = alcGetString(nullptr, all ? ALC_DEFAULT_ALL_DEVICES_SPECIFIER : ALC_DEFAULT_DEVICE_SPECIFIER);
    names.emplace_back(defaultName != nullptr && *defaultName != 0 ? defaultName : "Default output");
    const ALCchar* list = alcGetString(nullptr, all ? ALC_ALL_DEVICES_SPECIFIER : ALC_DEVICE_SPECIFIER);
    // The list is a run of zero-terminated names closed by an empty one, so each step skips a name
    // and its terminator.
    while (list != nullptr && *list != 0) {
        names.emplace_back(list);
        list += std::strlen(list) + 1;
    }
    return names;
}

std::unique_ptr<Device> Device::Open(int index) {
    std::vector<std::string> names = Enumerate();
    if (index < 0 || index >= static_cast<int>(names.size())) {
        return nullptr;
    }
    // Comes after the index check, so an invalid index fails in loopback mode too.
    if (const uint32_t rate = loopbackOutputRate.load(); rate != 0) {
        return OpenLoopback(rate);
    }
    std::lock_guard<std::recursive_mutex> lock(AlMutex());
    auto core = std::make_unique<DeviceCore>();
    // Index 0 passes null to let OpenAL choose, since its listed name may be just the fallback
    // text.
    core->device = alcOpenDevice(index == 0 ? nullptr : names[static_cast<size_t>(index)].c_str());
    if (core->device == nullptr) {
        return nullptr;
    }
    const ALCint attributes[] = {ALC_HRTF_SOFT, ALC_FALSE, 0};
    core->context = alcCreateContext(core->device, attributes);
    if (core->context == nullptr) {
        return nullptr;
    }
    ALCint rate = 0;
    alcGetIntegerv(core->device, ALC_FREQUENCY, 1, &rate);
    core->rate = static_cast<uint32_t>(rate);
    {
        AlScope scope(*core);
        SetUpContext();
        core->ApplyListener();
    }
    // Stays valid when the unique_ptr moves into the Device, as the core itself does not move and
    // its destructor joins the thread.
    DeviceCore* raw = core.get();
    core->serviceThread = std::thread([raw] {
        std::unique_lock<std::mutex> guard(raw->serviceMutex);
        while (!raw->serviceQuit) {
            raw->serviceWake.wait_for(guard, kServiceInterval);
            if (raw->serviceQuit) {
                break;
            }
            // Released while servicing, so the destructor can set serviceQuit without waiting for
            // a pass to finish.
            guard.unlock();
            raw->ServiceStreams();
            guard.lock();
        }
    });
    return std::unique_ptr<Device>(new Device(std::move(core)));
}

std::unique_ptr<Device> Device::OpenLoopback(uint32_t rate) {
    std::lock_guard<std::recursive_mutex> lock(AlMutex());
    if (alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback") != ALC_TRUE) {
        return nullptr;
    }
    auto openLoopback = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    auto core = std::make_unique<DeviceCore>();
    core->renderSamples = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    if (openLoopback == nullptr || core->renderSamples == nullptr) {
        return nullptr;
    }
    core->device = openLoopback(nullptr);
    if (core->device == nullptr) {
        return nullptr;
    }
    core->loopback = true;
    core->rate = rate;
    // Stereo float fixes the layout Render relies on, two floats a frame. HRTF and the limiter are
    // off so that neither alters the mix.
    const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
                                 ALC_FREQUENCY, static_cast<ALCint>(rate), ALC_HRTF_SOFT, ALC_FALSE,
                                 ALC_OUTPUT_LIMITER_SOFT, ALC_FALSE, 0};
    core->context = alcCreateContext(core->device, attributes);
    if (core->context == nullptr) {
        return nullptr;
    }
    {
        AlScope scope(*core);
        SetUpContext();
        core->ApplyListener();
    }
    return std::unique_ptr<Device>(new Device(std::move(core)));
}

void Device::OpenOutputsAsLoopback(uint32_t rate) { loopbackOutputRate.store(rate); }

bool Device::IsLoopback() const { return core_->loopback; }

uint32_t Device::OutputRate() const { return core_->rate; }

bool Device::Render(float* out, uint32_t frames) {
    if (!core_->loopback) {
        return false;
    }
    // 600 frames are mixed as 256, 256 and 88, with the streams refilled before each. The lock is
    // dropped between slices, letting other threads in.
    while (frames > 0) {
        uint32_t slice = frames < kRenderSliceFrames ? frames : kRenderSliceFrames;
        AlScope scope(*core_);
        core_->ServiceStreams();
        core_->renderSamples(core_->device, out, static_cast<ALCsizei>(slice));
        out += slice * 2;
        frames -= slice;
    }
    return true;
}

std::unique_ptr<Buffer> Device::CreateBuffer(const BufferDesc& desc) {
    if (!IsPlayableFormat(desc.format)) {
        return nullptr;
    }
    // Keeps whole frames only: with a blockAlign of 4, 10 bytes become 8, and 3 become 0 and are
    // refused.
    uint32_t bytes = desc.bytes - desc.bytes % desc.format.blockAlign;
    if (bytes == 0) {
        return nullptr;
    }
    auto data = std::make_shared<BufferData>();
    // Fills with silence: 8-bit PCM is unsigned with its midpoint at 0x80, while wider samples are
    // signed around zero.
    data->bytes.assign(bytes, desc.format.bitsPerSample == 8 ? uint8_t{0x80} : uint8_t{0});
    BufferDesc adjusted = desc;
    adjusted.bytes = bytes;
    std::unique_ptr<Buffer> buffer(new Buffer(*core_, adjusted, std::move(data)));
    if (!buffer->Create()) {
        return nullptr;
    }
    return buffer;
}

// Shares the original's BufferData, so bytes written through either are seen by both. Volume, pan
// and 3D settings are not carried over.
std::unique_ptr<Buffer> Device::DuplicateBuffer(const Buffer& original) {
    if (&original.core_ != core_.get()) {
        return nullptr;
    }
    BufferDesc desc;
    desc.flags = original.flags_;
    desc.bytes = original.size_;
    desc.format = original.format_;
    std::unique_ptr<Buffer> buffer(new Buffer(*core_, desc, original.data_));
    if (!buffer->Create()) {
        return nullptr;
    }
    buffer->SetFrequency(original.GetFrequency());
    return buffer;
}

bool Device::SetPrimaryFormat(const WaveFormat& format) {
    if (!IsPlayableFormat(format)) {
        return false;
    }
    AlScope scope(*core_);
    core_->primaryFormat = format;
    return true;
}

WaveFormat Device::GetPrimaryFormat() const {
    AlScope scope(*core_);
    return core_->primaryFormat;
}

// Takes the primary format as it is now, and returns null if CreateBuffer refuses that format or
// the size.
std::unique_ptr<Buffer> Device::CreatePrimaryStream(uint32_t bytes) {
    BufferDesc desc;
    desc.flags = kBufferStreaming | kBufferCtrlVolume;
    desc.bytes = bytes;
    desc.format = GetPrimaryFormat();
    return CreateBuffer(desc);
}

Listener& Device::GetListener() {
    return *listener_;
}

void Device::CommitDeferredSettings() { core_->CommitDeferred(); }

// Works through the listener's gain, so the buffers' own volumes stay as they were; the stored
// flag lets ApplyListener keep the state.
void Device::SetMuted(bool muted) {
    AlScope scope(*core_);
    core_->muted = muted;
    alListenerf(AL_GAIN, muted ? 0.0f : 1.0f);
}

} // namespace port::sound
