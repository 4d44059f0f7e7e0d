/*
 * Exercises threads, mutexes, semaphores and events with real threads. Thread routines receive a
 * probe that lives on the test's stack, fill it in and signal an event, and the test waits for
 * that event before it reads the results or lets the probe go. Checks that something stays blocked
 * rely on short sleeps, which give a wrong wake-up time to show itself. Failures are expected as
 * debugger lines, captured by a temporary recorder.
 */
#include "engine/core/Debugger.h"
#include "engine/core/Event.h"
#include "engine/core/Mutex.h"
#include "engine/core/Semaphore.h"
#include "engine/core/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

using zk::Event;
using zk::Mutex;
using zk::Semaphore;
using zk::Thread;
using zk::ThreadPriority;

TEST(Thread, PriorityTables) {
    struct FloatCase {
        float p;
        ThreadPriority expected;
    };
    // Values near 1 do not round up: 0.995 gives Normal, and so does 2.0, which is above the
    // range.
    const FloatCase floats[] = {
        {0.0f, ThreadPriority::Idle},         {0.2f, ThreadPriority::BelowNormal}, {0.33f, ThreadPriority::BelowNormal},
        {0.5f, ThreadPriority::Normal},       {0.75f, ThreadPriority::AboveNormal}, {1.0f, ThreadPriority::TimeCritical},
        {0.995f, ThreadPriority::Normal},     {2.0f, ThreadPriority::Normal},
    };
    for (const auto& c : floats) EXPECT_EQ(Thread::PriorityFromFloat(c.p), c.expected) << c.p;
    EXPECT_EQ(Thread::PriorityFromLevel(0), ThreadPriority::Idle);
    EXPECT_EQ(Thread::PriorityFromLevel(1), ThreadPriority::BelowNormal);
    EXPECT_EQ(Thread::PriorityFromLevel(2), ThreadPriority::Normal);
    EXPECT_EQ(Thread::PriorityFromLevel(3), ThreadPriority::AboveNormal);
    EXPECT_EQ(Thread::PriorityFromLevel(4), ThreadPriority::TimeCritical);
    // A level outside 0 to 4 falls back to Normal.
    EXPECT_EQ(Thread::PriorityFromLevel(7), ThreadPriority::Normal);
}

// The plain fields need no lock because they are written before done is set and read after waiting
// for it.
struct StartProbe {
    Event done{false};
    uint32_t selfId = 0;
    bool sameAsCurrent = false;
    ThreadPriority priority = ThreadPriority::Idle;
};

uint32_t ProbeStart(Thread& self, void* context) {
    auto* probe = static_cast<StartProbe*>(context);
    probe->selfId = self.Id();
    // Handles are compared with != here, so "same thread" is written as its negation.
    probe->sameAsCurrent = !(self != Thread::Current());
    probe->priority = self.Priority();
    probe->done.Set();
    return 0;
}

TEST(Thread, StartedThreadSeesItself) {
    StartProbe probe;
    Thread t;
    ASSERT_TRUE(t.Start(ProbeStart, &probe, 0.75f));
    EXPECT_EQ(t.Priority(), ThreadPriority::AboveNormal);
    // The id is taken before Close, which empties the handle. Closing must not stop the thread,
    // since the test goes on to wait for its signal.
    const uint32_t id = t.Id();
    t.Close();
    EXPECT_TRUE(t.IsEmpty());
    probe.done.Wait();
    EXPECT_EQ(probe.selfId, id);
    EXPECT_TRUE(probe.sameAsCurrent);
    EXPECT_EQ(probe.priority, ThreadPriority::AboveNormal);
    EXPECT_TRUE(Thread::Current() != Thread());
    EXPECT_FALSE(Thread::Current() != Thread::Current());

    // Assignment copies the handle; an empty source empties.
    Thread a = Thread::Current();
    Thread b;
    b = a;
    EXPECT_FALSE(a != b);
    b = Thread();
    EXPECT_TRUE(b.IsEmpty());
}

// Create hands its routine a single context holding the thread and the argument, where Start
// passes the two separately.
uint32_t CreateRoutine(zk::ThreadStartContext* context) {
    auto* probe = static_cast<StartProbe*>(context->argument);
    probe->selfId = context->thread->Id();
    probe->sameAsCurrent = !(*context->thread != Thread::Current());
    probe->done.Set();
    return 0;
}

TEST(Thread, CreatePassesContext) {
    StartProbe probe;
    Thread t;
    // Create takes a priority level, not a fraction: level 2 is Normal.
    ASSERT_TRUE(t.Create(CreateRoutine, &probe, 2));
    EXPECT_EQ(t.Priority(), ThreadPriority::Normal);
    const uint32_t id = t.Id();
    t.Close();
    probe.done.Wait();
    EXPECT_EQ(probe.selfId, id);
    EXPECT_TRUE(probe.sameAsCurrent);
}

TEST(Thread, FailedStartIsReportedNotAwaited) {
    std::vector<std::string> lines;
    zk::Debugger::SetRecorder([&](int, std::string_view line) { lines.emplace_back(line); });
    // Affects one start only: the second Start below succeeds with the same thread object and
    // probe.
    Thread::FailNextStartForTesting();
    StartProbe probe;
    Thread t;
    EXPECT_FALSE(t.Start(ProbeStart, &probe, 0.5f));  // returns at once
    EXPECT_TRUE(t.IsEmpty());
    // The recorder holds a reference to lines, so it is removed before that vector goes out of
    // scope.
    zk::Debugger::SetRecorder(nullptr);
    ASSERT_EQ(lines.size(), 1u);
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(lines[0].rfind("Thread start failed!", 0), 0u);
    // The next start works again.
    ASSERT_TRUE(t.Start(ProbeStart, &probe, 0.5f));
    probe.done.Wait();
}

struct PauseProbe {
    std::atomic<int> ticks{0};
    std::atomic<bool> stop{false};
    Event stopped{false};
};

uint32_t PausingLoop(Thread&, void* context) {
    auto* probe = static_cast<PauseProbe*>(context);
    while (!probe->stop) {
        // The pause takes effect here, so a loop that never made this call would run on after
        // Suspend.
        Thread::CheckSuspend();
        ++probe->ticks;
        Thread::Sleep(0.0f);
    }
    probe->stopped.Set();
    return 0;
}

TEST(Thread, SuspendPausesCooperatively) {
    PauseProbe probe;
    Thread t;
    ASSERT_TRUE(t.Start(PausingLoop, &probe, 0.5f));
    while (probe.ticks < 10) Thread::Sleep(0.0f);
    // Suspensions are counted. Two calls need two Resumes, and the first Resume below leaves the
    // count at 1.
    t.Suspend();
    t.Suspend();
    // Let the loop reach its pause point, then it must stay there.
    int settled = probe.ticks;
    // Polls until two readings agree, for at most 100 rounds of about 2 ms.
    for (int i = 0; i < 100 && probe.ticks != settled; ++i) {
        settled = probe.ticks;
        Thread::Sleep(0.002f);
    }
    Thread::Sleep(0.01f);
    // One extra tick is allowed, because the loop may already have passed CheckSuspend when the
    // pause came and still has its increment to do.
    EXPECT_LE(probe.ticks - settled, 1);
    t.Resume();  // count 1: still paused
    Thread::Sleep(0.01f);
    EXPECT_LE(probe.ticks - settled, 1);
    t.Resume();
    const int resumedFrom = probe.ticks;
    while (probe.ticks < resumedFrom + 10) Thread::Sleep(0.0f);
    probe.stop = true;
    // The loop uses the probe until it sets this event, so the test must not return earlier.
    probe.stopped.Wait();
    t.Close();
}

TEST(Mutex, OwnerLocksTwiceAndNeedsTwoUnlocks) {
    Mutex m;
    m.Lock();
    m.Lock();
    EXPECT_TRUE(m.IsOwnedByCurrentThread());
    std::atomic<bool> acquired{false};
    std::thread other([&] {
        m.Lock();
        acquired = true;
        m.Unlock();
    });
    // Undoes only the second Lock. The other thread must stay blocked until the count reaches
    // zero.
    m.Unlock();
    Thread::Sleep(0.02f);
    EXPECT_FALSE(acquired);  // one lock still held
    m.Unlock();
    other.join();
    EXPECT_TRUE(acquired);
    EXPECT_FALSE(m.IsOwnedByCurrentThread());
}

TEST(Mutex, FailuresAreReportedAndIgnored) {
    std::vector<std::string> lines;
    zk::Debugger::SetRecorder([&](int, std::string_view line) { lines.emplace_back(line); });
    Mutex m;
    m.Unlock();  // not owned
    m.Close();
    m.Lock();    // closed: reported, does not block
    zk::Debugger::SetRecorder(nullptr);
    // Two lines, one from the Unlock and one from the Lock: Close itself reports nothing.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind("Mutex release failed! Handle = ", 0), 0u);
    EXPECT_EQ(lines[1].rfind("Mutex wait failed! Handle = ", 0), 0u);
}

TEST(Semaphore, CountsUpToItsMaximumAndCrossesThreads) {
    // Starts at 0 with a maximum of 1. The second Signal is refused and leaves the count at 1.
    Semaphore s(0, 1);
    EXPECT_TRUE(s.Signal());
    EXPECT_FALSE(s.Signal());  // at maximum
    EXPECT_EQ(s.Count(), 1);
    s.Wait();
    EXPECT_EQ(s.Count(), 0);

    std::atomic<bool> woke{false};
    std::thread waiter([&] {
        s.Wait();
        woke = true;
    });
    Thread::Sleep(0.01f);
    EXPECT_FALSE(woke);
    s.Signal();  // released by another thread than any "owner"
    waiter.join();
    EXPECT_TRUE(woke);
}

TEST(Event, AutoAndManualReset) {
    // True selects auto-reset: a Wait that succeeds clears the signal, so the next waiter blocks
    // until another Set.
    Event autoEvent(true);
    autoEvent.Set();
    autoEvent.Wait();  // consumes the signal
    std::atomic<int> woke{0};
    std::thread waiter([&] {
        autoEvent.Wait();
        ++woke;
    });
    Thread::Sleep(0.01f);
    EXPECT_EQ(woke, 0);
    autoEvent.Set();
    waiter.join();
    EXPECT_EQ(woke, 1);

    Event manual(false);
    manual.Set();
    manual.Wait();
    manual.Wait();  // stays signalled
    // A single Set lets both threads through. If Wait cleared the signal, these joins would never
    // return.
    std::thread a([&] { manual.Wait(); });
    std::thread b([&] { manual.Wait(); });
    a.join();
    b.join();
}

}  // namespace
