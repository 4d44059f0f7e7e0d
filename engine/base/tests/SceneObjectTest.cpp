/*
 * Checks the values a new SceneObject starts with and the messages its default operations print.
 * Position and orientation begin marked as changed, and assigning a value must leave that mark
 * alone. The second test sends debugger lines into a local vector by reference, so it has to clear
 * the recorder before the vector goes away.
 */
#include "engine/base/SceneObject.h"

#include "engine/core/Debugger.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zk {
namespace {

TEST(SceneObject, FreshObjectReportsBothChangesAndNoPlace)
{
    SceneObject o;
    EXPECT_EQ(o.position.changed, 1);
    EXPECT_EQ(o.orientation.changed, 1);
    EXPECT_EQ(o.position.x, 0.0f);
    EXPECT_EQ(o.orientation.w, 1.0f);
    EXPECT_EQ(o.block, nullptr);
    EXPECT_EQ(o.boundRadius, 0.0f);
    EXPECT_EQ(o.flags, 0u);

    Pose pose;
    pose.position = Vector3(1, 2, 3);
    EXPECT_EQ(pose.position.y, 2.0f);
    EXPECT_EQ(pose.position.changed, 1); // assigning a value leaves the flag to the writer
    // Repeats the assignment with the flag at 0: the first case rules out clearing it, this one
    // rules out setting it.
    pose.position.changed = 0;
    pose.position = Vector3(4, 5, 6);
    EXPECT_EQ(pose.position.changed, 0);
}

TEST(SceneObject, DefaultOperationsAnnounceThemselves)
{
    std::vector<std::pair<int, std::string>> lines;
    Debugger::SetRecorder([&](int level, std::string_view line) { lines.emplace_back(level, line); });
    SceneObject o;
    EXPECT_EQ(o.Update(nullptr, nullptr), 0u);
    EXPECT_EQ(o.QueryVisibility(nullptr, nullptr), 0);
    o.Render(nullptr, nullptr);
    // The four add and remove hooks must stay silent, since the expected list has no lines for
    // them.
    o.OnAdding(nullptr);
    o.OnAdded(nullptr);
    o.OnRemoving(nullptr);
    o.OnRemoved(nullptr);
    Debugger::SetRecorder(nullptr);
    const std::vector<std::pair<int, std::string>> expected = {
        {0, "Nonefficient usage of Update() detected"},
        {0, "Nonefficient usage of QueryVisibility() detected"},
        {0, "Nonefficient usage of Render() detected"},
    };
    EXPECT_EQ(lines, expected);
}

} // namespace
} // namespace zk
