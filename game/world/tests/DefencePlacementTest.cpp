/*
 * Builds World objects from placement files written into a scratch data folder and checks which
 * defence units come out, in what order and with which log lines. The fixture first measures how
 * many random draws a World takes before placement, and the tests then pick a seed that makes the
 * placement draws even or odd as needed. Recording services stand in for real units, so names,
 * pending positions and call order can be read back. Seeding has to come directly before the World
 * under test is built, since any draw in between shifts the pattern. The last test checks the byte
 * layout that the file writer produces.
 */
#include "game/world/interfaces/GunTurretInterface.h"
#include "game/world/interfaces/SamSiteInterface.h"
#include "game/world/World.h"
#include "game/world/testing/RecordingServices.h"
#include "game/world/tests/WorldTestSupport.h"
#include "tools/writers/TurretFileWriter.h"

#include "engine/core/Random.h"
#include "engine/render/tests/FacilityTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zk {
namespace {

using testing::LogCapture;
using testing::RecordingDefence;
using testing::ScopedRecordingServices;

const Vector3 Centre = World::DefenceExclusionCentre();

// A file entry at a world position (the file swaps the second and third coordinates).
TurretFileEntry At(const char* name, const Vector3& world)
{
    return TurretFileEntry{name, world.x, world.z, world.y};
}

// Draws a World takes before it reads the placement file (the sea surfaces' waves), once the
// program-wide objects exist: found by matching the values that follow against a fresh sequence.
int DrawsBeforePlacement()
{
    // If a World consumed three values, a and b equal sequence[3] and sequence[4], and the result
    // is 3. Two neighbouring values are matched because a single one may recur earlier in the
    // sequence. The probe must run while there is no placement file, or the placement's own draws
    // would be counted too.
    Random::Seed(1);
    { World probe; }
    const int a = Random::Next();
    const int b = Random::Next();
    Random::Seed(1);
    std::vector<int> sequence(200000);
    for (int& v : sequence)
        v = Random::Next();
    for (size_t k = 0; k + 1 < sequence.size(); ++k)
        if (sequence[k] == a && sequence[k + 1] == b)
            return int(k);
    // Not found within the sequence; SetUp turns this into a failed assertion rather than letting
    // tests seed with a wrong offset.
    return -1;
}

// Seeds the generator so that the placement's draws are even where the pattern says so, odd
// elsewhere (found by trying seeds in turn).
void SeedSkipping(const std::vector<bool>& even, int skipped)
{
    // The search has no upper bound and ends only on a match, so patterns should stay short: each
    // further flag roughly doubles the seeds to try, about eight on average for three flags.
    for (uint32_t seed = 1;; ++seed) {
        Random::Seed(seed);
        // Throws away the values the World uses up before placement, so that the flags are
        // compared with the placement's own draws.
        for (int i = 0; i < skipped; ++i)
            Random::Next();
        bool match = true;
        for (size_t i = 0; i < even.size() && match; ++i)
            match = (Random::Next() % 2 == 0) == even[i];
        if (match) {
            // The check itself consumed values, so the generator is rewound for the World built
            // next.
            Random::Seed(seed);
            return;
        }
    }
}

// The downcast is unchecked: it holds only for units that are RecordingDefence objects, so the
// recording services must be in place when the World is built.
template <class Unit>
std::vector<std::string> Names(const std::vector<std::unique_ptr<Unit>>& units)
{
    std::vector<std::string> names;
    for (const auto& u : units)
        names.emplace_back(static_cast<RecordingDefence<Unit>&>(*u).name.View());
    return names;
}

class DefencePlacement : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The program-wide objects are made by the first World, as in every later one of a case.
        { World first; }
        // Measured before any test writes the placement file, and after the first World, whose
        // one-time set-up would otherwise add to the count.
        skipped = DrawsBeforePlacement();
        ASSERT_GE(skipped, 0);
        // Drops what the two set-up Worlds reported, so that exact comparisons in the tests see
        // only their own output.
        capture.lines.clear();
        services.log.clear();
    }
    void SeedForDraws(const std::vector<bool>& even) const { SeedSkipping(even, skipped); }
    void WriteEntries(const std::vector<TurretFileEntry>& entries)
    {
        ASSERT_TRUE(WriteTurretFile(World::DefenceFile, entries));
    }
    // Goes round the writer so that a test can store bytes the writer would not produce, such as a
    // wrong count or a cut entry.
    void WriteBytes(const std::vector<uint8_t>& bytes)
    {
        root.dir_.WriteBytes("Misc/turrets.gtf", std::vector<unsigned char>(bytes.begin(), bytes.end()));
    }
    // Keeps the order of logging; the tests use level 3 for the placement counts and level 1 for
    // the file error.
    std::vector<std::string> Lines(int level) const
    {
        std::vector<std::string> out;
        for (const auto& [l, text] : capture.lines)
            if (l == level)
                out.push_back(text);
        return out;
    }

    testing::ScratchDataRoot root;
    ScopedRecordingServices services;
    LogCapture capture;
    int skipped = 0;
};

TEST_F(DefencePlacement, FilePositionBecomesWorldPositionWithHeightInY)
{
    // The file holds x, z, y, so 1, 2, 3 must arrive as x 1, y 3, z 2. The single odd draw makes
    // the unit a gun turret.
    WriteEntries({{"Gun", 1, 2, 3}});
    SeedForDraws({false});
    World world;
    ASSERT_EQ(world.defencePlacements.size(), 1u);
    EXPECT_EQ(world.defencePlacements[0].name, "Gun");
    const Vector3 p = world.defencePlacements[0].position;
    EXPECT_EQ(p.x, 1.0f);
    EXPECT_EQ(p.y, 3.0f);
    EXPECT_EQ(p.z, 2.0f);
    ASSERT_EQ(world.gunTurrets.size(), 1u);
    EXPECT_EQ(static_cast<testing::RecordingGunTurret&>(*world.gunTurrets[0]).pending.y, 3.0f);
    // The total is logged twice, before and after entries in the zone are removed; here nothing is
    // removed.
    EXPECT_EQ(Lines(3), (std::vector<std::string>{"TOTAL COUNT  1", "TOTAL COUNT  1", "SAMS COUNT  0",
                                                  "GUNS COUNT  1"}));
}

TEST_F(DefencePlacement, ExactlyTheRadiusStaysJustInsideGoes)
{
    struct Case {
        float offset;
        size_t kept;
    };
    // An entry at exactly 5000 is kept and one at 4999.9 is dropped, so the comparison is strict.
    // No seed is needed, because the placement list has the same size whichever kind of unit is
    // drawn.
    for (const Case c : {Case{5000.0f, 1u}, Case{4999.9f, 0u}}) {
        WriteEntries({At("Unit", Centre + Vector3(c.offset, 0, 0))});
        World world;
        EXPECT_EQ(world.defencePlacements.size(), c.kept) << c.offset;
    }
}

TEST_F(DefencePlacement, EntriesInsideTheZoneAreDroppedAndTheRestKeepTheirOrder)
{
    WriteEntries({At("E0", Centre + Vector3(6000, 0, 0)), At("E1", Centre + Vector3(0, 100, 0)),
                  At("E2", Centre + Vector3(0, 0, -4000)), At("E3", Centre + Vector3(0, 0, 7000)),
                  At("E4", {0, 0, 0})});
    // Three flags suffice because only the three surviving entries become units; E1 at distance
    // 100 and E2 at 4000 are gone by then.
    SeedForDraws({true, true, true});
    World world;
    ASSERT_EQ(world.defencePlacements.size(), 3u);
    EXPECT_EQ(Names(world.samSites), (std::vector<std::string>{"E0", "E3", "E4"}));
    EXPECT_TRUE(world.gunTurrets.empty());
    // Distances are all reported before the first deletion, and both deletions name the index from
    // the file: E2 is still 2 although E1 was removed ahead of it.
    EXPECT_EQ(Lines(3), (std::vector<std::string>{"TOTAL COUNT  5", "SAM 1 TO CLOSE AT DISTANCE 100 dist",
                                                  "SAM 2 TO CLOSE AT DISTANCE 4000 dist",
                                                  "SAM OBSOLETE INDEX 1 DELETED", "SAM OBSOLETE INDEX 2 DELETED",
                                                  "TOTAL COUNT  3", "SAMS COUNT  3", "GUNS COUNT  0"}));
}

TEST_F(DefencePlacement, EvenDrawsMakeSamSitesOddDrawsGunTurretsFirstEntriesFirst)
{
    WriteEntries({{"A", 0, 0, 0}, {"B", 10, 0, 0}, {"C", 20, 0, 0}});
    struct Case {
        std::vector<bool> draws;
        std::vector<std::string> sams;
        std::vector<std::string> guns;
    };
    // The count of even draws decides, not which draw was even: the first entries are the SAMs.
    const Case cases[] = {
        {{true, true, true}, {"A", "B", "C"}, {}},
        {{false, false, false}, {}, {"A", "B", "C"}},
        {{false, false, true}, {"A"}, {"B", "C"}},
    };
    for (const Case& c : cases) {
        SeedForDraws(c.draws);
        World world;
        EXPECT_EQ(Names(world.samSites), c.sams);
        EXPECT_EQ(Names(world.gunTurrets), c.guns);
    }
}

TEST_F(DefencePlacement, PlacingTwiceAddsNothingAndLeavesEveryUnitInPlace)
{
    WriteEntries({{"S", 0, 0, 0}, {"G", 10, 20, 30}});
    SeedForDraws({true, false});  // one SAM site, one gun turret
    World world;
    ASSERT_EQ(world.samSites.size(), 1u);
    ASSERT_EQ(world.gunTurrets.size(), 1u);
    // Forgets the calls made while the World was built, leaving only those of PlaceDefences.
    services.log.clear();
    world.PlaceDefences();
    EXPECT_EQ(services.log, (std::vector<std::string>{"SamSite::Place S", "SamSite::OnAdding S",
                                                      "GunTurret::Place G", "GunTurret::OnAdding G"}));
    EXPECT_TRUE(world.samSites[0]->placed);
    EXPECT_EQ(world.gunTurrets[0]->position.y, 30.0f);
    EXPECT_NE(world.gunTurrets[0]->block, nullptr);

    services.log.clear();
    capture.lines.clear();
    world.PlaceDefences();
    EXPECT_TRUE(services.log.empty());
    EXPECT_EQ(Lines(3), (std::vector<std::string>{"Error in placing SAM!!", "Error in placing GUNTURRET!!"}));
    // One object per unit from the first call; the refused second call must not register either
    // again.
    EXPECT_EQ(world.collisionWorld.root.objects.size(), 2u);
}

TEST_F(DefencePlacement, MissingOrShortFileGivesNoDefencesSilently)
{
    {
        World world;
        EXPECT_TRUE(world.defencePlacements.empty());
    }
    // A count of 1 and nothing else: 4 bytes.
    WriteBytes({1, 0, 0, 0});
    // This four-byte file stays silent like a missing one, whereas the longer damaged files in the
    // next test each log an error.
    World world;
    EXPECT_TRUE(world.defencePlacements.empty());
    EXPECT_TRUE(world.samSites.empty() && world.gunTurrets.empty());
    EXPECT_TRUE(capture.lines.empty());
}

TEST_F(DefencePlacement, DamagedFileIsRejectedWholeWithOneErrorLine)
{
    // Each entry takes 4 + 3 + 12 = 19 bytes, so with the count the file is 42 bytes long.
    const std::vector<uint8_t> good = EncodeTurretFile({{"One", 1, 2, 3}, {"Two", 4, 5, 6}});
    auto withCount = [&good](int32_t count) {
        std::vector<uint8_t> b = good;
        // Writes the count little-endian; going through unsigned turns -1 into four 0xff bytes.
        for (int i = 0; i < 4; ++i)
            b[size_t(i)] = uint8_t(uint32_t(count) >> (8 * i));
        return b;
    };
    auto cut = [&good](size_t size) { return std::vector<uint8_t>(good.begin(), good.begin() + long(size)); };
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // The second entry starts at 4 + 4 + 3 + 12 = 23.
    const Case cases[] = {
        {"negative count", withCount(-1)},
        {"count beyond the bytes", withCount(0x10000000)},
        {"one entry more than held", withCount(3)},
        {"ends inside a name", cut(23 + 4 + 2)},
        {"ends inside the coordinates", cut(good.size() - 1)},
        {"name longer than the file", [&good] {
             std::vector<uint8_t> b = good;
             // Claims 127 letters where only 15 bytes follow the length field.
             b[23] = 0x7f;  // the second name's length
             return b;
         }()},
    };
    { World first; }  // the global objects, made once
    for (const Case& c : cases) {
        WriteBytes(c.bytes);
        capture.lines.clear();
        services.log.clear();
        World world;
        EXPECT_TRUE(world.defencePlacements.empty()) << c.what;
        EXPECT_TRUE(world.samSites.empty() && world.gunTurrets.empty()) << c.what;
        EXPECT_TRUE(services.log.empty()) << c.what;
        // Fatal on purpose, since the checks below index the first line.
        ASSERT_EQ(capture.lines.size(), 1u) << c.what;
        EXPECT_EQ(capture.lines[0].first, 1) << c.what;
        EXPECT_NE(capture.lines[0].second.find("Misc\\turrets.gtf"), std::string::npos) << c.what;
    }
}

TEST(TurretFileWriter, StoresTheNameBitInverted)
{
    const std::vector<uint8_t> bytes = EncodeTurretFile({{"A", 1, 0, 0}});
    ASSERT_EQ(bytes.size(), 4u + 4u + 1u + 12u);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[4], 1);
    // The complement is computed as an int, so it is cut back to a byte before comparing: 0x41
    // becomes 0xbe.
    EXPECT_EQ(bytes[8], uint8_t(~uint8_t('A')));
    EXPECT_EQ(bytes[11], 0x80);  // 1.0f = 0x3f800000, little-endian
    EXPECT_EQ(bytes[12], 0x3f);
}

} // namespace
} // namespace zk
