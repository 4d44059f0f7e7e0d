#pragma once

#include "engine/audio/Sound.h"
#include "engine/audio/SoundDecoder.h"
#include "engine/core/Mutex.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace zk {

// The refill thread of one streamed sound and its wake-up state. The thread runs while its
// sound plays and waits (between two passes, never inside one) while it is stopped. Each device
// derives its own stream, adding the sound the thread fills.
struct RefillStream {
    std::thread thread;
    std::mutex mutex;
    std::condition_variable wake;
    bool active = false;
    bool quit = false;
    std::atomic<int> state{1};  // 1 running, 0 asked to end, 2 ended
    std::unique_ptr<SoundDecoder> decoder;

    void Resume() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            active = true;
        }
        wake.notify_all();
    }

    void Pause() {
        std::lock_guard<std::mutex> lock(mutex);
        active = false;
    }

    // Asks the thread to end and waits for it; the decoder goes after it.
    void End() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            quit = true;
            if (state == 1) {
                state = 0;
            }
        }
        wake.notify_all();
        if (thread.joinable()) {
            thread.join();
        }
        decoder.reset();
    }

    // For the thread: waits while stopped; false once asked to end.
    bool WaitUntilActive() {
        std::unique_lock<std::mutex> lock(mutex);
        wake.wait(lock, [&] { return quit || active; });
        return !quit;
    }

    // For the thread: waits out the pause between two passes; false once asked to end.
    template <class Rep, class Period>
    bool Rest(std::chrono::duration<Rep, Period> interval) {
        std::unique_lock<std::mutex> lock(mutex);
        return !wake.wait_for(lock, interval, [&] { return quit; });
    }
};

// The streamed sounds of a device with their refill threads (none for a sound with nothing to
// fill). Add and ForEachSound expect the caller to hold the device lock that guards the list.
template <class SoundT, class StreamT>
class StreamList {
public:
    // Gives sound a refill thread running run(stream) over decoder.
    template <class Run>
    static std::unique_ptr<StreamT> StartStream(SoundT* sound, std::unique_ptr<SoundDecoder> decoder, Run run) {
        auto stream = std::make_unique<StreamT>();
        stream->sound = sound;
        stream->decoder = std::move(decoder);
        sound->stream = stream.get();
        StreamT* raw = stream.get();
        stream->thread = std::thread([run, raw] { run(*raw); });
        return stream;
    }

    void Add(std::unique_ptr<SoundT> sound, std::unique_ptr<StreamT> stream) {
        entries.push_back({std::move(sound), std::move(stream)});
    }

    // Destroys sound. A streamed sound of this list is taken out under guard and goes once its
    // refill thread has ended (joined without guard); any other is left to takeOther, which runs
    // under guard and moves it out of the device's other lists into doomed.
    template <class TakeOther>
    void Destroy(const Sound* sound, Mutex& guard, TakeOther takeOther) {
        std::unique_ptr<SoundT> doomed;
        std::unique_ptr<StreamT> stream;
        {
            MutexLock lock(guard);
            if (!Take(sound, doomed, stream)) {
                takeOther(doomed);
            }
        }
        if (stream) {
            stream->End();
        }
    }

    template <class Fn>
    void ForEachSound(Fn fn) {
        for (Entry& entry : entries) {
            fn(*entry.sound);
        }
    }

    // Empties the list under guard, then ends every refill thread without it, each before its sound.
    void EndAll(Mutex& guard) {
        std::vector<Entry> ending;
        {
            MutexLock lock(guard);
            ending.swap(entries);
        }
        for (Entry& entry : ending) {
            if (entry.stream) {
                entry.stream->End();
            }
        }
        ending.clear();
    }

private:
    struct Entry {
        std::unique_ptr<SoundT> sound;
        std::unique_ptr<StreamT> stream;
    };

    bool Take(const Sound* sound, std::unique_ptr<SoundT>& doomed, std::unique_ptr<StreamT>& stream) {
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            if (it->sound.get() == sound) {
                doomed = std::move(it->sound);
                stream = std::move(it->stream);
                entries.erase(it);
                return true;
            }
        }
        return false;
    }

    std::vector<Entry> entries;
};

} // namespace zk
