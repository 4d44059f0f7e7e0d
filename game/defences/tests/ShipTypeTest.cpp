// Ship-type files: what a written file reads back as, which files are rejected whole, and that a
// rejected type spawns no ship.
#include "game/defences/tests/DefenceTestSupport.h"

#include "tools/writers/ByteBuilder.h"

#include <cstring>
#include <fstream>

namespace zk::defences {
namespace {

using testing::DefenceWorld;

// Checks ship-type files from both ends: a well-formed one must come back field by field, and a
// faulty one must leave an empty type behind and one log line. The tests start from the bytes of a
// cutter's file, change a field or damage a few bytes, and put the result in the Ships folder,
// where the loader finds it by bare file name. The last test goes through Ship::Create instead, to
// see what a rejected type means for spawning.
class ShipTypeTest : public DefenceWorld {
protected:
    static void WriteBytes(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        std::ofstream out("Ships/" + name + ".yps", std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
};

TEST_F(ShipTypeTest, AWrittenFileReadsBackFieldByField)
{
    ShipTypeFile f = CutterFile();
    f.mounts[0].text1 = "first";
    f.mounts[0].text2 = "second";
    f.mounts[0].value = 7.5f;
    f.mounts[0].text3 = "third";
    // The second mount has no axis: it keeps the identity.
    f.mounts[1].axis = Vector3(0, 0, 0);
    // The angle is not zero, so the missing axis alone must bring the identity: cos(2.0 / 2) would
    // give w of about 0.54, not 1.
    f.mounts[1].angle = 2.0f;
    WriteShip("Sloop", f);

    ShipType type(SharedString("Sloop.yps"));
    ASSERT_TRUE(type.IsValid());
    EXPECT_EQ(type.baseName.View(), "Sloop");
    EXPECT_EQ(type.kind.View(), "Ship");
    EXPECT_EQ(type.meshName.View(), "hull.zkm");
    EXPECT_EQ(type.hitPoints, 900.0f);
    ASSERT_EQ(type.mounts.size(), 2u);
    const ShipMount& m = type.mounts[0];
    EXPECT_EQ(m.position.z, 120.0f);
    // A quaternion holds half the angle, so these values mean a turn of 0.5 radians about y.
    EXPECT_NEAR(m.rotation.y, std::sin(0.25f), 1e-6f);
    EXPECT_NEAR(m.rotation.w, std::cos(0.25f), 1e-6f);
    // The texts sit in the reverse of their file order.
    EXPECT_EQ(m.texts[0].View(), "third");
    EXPECT_EQ(m.texts[1].View(), "second");
    EXPECT_EQ(m.texts[2].View(), "first");
    EXPECT_EQ(m.value, 7.5f);
    const Quaternion& still = type.mounts[1].rotation;
    EXPECT_EQ(still.x, 0.0f);
    EXPECT_EQ(still.y, 0.0f);
    EXPECT_EQ(still.w, 1.0f);
}

TEST_F(ShipTypeTest, ABrokenFileIsRejectedWholeWithOneLine)
{
    const std::vector<uint8_t> good = EncodeShipType(CutterFile());
    auto withCount = [&](int32_t count) {
        std::vector<uint8_t> b = good;
        // The count sits after the magic, the two texts and the hit points.
        const size_t at = 3 + 4 + 4 + 4 + 8 + 4;
        std::memcpy(&b[at], &count, 4);
        return b;
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    // Ends inside the second text's length: the magic and two lengths alone would take 11 bytes.
    std::vector<uint8_t> magicOnly = {'Y', 'P', ' ', 0, 0, 0, 0, 0, 0};
    std::vector<uint8_t> wrongMagic = good;
    wrongMagic[2] = 'X';
    std::vector<uint8_t> longText = good;
    // Byte 3 begins the first text's length, which then no longer matches its four characters.
    longText[3] = 0xff;
    std::vector<uint8_t> trailing = good;
    trailing.push_back(0);
    std::vector<uint8_t> cutMount(good.begin(), good.end() - 6);
    const std::vector<Case> cases = {
        {"Nine", magicOnly},          {"Magic", wrongMagic},        {"Text", longText},
        {"Many", withCount(1000000)}, {"Negative", withCount(-1)}, {"Trailing", trailing},
        {"Cut", cutMount},            {"Missing", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (std::string(c.name) != "Missing")
            WriteBytes(c.name, c.bytes);
        lines.clear();
        RecordLog();
        ShipType type(SharedString((std::string(c.name) + ".yps").c_str()));
        EXPECT_FALSE(type.IsValid());
        // Fields read before the fault must be cleared too: in "Trailing" the whole type is sound
        // up to the last byte.
        EXPECT_TRUE(type.mounts.empty());
        EXPECT_EQ(type.hitPoints, 0.0f);
        EXPECT_TRUE(type.kind.View().empty());
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], "Shiptype file " + std::string(c.name) + ".yps is not valid.");
    }
}

TEST_F(ShipTypeTest, ARejectedTypeSpawnsNoShipAndIsReadOnce)
{
    WriteBytes("Wreck", {'Y', 'P', ' ', 0, 0, 0, 0, 0, 0});
    RecordLog();
    EXPECT_EQ(Ship::Create(SharedString("Wreck"), SharedString("Hulk"), 1), nullptr);
    EXPECT_EQ(Ship::Create(SharedString("Wreck"), SharedString("Hulk"), 1), nullptr);
    int rejections = 0, refusals = 0;
    for (const std::string& line : lines) {
        rejections += line == "Shiptype file Wreck.yps is not valid." ? 1 : 0;
        refusals += line.find("Hulk") != std::string::npos ? 1 : 0;
    }
    // Two spawns but one rejection: the failed type is remembered, while each refused ship is
    // still logged by name.
    EXPECT_EQ(rejections, 1);
    EXPECT_EQ(refusals, 2);
    EXPECT_EQ(Reports(), 0);
}

} // namespace
} // namespace zk::defences
