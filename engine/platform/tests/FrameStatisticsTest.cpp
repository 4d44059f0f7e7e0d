/*
 * Checks the timer's restarting measurement and the frame counters built for an on-screen readout.
 * Most tests feed CountFrame fixed lengths and follow the rate, the accumulated time and the frame
 * count as one-second windows close. The lengths are sums of quarters, which binary floats hold
 * exactly, so plain equality works. Tests on the real clock sleep first and check bounds instead.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "engine/platform/FrameStatistics.h"
#include "engine/platform/Timer.h"

namespace zk {
namespace {

TEST(Timer, ElapsedMeasuresAndRestarts)
{
    Timer timer;
    timer.Start();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const float first = timer.Elapsed();
    EXPECT_GE(first, 0.02f);
    // The upper bound is loose because a sleep may overrun by any amount on a busy machine; the
    // lower one holds since sleep_for waits at least the time asked.
    EXPECT_LT(first, 60.0f);
    // The reading restarted the measurement: an immediate second reading is far shorter.
    const float second = timer.Elapsed();
    EXPECT_GE(second, 0.0f);
    EXPECT_LT(second, first);
}

TEST(FrameStatistics, StartsBlankAtFixedWidths)
{
    FrameStatistics stats;
    const int widths[] = {16, 8, 8, 8, 8};
    for (int i = 0; i < FrameStatistics::TextCount; ++i) {
        // Length gives the reserved width while the C string is empty, so a blank text already has
        // its full size.
        EXPECT_EQ(widths[i], stats.texts[i].Length());
        EXPECT_STREQ("", stats.texts[i].CStr());
    }
    EXPECT_EQ(0.0f, stats.framesPerSecond);
    EXPECT_EQ(0u, stats.frames);
}

TEST(FrameStatistics, RateOverOneSecondWindowsWithRemainderCarried)
{
    FrameStatistics stats;
    for (int i = 0; i < 3; ++i)
        stats.CountFrame(0.25f);
    // Three quarters make 0.75 s, short of a full window, so no rate has been worked out yet.
    EXPECT_EQ(0.0f, stats.framesPerSecond);
    stats.CountFrame(0.25f);
    EXPECT_EQ(4.0f, stats.framesPerSecond);
    EXPECT_EQ(0.0f, stats.accumulatedTime);
    EXPECT_EQ(0u, stats.frames);

    // 0.75 + 0.5 = 1.25 s over two frames; 0.25 s carries into the next window.
    stats.CountFrame(0.75f);
    stats.CountFrame(0.5f);
    EXPECT_FLOAT_EQ(2.0f / 1.25f, stats.framesPerSecond);
    EXPECT_FLOAT_EQ(0.25f, stats.accumulatedTime);
}

TEST(FrameStatistics, AStallCountsAsOneSecond)
{
    // A five-second load gives one frame in one second, and no remainder to drag the next
    // window down.
    FrameStatistics stats;
    stats.CountFrame(5.0f);
    EXPECT_EQ(1.0f, stats.framesPerSecond);
    EXPECT_EQ(0.0f, stats.accumulatedTime);
    for (int i = 0; i < 4; ++i)
        stats.CountFrame(0.25f);
    EXPECT_EQ(4.0f, stats.framesPerSecond);
}

TEST(FrameStatistics, EndFrameCountsRealTimeAndClearsCounters)
{
    FrameStatistics stats;
    stats.primitives = 10;
    stats.vertices = 20;
    stats.textureSwitches = 3;
    stats.vertexBufferSwitches = 4;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    stats.EndFrame();
    // Real time went by, whatever any time scalar says elsewhere.
    EXPECT_GE(stats.accumulatedTime, 0.02f);
    // Twenty milliseconds is far short of a one-second window, so the frame stays counted instead
    // of starting a new window.
    EXPECT_EQ(1u, stats.frames);
    EXPECT_EQ(0u, stats.primitives);
    EXPECT_EQ(0u, stats.vertices);
    EXPECT_EQ(0u, stats.textureSwitches);
    EXPECT_EQ(0u, stats.vertexBufferSwitches);
}

TEST(FrameStatistics, FormatKeepsEachTextsWidth)
{
    FrameStatistics stats;
    for (int i = 0; i < 4; ++i)
        stats.CountFrame(0.25f);
    stats.primitives = 1234567;
    stats.textureSwitches = 123456789; // nine digits: the first eight show
    stats.vertices = 42;
    stats.vertexBufferSwitches = 0;
    const SharedString* texts = stats.Format();
    // Format hands back the object's own array, so the pointer is good only as long as the
    // statistics object.
    EXPECT_EQ(stats.texts, texts);
    EXPECT_STREQ("4.0000", texts[FrameStatistics::FramesPerSecondText].CStr());
    EXPECT_STREQ("1234567", texts[FrameStatistics::PrimitivesText].CStr());
    EXPECT_STREQ("12345678", texts[FrameStatistics::TextureSwitchesText].CStr());
    EXPECT_STREQ("42", texts[FrameStatistics::VerticesText].CStr());
    EXPECT_STREQ("0", texts[FrameStatistics::VertexBufferSwitchesText].CStr());
    // The widths survive formatting: "42" still has length 8.
    EXPECT_EQ(16, texts[0].Length());
    for (int i = 1; i < FrameStatistics::TextCount; ++i)
        EXPECT_EQ(8, texts[i].Length());
}

} // namespace
} // namespace zk
