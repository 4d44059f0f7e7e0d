/*
 * Fixes the order and timing in which the queue runs posted tasks: newest first, in batches, with
 * the lock free while a task runs. The tasks take no arguments, so they reach the queue and record
 * their order through globals, which the fixture sets up again before each test. Log lines are
 * collected through the debugger's recorder.
 */
#include "engine/core/Debugger.h"
#include "engine/core/TaskQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

using zk::TaskQueue;

std::vector<char> g_order;
TaskQueue* g_queue = nullptr;
// Only the address is used. An entry needs a non-null tag to be run.
int g_tag = 0;

void TaskA() { g_order.push_back('A'); }
void TaskB() { g_order.push_back('B'); }
void TaskC() { g_order.push_back('C'); }
void TaskPostsD() {
    g_order.push_back('P');
    g_queue->Post([] { g_order.push_back('D'); }, &g_tag);
}

class TaskQueueTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_order.clear();
        g_queue = &queue_;
        zk::Debugger::SetRecorder([this](int, std::string_view line) { log_.emplace_back(line); });
    }
    // The recorder captures this fixture, so it has to be removed before log_ is destroyed.
    void TearDown() override { zk::Debugger::SetRecorder(nullptr); }
    TaskQueue queue_;
    std::vector<std::string> log_;
};

TEST_F(TaskQueueTest, RunsNewestFirstAndLogs) {
    queue_.Post(TaskA, &g_tag);
    queue_.Post(TaskB, &g_tag);
    queue_.Post(TaskC, &g_tag);
    queue_.Run();
    EXPECT_EQ(std::string(g_order.begin(), g_order.end()), "CBA");
    EXPECT_EQ(queue_.Count(), 0);
    EXPECT_EQ(log_, (std::vector<std::string>{"ENGINE: Processing 3 tasks", "ENGINE: Returning to normal procedure"}));

    log_.clear();
    queue_.Run();  // empty: nothing logged
    EXPECT_TRUE(log_.empty());
}

TEST_F(TaskQueueTest, TaskPostedDuringRunWaitsForNextRun) {
    queue_.Post(TaskA, &g_tag);
    queue_.Post(TaskPostsD, &g_tag);
    // The newest entry, P, runs first and posts D. The batch still goes on to A, and D is left as
    // the one entry counted below.
    queue_.Run();
    EXPECT_EQ(std::string(g_order.begin(), g_order.end()), "PA");
    EXPECT_EQ(queue_.Count(), 1);
    queue_.Run();
    EXPECT_EQ(std::string(g_order.begin(), g_order.end()), "PAD");
}

TEST_F(TaskQueueTest, NullTagEntriesStay) {
    queue_.Post(TaskA, nullptr);
    queue_.Post(TaskB, &g_tag);
    // Neither run executes the entry with the null tag or removes it, so it still counts.
    queue_.Run();
    queue_.Run();
    EXPECT_EQ(std::string(g_order.begin(), g_order.end()), "B");
    EXPECT_EQ(queue_.Count(), 1);
}

// The lock is free while a task runs: another thread can post (and finish) meanwhile. If Run
// held the lock, the poster would block and the task would wait forever for it.
std::atomic<bool> g_posted{false};
void TaskWaitsForOtherThread() {
    std::thread poster([] {
        g_queue->Post(TaskB, &g_tag);
        g_posted = true;
    });
    poster.join();
}

TEST_F(TaskQueueTest, LockIsNotHeldWhileTaskRuns) {
    queue_.Post(TaskWaitsForOtherThread, &g_tag);
    queue_.Run();
    EXPECT_TRUE(g_posted);
    // The TaskB posted in the middle of the run stays queued for a later one.
    EXPECT_EQ(queue_.Count(), 1);
}

TEST_F(TaskQueueTest, PostFromManyThreads) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([this] {
            for (int i = 0; i < 100; ++i) queue_.Post(TaskA, &g_tag);
        });
    }
    for (auto& th : threads) th.join();
    // Every poster has been joined, so this one batch must hold all 4 x 100 entries. A lost post
    // would show as a smaller size.
    queue_.Run();
    EXPECT_EQ(g_order.size(), 400u);
}

}  // namespace
