/*
 * Checks loading of language files into a text table that several language sets can share.
 * WriteLanguageFile or hand-made bytes produce a file, LanguageSet::Load fills the table from it,
 * and GetText looks texts up by key. Later loads into the same table overwrite texts in place, so
 * strings handed out earlier change too, while a rejected file leaves the table untouched. The
 * recorder captures log lines, because the tests also fix how many are written, at what level and
 * with which words.
 */
#include "engine/core/Debugger.h"
#include "engine/core/LanguageSet.h"
#include "tools/writers/LanguageFileWriter.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using zk::LanguageFile;
using zk::LanguageSet;
using zk::SharedString;
using zk::TextTable;
using Bytes = std::vector<unsigned char>;

class LanguageSetTest : public ::testing::Test {
protected:
    void SetUp() override {
        zk::Debugger::SetRecorder([this](int level, std::string_view line) { log_.emplace_back(level, line); });
    }
    void TearDown() override { zk::Debugger::SetRecorder(nullptr); }

    std::string WriteFile(const std::string& name, const LanguageFile& file) {
        std::string path = dir_.Path(name);
        // EXPECT is needed here because ASSERT_TRUE does not compile in a function that returns a
        // value; after a failed write the test goes on.
        EXPECT_TRUE(zk::WriteLanguageFile(path.c_str(), file));
        return path;
    }

    testutil::TempDir dir_;
    std::vector<std::pair<int, std::string>> log_;
};

TEST_F(LanguageSetTest, PlainAndEncodedFilesRoundTrip) {
    for (int32_t version : {0x1000, 0x2000}) {
        LanguageFile file;
        file.version = version;
        file.info = "info text";
        file.name = "English";
        // Negative keys and empty texts are valid, and the explicit length 4 keeps the zero byte
        // inside the text of key 561.
        file.entries = {{165, "Quit?"}, {560, "Yes"}, {561, SharedString(std::string_view("N\0o\xff", 4))}, {-4, ""}};
        std::string path = WriteFile("lang.zkl", file);

        SharedString name;
        ASSERT_TRUE(LanguageSet::ReadHeader(path.c_str(), name));
        EXPECT_EQ(name, "English");

        TextTable table;
        LanguageSet set = LanguageSet::Load(path.c_str(), &table);
        ASSERT_TRUE(set.IsLoaded()) << version;
        EXPECT_EQ(set.name, "English");
        EXPECT_EQ(set.info, "info text");
        EXPECT_EQ(table.size(), 4u);
        for (const auto& [key, text] : file.entries) EXPECT_EQ(set.GetText(key), text) << key;
    }
    EXPECT_TRUE(log_.empty());
}

TEST_F(LanguageSetTest, EncodedNameBytes) {
    // "ZK2", version 0x2000, info "", name 05 00 00 00 + inverted "ALPHA", no entries.
    Bytes bytes = {'Z', 'K', '2', 0x00, 0x20, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0};
    // The operand is promoted to int before ~, so the outer cast brings it back to one byte: 'A'
    // 0x41 becomes 0xBE.
    for (char c : std::string("ALPHA")) bytes.push_back(static_cast<unsigned char>(~static_cast<unsigned char>(c)));
    bytes.insert(bytes.end(), {0, 0, 0, 0});
    dir_.WriteBytes("alpha.zkl", bytes);
    SharedString name;
    ASSERT_TRUE(LanguageSet::ReadHeader(dir_.Path("alpha.zkl").c_str(), name));
    EXPECT_EQ(name, "ALPHA");
}

TEST_F(LanguageSetTest, SecondLanguageReplacesTextsInPlace) {
    TextTable table;
    LanguageFile first;
    first.name = "One";
    // Key 1003 appears twice, and the later entry in the file is the one that stays.
    first.entries = {{1001, "Start"}, {1002, "Only in first"}, {1003, "same key"}, {1003, "second wins"}};
    LanguageSet a = LanguageSet::Load(WriteFile("one.zkl", first).c_str(), &table);
    ASSERT_TRUE(a.IsLoaded());
    EXPECT_EQ(a.GetText(1003), "second wins");

    SharedString label = a.GetText(1001);  // a menu label built earlier
    // Asking for an absent key yields a placeholder that stays tied to that key: loading key 77
    // later changes this copy as well.
    SharedString placeholder = a.GetText(77);
    EXPECT_EQ(placeholder, "Undefined key 77");

    LanguageFile second;
    second.version = 0x1000;
    second.name = "Two";
    second.entries = {{1001, "Beginnen"}, {77, "Now defined"}};
    LanguageSet b = LanguageSet::Load(WriteFile("two.zkl", second).c_str(), &table);
    ASSERT_TRUE(b.IsLoaded());
    EXPECT_EQ(label, "Beginnen");
    EXPECT_EQ(placeholder, "Now defined");
    // The second file lacks key 1002, so the text from the first one stays: a load merges and does
    // not clear the table.
    EXPECT_EQ(b.GetText(1002), "Only in first");
}

TEST_F(LanguageSetTest, MissingKeyWarnsOnce) {
    TextTable table;
    LanguageSet set(&table);
    EXPECT_EQ(set.name, "None");
    EXPECT_EQ(set.GetText(77), "Undefined key 77");
    EXPECT_EQ(set.GetText(77), "Undefined key 77");
    ASSERT_EQ(log_.size(), 1u);
    EXPECT_EQ(log_[0], std::make_pair(2, std::string("ENGINE: Requested key 77 is not in language")));
}

TEST_F(LanguageSetTest, BadFilesAreRejectedWholeWithOneLine) {
    LanguageFile good;
    good.name = "Good";
    good.entries = {{1, "one"}, {2, "two"}};
    const Bytes valid = [&] {
        WriteFile("valid.zkl", good);
        return dir_.ReadBytes("valid.zkl");
    }();
    // Offsets in the valid file: header 7, info 4 bytes (""), name 4 + 4 bytes, count at 19.
    ASSERT_EQ(valid[19], 2);

    Bytes hugeCount = valid;
    hugeCount.resize(23 + 4);  // count and part of the first entry
    // The count becomes little-endian 0x7fffffff with just four bytes behind it, so a loader
    // cannot take it at face value.
    hugeCount[19] = 0xff;
    hugeCount[20] = 0xff;
    hugeCount[21] = 0xff;
    hugeCount[22] = 0x7f;
    Bytes negativeCount = valid;
    // Sets the sign bit: 02 00 00 80 reads as a negative 32-bit count.
    negativeCount[22] = 0x80;
    Bytes truncated(valid.begin(), valid.end() - 1);
    Bytes longText = valid;
    // Changes the length from 3 to 255 while three bytes remain.
    longText[valid.size() - 4 - 3 + 0] = 0xff;  // the last text's length: "two" is the last 3 bytes
    Bytes badMagic = valid;
    badMagic[2] = '3';
    Bytes badVersion = valid;
    badVersion[4] = 0x30;

    struct Case {
        const char* name;
        Bytes bytes;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"nine bytes", Bytes(valid.begin(), valid.begin() + 9), "Failed loading language set %s"},
        {"huge count", hugeCount, "Failed loading language set %s"},
        {"negative count", negativeCount, "Failed loading language set %s"},
        {"truncated", truncated, "Failed loading language set %s"},
        {"long text", longText, "Failed loading language set %s"},
        {"magic", badMagic, "%s is NOT a ZKL file"},
        {"version", badVersion, "%s is of an unsupported version"},
    };
    for (const Case& c : cases) {
        log_.clear();
        dir_.WriteBytes("bad.zkl", c.bytes);
        const std::string path = dir_.Path("bad.zkl");
        TextTable table;
        // Key 1 is also in the good file. In the truncated case its entry is intact and comes
        // first, so storing entries while still reading would overwrite "kept".
        table[1] = "kept";
        LanguageSet set = LanguageSet::Load(path.c_str(), &table);
        EXPECT_FALSE(set.IsLoaded()) << c.name;
        EXPECT_EQ(set.name, "None") << c.name;
        EXPECT_EQ(table.size(), 1u) << c.name;
        EXPECT_EQ(table[1], "kept") << c.name;
        std::string expected = c.message;
        expected.replace(expected.find("%s"), 2, path);
        ASSERT_EQ(log_.size(), 1u) << c.name;
        EXPECT_EQ(log_[0], std::make_pair(0, expected)) << c.name;
        SharedString name;
        // These three damage the header itself. In the other cases the damage starts at the entry
        // count or later, behind the name that ReadHeader returns, so no result is asserted.
        if (std::string(c.name) == "magic" || std::string(c.name) == "version" || std::string(c.name) == "nine bytes") {
            EXPECT_FALSE(LanguageSet::ReadHeader(path.c_str(), name)) << c.name;
        }
    }
    log_.clear();
    TextTable table;
    EXPECT_FALSE(LanguageSet::Load(dir_.Path("missing.zkl").c_str(), &table).IsLoaded());
    ASSERT_EQ(log_.size(), 1u);
}

}  // namespace
