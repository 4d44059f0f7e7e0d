// Fighter types: a written file read back field by field with its meshes, which meshes the names
// and positions ask for, and damaged files rejected whole with one line each.
#include "game/world/testing/NeutralGameApp.h"
#include "game/units/FighterType.h"

#include "engine/audio/AudioFacility.h"
#include "engine/audio/SoundFactory.h"
#include "engine/audio/SoundGroup.h"
#include "engine/audio/WavLoader.h"
#include "engine/base/Engine.h"
#include "engine/core/Debugger.h"
#include "game/world/GameAppServices.h"
#include "game/world/GameServices.h"
#include "engine/render/FileMeshFactory.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshData.h"
#include "engine/render/tests/TextureTestSupport.h"
#include "engine/core/FileStream.h"
#include "tools/writers/FighterTypeWriter.h"
#include "tools/writers/WavWriter.h"
#include "tools/writers/ZkmWriter.h"
#include "game/world/testing/QuietSound.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

namespace zk {
namespace {

// One triangle of the given size: a mesh of its own, told apart from others by its size.
MeshData Triangle(float size)
{
    MeshData d;
    d.frames.resize(1);
    d.materials.resize(1);
    d.materialTextureRefs.push_back({-1, -1, -1, -1, -1, -1});
    d.shaders.resize(1);
    // The second point lies at (size, 0, 0), which is where SizeOf reads the size back; the other
    // two points are the same for each triangle.
    for (const Vector3& p : {Vector3(0, 0, 0), Vector3(size, 0, 0), Vector3(0, 0, 1)}) {
        MeshVertex v;
        v.position = p;
        v.normal = Vector3(0, 1, 0);
        d.vertices.push_back(v);
    }
    d.indices = {0, 1, 2};
    MeshSubset s;
    // The subset points into d's own materials and shaders, so neither list may grow after this,
    // or the elements could move away from under the pointers.
    s.material = &d.materials[0];
    s.shader = &d.shaders[0];
    s.ranges.push_back(DrawRange{0, 3, 0, 3});
    d.frames[0].subsets.push_back(std::move(s));
    return d;
}

// A type that loads as valid, with the lists mostly of different lengths so that a count taken
// from the wrong list shows up. The other tests change one thing in it at a time.
FighterTypeFile Fixture()
{
    FighterTypeFile f;
    f.typeName = "F16";
    f.requestName = "F16";
    f.description1 = "Light fighter";
    f.description2 = "Single engine";
    f.storedValue = -7;
    f.hullMesh = "hull.zkm";
    f.partMeshes = {"gear.zkm", "pods.zkm"};
    // Exactly "P" makes the type ask for the propeller mesh.
    f.propellerFlag = "P";
    f.propellerPositions = {Vector3(4, 0, -30), Vector3(-4, 0, -30)};
    f.steerFlapPivots = {Vector3(0, 9, 30)};
    f.tailFlapPivots = {Vector3(6, 1, 33), Vector3(-6, 1, 33)};
    f.frontFlapPivots = {Vector3(14, 0, 12), Vector3(-14, 0, 12)};
    f.pointList1 = {Vector3(0, 0.5f, 42)};
    f.pointList2 = {Vector3(1, 2, 3), Vector3(4, 5, 6)};
    f.pointList3 = {Vector3(7, 8, 9), Vector3(10, 11, 12), Vector3(13, 14, 15)};
    f.turretPositions = {Vector3(0, -3, 0)};
    // Three points are needed for a valid type, and the third, being other than zero, makes the
    // type ask for the cockpit mesh.
    f.referencePoints = {Vector3(0, 0, 1), Vector3(0, 1, 0), Vector3(0, 0, -0.5f)};
    // Each value differs from its neighbours and is exact in a float, so a shifted or swapped
    // parameter fails a plain equality check.
    for (int i = 0; i < 25; ++i)
        f.flightParameters.push_back(float(i) + 0.25f);
    // Parameter 4 is the maximum speed and has to be above 0; the damaged files try 0 and -5 here.
    f.flightParameters[4] = 2000.0f;
    return f;
}

// Swaps in its own mesh factory and log recorder for the length of a test. The usual path is to
// write meshes, then encode a type into Fighters and construct a FighterType from it, while the
// lines it logs collect in lines.
class FighterTypeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories("Fighters");
        previous_ = MeshFactory::instance;
        // Keeps the lines of level 2 and below, which include the one line logged for a rejected
        // file. The recorder captures this, so it must be taken out before the fixture is
        // destroyed.
        Debugger::SetRecorder([this](int level, std::string_view line) {
            if (level <= 2)
                lines.emplace_back(line);
        });
    }
    void TearDown() override
    {
        Debugger::SetRecorder(nullptr);
        // The factories are destroyed with the fixture's members after TearDown, so the global
        // pointer has to be put back first.
        MeshFactory::instance = previous_;
    }

    // A fresh factory for each type, so every mesh is the factory's own first load.
    std::unique_ptr<FighterType> Load(const char* fileName)
    {
        // The vector holds pointers, so a factory keeps its address while the vector grows, and
        // the earlier factories live until the fixture is destroyed.
        factories.push_back(std::make_unique<FileMeshFactory>());
        factories.back()->directories.emplace_back(".");
        // This has to come before the constructor below, which loads the meshes through the global
        // factory.
        MeshFactory::instance = factories.back().get();
        return std::make_unique<FighterType>(SharedString(fileName));
    }

    // The file is written under Fighters but loaded by its bare name, as the type adds the folder
    // itself. A failed write is reported and the load still goes ahead. Calls with the default
    // name reuse the same file.
    std::unique_ptr<FighterType> LoadWritten(const FighterTypeFile& f, const char* fileName = "F16.YPF")
    {
        EXPECT_TRUE(WriteFighterType(SharedString((std::string("Fighters/") + fileName).c_str()), f));
        return Load(fileName);
    }

    // Gives each mesh a size by its place in the list, starting at 1, so the size tells which file
    // a mesh came from. The ASSERT leaves just this helper on failure; the calling test goes on.
    static void WriteMeshes(const char* base, const std::vector<std::string>& names)
    {
        std::filesystem::create_directories(std::string("Fighters/") + base);
        float size = 1.0f;
        for (const std::string& n : names)
            ASSERT_TRUE(WriteZkm(SharedString((std::string("Fighters/") + base + "/" + n).c_str()), Triangle(size++)));
    }

    // The size of a written triangle; 0 for the factory's empty default mesh.
    static float SizeOf(const Mesh* m)
    {
        // A null mesh, one without frames or one whose first frame hasn't exactly three points
        // also gives 0, which no written triangle has, since their sizes start at 1.
        return m != nullptr && !m->frames.empty() && m->frames[0].points.size() == 3 ? m->frames[0].points[1].x : 0.0f;
    }

    testing::DataDir data;
    std::vector<std::unique_ptr<FileMeshFactory>> factories;
    std::vector<std::string> lines;

private:
    MeshFactory* previous_ = nullptr;
};

std::string Upper(std::string s)
{
    // The cast keeps toupper from getting a negative value, which is undefined for characters
    // above 127 where char is signed.
    for (char& c : s)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

void ExpectSame(const std::vector<Vector3>& a, const std::vector<Vector3>& b, const char* what)
{
    // Stops here on different lengths, since the loop would otherwise read past the end of b. The
    // values are compared exactly because they are stored and read back without arithmetic.
    ASSERT_EQ(a.size(), b.size()) << what;
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].x, b[i].x) << what << " " << i;
        EXPECT_EQ(a[i].y, b[i].y) << what << " " << i;
        EXPECT_EQ(a[i].z, b[i].z) << what << " " << i;
    }
}

TEST_F(FighterTypeTest, AWrittenFileReadsBackWithEveryMeshFromItsFolder)
{
    // The place in this list is the size checked further down: hull.zkm is 1, propeller.zkm 4,
    // cockpit.zkm 5, turret1.zkm 11. The type file names just the hull and the parts; the other
    // names are fixed, with flaps and turrets numbered from 1.
    WriteMeshes("F16", {"hull.zkm", "gear.zkm", "pods.zkm", "propeller.zkm", "cockpit.zkm", "steerflap1.zkm",
                        "tailflap1.zkm", "tailflap2.zkm", "frontflap1.zkm", "frontflap2.zkm", "turret1.zkm"});
    const FighterTypeFile f = Fixture();
    const auto type = LoadWritten(f);
    ASSERT_TRUE(type->IsValid());
    // The message is evaluated only if the check fails, and then lines has a front element.
    EXPECT_TRUE(lines.empty()) << lines.front();
    EXPECT_EQ(type->typeName.View(), "F16");
    EXPECT_EQ(type->requestName.View(), "F16");
    EXPECT_EQ(type->description1.View(), "Light fighter");
    EXPECT_EQ(type->description2.View(), "Single engine");
    EXPECT_EQ(type->baseName.View(), "F16");
    EXPECT_EQ(type->hullMeshName.View(), "hull.zkm");
    EXPECT_EQ(type->propellerFlag.View(), "P");
    EXPECT_EQ(type->storedValue, -7);
    ASSERT_EQ(type->partMeshNames.size(), 2u);
    EXPECT_EQ(type->partMeshNames[1].View(), "pods.zkm");
    EXPECT_EQ(type->steerFlapCount, 1);
    EXPECT_EQ(type->tailFlapCount, 2);
    EXPECT_EQ(type->frontFlapCount, 2);
    ExpectSame(type->propellerPositions, f.propellerPositions, "propellers");
    ExpectSame(type->steerFlapPivots, f.steerFlapPivots, "steer");
    ExpectSame(type->tailFlapPivots, f.tailFlapPivots, "tail");
    ExpectSame(type->frontFlapPivots, f.frontFlapPivots, "front");
    ExpectSame(type->pointList1, f.pointList1, "list 1");
    ExpectSame(type->pointList2, f.pointList2, "list 2");
    ExpectSame(type->pointList3, f.pointList3, "list 3");
    ExpectSame(type->turretPositions, f.turretPositions, "turrets");
    ExpectSame(type->referencePoints, f.referencePoints, "reference points");
    EXPECT_EQ(type->GetFlightParameters(), f.flightParameters);

    // Each mesh from its own file, in the order written above.
    EXPECT_EQ(SizeOf(type->hullMesh), 1.0f);
    ASSERT_EQ(type->partMeshes.size(), 2u);
    EXPECT_EQ(SizeOf(type->partMeshes[0]), 2.0f);
    EXPECT_EQ(SizeOf(type->partMeshes[1]), 3.0f);
    EXPECT_EQ(SizeOf(type->propellerMesh), 4.0f);
    EXPECT_EQ(SizeOf(type->cockpitMesh), 5.0f);
    ASSERT_EQ(type->steerFlapMeshes.size(), 1u);
    EXPECT_EQ(SizeOf(type->steerFlapMeshes[0]), 6.0f);
    ASSERT_EQ(type->tailFlapMeshes.size(), 2u);
    EXPECT_EQ(SizeOf(type->tailFlapMeshes[0]), 7.0f);
    EXPECT_EQ(SizeOf(type->tailFlapMeshes[1]), 8.0f);
    ASSERT_EQ(type->frontFlapMeshes.size(), 2u);
    EXPECT_EQ(SizeOf(type->frontFlapMeshes[1]), 10.0f);
    ASSERT_EQ(type->turretMeshes.size(), 1u);
    EXPECT_EQ(SizeOf(type->turretMeshes[0]), 11.0f);
    // The wings are asked for by type name, and F16 is not one of the names that have them.
    EXPECT_EQ(type->wingMesh1, nullptr);
    EXPECT_EQ(type->engineSound, nullptr);  // no audio device here
    EXPECT_EQ(type->LoadEngineSound(), nullptr);

    // The request name matches whatever the case of its letters.
    EXPECT_TRUE(MatchesRequest(*type, SharedString("f16")));
    EXPECT_FALSE(MatchesRequest(*type, SharedString("F14")));
}

TEST_F(FighterTypeTest, TheThirdPointListTakesOneVectorMoreThanItsCount)
{
    // The count in the file is one less than the vectors stored: one vector is written with count
    // 0, three with count 2.
    for (size_t stored : {size_t(1), size_t(3)}) {
        FighterTypeFile f = Fixture();
        // One keeps just the fixture's first vector and three leaves its list as it was, so the
        // fill value is not used.
        f.pointList3.resize(stored, Vector3(1, 2, 3));
        const auto type = LoadWritten(f);
        ASSERT_TRUE(type->IsValid()) << stored;
        EXPECT_EQ(type->pointList3.size(), stored);
        // What follows is read from the right place.
        ExpectSame(type->turretPositions, f.turretPositions, "turrets");
        // The parameters come last in the file, so a wrong number of bytes read for any list
        // before them would show here too.
        EXPECT_EQ(type->GetFlightParameters(), f.flightParameters);
    }
    // Count 0 still occupies 12 bytes: the same file with count 0 and no vector is 12 bytes short.
    FighterTypeFile f = Fixture();
    f.pointList3.clear();
    // The fixture's three vectors take 36 bytes and the emptied list is still written with one of
    // 12, so the file shrinks by 24 and not by 36.
    EXPECT_EQ(EncodeFighterType(f).size(), EncodeFighterType(Fixture()).size() - 24);
}

// The fighter manager reads the types in the byte order of the listed file names: upper-case
// letters come before lower-case ones, whatever the letter (names differing only in case are one
// file here, as on the system the data was made for).
TEST_F(FighterTypeTest, TypeFilesListInTheByteOrderOfTheirNames)
{
    for (const char* name : {"bandit.YPF", "Tornado.YPF", "Zulu.YPF", "f16.YPF"}) {
        FighterTypeFile f = Fixture();
        // The type carries its own file name, so the order of loading can be read back from the
        // loaded types.
        f.typeName = SharedString(name);
        ASSERT_TRUE(WriteFighterType(SharedString((std::string("Fighters/") + name).c_str()), f));
    }
    std::vector<std::string> order;
    // The pattern has a backslash and a lower-case extension while the files end in .YPF, so the
    // listing has to accept both to find the four files.
    for (const SharedString& file : ListFiles(SharedString("Fighters\\*.ypf"), true)) {
        const auto type = Load(file.CStr());
        ASSERT_TRUE(type->IsValid()) << file.CStr();
        order.emplace_back(type->typeName.CStr());
    }
    // In bytes T and Z (0x54, 0x5A) come before b and f (0x62, 0x66); an order that ignored case
    // would begin with bandit.
    EXPECT_EQ(order, (std::vector<std::string>{"Tornado.YPF", "Zulu.YPF", "bandit.YPF", "f16.YPF"}));
}

TEST_F(FighterTypeTest, NamesAndPositionsDecideWhichOptionalMeshesLoad)
{
    struct Case {
        const char* typeName;
        const char* flag;
        Vector3 cockpit;
        bool propeller;
        bool cockpitMesh;
        bool wings;
    };
    // The flag and the wing names have to match exactly: "p", "P ", "tornado" and "F14 " load
    // nothing. For the cockpit one coordinate other than zero is enough, be it x at 0.001, y at 2
    // or z at -0.5.
    const Case cases[] = {
        {"F16", "P", Vector3(0, 0, -0.5f), true, true, false}, {"F16", "p", Vector3(0, 0, 0), false, false, false},
        {"F16", "P ", Vector3(0, 0, 0), false, false, false},  {"F16", "", Vector3(0.001f, 0, 0), false, true, false},
        {"Tornado", "", Vector3(0, 0, 0), false, false, true}, {"tornado", "", Vector3(0, 0, 0), false, false, false},
        {"F14", "", Vector3(0, 2, 0), false, true, true},      {"F14 ", "", Vector3(0, 0, 0), false, false, false},
    };
    for (const Case& c : cases) {
        FighterTypeFile f = Fixture();
        f.typeName = c.typeName;
        f.propellerFlag = c.flag;
        f.referencePoints[2] = c.cockpit;
        const auto type = LoadWritten(f);
        ASSERT_TRUE(type->IsValid()) << c.typeName;
        SCOPED_TRACE(std::string(c.typeName) + " '" + c.flag + "'");
        // This test writes no mesh files, so a pointer that is set holds the factory's default and
        // shows that the mesh was asked for; null shows that it was not.
        EXPECT_EQ(type->propellerMesh != nullptr, c.propeller);
        EXPECT_EQ(type->cockpitMesh != nullptr, c.cockpitMesh);
        EXPECT_EQ(type->wingMesh1 != nullptr, c.wings);
        EXPECT_EQ(type->wingMesh2 != nullptr, c.wings);
        EXPECT_NE(type->hullMesh, nullptr);  // the factory's default when the file is missing
    }
}

// Where the counted fields of the fixture sit, following the file's layout.
struct Offsets {
    // Byte offsets of the 4-byte length and count fields. flapCounts is the first of three in a
    // row, for the steer, tail and front flaps.
    size_t typeLength, partCount, flagLength, propellerCount, flapCounts, list1, list3, turrets, references, parameters;
};

// Adds up the sizes of the fields in file order. For the fixture this gives partCount 67,
// flagLength 95, propellerCount 100, flapCounts 128, list1 200, list3 244, turrets 284, references
// 300 and parameters 340.
Offsets Layout(const FighterTypeFile& f)
{
    // A string is a 4-byte length followed by its characters, with no terminator: "F16" takes 7
    // bytes.
    auto s = [](const SharedString& x) { return 4 + size_t(x.Length()); };
    Offsets o{};
    // The three magic bytes come first, then the length of the type name.
    o.typeLength = 3;
    // The lone 4 is the stored value, which sits between the second description and the hull mesh
    // name.
    o.partCount = 3 + s(f.typeName) + s(f.requestName) + s(f.description1) + s(f.description2) + 4 + s(f.hullMesh);
    o.flagLength = o.partCount + 4;
    for (const SharedString& p : f.partMeshes)
        o.flagLength += s(p);
    o.propellerCount = o.flagLength + s(f.propellerFlag);
    o.flapCounts = o.propellerCount + 4 + 12 * f.propellerPositions.size();
    // All three flap counts come before the first pivot, hence 12 bytes of counts and then 12 for
    // each pivot.
    o.list1 = o.flapCounts + 12 + 12 * (f.steerFlapPivots.size() + f.tailFlapPivots.size() + f.frontFlapPivots.size());
    const size_t list2 = o.list1 + 4 + 12 * f.pointList1.size();
    o.list3 = list2 + 4 + 12 * f.pointList2.size();
    // Uses the number of vectors stored, which is one more than the count in the file. This holds
    // for a list with at least one vector, as an empty one still takes 12 bytes.
    o.turrets = o.list3 + 4 + 12 * f.pointList3.size();
    o.references = o.turrets + 4 + 12 * f.turretPositions.size();
    o.parameters = o.references + 4 + 12 * f.referencePoints.size();
    return o;
}

TEST_F(FighterTypeTest, DamagedFilesAreRejectedWholeWithOneLine)
{
    const FighterTypeFile fixture = Fixture();
    const std::vector<uint8_t> valid = EncodeFighterType(fixture);
    const Offsets o = Layout(fixture);
    // 340 + 4 + 100 makes 444 bytes. If the layout and the writer disagreed, the patches below
    // would land in the wrong fields, so the test stops here.
    ASSERT_EQ(o.parameters + 4 + 4 * 25, valid.size());

    struct Damage {
        std::string what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Damage> damaged;
    // Overwrites one length or count and leaves the rest of the bytes and the file size alone.
    // memcpy is needed since the offsets need not be aligned; the first one is 3.
    auto patched = [&](const char* what, size_t at, int32_t value) {
        std::vector<uint8_t> b = valid;
        std::memcpy(&b[at], &value, 4);
        damaged.push_back({what, b});
    };
    // Goes through the writer, so the counts agree with the data and the file has to be rejected
    // for what it holds.
    auto changed = [&](const char* what, auto change) {
        FighterTypeFile f = fixture;
        change(f);
        damaged.push_back({what, EncodeFighterType(f)});
    };
    const int32_t big = std::numeric_limits<int32_t>::max();
    // Shorter than the cuts made below, which start at 10 bytes.
    damaged.push_back({"nine bytes with the magic", {'Y', 'P', ' ', 0, 0, 0, 0, 0, 0}});
    damaged.push_back({"empty", {}});
    std::vector<uint8_t> magic = valid;
    magic[1] = 'Q';
    damaged.push_back({"wrong magic", magic});
    patched("negative name length", o.typeLength, -1);
    patched("huge name length", o.typeLength, big);
    // After the length field 444 - 7 = 437 bytes are left, and this asks for 438.
    patched("name one byte longer than the file", o.typeLength, int32_t(valid.size()) - 6);
    patched("negative part count", o.partCount, -1);
    patched("huge part count", o.partCount, big);
    patched("huge propeller flag", o.flagLength, big);
    // Multiplied by 12 bytes a vector, this count no longer fits in 32 bits.
    patched("huge propeller count", o.propellerCount, big / 4);
    patched("negative steer flaps", o.flapCounts, -1);
    patched("huge tail flaps", o.flapCounts + 4, big);
    // 0x15555556 times 12 is 2^32 + 8, so a size worked out in 32 bits would wrap to 8 and seem to
    // fit.
    patched("front flaps past the end", o.flapCounts + 8, 0x15555556);
    patched("negative first list", o.list1, -1);
    // Adding one for the extra vector would overflow a 32-bit count.
    patched("third list count at the maximum", o.list3, big);
    // With the extra vector added, -1 becomes 0, so a check made just on the sum would let it
    // through.
    patched("third list count negative", o.list3, -1);
    // (444 - 244 - 4) / 12 gives 16. Sixteen vectors fit in the remaining 196 bytes, but the extra
    // one brings the need to 204.
    patched("third list count filling the rest", o.list3, int32_t((valid.size() - o.list3 - 4) / 12));
    patched("huge turret count", o.turrets, big);
    patched("negative parameter count", o.parameters, -1);
    patched("huge parameter count", o.parameters, big);
    changed("two reference points", [](FighterTypeFile& f) { f.referencePoints.resize(2); });
    changed("24 parameters", [](FighterTypeFile& f) { f.flightParameters.resize(24); });
    changed("NaN parameter", [](FighterTypeFile& f) { f.flightParameters[7] = std::nanf(""); });
    changed("infinite parameter",
            [](FighterTypeFile& f) { f.flightParameters[24] = -std::numeric_limits<float>::infinity(); });
    changed("maximum speed 0", [](FighterTypeFile& f) { f.flightParameters[4] = 0.0f; });
    changed("negative maximum speed", [](FighterTypeFile& f) { f.flightParameters[4] = -5.0f; });
    // Each length from 10 bytes up to one short of the whole file, so the cuts fall inside and
    // between the fields.
    for (size_t n = 10; n < valid.size(); ++n)
        damaged.push_back(
            {"cut to " + std::to_string(n), std::vector<uint8_t>(valid.begin(), valid.begin() + long(n))});

    for (const Damage& d : damaged) {
        SCOPED_TRACE(d.what);
        {
            // The block closes the stream, so the bytes are on disk before the load. Truncating
            // matters because one damaged file may be shorter than the one before it.
            std::ofstream out("Fighters/BAD.YPF", std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(d.bytes.data()), std::streamsize(d.bytes.size()));
        }
        lines.clear();
        const auto type = Load("BAD.YPF");
        EXPECT_FALSE(type->IsValid());
        // An ASSERT, as the next line reads the first element; a failure ends the whole test and
        // not just this case.
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], "Fightertype file BAD.YPF is not valid.");
        // In many cases the names come before the damage and could be read, so these checks show
        // that nothing read before the fault is kept.
        EXPECT_TRUE(type->typeName.IsEmpty());
        EXPECT_TRUE(type->requestName.IsEmpty());
        EXPECT_TRUE(type->hullMeshName.IsEmpty());
        EXPECT_TRUE(type->partMeshNames.empty());
        EXPECT_TRUE(type->referencePoints.empty());
        EXPECT_TRUE(type->GetFlightParameters().empty());
        // A missing hull file would give the default mesh, so null means that no hull was asked
        // for at all.
        EXPECT_EQ(type->hullMesh, nullptr);
        // The request name is empty here, so a plain comparison with an empty request would match;
        // a rejected type must not.
        EXPECT_FALSE(MatchesRequest(*type, SharedString("")));
    }
    lines.clear();
    const auto missing = Load("NONE.YPF");
    EXPECT_FALSE(missing->IsValid());
    EXPECT_EQ(lines, std::vector<std::string>{"Fightertype file NONE.YPF is not valid."});
}

using testing::QuietSound;

// Records what is made and handed back.
class RecordingAudio final : public AudioFacility {
public:
    using AudioFacility::CreateSound;
    struct Made {
        std::string path;
        bool is3D, streamed, effects;
        Sound* sound;
    };
    void Init(int, Window*) override {}
    void Update(float) override {}
    Sound* CreateSound(SoundDesc& desc) override
    {
        // The flags and path are copied at the time of the call, so later changes to the
        // description don't alter the record.
        made.push_back({std::string(desc.path.View()), desc.is3D, desc.streamed, desc.effects, new QuietSound()});
        return made.back().sound;
    }
    void DestroySound(Sound* sound) override
    {
        // The address is noted before the delete. From then on it, and the same pointer in made,
        // may be compared but not followed.
        destroyed.push_back(sound);
        delete sound;
    }
    void PlaySound3D(SoundDesc&, const Vector3*, float, float, float) override {}
    void PlaySound(SoundDesc&, float) override {}
    void SetMasterVolume(float) override {}

    std::vector<Made> made;
    std::vector<Sound*> destroyed;
};

// Supplies the effects group that engine sounds are put in. The sounds point at this member, so
// the app has to outlive them.
class EffectsApp final : public zk::testing::NeutralGameApp {
public:
    GameScreen* GetGameScreen() override { return nullptr; }
    MissionLoadingScreen* GetMissionLoadingScreen() override { return nullptr; }
    SoundGroup* GetEffectsGroup() override { return &effects; }
    SoundGroup effects;
};

TEST_F(FighterTypeTest, TheEngineSoundIsA3DSoundInTheEffectsGroupAndTheLatestIsKept)
{
    std::filesystem::create_directories("Audio");
    ASSERT_TRUE(WavWriter(1, 22050, 16).Write(SharedString("Audio/Engine.wav"), std::vector<int16_t>(64, 0)));
    // The loaders and directories are shared by the whole program, so they are cleared before the
    // test and again at its end.
    SoundFactory::Clear();
    SoundFactory::AddLoader(std::make_unique<WavLoader>());
    SoundFactory::AddDirectory(SharedString("Audio"));
    auto engine = std::make_unique<Engine>();
    auto owned = std::make_unique<RecordingAudio>();
    // Ownership moves to the engine two lines down, and this pointer stays usable until the engine
    // is reset.
    RecordingAudio* audio = owned.get();
    engine->audio = std::move(owned);
    EffectsApp app;
    GameServices services;
    services.app = &app;
    // Has to be done before the sound is made, since the group comes from the installed app.
    InstallGameServices(services);

    auto type = LoadWritten(Fixture());
    Sound* first = type->LoadEngineSound();
    // One sound after both the construction and this call shows that constructing the type made
    // none.
    ASSERT_EQ(audio->made.size(), 1u);
    EXPECT_NE(Upper(audio->made[0].path).find("ENGINE.WAV"), std::string::npos) << audio->made[0].path;
    EXPECT_TRUE(audio->made[0].is3D);
    EXPECT_FALSE(audio->made[0].streamed);
    EXPECT_FALSE(audio->made[0].effects);
    EXPECT_EQ(first->group, &app.effects);
    EXPECT_EQ(type->engineSound, first);

    // Each fighter makes a new one; the type keeps the latest.
    Sound* second = type->LoadEngineSound();
    // This relies on the new sound being made before the old one is deleted; otherwise the new one
    // could be given the same address.
    EXPECT_NE(second, first);
    EXPECT_EQ(type->engineSound, second);
    EXPECT_EQ(second->group, &app.effects);
    EXPECT_EQ(audio->destroyed, std::vector<Sound*>{first});
    // Destroying the type hands back the sound it still keeps. This has to come before the engine
    // goes, as the engine owns the audio that takes it back.
    type.reset();
    EXPECT_EQ(audio->destroyed.size(), 2u);

    // The installed services point at the local app, so they are replaced before it goes out of
    // scope.
    InstallGameServices(GameServices{});
    SoundFactory::Clear();
    engine.reset();
}

}  // namespace
}  // namespace zk
