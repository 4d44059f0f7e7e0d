// The world map file and the World's six loading tasks: the header's checks and messages, the
// texture task's steps, the material flags, a whole small map into terrain, batch and physics,
// and damaged files that must print one line and change nothing.
#include "game/world/World.h"

#include "game/world/ObjectModel.h"
#include "game/world/WorldMapContents.h"
#include "game/world/WorldObject.h"
#include "game/world/WorldObjectCollider.h"
#include "game/world/WorldObjectTarget.h"
#include "game/world/testing/RecordingServices.h"
#include "game/world/tests/WorldMapFixture.h"
#include "game/world/tests/WorldTestSupport.h"

#include "engine/audio/AudioFacility.h"
#include "engine/audio/SoundFactory.h"
#include "engine/audio/SoundGroup.h"
#include "engine/audio/WavLoader.h"
#include "engine/base/Engine.h"
#include "engine/base/TextureFactory.h"
#include "engine/base/testing/RecordingRenderFacility.h"
#include "engine/core/FileStream.h"
#include "engine/physics/CollisionShapes.h"
#include "engine/render/IndexBuffer.h"
#include "engine/render/Texture.h"
#include "engine/render/VertexBuffer.h"
#include "engine/render/tests/FacilityTestSupport.h"
#include "tools/writers/WavWriter.h"
#include "game/world/testing/QuietSound.h"

#include <gtest/gtest.h>
#include <ode/ode.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace zk {
namespace {

using testing::LogCapture;
using worldmaptest::ValidMap;

// The exact lines the loader prints. Tests compare whole lists of them, so a changed word or an
// extra line fails.
const std::string NotAMap = "World.NQW is NOT a QMW file";
const std::string FailedLoading = "Failed loading world World.NQW";
const std::string Obsolete = "Warning: World.NQW is obsolete. Version 1 is required";
const std::string NotValid = "Warning: World.NQW is not a valid QMW file";

// Hands out a new handle per request and remembers the names asked for.
class NamedTextures final : public TextureFactory {
public:
    // Forwards to Get, so that both ways of asking for a texture end up in the same record.
    TextureHandle* Load(const SharedString& name, const uint32_t*, bool) override { return Get(name, true); }
    TextureHandle* Get(const SharedString& name, bool) override
    {
        // The name and its handle are appended together, which keeps the two lists parallel;
        // NameOf depends on that.
        asked.emplace_back(name.View());
        auto* handle = new TextureHandle();
        handles.push_back(handle);
        return handle;
    }
    void Release(const SharedString&) override {}
    void ListLoaded() override {}
    void ListUnused() override {}

    // Which request gave the handle ("" for none).
    std::string NameOf(const TextureHandle* handle) const
    {
        // Finds the handle by address and returns the name at the same index. A handle from before
        // the lists were cleared is no longer found.
        for (size_t i = 0; i < handles.size(); ++i)
            if (handles[i] == handle)
                return asked[i];
        return "";
    }

    std::vector<std::string> asked;
    std::vector<const TextureHandle*> handles;
};

// Built with a null device. Upload does nothing, so the bytes stay in the buffer's own copy, where
// the test reads them.
class CopyOnlyVertexBuffer final : public VertexBuffer {
public:
    CopyOnlyVertexBuffer(int stride, int count) : VertexBuffer(nullptr, 0, stride, count) {}
    void Upload(const Range*) override {}
};

// The index counterpart, again without a device: the test compares its copy with the indices of
// the map file.
class CopyOnlyIndexBuffer final : public IndexBuffer {
public:
    explicit CopyOnlyIndexBuffer(int count) : IndexBuffer(nullptr, port::gfx::IndexFormat::Index16, count) {}
    void Upload(const Range*) override {}
};

// Keeps what the loader registers: materials and shaders by id (1, 2, ... posing as pointers),
// and the batch's buffers with their copies.
class MapFacility final : public testing::RecordingRenderFacility {
public:
    Material* AddMaterial(const MeshMaterial& m) override
    {
        materials.push_back(m);
        // The pointer is the 1-based position times 16, so the first material is 16 and never
        // null. It points at no object and must not be dereferenced; MaterialOf turns it back into
        // an entry.
        return reinterpret_cast<Material*>(uintptr_t(16 * materials.size()));
    }
    Shader* AddShader(const ShaderDesc& d) override
    {
        shaders.push_back(d);
        // Same numbering as the materials but a separate list, so a shader and a material can
        // share an address value. Each has to go through its own lookup.
        return reinterpret_cast<Shader*>(uintptr_t(16 * shaders.size()));
    }
    VertexBuffer* CreateVertexBuffer(int format, int stride, int count) override
    {
        vertexFormat = format;
        // Only the latest buffer is kept. Creating another destroys the one before, so a pointer
        // from an earlier load must not be used after that.
        vertexBuffer = std::make_unique<CopyOnlyVertexBuffer>(stride, count);
        return vertexBuffer.get();
    }
    IndexBuffer* CreateIndexBuffer(int count, int) override
    {
        indexBuffer = std::make_unique<CopyOnlyIndexBuffer>(count);
        return indexBuffer.get();
    }
    // Undoes the numbering: 48 / 16 - 1 = 2, the third entry. A null pointer wraps to a huge
    // index, which at() answers with an exception instead of a bad read.
    const MeshMaterial& MaterialOf(const Material* m) const { return materials.at(uintptr_t(m) / 16 - 1); }
    const ShaderDesc& ShaderOf(const Shader* s) const { return shaders.at(uintptr_t(s) / 16 - 1); }

    std::vector<MeshMaterial> materials;
    std::vector<ShaderDesc> shaders;
    int vertexFormat = 0;
    std::unique_ptr<CopyOnlyVertexBuffer> vertexBuffer;
    std::unique_ptr<CopyOnlyIndexBuffer> indexBuffer;
};

using testing::QuietSound;

// Keeps the sounds it makes, as the real devices do, and records the paths and the give-backs.
class KeepingAudio final : public AudioFacility {
public:
    using AudioFacility::CreateSound;
    void Init(int, Window*) override {}
    void Update(float) override {}
    Sound* CreateSound(SoundDesc& desc) override
    {
        // Records the path as the loader built it, before any sound exists, so the test can check
        // which file was found.
        paths.emplace_back(desc.path.View());
        sounds.push_back(std::make_unique<QuietSound>());
        return sounds.back().get();
    }
    void DestroySound(Sound* sound) override
    {
        // Counts every call, even for a sound not in the list. The erase then destroys the sound,
        // so the caller's pointer is dead afterwards.
        ++destroyed;
        std::erase_if(sounds, [&](const auto& s) { return s.get() == sound; });
    }
    void PlaySound3D(SoundDesc&, const Vector3*, float, float, float) override {}
    void PlaySound(SoundDesc&, float) override {}
    void SetMasterVolume(float) override {}

    std::vector<std::string> paths;
    std::vector<std::unique_ptr<QuietSound>> sounds;
    int destroyed = 0;
};

class WorldMapTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The texture factory is a process-wide pointer, so the old value is kept for TearDown to
        // put back.
        previousTextures_ = TextureFactory::instance;
        TextureFactory::instance = &textures;
        app.effectsGroup = &effects;
        auto ownedFacility = std::make_unique<MapFacility>();
        // The raw pointer is taken before ownership moves to the engine. It is valid until the
        // engine deletes its facilities; the audio pointer below follows the same pattern.
        facility = ownedFacility.get();
        engine->renderFacility = std::move(ownedFacility);
        auto ownedAudio = std::make_unique<KeepingAudio>();
        audio = ownedAudio.get();
        engine->audio = std::move(ownedAudio);
        std::filesystem::create_directories("Audio");
        // A short silent file under the name of the fixture's first sound. The loader and
        // directory registered below are what let SoundFactory find it.
        ASSERT_TRUE(WavWriter(1, 22050, 16).Write(SharedString("Audio/Wind.WAV"), std::vector<int16_t>(64, 0)));
        // Clears first, so that loaders and directories left by another test cannot answer for
        // this one.
        SoundFactory::Clear();
        SoundFactory::AddLoader(std::make_unique<WavLoader>());
        SoundFactory::AddDirectory(SharedString("Audio"));
        // Comes last because constructing a World already uses the facilities and factories set up
        // above.
        NewWorld();
    }
    void TearDown() override
    {
        // The World goes first: it gives its sounds back to the audio device, which
        // DeleteFacilities would already have destroyed.
        world.reset();
        engine->DeleteFacilities();
        engine.reset();
        SoundFactory::Clear();
        TextureFactory::instance = previousTextures_;
    }

    void WriteBytes(const std::vector<uint8_t>& bytes)
    {
        root.dir_.WriteBytes("Maps/World.NQW", std::vector<unsigned char>(bytes.begin(), bytes.end()));
    }
    void WriteMap(const WorldMapFile& map) { WriteBytes(EncodeWorldMap(map)); }

    // A fresh World, with what its construction printed, loaded or registered forgotten.
    void NewWorld()
    {
        // The old World is destroyed before the new one is built, so two never share the services,
        // and what its destruction records is cleared with the rest. The audio records are not
        // cleared here.
        world.reset();
        world = std::make_unique<World>();
        capture.lines.clear();
        textures.asked.clear();
        textures.handles.clear();
        facility->materials.clear();
        facility->shaders.clear();
        // The bar starts again from zero, so tests can compare its absolute value after a task.
        app.loadingScreen.progress = 0.0f;
    }

    // The in-game screen's load step: each task called until it answers true.
    void RunTasks()
    {
        for (World::LoadTask task : World::LoadTasks()) {
            int calls = 0;
            // A task that keeps answering false fails the test at its hundredth such answer
            // instead of hanging it. The assertion leaves only RunTasks; the calling test goes on.
            while (!task(world.get()))
                ASSERT_LT(++calls, 100);
        }
    }

    std::vector<std::string> Printed() const
    {
        std::vector<std::string> out;
        // Keeps the level 0 lines in the order printed. Output of other levels cannot make a test
        // fail.
        for (const auto& [level, text] : capture.lines)
            if (level == 0)
                out.push_back(text);
        return out;
    }
    float Progress() const { return app.loadingScreen.progress; }

    // Nothing of the map reached the World.
    void ExpectUntouched(const std::string& what) const
    {
        // Covers what each later task would fill, from textures to colliders. The records of the
        // facility and the texture factory are checked too, since a loader could register
        // something and then drop it. This needs NewWorld to have cleared them beforehand.
        World& w = *world;
        EXPECT_TRUE(w.textures.empty()) << what;
        EXPECT_EQ(w.ground.cloudTexture, nullptr) << what;
        EXPECT_TRUE(w.ground.meshMaterials.empty()) << what;
        EXPECT_TRUE(w.ground.vertices.empty()) << what;
        EXPECT_TRUE(w.ground.patches.empty()) << what;
        EXPECT_TRUE(w.groundSounds.empty()) << what;
        EXPECT_TRUE(w.groundCollision.Vertices().empty()) << what;
        EXPECT_EQ(w.groundHandle, nullptr) << what;
        EXPECT_EQ(w.meshBatch.vertices, nullptr) << what;
        EXPECT_TRUE(w.meshBatch.models.empty()) << what;
        EXPECT_TRUE(w.meshBatch.objects.empty()) << what;
        EXPECT_EQ(w.mapGroup, nullptr) << what;
        EXPECT_EQ(w.objectTarget, nullptr) << what;
        EXPECT_TRUE(w.colliders.empty()) << what;
        EXPECT_EQ(w.mapContents, nullptr) << what;
        EXPECT_TRUE(facility->materials.empty()) << what;
        EXPECT_TRUE(textures.asked.empty()) << what;
    }

    // Declaration order matters: services takes the address of app, so app must be built before it
    // and destroyed after it.
    testing::ScratchDataRoot root;
    testing::RecordingGameApp app;
    testing::ScopedRecordingServices services{&app};
    SoundGroup effects;
    NamedTextures textures;
    std::unique_ptr<Engine> engine = std::make_unique<Engine>();
    MapFacility* facility = nullptr;
    KeepingAudio* audio = nullptr;
    std::unique_ptr<World> world;
    LogCapture capture;

private:
    TextureFactory* previousTextures_ = nullptr;
};

// The seven bytes that open a map file: three of magic and the version, low byte first. Version 15
// gives 0F 00 00 00. The magic must have at least three characters.
std::vector<uint8_t> Header(const char* magic, int32_t version)
{
    std::vector<uint8_t> bytes(magic, magic + 3);
    for (int i = 0; i < 4; ++i)
        bytes.push_back(uint8_t(uint32_t(version) >> (8 * i)));
    return bytes;
}

// The rest of the file stays valid, so a different outcome can only come from the version.
std::vector<uint8_t> WithVersion(int32_t version)
{
    WorldMapFile map = ValidMap();
    map.version = version;
    return EncodeWorldMap(map);
}

// Runs the header task alone on each file. An unexpected version only warns and the load goes on,
// while a short, foreign or incomplete file ends it. The bar moves by the same 0.05 either way.
TEST_F(WorldMapTest, HeaderTaskChecksSizeMagicVersionAndTheWholeFile)
{
    // Correct magic and version, padded to one byte below the accepted length, so that only the
    // size can be the reason for failing.
    std::vector<uint8_t> nine = Header("QM ", 1);
    nine.resize(9, 0);
    // Version 15 is used on purpose: its warning proves that the header was read before the
    // missing map was noticed.
    std::vector<uint8_t> ten = Header("QM ", 15);
    ten.resize(10, 0);
    // The version stays 1, so the magic is the only thing wrong and no version line is expected.
    std::vector<uint8_t> badMagic = WithVersion(1);
    badMagic[1] = 'X';
    const struct {
        const char* name;
        bool write;
        std::vector<uint8_t> bytes;
        std::vector<std::string> lines;
        bool fails;
    } cases[] = {
        {"missing", false, {}, {FailedLoading}, true},
        {"9 bytes", true, nine, {FailedLoading}, true},
        // Past the length test and the header (the warning shows it), but no map follows.
        {"10 bytes", true, ten, {Obsolete, NotAMap}, true},
        {"bad magic", true, badMagic, {NotAMap}, true},
        {"version 1", true, WithVersion(1), {}, false},
        {"version 15", true, WithVersion(15), {Obsolete}, false},
        {"version 2", true, WithVersion(2), {NotValid}, false},
    };
    for (const auto& c : cases) {
        // Removes the previous case's file, so that the missing case really finds none.
        std::filesystem::remove("Maps/World.NQW");
        if (c.write)
            WriteBytes(c.bytes);
        NewWorld();

        EXPECT_TRUE(World::LoadHeaderTask(world.get())) << c.name;
        EXPECT_EQ(Printed(), c.lines) << c.name;
        EXPECT_EQ(world->MapFailed(), c.fails) << c.name;
        // Stream and contents go together: both are kept after a success and both are null after a
        // failure. The contents are there already because this task reads the whole map, not just
        // its header.
        EXPECT_EQ(world->mapStream == nullptr, c.fails) << c.name;
        EXPECT_EQ(world->mapContents == nullptr, c.fails) << c.name;
        EXPECT_FLOAT_EQ(Progress(), 0.05f) << c.name;
        if (!c.fails)
            continue;
        // Every task after a failure, the header task again included, does nothing.
        capture.lines.clear();
        // A second call must neither print again nor add another 0.05 to the bar. The same is then
        // asked of all the tasks in turn, which must still answer true or RunTasks would not end.
        EXPECT_TRUE(World::LoadHeaderTask(world.get())) << c.name;
        RunTasks();
        EXPECT_TRUE(Printed().empty()) << c.name;
        EXPECT_FLOAT_EQ(Progress(), 0.05f) << c.name;
        ExpectUntouched(c.name);
    }
}

// Pins down the task call by call. With three names the first call asks for nothing, the next
// three load one texture each, and the fifth asks for the clouds and answers true. With no names,
// one call does it all.
TEST_F(WorldMapTest, TextureTaskLoadsOneTexturePerCallThenTheClouds)
{
    const struct {
        std::vector<SharedString> names;
        // Per call: its answer, the texture asked for ("" for none) and the bar's growth.
        std::vector<std::tuple<bool, std::string, float>> calls;
    } cases[] = {
        {{"A.zkt", "B.zkt", "C.zkt"},
         {{false, "", 0.0f}, {false, "A.zkt", 0.15f}, {false, "B.zkt", 0.15f}, {false, "C.zkt", 0.15f},
          {true, "Clouds.ZKT", 0.0f}}},
        {{}, {{true, "Clouds.ZKT", 0.0f}}},
    };
    for (const auto& c : cases) {
        WorldMapFile map = ValidMap();
        map.textures = c.names;
        // Every material drops its textures, because an index into an empty list would make the
        // header task refuse the map. The index -1 is valid for a list of any length.
        for (MapMaterialRecord& m : map.groundMaterials)
            m.firstTexture = m.secondTexture = -1;
        for (MapMaterialRecord& m : map.objectMaterials)
            m.firstTexture = m.secondTexture = -1;
        WriteMap(map);
        NewWorld();
        ASSERT_TRUE(World::LoadHeaderTask(world.get()));
        for (const auto& [answer, name, share] : c.calls) {
            const float before = Progress();
            const size_t asked = textures.asked.size();
            EXPECT_EQ(World::LoadTexturesTask(world.get()), answer) << name;
            // Compared as growth over one call, with a tolerance for float subtraction. The three
            // loads together add 0.45, taking the bar from 0.05 to 0.50.
            EXPECT_NEAR(Progress() - before, share, 1e-6f) << name;
            if (name.empty()) {
                EXPECT_EQ(textures.asked.size(), asked);
            } else {
                ASSERT_EQ(textures.asked.size(), asked + 1);
                EXPECT_EQ(textures.asked.back(), name);
            }
        }
        // The cloud texture is not counted among the map's textures; it is kept in the ground
        // instead.
        EXPECT_EQ(world->textures.size(), c.names.size());
        EXPECT_EQ(world->texturesLoaded, int32_t(c.names.size()));
        EXPECT_EQ(textures.NameOf(world->ground.cloudTexture), "Clouds.ZKT");
    }
}

TEST(WorldMapMaterial, FlagsTurnIntoTheRenderStateInTableOrder)
{
    // An untouched description supplies the expected value wherever a material must leave a field
    // alone.
    ShaderDesc defaults;
    const struct {
        const char* name;
        MapMaterialKind kind;
        // Columns follow the order of the checks below. A 0 for alphaArg2 stands for the default
        // value, and transparent is compared in the object rows only.
        int32_t flags, first, second;
        uint8_t lighting, specular, blend, depthWrite;
        int32_t alphaFunction, sourceBlend, destBlend, colorOp0, alphaOp0, alphaArg2;
        bool transparent;
    } cases[] = {
        {"0x0C: lighting off, specular left", MapMaterialKind::Ground, 0x0C, 0, -1, 0, 0, 0, 1, 0, 6, 7, 3, 3, 0, false},
        {"0x04: lighting and specular", MapMaterialKind::Ground, 0x04, 0, -1, 1, 1, 0, 1, 0, 6, 7, 3, 3, 0, false},
        {"object bit 0 without texture", MapMaterialKind::Object, 0x01, -1, -1, 1, 0, 1, 0, 0, 6, 7, 2, 3, 4, true},
        {"ground bit 0 means nothing", MapMaterialKind::Ground, 0x01, -1, -1, 1, 0, 0, 1, 0, 6, 7, 2, 2, 0, false},
        {"bit 1 blends", MapMaterialKind::Object, 0x02, 0, -1, 1, 0, 1, 0, 0, 6, 7, 3, 3, 0, true},
        {"bit 4 tests alpha instead of bit 1", MapMaterialKind::Object, 0x12, 0, -1, 1, 0, 0, 1, 5, 6, 7, 3, 3, 0, true},
        {"bit 5 adds", MapMaterialKind::Ground, 0x20, 0, -1, 1, 0, 1, 0, 0, 6, 1, 3, 3, 0, false},
    };
    for (const auto& c : cases) {
        MapMaterial m;
        m.flags = c.flags;
        m.firstTexture = c.first;
        m.secondTexture = c.second;
        // The rows show which bit wins. Flags 0x0C hold bits 2 and 3, and bit 3 turns off lighting
        // along with the specular that bit 2 alone would give. In 0x12, bit 4 beats bit 1: no
        // blending, depth still written, but the material still counts as transparent.
        const ShaderDesc d = MapShaderDesc(m, c.kind);
        EXPECT_EQ(d.lighting, c.lighting) << c.name;
        EXPECT_EQ(d.specular, c.specular) << c.name;
        EXPECT_EQ(d.blendEnable, c.blend) << c.name;
        // In every row depth writing is the opposite of blending: a blended surface must not hide
        // what is drawn behind it later.
        EXPECT_EQ(d.depthWrite, c.depthWrite) << c.name;
        EXPECT_EQ(d.alphaFunction, c.alphaFunction) << c.name;
        EXPECT_EQ(d.sourceBlend, c.sourceBlend) << c.name;
        EXPECT_EQ(d.destBlend, c.destBlend) << c.name;
        EXPECT_EQ(d.stages[0].colorOp, c.colorOp0) << c.name;
        EXPECT_EQ(d.stages[0].alphaOp, c.alphaOp0) << c.name;
        EXPECT_EQ(d.stages[0].alphaArg2, c.alphaArg2 == 0 ? defaults.stages[0].alphaArg2 : c.alphaArg2) << c.name;
        // Bit 0 of the mask is stage 0. Without a second texture stage 1 stays out of the mask and
        // keeps its default coordinates.
        EXPECT_EQ(d.stageMask, 1) << c.name;
        EXPECT_EQ(d.stages[1].texCoord, defaults.stages[1].texCoord) << c.name;
        if (c.kind == MapMaterialKind::Object)
            EXPECT_EQ(MapMaterialTransparent(m), c.transparent) << c.name;
    }

    // A second texture: stage 1 adds it, marked as the material's own.
    MapMaterial two;
    // With both textures the mask becomes 3, one bit for each stage.
    two.firstTexture = 0;
    two.secondTexture = 1;
    const ShaderDesc d = MapShaderDesc(two, MapMaterialKind::Ground);
    EXPECT_EQ(d.stageMask, 3);
    EXPECT_EQ(d.stages[1].colorOp, 6);
    EXPECT_EQ(d.stages[1].colorArg1, 2);
    EXPECT_EQ(d.stages[1].colorArg2, 0);
    EXPECT_EQ(d.stages[1].alphaOp, 2);
    EXPECT_EQ(d.stages[1].alphaArg1, 2);
    EXPECT_EQ(d.stages[1].alphaArg2, 0);
    EXPECT_EQ(d.stages[1].texCoord, 9);
    EXPECT_EQ(d.stages[1].textureMatrix, 0);

    // Colours go alpha first; stage textures from the table, none without an index.
    std::vector<std::unique_ptr<TextureHandle>> table;
    // Two entries, so that index 1 is valid. The material below leaves its first texture unset,
    // which must give a null pointer and not entry 0.
    table.push_back(std::make_unique<TextureHandle>());
    table.push_back(std::make_unique<TextureHandle>());
    MapMaterial coloured;
    coloured.ambient = {1, 2, 3, 4};
    coloured.specular = {5, 6, 7, 8};
    coloured.specularPower = 12.5f;
    coloured.secondTexture = 1;
    const MeshMaterial mm = MapMeshMaterial(coloured, table);
    // The file's bytes come as red, green, blue, alpha, so {1, 2, 3, 4} must arrive with alpha 4
    // and red 1.
    EXPECT_EQ((std::array<uint8_t, 4>{mm.ambient.a, mm.ambient.r, mm.ambient.g, mm.ambient.b}),
              (std::array<uint8_t, 4>{4, 1, 2, 3}));
    EXPECT_EQ((std::array<uint8_t, 4>{mm.specular.a, mm.specular.r, mm.specular.g, mm.specular.b}),
              (std::array<uint8_t, 4>{8, 5, 6, 7}));
    EXPECT_FLOAT_EQ(mm.power, 12.5f);
    EXPECT_EQ(mm.textures[0], nullptr);
    EXPECT_EQ(mm.textures[1], table[1].get());
}

// Loads the fixture through all six tasks and checks each part of the World against the file, then
// destroys the World to see what it gives back.
TEST_F(WorldMapTest, SmallMapLoadsIntoTerrainBatchAndPhysics)
{
    const WorldMapFile file = ValidMap();
    WriteMap(file);
    RunTasks();
    ASSERT_FALSE(world->MapFailed());
    EXPECT_TRUE(Printed().empty());
    // The header gives 0.05 and the three textures 0.45, which leaves 0.55 to the four remaining
    // tasks. The sum ends above 1.
    EXPECT_NEAR(Progress(), 1.05f, 1e-5f);
    // The decoded map is only a go-between for the tasks and is dropped after the last one.
    EXPECT_EQ(world->mapContents, nullptr);
    EXPECT_NE(world->mapStream, nullptr);  // stays open
    World& w = *world;

    // Ground materials: 0x04 with its texture; 0x0C without a first texture gets none, and keeps
    // its own second texture.
    ASSERT_EQ(w.ground.meshMaterials.size(), 2u);
    EXPECT_EQ(textures.NameOf(w.ground.meshMaterials[0].textures[0]), "Grass.zkt");
    // The first material names no second texture, so its second stage takes the clouds.
    EXPECT_EQ(w.ground.meshMaterials[0].textures[1], w.ground.cloudTexture);
    EXPECT_EQ(w.ground.meshMaterials[1].textures[0], nullptr);
    EXPECT_EQ(textures.NameOf(w.ground.meshMaterials[1].textures[1]), "Rock.zkt");
    EXPECT_EQ(w.ground.shaderDescs[0].lighting, 1);
    EXPECT_EQ(w.ground.shaderDescs[0].specular, 1);
    EXPECT_EQ(w.ground.shaderDescs[1].lighting, 0);
    EXPECT_EQ(w.ground.shaderDescs[1].specular, 0);
    EXPECT_EQ(w.ground.shaderDescs[1].stages[0].colorOp, 2);
    EXPECT_EQ(w.ground.materials.size(), 2u);

    // Vertices, indices and the terrain's own per-triangle data.
    ASSERT_EQ(w.ground.vertices.size(), 9u);
    // Vertex 5 is column 2 of row 1 in the grid. Its x of 200 is the far edge of the extent, so
    // the second coordinate set gets 200 / 200 = 1.
    EXPECT_FLOAT_EQ(w.ground.vertices[5].position.x, 200.0f);
    EXPECT_FLOAT_EQ(w.ground.vertices[5].u0, 2.0f);
    EXPECT_FLOAT_EQ(w.ground.vertices[5].v0, 1.0f);
    EXPECT_FLOAT_EQ(w.ground.vertices[5].u1, 1.0f);  // placed in the XZ extent
    EXPECT_EQ(w.ground.indices, file.groundIndices);
    // One normal per triangle: 24 indices / 3 = 8.
    EXPECT_EQ(w.ground.faceNormals.size(), 8u);

    // Patches: one group per material, in the scene, the ruin hidden under its house.
    ASSERT_EQ(w.ground.patches.size(), 2u);
    ASSERT_EQ(w.ground.groups.size(), 2u);
    for (size_t p = 0; p < 2; ++p) {
        const GroundPatch& patch = w.ground.patches[p];
        // Patch and material numbers are the same in the fixture, so p serves for both.
        EXPECT_EQ(patch.group->material, int32_t(p));
        EXPECT_EQ(patch.firstIndex, file.patches[p].firstIndex);
        EXPECT_EQ(patch.indexCount, file.patches[p].indexCount);
        EXPECT_EQ(patch.value, file.patches[p].value);
        EXPECT_EQ(patch.name, file.patches[p].name);
        EXPECT_FLOAT_EQ(patch.boundRadius, file.patches[p].radius);
        EXPECT_EQ(patch.flags, uint32_t(SceneFlags::Drawable));
        EXPECT_NE(patch.block, nullptr);
    }
    EXPECT_EQ(w.ground.patches[0].shown, 1);
    // The second patch starts hidden because HOUSE_A lists it among its patches.
    EXPECT_EQ(w.ground.patches[1].shown, 0);

    // Sounds: the named one made as "%s.WAV" and in the effects group; the empty one only a value.
    ASSERT_EQ(w.groundSounds.size(), 2u);
    EXPECT_EQ(w.groundSounds[0].value, 5);
    ASSERT_NE(w.groundSounds[0].sound, nullptr);
    EXPECT_EQ(w.groundSounds[1].name, SharedString(""));
    EXPECT_EQ(w.groundSounds[1].value, -3);
    EXPECT_EQ(w.groundSounds[1].sound, nullptr);
    ASSERT_EQ(audio->paths.size(), 1u);
    std::string path = audio->paths[0];
    // The path is compared in capitals, so the test does not depend on the letter case in which
    // the file was found.
    std::transform(path.begin(), path.end(), path.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    EXPECT_TRUE(path.ends_with("WIND.WAV")) << path;
    EXPECT_EQ(effects.sounds, std::vector<Sound*>{w.groundSounds[0].sound.get()});

    // The collision mesh, its bounds and its surface.
    ASSERT_EQ(w.groundCollision.Vertices().size(), 9u);
    // Vertex 7 lies in row 2 of the grid, at z = 200.
    EXPECT_FLOAT_EQ(w.groundCollision.Vertices()[7].z, 200.0f);
    EXPECT_EQ(w.groundCollision.Indices(), file.groundIndices);
    EXPECT_EQ(w.triangleValues, file.triangleValues);
    ASSERT_NE(w.groundHandle, nullptr);
    EXPECT_EQ(w.groundHandle->object, &w.groundCollision);
    EXPECT_TRUE(w.physicsWorld->IsListed(&w.groundCollision));
    EXPECT_EQ(w.groundCollision.surface, &w.groundSurface);
    EXPECT_FLOAT_EQ(w.groundSurface.mu, 100.0f);
    EXPECT_FLOAT_EQ(w.groundSurface.slip, 0.25f);
    // The grid runs from 0 to 200 in x and from 0 to 40 in height, which gives a centre x of 100
    // and a half height of 20.
    EXPECT_FLOAT_EQ(w.collisionBounds.centre.x, 100.0f);
    EXPECT_FLOAT_EQ(w.collisionBounds.halfExtents.y, 20.0f);

    // The batch: buffers as stored, models with their states and keys.
    ASSERT_NE(facility->vertexBuffer, nullptr);
    EXPECT_EQ(facility->vertexFormat, MeshBatch::VertexFormat);
    // Eight vertices of 32 bytes: three floats of position, three of normal and two of texture
    // coordinates.
    ASSERT_EQ(facility->vertexBuffer->vertices.size(), 8u * 32u);
    float u7 = 0.0f;
    // Reads u of the last vertex, 24 bytes into it, after position and normal. It is 0.125 * 7 =
    // 0.875. The copy avoids reading a float through a byte pointer.
    std::memcpy(&u7, facility->vertexBuffer->vertices.data() + 7 * 32 + 24, 4);
    EXPECT_FLOAT_EQ(u7, 0.875f);
    ASSERT_NE(facility->indexBuffer, nullptr);
    EXPECT_EQ(facility->indexBuffer->indices, file.objectIndices);
    ASSERT_EQ(w.meshBatch.models.size(), 5u);
    const auto& models = w.meshBatch.models;
    // Models with one opaque part share a key when their material is the same, even if they use
    // different quads. A transparent model or one with several parts gets -1.
    EXPECT_EQ(models[0]->batchKey, 0);
    EXPECT_EQ(models[1]->batchKey, 0);
    EXPECT_EQ(models[2]->batchKey, -1);
    EXPECT_EQ(models[3]->batchKey, -1);
    EXPECT_EQ(models[4]->batchKey, 1);
    EXPECT_EQ(models[0]->modelFlags, ObjectModel::Hittable);
    EXPECT_EQ(models[2]->modelFlags, 0);  // a box, but it takes no hits
    EXPECT_EQ(models[3]->modelFlags, ObjectModel::Transparent);
    // The stored 30 arrives as a tenth of itself.
    EXPECT_FLOAT_EQ(models[0]->modelValue, 3.0f);
    EXPECT_EQ(models[0]->fileValue, 11);
    // The file's half extents are 0.2, 10 and 100. They arrive one percent larger, as 10.1 and 101
    // show, while x would be only 0.202 and is raised to 0.5.
    EXPECT_FLOAT_EQ(models[0]->box.halfExtents.x, 0.5f);
    EXPECT_FLOAT_EQ(models[0]->box.halfExtents.y, 10.1f);
    EXPECT_FLOAT_EQ(models[0]->box.halfExtents.z, 101.0f);
    // The second box shows the same growth: 6 * 1.01 = 6.06.
    EXPECT_FLOAT_EQ(models[2]->box.halfExtents.z, 6.06f);
    ASSERT_EQ(models[2]->parts.size(), 2u);
    EXPECT_EQ(models[2]->parts[1].range.startIndex, 6);
    EXPECT_EQ(models[2]->parts[1].shaderVars, nullptr);
    // The second part uses the material with flag 0x10, so its shader must have the alpha test.
    EXPECT_EQ(facility->ShaderOf(models[2]->parts[1].shader).alphaFunction, 5);
    EXPECT_EQ(facility->ShaderOf(models[3]->parts[0].shader).stages[0].alphaArg2, 4);
    EXPECT_EQ(facility->MaterialOf(models[3]->parts[0].material).textures[0], nullptr);  // objects: none
    EXPECT_EQ(textures.NameOf(facility->MaterialOf(models[0]->parts[0].material).textures[0]), "Grass.zkt");

    // The map collision group with the batch as its listener, meeting only the kind of object the
    // batch does not ignore, so that the space drops its pairs with the rest.
    ASSERT_NE(w.mapGroup, nullptr);
    EXPECT_EQ(w.mapGroup->listeners, std::vector<CollisionListener*>{&w.meshBatch});
    EXPECT_EQ(w.mapGroup->meets, MeshBatch::HitsPlacedObjects);
    EXPECT_TRUE(w.physicsWorld->IsListed(w.mapGroup.get()));

    // Placed objects: boxes (full sides, turned with the object) only for hittable models.
    ASSERT_EQ(w.meshBatch.objects.size(), 5u);
    ASSERT_NE(w.objectTarget, nullptr);
    EXPECT_EQ(w.objectTarget->ownerFlag, 0);
    // Only HOUSE_A and HOUSE_B use the hittable model, so five objects make two boxes.
    EXPECT_EQ(w.objectBoxes.size(), 2u);
    for (size_t i = 0; i < 5; ++i) {
        const WorldObject& o = *w.meshBatch.objects[i];
        // Objects 0 and 4 are the two houses; the other three must have neither box, target nor
        // hit points, though each still has a collider.
        const bool hittable = i == 0 || i == 4;
        EXPECT_EQ(o.model, models[size_t(file.objects[i].model)].get()) << i;
        EXPECT_EQ(o.name, file.objects[i].name) << i;
        EXPECT_EQ(o.fileValue, 7) << i;
        EXPECT_EQ(o.flags, uint32_t(SceneFlags::Drawable)) << i;
        EXPECT_EQ(o.alive, 1) << i;
        EXPECT_FLOAT_EQ(o.position.x, file.objects[i].position.x) << i;
        EXPECT_EQ(o.box != nullptr, hittable) << i;
        EXPECT_EQ(o.target, hittable ? w.objectTarget.get() : nullptr) << i;
        EXPECT_FLOAT_EQ(o.hitPoints, hittable ? 800.0f : 0.0f) << i;
        ASSERT_NE(o.collider, nullptr) << i;
        EXPECT_EQ(o.collider->object, &o) << i;
        EXPECT_EQ(o.collider->noPatches, file.objects[i].patches.empty()) << i;
        if (o.box != nullptr) {
            EXPECT_EQ(o.box->listeners, std::vector<CollisionListener*>{o.collider}) << i;
            EXPECT_EQ(o.box->GetRigidBody(), &w.objectTarget->body) << i;
            // Contacts report a box, so the way back from the box to its object must hold as well.
            EXPECT_EQ(WorldObject::FromBox(o.box), &o) << i;
            dVector3 sides;
            // ODE gives full side lengths, twice the half extents: 0.5, 10.1 and 101 become 1,
            // 20.2 and 202.
            dGeomBoxGetLengths(o.box->geom, sides);
            EXPECT_NEAR(sides[0], 1.0, 1e-5) << i;
            EXPECT_NEAR(sides[1], 20.2, 1e-4) << i;
            EXPECT_NEAR(sides[2], 202.0, 1e-4) << i;
        }
    }
    // The house turned a quarter about y: its box centre (0, 5, 2) lies at (2, 5, 0) from it.
    Vector3 at;
    // Added to the house's position (150, 20, 150), the turned offset gives (152, 25, 150). An
    // unturned box would lie at z = 152 instead.
    w.meshBatch.objects[0]->box->GetPosition(at);
    EXPECT_NEAR(at.x, 152.0f, 1e-3f);
    EXPECT_NEAR(at.y, 25.0f, 1e-3f);
    EXPECT_NEAR(at.z, 150.0f, 1e-3f);
    // The collider points at the patch inside the ground's own list, so the patches must stay
    // where they are once objects are placed.
    EXPECT_EQ(w.meshBatch.objects[0]->collider->patchList,
              std::vector<GroundPatch*>{&w.ground.patches[1]});

    // The World gives its sounds back to the device that made them.
    world.reset();
    EXPECT_EQ(audio->destroyed, 1);
    EXPECT_TRUE(effects.sounds.empty());
}

// One change of a valid map each: the table builds damaged files from the fixture.
struct Damage {
    const char* name;
    // Edits the records before encoding, for damage that the writer can still express, such as an
    // index out of range.
    std::function<void(WorldMapFile&)> change;
    // Edits the encoded bytes, for cuts and for counts or lengths that the writer would not
    // produce. Either function may be empty, and the test then skips it.
    std::function<void(std::vector<uint8_t>&)> bytes;
};

// Overwrites four bytes in place, low byte first, without changing the size. The offset must leave
// room for all four.
void PutInt(std::vector<uint8_t>& bytes, size_t at, int32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + size_t(i)] = uint8_t(uint32_t(value) >> (8 * i));
}

// Where the first model's part count lies: the first byte at which the valid map and one whose
// first model has no parts differ.
size_t HousePartCountOffset()
{
    // Everything before the count is the same in both files, and the counts 1 and 0 differ in
    // their low byte, so the mismatch is where the count starts. Searching for it keeps the offset
    // right when earlier parts of the fixture change.
    WorldMapFile noParts = ValidMap();
    noParts.models[0].parts.clear();
    const std::vector<uint8_t> a = EncodeWorldMap(ValidMap());
    const std::vector<uint8_t> b = EncodeWorldMap(noParts);
    return size_t(std::mismatch(a.begin(), a.end(), b.begin()).first - a.begin());
}

// Each entry breaks one rule and keeps the others, so a failure points at one check. Removing a
// ground index leaves 23, and patch 1 is shortened to 3 so that it still ends inside, at 21. A
// patch starting at 19 with 3 indices also stays inside the 24, so only its start is wrong.
std::vector<Damage> Damages()
{
    // Fixed offsets follow the layout: the texture count lies at 7, after the header, and the
    // length of the first name at 11. The last name, HOUSE_B, has 7 letters that end the file,
    // with its 4-byte length just before them. A new field at either end, or another last object,
    // moves these places.
    return {
        {"cut in the header's rest", {}, [](auto& b) { b.resize(12); }},
        {"cut inside the ground", {}, [](auto& b) { b.resize(b.size() / 2); }},
        {"cut by one byte", {}, [](auto& b) { b.pop_back(); }},
        {"a byte after the objects", {}, [](auto& b) { b.push_back(0); }},
        {"negative texture count", {}, [](auto& b) { PutInt(b, 7, -1); }},
        {"texture count beyond the file", {}, [](auto& b) { PutInt(b, 7, 0x7FFFFFFF); }},
        {"texture name beyond the file", {}, [](auto& b) { PutInt(b, 11, 0x40000000); }},
        {"negative texture name length", {}, [](auto& b) { PutInt(b, 11, -4); }},
        {"ground texture not listed", [](auto& m) { m.groundMaterials[0].firstTexture = 3; }, {}},
        {"ground texture -2", [](auto& m) { m.groundMaterials[1].secondTexture = -2; }, {}},
        {"ground index past the vertices", [](auto& m) { m.groundIndices[4] = 9; }, {}},
        {"negative ground index", [](auto& m) { m.groundIndices[0] = -1; }, {}},
        {"ground indices not in threes", [](auto& m) { m.groundIndices.pop_back(); m.patches[1].indexCount = 3; }, {}},
        {"patch not starting on a triangle", [](auto& m) { m.patches[1].firstIndex = 19; m.patches[1].indexCount = 3; }, {}},
        {"patch count not in threes", [](auto& m) { m.patches[0].indexCount = 17; }, {}},
        {"patch past the indices", [](auto& m) { m.patches[1].indexCount = 9; }, {}},
        {"negative patch count", [](auto& m) { m.patches[0].indexCount = -3; }, {}},
        {"patch material not listed", [](auto& m) { m.patches[0].material = 2; }, {}},
        {"collision index past the vertices", [](auto& m) { m.collisionTriangles[3].c = 9; }, {}},
        {"triangle values missing", [](auto& m) { m.triangleValues.pop_back(); }, {}},
        {"object texture not listed", [](auto& m) { m.objectMaterials[2].firstTexture = 5; }, {}},
        {"object index past the vertices", [](auto& m) { m.objectIndices.push_back(8); }, {}},  // in no part
        {"part past the indices", [](auto& m) { m.models[1].parts[0].indexCount = 9; }, {}},
        {"part past the vertices", [](auto& m) { m.models[1].parts[0].vertexCount = 5; }, {}},
        {"part index outside its vertex run", [](auto& m) { m.models[0].parts[0].firstVertex = 1; m.models[0].parts[0].vertexCount = 3; }, {}},
        {"part not in threes", [](auto& m) { m.models[0].parts[0].indexCount = 5; }, {}},
        {"part material not listed", [](auto& m) { m.models[4].parts[0].material = 3; }, {}},
        {"negative part count", {}, [](auto& b) { PutInt(b, HousePartCountOffset(), -1); }},
        {"box not listed", [](auto& m) { m.models[0].box = 2; }, {}},
        {"model not listed", [](auto& m) { m.objects[2].model = 5; }, {}},
        {"negative model", [](auto& m) { m.objects[2].model = -1; }, {}},
        {"ruin patch not listed", [](auto& m) { m.objects[0].patches = {2}; }, {}},
        {"object name beyond the file", {}, [](auto& b) { PutInt(b, b.size() - 7 - 4, 1000); }},
        {"more object vertices than 16-bit indices reach",
         [](auto& m) { m.objectVertices.resize(65537); },
         {}},
    };
}

// Record edits come first, then encoding, then byte edits, since encoding would undo any earlier
// change to the bytes. All six tasks run on each file, so the check covers the tasks after the
// failing header too.
TEST_F(WorldMapTest, DamagedMapPrintsOneLineAndChangesNothing)
{
    for (const Damage& d : Damages()) {
        WorldMapFile map = ValidMap();
        if (d.change)
            d.change(map);
        std::vector<uint8_t> bytes = EncodeWorldMap(map);
        if (d.bytes)
            d.bytes(bytes);
        WriteBytes(bytes);
        NewWorld();

        RunTasks();
        EXPECT_EQ(Printed(), std::vector<std::string>{NotAMap}) << d.name;
        EXPECT_TRUE(world->MapFailed()) << d.name;
        EXPECT_EQ(world->mapStream, nullptr) << d.name;
        // The bar shows the header's share alone: the later tasks add nothing after a failure.
        EXPECT_FLOAT_EQ(Progress(), 0.05f) << d.name;
        ExpectUntouched(d.name);
    }
}

// The reader alone: a map with every list empty reads, every cut of a valid file fails, and the
// batch's 16-bit limit is exact.
TEST(WorldMapReader, EveryCutFailsAndTheVertexLimitIsExact)
{
    const std::vector<uint8_t> empty = EncodeWorldMap(WorldMapFile{});
    // The reader takes the bytes after the header. A map whose counts are all zero is complete, so
    // it must not be mistaken for a file that was cut.
    EXPECT_NE(WorldMapContents::Read(std::span<const uint8_t>(empty).subspan(WorldMapContents::HeaderSize)), nullptr);

    const std::vector<uint8_t> bytes = EncodeWorldMap(ValidMap());
    const std::span<const uint8_t> body = std::span<const uint8_t>(bytes).subspan(WorldMapContents::HeaderSize);
    ASSERT_NE(WorldMapContents::Read(body), nullptr);
    // Tries every shorter length, down to no bytes at all, so each field is cut at each of its
    // bytes. The assertion stops at the first length that reads, and its message gives that
    // length.
    for (size_t n = 0; n < body.size(); ++n)
        ASSERT_EQ(WorldMapContents::Read(body.first(n)), nullptr) << n << " of " << body.size();

    // With 65536 vertices the highest index is 65535, the largest a 16-bit index can hold. One
    // more vertex would be out of reach, so that map must be refused.
    for (const int32_t count : {65536, 65537}) {
        WorldMapFile map = ValidMap();
        // The added vertices go after the eight used ones, so existing parts and indices stay
        // valid and only the count decides.
        map.objectVertices.resize(size_t(count));
        const std::vector<uint8_t> big = EncodeWorldMap(map);
        const auto read = WorldMapContents::Read(std::span<const uint8_t>(big).subspan(WorldMapContents::HeaderSize));
        EXPECT_EQ(read != nullptr, count == 65536) << count;
        if (read != nullptr)
            EXPECT_EQ(read->objectVertices.size(), size_t(count) * 32u);
    }
}

} // namespace
} // namespace zk
