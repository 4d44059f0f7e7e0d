#pragma once

#include "engine/audio/SoundDecoder.h"
#include "engine/core/Event.h"
#include "engine/core/Mutex.h"

#include <array>
#include <functional>
#include <memory>
#include <thread>
#include <utility>

namespace zk {

// The four threads that decode one-shot sounds off the caller's thread. The device's own mutex
// guards the slots, so handing out a job and handing back a sound keep the device's locking order.
template <class SoundT>
class OneShotWorkers {
public:
    struct Job {
        std::unique_ptr<SoundT> sound;
        std::unique_ptr<SoundDecoder> decoder;
    };
    // Runs on a worker without the device mutex: decodes the job's sound.
    using Work = std::function<void(Job&)>;
    // Runs on a worker with the device mutex held: takes a decoded sound over.
    using Finish = std::function<void(std::unique_ptr<SoundT>)>;

    explicit OneShotWorkers(Mutex& deviceMutex) : mutex(deviceMutex) {}
    ~OneShotWorkers() { Stop(); }
    OneShotWorkers(const OneShotWorkers&) = delete;
    OneShotWorkers& operator=(const OneShotWorkers&) = delete;

    // Called once everything work and finish use exists.
    void Start(Work workFn, Finish finishFn) {
        work = std::move(workFn);
        finish = std::move(finishFn);
        for (Slot& slot : slots) {
            slot.thread = std::thread([this, &slot] { Run(slot); });
        }
    }

    // Gives a job to the first idle worker (prepare fills it under the device mutex); false
    // when every worker is busy or stopping.
    template <class Prepare>
    bool Assign(Prepare&& prepare) {
        MutexLock lock(mutex);
        for (Slot& slot : slots) {
            if (!slot.idle || slot.quit) {
                continue;
            }
            prepare(slot.job);
            slot.idle = false;
            slot.wake.Set();
            return true;
        }
        return false;
    }

    // Ends and joins every worker; a job not yet taken is dropped.
    void Stop() {
        for (Slot& slot : slots) {
            {
                MutexLock lock(mutex);
                slot.quit = true;
            }
            slot.wake.Set();
        }
        for (Slot& slot : slots) {
            if (slot.thread.joinable()) {
                slot.thread.join();
            }
            slot.job.sound.reset();
            slot.job.decoder.reset();
        }
    }

private:
    struct Slot {
        Job job;
        Event wake{true};
        bool idle = true;
        bool quit = false;
        std::thread thread;
    };

    void Run(Slot& slot) {
        for (;;) {
            slot.wake.Wait();
            Job job;
            {
                MutexLock lock(mutex);
                if (slot.quit) {
                    return;
                }
                job = std::move(slot.job);
            }
            work(job);
            job.decoder.reset();
            MutexLock lock(mutex);
            if (job.sound) {
                finish(std::move(job.sound));
            }
            slot.idle = true;
        }
    }

    Mutex& mutex;
    Work work;
    Finish finish;
    std::array<Slot, 4> slots;
};

} // namespace zk
