// Mission files: what the writer puts where and how it numbers objects, the settings and root read
// back and written again byte for byte, and the demo missions of the data tool.
#include "game/mission/Mission.h"

#include "engine/core/ClassRegistry.h"
#include "engine/core/FileReadArchive.h"
#include "engine/core/FileStream.h"
#include "engine/core/LanguageSet.h"
#include "engine/core/ObjectIdMap.h"
#include "engine/render/tests/TextureTestSupport.h"
#include "tools/datagen/Areas.h"
#include "tools/datagen/DataTree.h"
#include "tools/datagen/World.h"
#include "tools/writers/ArchiveWriter.h"
#include "tools/writers/MissionWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace zk::mission {
namespace {

int32_t IntAt(const std::vector<uint8_t>& bytes, size_t at)
{
    int32_t v = 0;
    std::memcpy(&v, bytes.data() + at, sizeof v);
    return v;
}

std::vector<uint8_t> FileBytes(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The two top objects of a mission file as the game reads them; both null when it is not one.
struct ReadBack {
    explicit ReadBack(const char* path)
    {
        ids.Bind(0, nullptr);
        RegisterMissionClasses(classes);
        FileReadArchive archive(SharedString(path), ids, classes);
        Serializable* first = archive.ReadObject();
        if (first != nullptr)
            first->AddRef();
        Serializable* second = archive.ReadObject();
        if (second != nullptr)
            second->AddRef();
        settings = dynamic_cast<MissionSettings*>(first);
        root = dynamic_cast<Mission*>(second);
        atEnd = archive.Stream().Remaining() == 0;
    }
    ~ReadBack()
    {
        if (root != nullptr)
            root->Release();
        if (settings != nullptr)
            settings->Release();
    }

    ObjectIdMap ids;
    ClassRegistry classes;
    MissionSettings* settings = nullptr;
    Mission* root = nullptr;
    bool atEnd = false;
};

class MissionFileTest : public ::testing::Test {
protected:
    MissionFileTest() { std::filesystem::create_directories("Misc"); }

    zk::testing::DataDir data;
};

TEST_F(MissionFileTest, NewObjectsAreNumberedInTheOrderTheyFirstAppearAndLaterOnlyReferredTo)
{
    MissionWriter writer;
    MissionRecord* settings = writer.Settings(MissionSettingsFields{});
    // Two records of a later class, the first listed twice and before the second.
    MissionRecord* x = writer.Add(24);
    x->Int(7);
    MissionRecord* y = writer.Add(24);
    y->Int(8);
    MissionRecord* root = writer.Root(settings, {x, y, x}, 1.5f);
    const std::vector<uint8_t> bytes = writer.EncodeMission(settings, root);

    // The settings: id 1, class 1, four empty strings, three ints and a vector.
    const size_t settingsSize = 8 + 4 * 4 + 3 * 4 + 12;
    ASSERT_EQ(bytes.size(), settingsSize + 8 + 4 + 4 + 12 + 12 + 4 + 4);
    EXPECT_EQ(IntAt(bytes, 0), 1);
    EXPECT_EQ(IntAt(bytes, 4), 1);
    size_t at = settingsSize;
    const int32_t expected[] = {2, 0, 1, 3, 3, 24, 7, 4, 24, 8, 3};
    for (int32_t v : expected) {
        EXPECT_EQ(IntAt(bytes, at), v) << at;
        at += 4;
    }
    float clock = 0.0f;
    std::memcpy(&clock, bytes.data() + at, sizeof clock);
    EXPECT_FLOAT_EQ(clock, 1.5f);

    // A class the game does not have is not written.
    MissionWriter other;
    EXPECT_TRUE(other.Encode({other.Add(MissionWriter::ClassCount)}).empty());
}

TEST_F(MissionFileTest, TheSettingsAndRootReadBackAndWriteTheSameBytesAgain)
{
    MissionWriter writer;
    MissionSettingsFields fields;
    fields.firstText = "Air patrol";
    fields.briefingKey = 31000;
    fields.secondValue = -4;
    fields.mapKind = 2;
    fields.loadingPicture = "Brief.ZKT";
    fields.playerStart = Vector3(100.0f, 2500.0f, -300.0f);
    fields.secondText = "unused";
    fields.skyName = "Evening";
    MissionRecord* settings = writer.Settings(fields);
    MissionRecord* root = writer.Root(settings, {}, 0.25f);
    ASSERT_TRUE(writer.Write(SharedString("Misc/Written.YPM"), {settings, root}));
    const std::vector<uint8_t> bytes = FileBytes("Misc/Written.YPM");
    EXPECT_EQ(bytes, writer.EncodeMission(settings, root));

    ReadBack read("Misc\\Written.YPM");
    ASSERT_NE(read.settings, nullptr);
    ASSERT_NE(read.root, nullptr);
    EXPECT_TRUE(read.atEnd);
    const MissionSettings& s = *read.settings;
    EXPECT_EQ(s.firstText.View(), "Air patrol");
    EXPECT_EQ(s.briefingKey, 31000);
    EXPECT_EQ(s.secondValue, -4);
    EXPECT_EQ(s.mapKind, 2);
    EXPECT_EQ(s.loadingPicture.View(), "Brief.ZKT");
    EXPECT_FLOAT_EQ(s.playerStart.x, 100.0f);
    EXPECT_FLOAT_EQ(s.playerStart.y, 2500.0f);
    EXPECT_FLOAT_EQ(s.playerStart.z, -300.0f);
    EXPECT_EQ(s.secondText.View(), "unused");
    EXPECT_EQ(s.skyName.View(), "Evening");
    EXPECT_EQ(read.root->settings, read.settings);
    EXPECT_TRUE(read.root->runningObjects.empty());
    EXPECT_FLOAT_EQ(read.root->GetTime(), 0.25f);
    EXPECT_EQ(read.root->GetMapKind(), 2);

    // The game's own classes write what they read.
    {
        ObjectIdMap ids;
        ids.Bind(0, nullptr);
        ClassRegistry classes;
        RegisterMissionClasses(classes);
        FileWriteArchive out(SharedString("Misc/Again.YPM"), ids, classes);
        ASSERT_TRUE(out.WriteObject(read.settings));
        ASSERT_TRUE(out.WriteObject(read.root));
        ASSERT_TRUE(out.Close());
    }
    EXPECT_EQ(FileBytes("Misc/Again.YPM"), bytes);
}

TEST_F(MissionFileTest, TheShippedMissionsAreInCampaignOrderWithTheNetworkMapsFirstAndTheirBriefings)
{
    datagen::DataTree tree(".");
    ASSERT_TRUE(tree.CreateFolders());
    datagen::Missions(tree);
    datagen::EnglishTexts(tree);
    ASSERT_TRUE(tree.Ok());

    const std::vector<SharedString> files = ListFiles(SharedString("Misc\\*.YPM"), true);
    ASSERT_EQ(files.size(), 6u);
    TextTable texts;
    LanguageSet language(SharedString("Misc\\Default.ZKL"), &texts);
    ASSERT_TRUE(language.IsLoaded());
    for (size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i].CStr());
        ReadBack read(("Misc\\" + std::string(files[i].View())).c_str());
        ASSERT_NE(read.settings, nullptr);
        ASSERT_NE(read.root, nullptr);
        EXPECT_TRUE(read.atEnd);
        EXPECT_EQ(read.root->settings, read.settings);
        const MissionSettings& s = *read.settings;
        // Positions 0, 1, 2 are the network maps air, land and sea; the campaign goes round again.
        EXPECT_EQ(s.mapKind, static_cast<int32_t>(i % 3));
        // One of the two skies the data tool draws.
        EXPECT_TRUE(s.skyName.View() == "Clear" || s.skyName.View() == "Evening") << s.skyName.CStr();
        // Clear of the ground and the sea, and low enough that the flight model does not push a
        // Tornado's nose down (above 0.55 of its ceiling of 12000).
        // The land zone's sea lies far below the others'.
        const float aboveSea = s.mapKind == 1 ? datagen::world::AboveSea(s.playerStart.y) : s.playerStart.y;
        EXPECT_GE(aboveSea, 1500.0f);
        EXPECT_LE(aboveSea, 6000.0f);
        EXPECT_LE(s.playerStart.y, 6000.0f);
        // On the land map the start lies out of every ground defence's reach (8000) for the first
        // twenty seconds: flown hands off, the aircraft goes straight south (-z) some 22000.
        if (s.mapKind == 1)
            for (const TurretFileEntry& place : datagen::world::BuildTurretPlaces()) {
                const float dx = place.x - s.playerStart.x;
                const float dz = place.y - s.playerStart.z;
                const float along = std::clamp(dz, -22000.0f, 0.0f);
                EXPECT_GT(std::hypot(dx, dz - along), 8000.0f) << place.name.CStr();
            }
        // The selection's label of mission i and the twenty briefing lines the file names.
        EXPECT_EQ(s.briefingKey, 31000 + 1000 * static_cast<int32_t>(i));
        for (int32_t k = 0; k < 20; ++k)
            EXPECT_EQ(texts.count(s.briefingKey + k), 1u) << k;
        EXPECT_FALSE(texts[s.briefingKey].IsEmpty());
        EXPECT_FALSE(texts[s.briefingKey + 1].IsEmpty());
    }
    // The land mission starts with the village ahead, some 24 kilometres on.
    ReadBack land("Misc\\Mission02.YPM");
    ASSERT_NE(land.settings, nullptr);
    const Vector3 village(-2500.0f, datagen::world::kSeaLevel + 18.4f, -18500.0f);
    const float dx = land.settings->playerStart.x - village.x;
    const float dz = land.settings->playerStart.z - village.z;
    EXPECT_LT(std::sqrt(dx * dx + dz * dz), 25000.0f);
    EXPECT_GT(dz, 0.0f) << "the village lies ahead, south of the start";
}

} // namespace
} // namespace zk::mission
