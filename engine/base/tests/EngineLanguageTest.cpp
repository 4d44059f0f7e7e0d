/*
 * Checks which language files an engine finds under Misc, which one it loads at construction and
 * how it switches to another by name. The lookup is relative to the working directory, so the
 * fixture moves each test into its own temporary one and goes back afterwards. Files must be
 * written before the Engine is constructed, because the tests expect the lists to be filled as
 * soon as the constructor returns.
 */
#include "engine/core/FileWriter.h"
#include "engine/base/tests/EngineTestDoubles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <system_error>

#include <unistd.h>

namespace zk {
namespace {

namespace fs = std::filesystem;

// Languages are found under Misc in the working directory: each test gets an empty one.
class EngineLanguageTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = fs::current_path();
        // Process id plus test name keeps runs at the same time out of each other's directories.
        dir_ = fs::temp_directory_path() / ("zk_lang_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "Misc");
        fs::current_path(dir_);
    }
    void TearDown() override {
        fs::current_path(previous_);
        // With an error code, a failed cleanup is ignored instead of throwing out of TearDown.
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    // Writes a file with a single text: the bytes ZK2, an int, "info", the language name, 1, then
    // one key and its text. A failed ASSERT returns from this helper only, so the calling test
    // carries on.
    static void WriteLanguage(const char* path, const char* languageName, int32_t key, const char* text) {
        FileWriter writer(path);
        writer.Write("ZK2", 3);
        writer.WriteInt(0x1000);
        writer.WriteString("info");
        writer.WriteString(languageName);
        writer.WriteInt(1);
        writer.WriteInt(key);
        writer.WriteString(text);
        ASSERT_TRUE(writer.Close());
    }

    fs::path previous_;
    fs::path dir_;
};

TEST_F(EngineLanguageTest, FindsValidFilesLoadsTheDefaultAndSelectsByName) {
    WriteLanguage("Misc/English.zkl", "English", 1001, "Start");
    WriteLanguage("Misc/GermanDefault.ZKL", "Deutsch", 1001, "Starten");
    {
        // Starts with other bytes than ZK2, so it must be missing from both lists even though its
        // extension fits.
        FileWriter junk("Misc/Broken.ZKL");
        junk.Write("NOPE", 4);
    }
    testing::LogCapture capture;
    testing::CallLog log;
    testing::ScriptedInput input(&log);

    Engine engine;
    EXPECT_EQ(engine.languageFiles.size(), 2u);
    EXPECT_EQ(engine.languageNames.size(), 2u);
    for (const SharedString& path : engine.languageFiles) {
        SharedString upper(path.View());
        upper.ToUpper();
        EXPECT_EQ(path, upper);
    }
    EXPECT_EQ(engine.language.name, "Deutsch");
    const SharedString label = engine.language.GetText(1001);  // shares the table's text
    EXPECT_EQ(label, "Starten");

    // The odd capitals show that selection by name ignores case.
    engine.Init(nullptr, nullptr, &input, "eNgLiSh");
    EXPECT_EQ(engine.language.name, "English");
    EXPECT_EQ(label, "Start");  // replaced in place
    EXPECT_EQ(input.language, &engine.language);

    // An unknown name is refused and leaves the language chosen before in place.
    EXPECT_FALSE(engine.SelectLanguage("Klingon"));
    EXPECT_EQ(engine.language.name, "English");
    EXPECT_EQ(capture.Count("ENGINE: Found language English"), 1);
}

TEST_F(EngineLanguageTest, NoLanguageFilesLoadNothing) {
    Engine engine;
    EXPECT_TRUE(engine.languageFiles.empty());
    EXPECT_EQ(engine.language.name, "None");
    EXPECT_FALSE(engine.SelectLanguage("English"));
}

}  // namespace
}  // namespace zk
