// The settings file on its own: the byte layout, round trips, what the reader rejects, where
// the file lives and how it is replaced.

#include "game/app/tests/AppTestSupport.h"

#include <sys/resource.h>

#include <cmath>
#include <csignal>
#include <cstring>
#include <limits>
#include <optional>

namespace zk {
namespace {

using apptest::ReadBytes;
using apptest::SampleRecord;
using apptest::WriteBytes;

int32_t IntAt(const std::vector<uint8_t>& bytes, size_t offset) {
    uint32_t u = 0;
    for (size_t i = 0; i < 4; ++i) u |= static_cast<uint32_t>(bytes.at(offset + i)) << (8 * i);
    return static_cast<int32_t>(u);
}

float FloatAt(const std::vector<uint8_t>& bytes, size_t offset) {
    const int32_t bits = IntAt(bytes, offset);
    float v = 0.0f;
    std::memcpy(&v, &bits, 4);
    return v;
}

void PutInt(std::vector<uint8_t>& bytes, size_t offset, int32_t v) {
    for (size_t i = 0; i < 4; ++i) bytes.at(offset + i) = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
}

void PutFloat(std::vector<uint8_t>& bytes, size_t offset, float v) {
    int32_t bits = 0;
    std::memcpy(&bits, &v, 4);
    PutInt(bytes, offset, bits);
}

void ExpectSameRecord(const SettingsRecord& a, const SettingsRecord& b) {
    EXPECT_EQ(EncodeSettings(a), EncodeSettings(b));
    EXPECT_EQ(a.adapterName, b.adapterName);
    EXPECT_EQ(a.playerName, b.playerName);
    for (size_t i = 0; i < a.highscores.size(); ++i) EXPECT_EQ(a.highscores[i], b.highscores[i]) << "row " << i;
}

// Field offsets with an adapter name of n bytes, as the file lays them out.
TEST(SettingsFile, WrittenFileFollowsTheLayout) {
    for (const char* adapter : {"", "GL 3.3"}) {
        SCOPED_TRACE(adapter);
        SettingsRecord r = SampleRecord();
        r.adapterName = adapter;
        const std::vector<uint8_t> bytes = EncodeSettings(r);
        const size_t n = std::strlen(adapter);

        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 3), "QM ");
        EXPECT_EQ(IntAt(bytes, 3), 0x100);
        EXPECT_EQ(IntAt(bytes, 7), static_cast<int32_t>(n));
        EXPECT_EQ(std::string(bytes.begin() + 11, bytes.begin() + 11 + static_cast<long>(n)), adapter);

        const struct {
            size_t offset;
            int32_t value;
        } ints[] = {{11, r.width},          {15, r.height},        {19, r.bitsPerPixel},        {23, r.textureDetail},
                    {27, r.storedIntA},     {39, r.storedIntB},    {43, r.storedIntC},          {47, r.videoOption},
                    {51, r.ground},         {55, r.textureCompression}, {59, r.mipmap},         {91, r.invertPitch},
                    {95, r.controlScheme},  {99, r.highestUnlockedMission}, {103, r.runningMission}, {107, r.fighterSlot}};
        for (const auto& f : ints) EXPECT_EQ(IntAt(bytes, f.offset + n), f.value) << "offset " << f.offset;
        const struct {
            size_t offset;
            float value;
        } floats[] = {{31, r.viewDistance},   {35, r.storedFloat},       {63, r.effectsVolume},
                      {67, r.cockpitVolume},  {71, r.thirdVolume},       {75, r.musicVolume},
                      {79, r.listenerUpdate}, {83, r.mouseSensitivityX}, {87, r.mouseSensitivityY}};
        for (const auto& f : floats) EXPECT_EQ(FloatAt(bytes, f.offset + n), f.value) << "offset " << f.offset;

        // The player name and the highscores are stored bit-inverted, name, aircraft, score.
        size_t at = 111 + n;
        auto expectEncoded = [&bytes, &at](const SharedString& text) {
            ASSERT_EQ(IntAt(bytes, at), text.Length());
            at += 4;
            for (char c : text.View()) EXPECT_EQ(bytes.at(at++), static_cast<uint8_t>(~static_cast<uint8_t>(c)));
        };
        expectEncoded(r.playerName);
        for (const HighscoreRow& row : r.highscores) {
            expectEncoded(row.name);
            expectEncoded(row.aircraft);
            expectEncoded(row.score);
        }
        // Then the pitch swap, last.
        EXPECT_EQ(IntAt(bytes, at), r.playerOption);
        EXPECT_EQ(at + 4, bytes.size());
    }
}

TEST(SettingsFile, EveryValueRoundTrips) {
    const SettingsRecord written = SampleRecord();
    // The writer gives the file built field by field, and the reader reads that file back.
    EXPECT_EQ(EncodeSettings(written), apptest::SampleFile());
    SettingsRecord read;
    ASSERT_EQ(DecodeSettings(apptest::SampleFile(), read), SettingsCheck::Ok);
    ExpectSameRecord(read, written);
    // Bytes above 127 come back as they were.
    EXPECT_EQ(read.playerName.View(), std::string_view("J\xfcrgen \xff\x80"));
    EXPECT_EQ(read.width, 1024);
    EXPECT_EQ(read.storedFloat, 3.5f);
    EXPECT_EQ(read.highscores[9].score, "910");
}

TEST(SettingsFile, HeaderChecks) {
    std::vector<uint8_t> good = apptest::SampleFile();
    std::vector<uint8_t> version = good;
    PutInt(version, 3, 0x101);
    std::vector<uint8_t> magic = good;
    magic[2] = 'S';
    const std::vector<uint8_t> nine(good.begin(), good.begin() + 9);
    const std::vector<uint8_t> ten(good.begin(), good.begin() + 10);

    EXPECT_EQ(CheckSettingsHeader(good), SettingsCheck::Ok);
    EXPECT_EQ(CheckSettingsHeader(version), SettingsCheck::WrongVersion);
    EXPECT_EQ(CheckSettingsHeader(magic), SettingsCheck::NotQms);
    EXPECT_EQ(CheckSettingsHeader(nine), SettingsCheck::NotQms);
    EXPECT_EQ(CheckSettingsHeader(std::vector<uint8_t>{}), SettingsCheck::NotQms);
    // Ten bytes pass the header check but hold no settings.
    EXPECT_EQ(CheckSettingsHeader(ten), SettingsCheck::Ok);
    SettingsRecord r;
    EXPECT_EQ(DecodeSettings(version, r), SettingsCheck::WrongVersion);
    EXPECT_EQ(DecodeSettings(ten, r), SettingsCheck::NotQms);
}

// A file that ends early anywhere, inside a field or between two, is rejected whole and leaves
// the record untouched; but one that ends with the highscores is a file from before the pitch
// swap was kept.
TEST(SettingsFile, FilesCutAnywhereAreRejected) {
    const std::vector<uint8_t> full = apptest::SampleFile();
    const size_t highscoresEnd = full.size() - 4;
    for (size_t length = 0; length < full.size(); ++length) {
        if (length == highscoresEnd) continue;
        SettingsRecord r;
        r.ground = 99;
        ASSERT_NE(DecodeSettings(std::span(full.data(), length), r), SettingsCheck::Ok) << length;
        ASSERT_EQ(r.ground, 99) << length;
    }
    // Read whole, the swap off.
    SettingsRecord older;
    older.playerOption = 1;
    ASSERT_EQ(DecodeSettings(std::span(full.data(), highscoresEnd), older), SettingsCheck::Ok);
    EXPECT_EQ(older.playerOption, 0);
    EXPECT_EQ(older.highscores[9].score, "910");
    // Bytes after the pitch swap are not part of the settings.
    std::vector<uint8_t> longer = full;
    longer.push_back(0x55);
    SettingsRecord r;
    EXPECT_EQ(DecodeSettings(longer, r), SettingsCheck::Ok);
    EXPECT_EQ(r.playerOption, 1);
    // A swap other than 0 or 1 is damage.
    std::vector<uint8_t> wrong = full;
    PutInt(wrong, highscoresEnd, 2);
    EXPECT_EQ(DecodeSettings(wrong, r), SettingsCheck::NotQms);
}

// One field changed in a good file (offsets with the sample's 16-byte adapter name).
TEST(SettingsFile, ValuesOutsideTheirRangesAreRejected) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const size_t n = SampleRecord().adapterName.View().size();
    struct Case {
        const char* what;
        size_t offset;
        std::optional<int32_t> i;
        std::optional<float> f;
        bool accepted;
    };
    const Case cases[] = {
        {"adapter name longer than the file", 7, 100000, {}, false},
        {"adapter name negative", 7, -1, {}, false},
        {"texture detail 3", 23 + n, 3, {}, false},
        {"texture detail -1", 23 + n, -1, {}, false},
        {"texture detail 2", 23 + n, 2, {}, true},
        {"view distance NaN", 31 + n, {}, nan, false},
        {"view distance 1.5", 31 + n, {}, 1.5f, false},
        {"stored float infinite", 35 + n, {}, -inf, false},
        {"stored float NaN", 35 + n, {}, nan, false},
        {"stored float 5", 35 + n, {}, 5.0f, true},
        {"video option 4", 47 + n, 4, {}, false},
        {"ground any", 51 + n, -3, {}, true},
        {"compression 2", 55 + n, 2, {}, false},
        {"mipmap -1", 59 + n, -1, {}, false},
        {"effects 1.01", 63 + n, {}, 1.01f, false},
        {"cockpit -0.01", 67 + n, {}, -0.01f, false},
        {"third infinite", 71 + n, {}, inf, false},
        {"music 0", 75 + n, {}, 0.0f, true},
        {"music 1", 75 + n, {}, 1.0f, true},
        {"listener NaN", 79 + n, {}, nan, false},
        {"mouse x 2", 83 + n, {}, 2.0f, false},
        {"mouse y -1", 87 + n, {}, -1.0f, false},
        {"invert pitch 2", 91 + n, 2, {}, false},
        {"control scheme 3", 95 + n, 3, {}, false},
        {"control scheme -1", 95 + n, -1, {}, false},
        {"control scheme 2", 95 + n, 2, {}, true},
        {"highest unlocked -1", 99 + n, -1, {}, false},
        {"highest unlocked above the missions", 99 + n, 1000, {}, true},
        {"running mission -1", 103 + n, -1, {}, false},
        {"fighter slot -1", 107 + n, -1, {}, false},
        {"player name longer than the file", 111 + n, 5000, {}, false},
        {"player name negative", 111 + n, -5, {}, false},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = apptest::SampleFile();
        if (c.i) PutInt(bytes, c.offset, *c.i);
        if (c.f) PutFloat(bytes, c.offset, *c.f);
        SettingsRecord r;
        EXPECT_EQ(DecodeSettings(bytes, r) == SettingsCheck::Ok, c.accepted) << c.what;
    }
}

// A highscore string that claims more bytes than are left, at the very end of the file.
TEST(SettingsFile, LastStringLongerThanTheBytesLeftIsRejected) {
    SettingsRecord record = SampleRecord();
    record.highscores.back().score = "";
    std::vector<uint8_t> bytes = EncodeSettings(record);
    bytes.resize(bytes.size() - 4);  // a file from before the pitch swap was kept
    PutInt(bytes, bytes.size() - 4, 1);
    SettingsRecord r;
    EXPECT_EQ(DecodeSettings(bytes, r), SettingsCheck::NotQms);
}

TEST(SettingsFile, PathFollowsTheUsersConfigFolder) {
    struct Case {
        const char* xdg;
        const char* home;
        const char* expected;
    };
    const Case cases[] = {
        {"/cfg/me", "/home/me", "/cfg/me/corvane2/Default.QMS"},
        {nullptr, "/home/me", "/home/me/.config/corvane2/Default.QMS"},
        {"", "/home/me", "/home/me/.config/corvane2/Default.QMS"},
        {"relative/cfg", "/home/me", "/home/me/.config/corvane2/Default.QMS"},
    };
    const std::string oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    const char* oldXdg = std::getenv("XDG_CONFIG_HOME");
    const std::string savedXdg = oldXdg ? oldXdg : "";
    for (const Case& c : cases) {
        if (c.xdg) {
            ::setenv("XDG_CONFIG_HOME", c.xdg, 1);
        } else {
            ::unsetenv("XDG_CONFIG_HOME");
        }
        ::setenv("HOME", c.home, 1);
        EXPECT_EQ(SettingsFilePath(), c.expected) << (c.xdg ? c.xdg : "(unset)");
    }
    ::setenv("HOME", oldHome.c_str(), 1);
    if (oldXdg) {
        ::setenv("XDG_CONFIG_HOME", savedXdg.c_str(), 1);
    } else {
        ::unsetenv("XDG_CONFIG_HOME");
    }
}

std::vector<std::string> FolderEntries(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(SettingsFile, ReplacingWritesTheWholeFileOrNothing) {
    apptest::ScratchTree tree;
    const std::filesystem::path file = tree.SettingsFile();
    const std::vector<uint8_t> first = EncodeSettings(SampleRecord());
    std::string why;

    // The folder is made on the first save.
    ASSERT_TRUE(ReplaceFile(file.string(), first, &why)) << why;
    EXPECT_EQ(ReadBytes(file), first);
    std::vector<uint8_t> read;
    ASSERT_TRUE(ReadWholeFile(file.string(), read));
    EXPECT_EQ(read, first);

    SettingsRecord other = SampleRecord();
    other.playerName = SharedString(std::string(3000, 'x').c_str());  // larger than the limit below
    const std::vector<uint8_t> second = EncodeSettings(other);
    ASSERT_TRUE(ReplaceFile(file.string(), second, &why)) << why;
    EXPECT_EQ(ReadBytes(file), second);

    // A write that fails halfway (the file-size limit stands in for a full disk) leaves the old
    // file and no temporary file.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 1000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    SettingsRecord third = other;
    third.playerName = SharedString(std::string(3000, 'y').c_str());
    const bool replaced = ReplaceFile(file.string(), EncodeSettings(third), &why);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(replaced);
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(ReadBytes(file), second);
    EXPECT_EQ(FolderEntries(file.parent_path()), std::vector<std::string>{"Default.QMS"});

    // A folder that cannot be made (a file stands in its way).
    WriteBytes(tree.Root() / "blocked", {1});
    EXPECT_FALSE(ReplaceFile((tree.Root() / "blocked" / "corvane2" / "Default.QMS").string(), first, &why));
}

}  // namespace
}  // namespace zk
