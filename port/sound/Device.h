#pragma once

#include "port/sound/Buffer.h"
#include "port/sound/Listener.h"

#include <memory>
#include <string>
#include <vector>

namespace port::sound {

// One output device with its mixer, buffers and listener. Devices are either a real output
// (a sound card, or the mixer's silent null output) or a loopback device whose mix the owner
// renders on demand (tests read back what was mixed). Buffers must not outlive their device.
class Device {
public:
    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    // Names of the outputs; index 0 is the system's default output.
    static std::vector<std::string> Enumerate();
    // Opens output index of Enumerate(); null when it cannot be opened.
    static std::unique_ptr<Device> Open(int index);
    // A device that mixes only when Render is called: 32-bit float stereo at the given rate.
    static std::unique_ptr<Device> OpenLoopback(uint32_t rate);
    // From now on Open gives a loopback device at this rate for every valid index (0: real
    // outputs again), so that a test running the program's own start-up can read back its mix.
    static void OpenOutputsAsLoopback(uint32_t rate);

    bool IsLoopback() const;
    uint32_t OutputRate() const;
    // Loopback devices: mixes frames stereo frames (left, right interleaved) into out.
    bool Render(float* out, uint32_t frames);

    std::unique_ptr<Buffer> CreateBuffer(const BufferDesc& desc);
    // A new voice over the same bytes, with the original's format, flags and frequency.
    std::unique_ptr<Buffer> DuplicateBuffer(const Buffer& original);

    // The primary buffer's format: remembered for the mixer; it plays whatever the sources hold.
    bool SetPrimaryFormat(const WaveFormat& format);
    WaveFormat GetPrimaryFormat() const;
    // The primary buffer opened for writing: a looping ring of bytes in the primary format that
    // the owner mixes into itself, behind its cursor, while it plays.
    std::unique_ptr<Buffer> CreatePrimaryStream(uint32_t bytes);

    Listener& GetListener();
    void CommitDeferredSettings();
    // Silences every voice of the device at once (or lets them be heard again).
    void SetMuted(bool muted);

private:
    explicit Device(std::unique_ptr<DeviceCore> core);
    std::unique_ptr<DeviceCore> core_;
    std::unique_ptr<Listener> listener_;
};

} // namespace port::sound
