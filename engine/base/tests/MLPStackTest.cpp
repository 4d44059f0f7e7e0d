/*
 * Checks the engine's stack of states: which one is current and previous after each operation,
 * what remains stacked, and who receives OnLeave and OnEnter. The stack holds the states beneath
 * the current one, not the current one itself, so pushing A over X leaves {X}. Further tests cover
 * the commands attached to a state and the worker thread that runs Init. They use SlowState, whose
 * Init waits for the test's permission, so the test decides when the thread may finish.
 */
#include "engine/base/tests/EngineTestDoubles.h"

#include <gtest/gtest.h>

#include <atomic>

namespace zk {
namespace {

using testing::CallLog;
using testing::RecordingState;

// A state whose Init runs on the worker thread and reports when it has run.
class SlowState : public MLP {
public:
    SlowState() { name = "Slow"; }
    // Counts the call before it waits, so a second Init would show even while the first is
    // blocked. done is set last, so IsInitialised can't be true before the wait is over.
    void Init() override {
        ++inits;
        while (!release.load()) Thread::Sleep(0.001f);
        done = true;
    }
    bool IsInitialised() override { return done.load(); }
    // Atomic, because the test thread and the worker use these at the same time.
    std::atomic<int> inits{0};
    std::atomic<bool> release{false};
    std::atomic<bool> done{false};
};

// Tries at most 5000 times and returns silently if the condition never holds, so callers must
// check the result themselves.
void WaitUntil(const std::function<bool()>& condition) {
    for (int i = 0; i < 5000 && !condition(); ++i) Thread::Sleep(0.001f);
}

class StackTest : public ::testing::Test {
protected:
    CallLog log;
    Engine engine;
    RecordingState x{&log, "X"};
    RecordingState a{&log, "A"};
    RecordingState b{&log, "B"};
};

TEST_F(StackTest, PushOfAReadyStateEntersItOnceWithoutAThread) {
    engine.SetCurrent(&x);
    // A non-zero start value proves that Push resets the time.
    a.timeInState = 5.0f;
    engine.Push(&a);
    EXPECT_EQ(engine.current, &a);
    EXPECT_EQ(engine.previous, &x);
    EXPECT_EQ(engine.stack, MLPStack{&x});
    EXPECT_EQ(a.enters, 1);
    EXPECT_FLOAT_EQ(a.timeInState, 0.0f);
    EXPECT_FALSE(a.IsInitRunning());
    EXPECT_EQ(log, (CallLog{"X.OnLeave", "A.OnEnter"}));
}

TEST_F(StackTest, PushOfAStateNotReadyInitialisesItOnceOnAWorker) {
    SlowState slow;
    // release is still false, so Init can't have ended and the Switch below is sure to meet a
    // running thread.
    engine.Push(&slow);
    engine.Switch(&slow);  // made current again while its thread still runs: no second thread
    EXPECT_TRUE(slow.IsInitRunning());
    slow.release = true;
    // slow is a local variable, so the worker must be done with it before the test returns.
    WaitUntil([&] { return !slow.IsInitRunning(); });
    EXPECT_FALSE(slow.IsInitRunning());
    EXPECT_EQ(slow.inits.load(), 1);
    EXPECT_TRUE(slow.IsInitialised());
}

TEST_F(StackTest, PopToLeavesEachRemovedStateAndDoesNotEnterTheTarget) {
    engine.SetCurrent(&x);
    engine.Push(&a);
    engine.Push(&b);
    log.clear();
    // A was already entered by its own Push, so the check is for no further entry rather than for
    // zero.
    const int aEnters = a.enters;
    // Together with the check below, this shows that returning to A keeps its time, where Push
    // would set it to 0.
    a.timeInState = 3.0f;

    engine.PopTo(&a);

    EXPECT_EQ(engine.current, &a);
    EXPECT_EQ(engine.previous, &b);
    EXPECT_EQ(engine.stack, MLPStack{&x});
    EXPECT_EQ(b.leaves, 1);
    EXPECT_EQ(a.enters, aEnters);
    EXPECT_FLOAT_EQ(a.timeInState, 3.0f);
    EXPECT_EQ(log, CallLog{"B.OnLeave"});
}

TEST_F(StackTest, PopToSkipsNullEntriesOnTheWay) {
    // Nothing current: the first push stacks a null entry.
    engine.Push(&a);
    engine.Push(nullptr);  // current becomes null, the stack holds null, A
    engine.Push(&b);       // stack: null, A, null
    ASSERT_EQ(engine.stack, (MLPStack{nullptr, &a, nullptr}));
    log.clear();

    engine.PopTo(&a);  // passes the null entry: nothing to leave there
    EXPECT_EQ(engine.current, &a);
    EXPECT_EQ(engine.previous, &b);
    EXPECT_EQ(engine.stack, MLPStack{nullptr});
    EXPECT_EQ(log, CallLog{"B.OnLeave"});

    // Null is a valid target as long as it is on the stack.
    engine.PopTo(nullptr);  // down to the bottom null entry
    EXPECT_EQ(engine.current, nullptr);
    EXPECT_TRUE(engine.stack.empty());
}

TEST_F(StackTest, PopToOfTheCurrentOrAnUnknownState) {
    engine.SetCurrent(&x);
    engine.Push(&a);
    log.clear();
    // With the current state as target, previous becomes that state too, but nothing is left,
    // entered or unstacked.
    engine.PopTo(&a);
    EXPECT_EQ(engine.previous, &a);
    EXPECT_EQ(engine.current, &a);
    // A target that can't be found must not unwind the stack: X stays on it and A stays current.
    engine.PopTo(&b);  // neither current nor stacked
    EXPECT_EQ(engine.current, &a);
    EXPECT_EQ(engine.stack, MLPStack{&x});
    EXPECT_TRUE(log.empty());
}

TEST_F(StackTest, PopEntersTheTopAndIgnoresAnEmptyStack) {
    engine.SetCurrent(&x);
    // X is current but nothing lies beneath it, so X must not be left.
    engine.Pop();
    EXPECT_EQ(engine.current, &x);
    EXPECT_TRUE(log.empty());

    engine.Push(&a);
    log.clear();
    engine.Pop();
    EXPECT_EQ(engine.current, &x);
    EXPECT_EQ(engine.previous, &a);
    EXPECT_TRUE(engine.stack.empty());
    EXPECT_EQ(log, (CallLog{"A.OnLeave", "X.OnEnter"}));

    // A null top entry leaves no current state.
    engine.SetCurrent(nullptr);
    // Stacks the null that was current, so the Pop below has a null entry to return to.
    engine.Push(&a);
    log.clear();
    engine.Pop();
    EXPECT_EQ(engine.current, nullptr);
    EXPECT_EQ(log, CallLog{"A.OnLeave"});
}

TEST_F(StackTest, SwitchKeepsTheStackAndSetCurrentTouchesNothingElse) {
    engine.SetCurrent(&x);
    engine.Push(&a);
    log.clear();
    // B takes the place of A while X stays beneath, so a later Pop would still lead to X.
    engine.Switch(&b);
    EXPECT_EQ(engine.stack, MLPStack{&x});
    EXPECT_EQ(engine.previous, &a);
    EXPECT_EQ(log, (CallLog{"A.OnLeave", "B.OnEnter"}));

    log.clear();
    b.timeInState = 2.0f;
    // previous is still A from the Switch above; B is neither recorded there nor told to leave.
    engine.SetCurrent(&a);
    EXPECT_EQ(engine.current, &a);
    EXPECT_EQ(engine.previous, &a);
    EXPECT_EQ(engine.stack, MLPStack{&x});
    EXPECT_FLOAT_EQ(b.timeInState, 2.0f);
    EXPECT_TRUE(log.empty());
}

class NamedCommand : public ConsoleCommand {
public:
    explicit NamedCommand(const char* n) { name = n; }
    // Stores a copy of the characters, so the record doesn't depend on args after the call.
    void Execute(const SharedString& args) override { received.emplace_back(args.View()); }
    std::vector<std::string> received;
};

TEST(MLPCommands, FirstOfANameStaysRemovalIsByNameAndLookupIsExact) {
    MLP state;
    EXPECT_EQ(state.name, "Unknown MLP");
    EXPECT_FLOAT_EQ(state.fade, 1.0f);
    NamedCommand first("EXIT");
    NamedCommand second("EXIT");
    state.AddCommand(&first);
    // The name is already taken, so this one is not added and the call below reaches first.
    state.AddCommand(&second);
    EXPECT_TRUE(state.ExecuteCommand("EXIT", "NOW"));
    EXPECT_EQ(first.received, std::vector<std::string>{"NOW"});
    EXPECT_TRUE(second.received.empty());
    EXPECT_FALSE(state.ExecuteCommand("exit", ""));

    // second was never added, yet removing it takes out first, because the names are equal.
    state.RemoveCommand(&second);
    EXPECT_FALSE(state.ExecuteCommand("EXIT", ""));
    EXPECT_TRUE(state.commands.empty());
}

TEST(MLPInit, TheInitThreadLogsAndClearsItsFlag) {
    testing::LogCapture capture;
    SlowState slow;
    slow.release = true;
    slow.PrepareInit();
    // Waits for both the cleared flag and the final log line, so the checks don't depend on which
    // of them comes first.
    WaitUntil([&] { return !slow.IsInitRunning() && capture.Count("MLP: Slow inited and ready to GO!") == 1; });
    EXPECT_EQ(capture.Count("ENGINE: Preparing Init..."), 1);
    EXPECT_EQ(capture.Count("MLP: Initing Slow"), 1);
    EXPECT_EQ(capture.Count("MLP: Slow inited and ready to GO!"), 1);
}

TEST(MLPInit, AThreadThatCannotStartLeavesTheStateUnprepared) {
    SlowState slow;
    Thread::FailNextStartForTesting();
    slow.PrepareInit();
    EXPECT_FALSE(slow.IsInitRunning());
    // Zero also shows that Init isn't run on the calling thread as a fallback.
    EXPECT_EQ(slow.inits.load(), 0);
}

}  // namespace
}  // namespace zk
