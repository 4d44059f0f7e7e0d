// The mission's sky box: its model cache by sky name, the sky folder in both factories only while
// it loads, the 29-byte sky file (a short one rejected), and where the model is drawn.
#include "game/world/MapKind.h"
#include "game/world/SkyBox.h"
#include "game/world/SkyFile.h"
#include "game/world/tests/SkyTestSupport.h"
#include "game/world/tests/WorldGLTestSupport.h"

#include "engine/render/Camera.h"
#include "engine/render/FileMeshFactory.h"
#include "engine/render/ResourceFactories.h"
#include "engine/render/Texture.h"
#include "engine/render/tests/MeshTestSupport.h"
#include "engine/render/tests/TextureTestSupport.h"
#include "tools/writers/SkyFileWriter.h"
#include "tools/writers/ZkmWriter.h"
#include "tools/writers/ZktWriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zk {
namespace {

using skytest::RunningMission;
using skytest::ScopedMeshFactory;
using worldgltest::KeptTextures;

// A sky mesh of `quads` quads whose one material shows the named texture.
bool WriteSkyMesh(const char* path, int quads, const char* texture)
{
    meshtest::QuadMeshBuilder b;
    const int m = b.Material(255);
    b.data.textureNames.emplace_back(texture);
    // The 0 is the place of the name in textureNames, so it holds only while the texture pushed
    // just above is the first in the list.
    b.data.materialTextureRefs[size_t(m)][0] = 0;
    b.Subset(m, b.Shader(false), -1, quads);
    return WriteZkm(path, b.data);
}

// The real factories over a scratch data root with an empty sky cache.
class SkyBoxFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The model cache is static and outlives a test. Emptying it first makes the cache sizes
        // and load counts below start from zero.
        SkyBox::ModelCache().clear();
        previousMeshes_ = MeshFactory::instance;
        previousTextures_ = TextureFactory::instance;
        MeshFactory::instance = &meshes;
        TextureFactory::instance = &textures;
        // Textures that the meshes ask for go through this keeper, which holds their handles so a
        // test can check that each one was really found.
        meshes.textureSource = &kept;
        meshes.directories.emplace_back(".");
        for (const char* d : {"Textures", "Menu", "."}) textures.directories.emplace_back(d);
    }
    // The cache is emptied while this fixture's factories still exist, since its meshes came from
    // them. The pointers saved in SetUp then go back, so that no later test reaches a factory that
    // is about to be destroyed with the fixture.
    void TearDown() override
    {
        SkyBox::ModelCache().clear();
        MeshFactory::instance = previousMeshes_;
        TextureFactory::instance = previousTextures_;
    }

    // Builds Textures/<sky>/ with Sky.zkm, <sky>.zkt and, unless the file is nullopt, <sky>.sky.
    // The mesh has the same file name for every sky, so only the folder tells them apart. A failed
    // ASSERT leaves just this function; the calling test runs on.
    static void MakeSky(const char* sky, int quads, const std::optional<SkyFileFields>& file)
    {
        const std::string folder = std::string("Textures/") + sky;
        std::filesystem::create_directories(folder);
        const std::string texture = std::string(sky) + ".zkt";
        ASSERT_TRUE(WriteSkyMesh((folder + "/Sky.zkm").c_str(), quads, texture.c_str()));
        ASSERT_TRUE(testing::WriteSolidZkt((folder + "/" + texture).c_str(), 4, 4));
        if (file) ASSERT_TRUE(WriteSkyFile((folder + "/" + sky + ".sky").c_str(), *file));
    }

    // Copies the names into strings of their own, so a list taken before a sky loads can be
    // compared with the factory's list afterwards.
    static std::vector<std::string> Names(const std::vector<SharedString>& list)
    {
        std::vector<std::string> out;
        for (const SharedString& s : list) out.emplace_back(s.View());
        return out;
    }

    testing::DataDir data;
    testing::EngineRig rig;
    KeptTextures kept;
    FileTextureFactory textures;
    FileMeshFactory meshes;

private:
    // Borrowed pointers, held only so TearDown can put them back.
    MeshFactory* previousMeshes_ = nullptr;
    TextureFactory* previousTextures_ = nullptr;
};

TEST_F(SkyBoxFiles, AMeshIsLoadedOncePerSkyNameFromItsOwnFolderAndTheFolderLeavesBothFactories)
{
    MakeSky("Clear", 1, SkyFileFields{});
    MakeSky("Dusk", 3, SkyFileFields{});
    const auto meshDirs = Names(meshes.directories);
    const auto textureDirs = Names(textures.directories);

    SkyBox first("Clear");
    EXPECT_EQ(Names(meshes.directories), meshDirs);
    EXPECT_EQ(Names(textures.directories), textureDirs);
    {
        // A second box made while the first is alive must share its mesh pointer. Its end at the
        // closing brace must not disturb the cached model, which is looked at again below.
        SkyBox again("Clear");  // the next mission with the same sky
        EXPECT_EQ(again.model, first.model);
    }
    SkyBox other("Dusk");
    EXPECT_EQ(Names(meshes.directories), meshDirs);
    EXPECT_EQ(Names(textures.directories), textureDirs);

    // Three boxes but two names, so two loads. The folder in the loaded name shows which sky each
    // came from.
    ASSERT_EQ(meshes.loaded.size(), 2u) << "Sky.zkm read once per sky name";
    EXPECT_NE(std::string(meshes.loaded[0].name.View()).find("Clear"), std::string::npos);
    EXPECT_NE(std::string(meshes.loaded[1].name.View()).find("Dusk"), std::string::npos);
    ASSERT_NE(first.model, nullptr);
    ASSERT_NE(other.model, nullptr);
    EXPECT_NE(other.model, first.model);
    ASSERT_EQ(SkyBox::ModelCache().size(), 2u);
    // Each sky's texture was found in its own folder, which only the pushed folder reaches.
    std::vector<std::string> loadedTextures;
    for (const auto& entry : textures.loaded) loadedTextures.emplace_back(entry.name.View());
    ASSERT_EQ(loadedTextures.size(), 2u);
    EXPECT_NE(loadedTextures[0].find("Clear"), std::string::npos) << loadedTextures[0];
    EXPECT_NE(loadedTextures[1].find("Dusk"), std::string::npos) << loadedTextures[1];
    for (const auto& handle : kept.kept) {
        ASSERT_NE(handle, nullptr);
        EXPECT_NE(handle->texture, nullptr) << "the sky's texture was not found";
    }
}

// The folder exists but holds no Sky.zkm. The factory still gives a model that is not null, and
// that model is cached under the sky's name like a real one, so the second box gets the same
// pointer.
TEST_F(SkyBoxFiles, MissingSkyMeshCachesTheFactorysDefault)
{
    std::filesystem::create_directories("Textures/Empty");
    SkyBox sky("Empty");
    ASSERT_NE(sky.model, nullptr);
    ASSERT_EQ(SkyBox::ModelCache().size(), 1u);
    EXPECT_EQ(SkyBox::ModelCache()[0].mesh, sky.model);
    SkyBox again("Empty");
    EXPECT_EQ(again.model, sky.model);
}

// Compares each component within the tolerance. A NaN fails every comparison, so a zero vector
// divided by its own length would be caught here.
bool Near(const Vector3& a, const Vector3& b, float tolerance = 1e-4f)
{
    return std::abs(a.x - b.x) <= tolerance && std::abs(a.y - b.y) <= tolerance && std::abs(a.z - b.z) <= tolerance;
}

TEST_F(SkyBoxFiles, TheSkyFileGivesColourFlagAndUnitSunDirection)
{
    struct Case {
        const char* name;
        int32_t channels[4];
        uint8_t flare;
        float sun[3];
        Vector3 want;
    };
    // The first sun tells the two-step result from a plain normalise, which would turn (3, 4, 0)
    // into (0.6, 0.8, 0). The wide channels show that only the low byte is kept: 0x1FF gives 255,
    // 0x102 gives 2 and 0x380 gives 128. Flare 7 shows that the byte is stored as it is, not
    // reduced to 0 or 1.
    const Case cases[] = {
        // Horizontal part first made unit: (1, 0, 0); then (1, 4, 0) normalised.
        {"Steep", {10, 20, 30, 255}, 1, {3, 4, 0}, Vector3(0.24253563f, 0.97014250f, 0)},
        {"Flat", {0x1FF, 0x102, 0x203, 0x380}, 0, {0, 0, -5}, Vector3(0, 0, -1)},
        // No horizontal part: that step leaves it zero, the height alone remains.
        {"Overhead", {1, 2, 3, 4}, 7, {0, 2, 0}, Vector3(0, 1, 0)},
        {"None", {1, 2, 3, 4}, 0, {0, 0, 0}, Vector3(0, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SkyFileFields f;
        for (int i = 0; i < 4; ++i) f.channels[i] = c.channels[i];
        f.flare = c.flare;
        for (int i = 0; i < 3; ++i) f.sun[i] = c.sun[i];
        // Each case needs a name of its own, because both the folder and the cached model go by
        // it.
        MakeSky(c.name, 1, f);
        SkyBox sky(c.name);
        EXPECT_EQ(sky.colour.r, uint8_t(c.channels[0]));
        EXPECT_EQ(sky.colour.g, uint8_t(c.channels[1]));
        EXPECT_EQ(sky.colour.b, uint8_t(c.channels[2]));
        EXPECT_EQ(sky.colour.a, uint8_t(c.channels[3]));
        EXPECT_EQ(sky.flare, c.flare);
        EXPECT_TRUE(Near(sky.sunDirection, c.want))
            << sky.sunDirection.x << " " << sky.sunDirection.y << " " << sky.sunDirection.z;
        EXPECT_EQ(sky.name, c.name);
    }
}

TEST_F(SkyBoxFiles, AMissingOrShortSkyFileKeepsTheDefaults)
{
    SkyFileFields f;
    f.channels[0] = 9;
    f.flare = 1;
    f.sun[0] = 1;
    f.sun[1] = 0;
    const std::vector<uint8_t> bytes = EncodeSkyFile(f);
    // The cases cut up to 29 bytes from this vector, so a shorter one would put the end iterator
    // out of range.
    ASSERT_EQ(bytes.size(), size_t(SkyFile::Size));

    struct Case {
        const char* name;
        int length;  // -1: no file
        int logLines;
    };
    // A missing file is silent, while one that is there but too short logs one line. Length 28 is
    // the edge, a single byte short.
    for (const Case c : {Case{"Missing", -1, 0}, Case{"Empty", 0, 1}, Case{"Short", 28, 1}, Case{"Whole", 29, 0}}) {
        SCOPED_TRACE(c.name);
        MakeSky(c.name, 1, std::nullopt);
        const std::string path = std::string("Textures/") + c.name + "/" + c.name + ".sky";
        if (c.length >= 0)
            ASSERT_TRUE(WriteFileBytes(path.c_str(), std::vector<uint8_t>(bytes.begin(), bytes.begin() + c.length)));
        // Starts after MakeSky, so it hears only the box's own loading. Just the lines naming the
        // .sky file are counted, which leaves room for other messages.
        meshtest::LogLines log;
        SkyBox sky(c.name);
        int naming = 0;
        for (const std::string& line : log.lines)
            naming += line.find(std::string(c.name) + ".sky") != std::string::npos ? 1 : 0;
        EXPECT_EQ(naming, c.logLines);
        ASSERT_NE(sky.model, nullptr) << "the model is loaded whatever the file";
        // The file counts whole or not at all: with 28 of its 29 bytes present, red must still be
        // the default 255 and not the 9 that was written.
        const bool read = c.length == SkyFile::Size;
        EXPECT_EQ(sky.colour.r, read ? 9 : 255);
        EXPECT_EQ(sky.colour.g, 255);
        EXPECT_EQ(sky.colour.a, 255);
        EXPECT_EQ(sky.flare, read ? 1 : 0);
        EXPECT_TRUE(Near(sky.sunDirection, read ? Vector3(1, 0, 0) : Vector3(0, 0, 0)));
    }
}

TEST(SkyBox, TheModelIsDrawnAtTheCameraAndFiftyUnitsLowerOnTheLandMap)
{
    testing::DataDir data;
    testing::EngineRig rig;
    SkyBox::ModelCache().clear();
    ScopedMeshFactory meshes;
    SkyBox sky("Plain");
    ASSERT_NE(sky.model, nullptr);
    Camera camera;
    camera.position = Vector3(120, 800, -40);
    struct Case {
        const char* name;
        int32_t kind;
        float y;
    };
    // Only the land map lowers the model: 800 - 50 = 750.
    for (const Case c : {Case{"air", MapAir, 800}, Case{"land", MapLand, 750}, Case{"sea", MapSea, 800}}) {
        SCOPED_TRACE(c.name);
        // The mission starts after the box was built and changes with each case, so one box must
        // pick its height when it renders, not when it is constructed.
        RunningMission mission(c.kind);
        meshes.factory.draws.clear();
        const Matrix before = rig.facility->transformStack->current;
        const int32_t depth = rig.facility->transformStack->depth;
        sky.Render(&camera);
        ASSERT_EQ(meshes.factory.draws.size(), 1u);
        EXPECT_TRUE(Near(meshes.factory.draws[0].at, Vector3(120, c.y, -40)));
        // Render has to pop what it pushes: the same depth and a matrix equal bit for bit, or
        // later draws would inherit the sky's offset.
        EXPECT_EQ(rig.facility->transformStack->depth, depth);
        EXPECT_EQ(std::memcmp(&rig.facility->transformStack->current, &before, sizeof before), 0);
    }
    // This test has no fixture to tidy up, so it empties the cache itself while the scoped mesh
    // factory is still alive.
    SkyBox::ModelCache().clear();
}

}  // namespace
}  // namespace zk
