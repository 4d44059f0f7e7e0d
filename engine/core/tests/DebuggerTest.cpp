/*
 * Checks how the shared Debugger filters, queues and forwards log lines to a view, and what its
 * recorder sees. The fixture resets that object around each test, because its view, warning level,
 * recorder and pending lines outlive a single test. Tests attach a local CollectingView, log
 * through Printf, Log or Deliver, and then check the lines the view received or the (level, text)
 * pairs the recorder captured.
 */
#include "engine/core/Debugger.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using zk::Debugger;
using zk::SharedString;

class CollectingView : public zk::DebugView {
public:
    explicit CollectingView(const char* viewName) { name = viewName; }
    void Receive(const SharedString& line) override { lines.emplace_back(line.View()); }
    std::vector<std::string> lines;
};

class DebuggerTest : public ::testing::Test {
protected:
    void SetUp() override {
        Debugger::Get().SetView(&sink_);  // flushes anything left from other tests
        Debugger::Get().SetView(nullptr);
        sink_.lines.clear();
        // Installed last, so the view changes above leave nothing in recorded_. The lambda holds
        // this, so TearDown has to remove it before the fixture dies.
        Debugger::SetRecorder([this](int level, std::string_view line) { recorded_.emplace_back(level, line); });
    }
    void TearDown() override {
        Debugger::SetRecorder(nullptr);
        Debugger::Get().SetView(nullptr);
        Debugger::Get().SetWarningLevel(3);
    }
    CollectingView sink_{"sink"};
    std::vector<std::pair<int, std::string>> recorded_;
};

TEST_F(DebuggerTest, LevelFilter) {
    CollectingView view("console");
    Debugger& d = Debugger::Get();
    d.SetView(&view);
    struct Case {
        int warningLevel;
        int level;
        bool delivered;
    };
    // Lines pass when their level is 1 or 2 and not above the warning level; level 3 is held back
    // even at warning level 3.
    const Case cases[] = {
        {1, 2, false}, {3, 3, false}, {2, 1, true}, {0, 1, false}, {0, 2, false},
        {1, 1, true},  {2, 2, true},  {3, 2, true}, {3, 1, true},
    };
    for (const Case& c : cases) {
        d.SetWarningLevel(c.warningLevel);
        view.lines.clear();
        // SetWarningLevel logs a level 3 line of its own, which would make the recorded count
        // below 2 instead of 1.
        recorded_.clear();
        d.Log(c.level, "line %d", c.level);
        EXPECT_EQ(view.lines.size(), c.delivered ? 1u : 0u) << "warning " << c.warningLevel << " level " << c.level;
        // The recorder sees the line whatever the filter says.
        ASSERT_EQ(recorded_.size(), 1u);
        EXPECT_EQ(recorded_[0].first, c.level);
        EXPECT_EQ(recorded_[0].second, "line " + std::to_string(c.level));
    }
    d.SetWarningLevel(0);
    view.lines.clear();
    d.Printf("always %s", "there");
    ASSERT_EQ(view.lines.size(), 1u);
    EXPECT_EQ(view.lines[0], "always there");
}

TEST_F(DebuggerTest, LinesQueueUntilViewIsSetThenArriveInOrder) {
    Debugger& d = Debugger::Get();
    d.SetWarningLevel(2);
    d.Printf("first");
    d.Log(1, "second");
    d.Log(3, "info never delivered");
    d.Deliver(SharedString("third"));
    // The level 3 line is dropped when logged, not queued, so three of the four calls above count.
    EXPECT_EQ(d.PendingCount(), 3);

    CollectingView view("console");
    recorded_.clear();
    d.SetView(&view);
    EXPECT_EQ(view.lines, (std::vector<std::string>{"first", "second", "third"}));
    EXPECT_EQ(d.PendingCount(), 0);
    std::vector<std::string> info;
    for (auto& r : recorded_) info.push_back(r.second);
    EXPECT_EQ(info, (std::vector<std::string>{"DEBUGGER: View set to console", "DEBUGGER: Running queue. 3 messages pending",
                                              "DEBUGGER: Clearing queue", "DEBUGGER: Queue cleared. Proceeding..."}));
    d.Printf("fourth");
    EXPECT_EQ(view.lines.back(), "fourth");
}

TEST_F(DebuggerTest, DestroyingTheCurrentViewQueuesAgain) {
    Debugger& d = Debugger::Get();
    {
        CollectingView view("short-lived");
        d.SetView(&view);
        EXPECT_EQ(d.GetView(), &view);
    }
    // Destroying the view detaches it without a SetView(nullptr) call, so the Debugger keeps no
    // dangling pointer.
    EXPECT_EQ(d.GetView(), nullptr);
    d.Printf("later");
    // This line is still queued when the test ends; the next SetUp drains it into sink_.
    EXPECT_EQ(d.PendingCount(), 1);
}

TEST_F(DebuggerTest, LongLinesAreCutAt1023) {
    CollectingView view("console");
    Debugger& d = Debugger::Get();
    d.SetView(&view);
    std::string big(3000, 'y');
    d.Printf("%s", big.c_str());
    d.SetWarningLevel(1);
    d.Log(1, "%s%s", big.c_str(), big.c_str());
    // The level 3 line from SetWarningLevel(1) is filtered out, leaving the two cut lines of 3000
    // and 6000 characters.
    ASSERT_EQ(view.lines.size(), 2u);
    EXPECT_EQ(view.lines[0].size(), 1023u);
    EXPECT_EQ(view.lines[1].size(), 1023u);
}

TEST_F(DebuggerTest, SetWarningLevelLogsIt) {
    Debugger::Get().SetWarningLevel(2);
    ASSERT_FALSE(recorded_.empty());
    EXPECT_EQ(recorded_.back(), std::make_pair(3, std::string("DEBUGGER: Setting warning level to 2")));
    EXPECT_EQ(Debugger::Get().GetWarningLevel(), 2);
}

}  // namespace
