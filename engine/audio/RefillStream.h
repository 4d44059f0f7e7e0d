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

// The end of a streamed sound played once. Its ring keeps going round while the stream writes
// behind the cursor, so the data that ended at some place of the ring is heard only when the
// cursor comes round to it: from the moment the decoder runs dry the stream counts down what
// is still to be heard as the cursor moves on. Positions are in the ring's own units.
class OnceEnd {
public:
    bool Pending() const { return pending_; }
    void Reset() { pending_ = false; }

    // The data ended at end, written behind cursor: everything from the cursor round to end is
    // still to be heard (a whole ring when the writing had caught up with the cursor).
    void Mark(uint32_t end, uint32_t cursor, uint32_t ringSize) {
        uint32_t ahead = (end + ringSize - cursor) % ringSize;
        left_ = ahead == 0 ? ringSize : ahead;
        last_ = cursor;
        pending_ = true;
    }

    // The cursor has moved on to cursor (less than a lap since the last look): true once the
    // end has been heard.
    bool Heard(uint32_t cursor, uint32_t ringSize) {
        left_ -= static_cast<int64_t>((cursor + ringSize - last_) % ringSize);
        last_ = cursor;
        return left_ <= 0;
    }

private:
    bool pending_ = false;
    int64_t left_ = 0;
    uint32_t last_ = 0;
};

// The refill thread of one streamed sound and its wake-up state. The thread runs while its
// sound plays and waits (between two rounds of passes, never inside one) while it is stopped.
// Each device derives its own stream, adding the sound the thread fills.
struct RefillStream {
    std::thread thread;
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable roundEnded;
    bool active = false;
    // Played once: the decoder does not start again at its end, and the sound stops when the
    // end has been heard.
    bool once = false;
    bool quit = false;
    uint64_t roundsBegun = 0;
    uint64_t roundsEnded = 0;
    std::atomic<int> state{1};  // 1 running, 0 asked to end, 2 ended
    std::unique_ptr<SoundDecoder> decoder;
    bool decoderLoops = false;  // how the decoder came: a play once stops it looping

    // The ring's own state, under fill: the thread's passes, and a priming on the thread that
    // plays the sound, never write the ring at the same time.
    std::mutex fill;
    uint32_t write = 0;  // where the next data goes, in the ring's units
    OnceEnd end;
    // Nothing of the sound waits in the ring (a new sound, or one heard to its end): the next
    // play fills the whole ring before it starts, so it is heard at once, not after a ring of
    // silence.
    bool fresh = true;

    void Resume(bool playOnce) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            active = true;
            once = playOnce;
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

    // For the thread: waits while stopped, then begins a round of passes in the way of playing
    // asked for last; false once asked to end.
    bool WaitUntilActive(bool& playOnce) {
        std::unique_lock<std::mutex> lock(mutex);
        wake.wait(lock, [&] { return quit || active; });
        playOnce = once;
        ++roundsBegun;
        return !quit;
    }

    // For the thread: ends a round and waits out the pause before the next; false once asked to end.
    template <class Rep, class Period>
    bool Rest(std::chrono::duration<Rep, Period> interval) {
        std::unique_lock<std::mutex> lock(mutex);
        ++roundsEnded;
        roundEnded.notify_all();
        return !wake.wait_for(lock, interval, [&] { return quit; });
    }

    // For tests that render the output themselves: waits until a round begun after the call has
    // ended, so that the stream has written behind the cursor as it now stands (at once while
    // the sound is stopped); false when none has ended within timeout.
    bool WaitForRound(std::chrono::milliseconds timeout) {
        std::unique_lock<std::mutex> lock(mutex);
        const uint64_t target = roundsBegun + 1;
        return roundEnded.wait_for(lock, timeout, [&] { return quit || !active || roundsEnded >= target; });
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
        stream->decoderLoops = stream->decoder && stream->decoder->loop;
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
