#include "engine/core/Screenshot.h"
#include "engine/core/tests/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace zk {
namespace {

namespace fs = std::filesystem;

// A name that is a link to /dev/full opens for writing and then refuses every byte, as a full
// disk does.
TEST(ScreenshotFile, AWriteThatFailsLeavesNoFileBehind)
{
    ASSERT_TRUE(fs::exists("/dev/full"));
    testutil::TempDir dir;
    testutil::ScopedWorkingDirectory cwd(dir.Path());
    struct Case {
        const char* link;   // the entry on disk
        const char* name;   // the name the shot is written under
        int width, height;  // a small image fails only when the file is closed
    };
    const Case cases[] = {
        {"Shot0001.TGA", "Shot0001.TGA", 800, 600},
        {"Shot0002.TGA", "Shot0002.TGA", 2, 2},
        {"shot0003.tga", "Shot0003.TGA", 64, 64},  // names match without regard to case
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::create_symlink("/dev/full", c.link);
        const std::vector<uint32_t> pixels(static_cast<size_t>(c.width) * static_cast<size_t>(c.height), 0xFF102030u);
        EXPECT_FALSE(WriteScreenshotTga(c.name, c.width, c.height, pixels));
        EXPECT_FALSE(fs::exists(fs::symlink_status(c.link)));
    }
    EXPECT_TRUE(fs::exists("/dev/full"));
    EXPECT_TRUE(fs::is_empty(dir.Path()));

    // A write that succeeds keeps its file.
    EXPECT_TRUE(WriteScreenshotTga("Shot0004.TGA", 2, 2, std::vector<uint32_t>(4)));
    EXPECT_EQ(fs::file_size("Shot0004.TGA"), 18u + 16u);
}

// What could not be opened was never written: whatever holds the name stays.
TEST(ScreenshotFile, ANameThatCannotBeOpenedIsLeftAlone)
{
    testutil::TempDir dir;
    testutil::ScopedWorkingDirectory cwd(dir.Path());
    fs::create_directory("Shot0001.TGA");
    EXPECT_FALSE(WriteScreenshotTga("Shot0001.TGA", 2, 2, std::vector<uint32_t>(4)));
    EXPECT_TRUE(fs::is_directory("Shot0001.TGA"));
}

}  // namespace
}  // namespace zk
