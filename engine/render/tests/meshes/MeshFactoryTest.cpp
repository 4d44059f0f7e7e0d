/*
 * Runs the mesh factory on real ZKM files in a scratch directory and checks which requests read a
 * file, which are answered with a clone and what a failed request gives back. FactoryRig ties the
 * factory to a facility, whose registry holds the source meshes, and to a texture source that
 * records names. Log lines and the factory's loaded list show whether a file was read. Source
 * meshes stay with the facility while clones belong to the caller, so the tests put only clones
 * into a unique_ptr. The last two tests follow the life of a mesh's textures and the making of the
 * environment map.
 */
#include "engine/render/FileMeshFactory.h"

#include "engine/render/D3D8Mesh.h"
#include "engine/render/D3D8SkinMesh.h"
#include "engine/render/ResourceFactories.h"
#include "engine/render/Texture.h"
#include "engine/render/ZkmMeshLoader.h"
#include "engine/render/ZkmReader.h"
#include "engine/render/tests/MeshTestSupport.h"
#include "tools/writers/ZkmWriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <unistd.h>

namespace zk {
namespace {

using meshtest::LogLines;
using meshtest::MeshTestFacility;
using meshtest::QuadMeshBuilder;
using meshtest::RecordingMeshRenderer;

// Hands out a token per request and remembers the names asked for.
class RecordingTextures final : public MeshTextureSource {
public:
    TextureHandle* GetTexture(const SharedString& name, bool) override
    {
        names.emplace_back(name.View());
        // The address of the name list serves as a non-null token, the same for each request.
        // There is no TextureHandle behind it, so nothing may look through the pointer.
        return reinterpret_cast<TextureHandle*>(&names);
    }
    TextureHandle* EnvironmentMap() override { return nullptr; }

    std::vector<std::string> names;
};

// A scratch working directory: the factory looks for files relative to it.
class WorkingDir {
public:
    // The current directory belongs to the whole process, so only one of these can be in use at a
    // time. The test name and process id keep test processes that run side by side apart.
    WorkingDir()
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        path_ = std::filesystem::temp_directory_path() /
                (std::string("zkmeshes_") + info->name() + "_" + std::to_string(::getpid()));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_ / "Models");
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(path_);
    }
    ~WorkingDir()
    {
        // The directory is left before it is deleted. The error_code form of remove_all reports a
        // failure without throwing, which matters in a destructor.
        std::filesystem::current_path(previous_);
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }

private:
    std::filesystem::path path_;
    std::filesystem::path previous_;
};

// Two quads with one textured material; bones on request.
MeshData BombRecord(bool bones = false)
{
    QuadMeshBuilder b;
    // The stored name has a folder and two extensions; the tests expect the texture source to be
    // asked for "Hull.ZKT".
    b.data.textureNames.push_back("Models\\Parts\\Hull.TGA.ZKT");
    const int m = b.Material(200);
    // Slot 0 of the material points at entry 0 of textureNames, the name added above.
    b.data.materialTextureRefs[static_cast<size_t>(m)][0] = 0;
    const int s = b.Shader(false);
    b.Subset(m, s, b.Set("Modulate"), 2);
    if (bones) {
        auto root = std::make_shared<BoneNode>();
        root->name = "hull";
        root->vertexIndices = {0, 1, 2, 3};
        // The flag and the bone list are set together. A file written from this record becomes a
        // skin mesh unless a static one is asked for.
        b.data.frames[0].flags |= FrameHasBones;
        b.data.frames[0].bones.push_back(root);
    }
    return std::move(b.data);
}

// Members are destroyed in reverse order, so the factory goes before the facility and textures it
// points to, and the scratch directory goes last. The renderer stands before the facility, which
// is given its address.
struct FactoryRig {
    FactoryRig()
    {
        factory.facility = &facility;
        factory.textureSource = &textures;
        factory.directories.emplace_back(".");
    }
    bool Write(const char* path, const MeshData& mesh, int32_t version = ZkmVersion)
    {
        ZkmLayout layout;
        layout.version = version;
        return WriteZkm(path, mesh, layout);
    }
    // Tells a source mesh from a clone by looking for its address in the registry. Only static
    // meshes are searched, so a skin mesh would not be found here.
    bool IsSource(const Mesh* mesh) const
    {
        for (const auto& m : facility.registry.StaticMeshes()) {
            if (m.get() == mesh) return true;
        }
        return false;
    }

    WorkingDir dir;
    RecordingMeshRenderer renderer;
    MeshTestFacility facility{&renderer};
    RecordingTextures textures;
    FileMeshFactory factory;
};

TEST(MeshFactory, ACachedRequestGetsACloneWithoutReadingTheFileAgain)
{
    FactoryRig rig;
    ASSERT_TRUE(rig.Write("Models/Bomb.zkm", BombRecord()));
    LogLines log;

    const SharedString name("Models\\bomb.ZKM");
    Mesh* source = rig.factory.Get(name, true);
    EXPECT_TRUE(rig.IsSource(source));
    EXPECT_EQ(name, "Models\\bomb.ZKM");  // the caller's string keeps its case
    ASSERT_EQ(rig.factory.loaded.size(), 1u);
    EXPECT_EQ(rig.factory.loaded[0].name, "MODELS\\BOMB.ZKM");

    // Names are matched in upper case, so another spelling finds the entry made by the first
    // request.
    std::unique_ptr<Mesh> clone(rig.factory.Get("models\\BOMB.zkm", true));
    ASSERT_NE(clone.get(), source);
    EXPECT_FALSE(rig.IsSource(clone.get()));
    // The clone is an object of its own around the same indexed mesh.
    EXPECT_EQ(static_cast<D3D8Mesh*>(clone.get())->indexedMesh, static_cast<D3D8Mesh*>(source)->indexedMesh);
    EXPECT_EQ(log.Count("MESHFACTORY: Loading MODELS\\BOMB.ZKM"), 1);
    EXPECT_EQ(log.Count("MESHFACTORY: MODELS\\BOMB.ZKM loaded"), 1);
    // One name for two meshes: making the clone did not ask for the texture again.
    EXPECT_EQ(rig.textures.names, (std::vector<std::string>{"Hull.ZKT"}));

    // Without the cache the file is read again and listed once more.
    Mesh* again = rig.factory.Get(name, false);
    EXPECT_TRUE(rig.IsSource(again));
    EXPECT_EQ(rig.factory.loaded.size(), 2u);
    EXPECT_EQ(log.Count("MESHFACTORY: Loading MODELS\\BOMB.ZKM"), 2);
}

TEST(MeshFactory, FailuresPrintEachTimeAndAnswerANewEmptyMesh)
{
    FactoryRig rig;
    // The file exists and its extension has a loader, so version 79 is refused only once reading
    // has begun. That is why Loading lines are expected for it below.
    ASSERT_TRUE(rig.Write("Models/Old.zkm", BombRecord(), 79));
    LogLines log;

    struct Case {
        const char* name;
        const char* line;
    };
    // Three stages of failure: no file, no loader, and a file the loader turns down. Hull.obj does
    // not exist either, yet the missing loader is what has to be reported.
    const Case cases[] = {
        {"Models\\Missing.ZKM", "MESHFACTORY: MODELS\\MISSING.ZKM could not be found in one of the available directories"},
        {"Models\\Hull.obj", "MESHFACTORY: No available loader could be found for MODELS\\HULL.OBJ"},
        {"Models\\Old.zkm",
         "MODELS\\OLD.ZKM is obsolete! Only 5th generation ZKM files are supported."},
    };
    for (const Case& c : cases) {
        Mesh* first = rig.factory.Get(c.name, true);
        Mesh* second = rig.factory.Get(c.name, true);
        EXPECT_EQ(log.Count(c.line), 2) << c.name;
        ASSERT_NE(first, nullptr);
        EXPECT_NE(first, second);
        // Cleared first, so that an empty list after Render speaks for this mesh alone.
        rig.renderer.draws.clear();
        first->Render();
        EXPECT_TRUE(rig.renderer.draws.empty());
        // The empty mesh has one frame without subsets, so code that looks at the first frame
        // still finds one.
        ASSERT_EQ(first->frames.size(), 1u);
        EXPECT_TRUE(first->frames[0].subsets.empty());
        std::unique_ptr<Mesh> clone(first->Clone());
        EXPECT_EQ(clone->frames.size(), 1u);
    }
    // The rejected file was read twice and never listed.
    EXPECT_EQ(log.Count("MESHFACTORY: Loading MODELS\\OLD.ZKM"), 2);
    EXPECT_TRUE(rig.factory.loaded.empty());
}

TEST(MeshFactory, ReleaseDropsTheEntrySoTheNextRequestReadsTheFileAgain)
{
    FactoryRig rig;
    ASSERT_TRUE(rig.Write("Models/Bomb.zkm", BombRecord()));
    ASSERT_TRUE(rig.Write("Models/Hull.zkm", BombRecord()));
    LogLines log;
    Mesh* bomb = rig.factory.Get("Models\\bomb.ZKM", true);
    Mesh* hull = rig.factory.Get("Models\\Hull.zkm", true);

    // The name without its folder is enough to drop the entry MODELS\BOMB.ZKM, and the entry for
    // Hull stays.
    rig.factory.Release("BOMB.ZKM");
    ASSERT_EQ(rig.factory.loaded.size(), 1u);
    Mesh* newSource = rig.factory.Get("Models\\bomb.ZKM", true);
    EXPECT_NE(newSource, bomb);
    EXPECT_TRUE(rig.IsSource(newSource));
    EXPECT_EQ(log.Count("MESHFACTORY: Loading MODELS\\BOMB.ZKM"), 2);
    std::unique_ptr<Mesh> clone(rig.factory.Get("Models\\bomb.ZKM", true));
    EXPECT_NE(clone.get(), newSource);

    // Giving a mesh back by pointer leaves the list alone; what it causes is a ReleaseMesh call on
    // the facility.
    rig.factory.ReleaseResource(hull);
    EXPECT_EQ(rig.factory.loaded.size(), 1u);
    EXPECT_EQ(rig.facility.calls.back().op, "ReleaseMesh");
    EXPECT_TRUE(rig.IsSource(hull));  // the mesh itself is not touched
}

TEST(MeshFactory, KindTwoAsksForAStaticMeshOtherwiseTheFacilityChooses)
{
    FactoryRig rig;
    ASSERT_TRUE(rig.Write("Models/Rig.zkm", BombRecord(true)));
    // Load takes the kind through a pointer. A 2 asks for a static mesh although the file has
    // bones.
    const int32_t staticKind = 2;
    Mesh* forcedStatic = rig.factory.Load("Models\\Rig.zkm", &staticKind, false);
    EXPECT_NE(dynamic_cast<D3D8Mesh*>(forcedStatic), nullptr);
    // With no kind given, the bones lead to a skin mesh. The name is now listed twice, the static
    // mesh first, and the cached request below is answered from that first entry.
    Mesh* chosen = rig.factory.Get("Models\\Rig.zkm", false);
    EXPECT_NE(dynamic_cast<D3D8SkinMesh*>(chosen), nullptr);
    std::unique_ptr<Mesh> clone(rig.factory.Get("Models\\Rig.zkm", true));  // the first entry's clone
    EXPECT_NE(dynamic_cast<D3D8Mesh*>(clone.get()), nullptr);
}

TEST(MeshFactory, TheLaterAddedDirectoryIsSearchedFirst)
{
    FactoryRig rig;
    std::filesystem::create_directories("Sky");
    ASSERT_TRUE(rig.Write("Sky/Top.zkm", BombRecord()));
    ASSERT_TRUE(rig.Write("Top.zkm", BombRecord()));
    // Sky is added after "." and so comes before it in the search, but the name as it was asked
    // for is tried ahead of both. With both files present the bare one is found.
    rig.factory.directories.emplace_back("Sky");
    rig.factory.Get("Top.zkm", true);
    ASSERT_EQ(rig.factory.loaded.size(), 1u);
    EXPECT_EQ(rig.factory.loaded[0].name, "TOP.ZKM");  // the bare name wins
    std::filesystem::remove("Top.zkm");
    // The entry TOP.ZKM does not answer this request although the cache is allowed: the file found
    // is now Sky\TOP.ZKM, and that path has no entry yet.
    rig.factory.Get("Top.zkm", true);
    ASSERT_EQ(rig.factory.loaded.size(), 2u);
    EXPECT_EQ(rig.factory.loaded[1].name, "Sky\\TOP.ZKM");
}

// Without a source of its own the loader asks the texture factory, which upper-cases the name.
// Each texture a mesh file names is asked of the texture factory once; the handle it gives is
// the mesh's: shared by its clones and handed back when the mesh and every clone have gone.
TEST(MeshFactory, TexturesComeThroughTheTextureFactoryAndGoWithTheirMeshes)
{
    // Counts itself in on construction and out on destruction, so the counter holds the number of
    // textures still in existence.
    struct WatchedTexture final : Texture {
        explicit WatchedTexture(int& count) : Texture(nullptr), alive(count) { ++alive; }
        ~WatchedTexture() override { --alive; }
        int& alive;
    };
    // Makes a new texture for each request, so asking twice for one name would show both in names
    // and in alive.
    struct CountingTextures final : TextureFactory {
        TextureHandle* Load(const SharedString& name, const uint32_t*, bool) override
        {
            names.emplace_back(name.View());
            return new TextureHandle(new WatchedTexture(alive));
        }
        TextureHandle* Get(const SharedString& name, bool useCache) override { return Load(name, nullptr, useCache); }
        void Release(const SharedString&) override {}
        void ListLoaded() override {}
        void ListUnused() override {}
        std::vector<std::string> names;
        int alive = 0;
    } textures;
    {
        // The rig lives in an inner block so that it is gone before the last check. The texture
        // factory stands outside, because its counter is still written while the rig's meshes are
        // destroyed.
        FactoryRig rig;
        ASSERT_TRUE(rig.Write("Models/Bomb.zkm", BombRecord()));
        rig.factory.textureSource = nullptr;
        TextureFactory* previous = TextureFactory::instance;
        TextureFactory::instance = &textures;
        Mesh* mesh = rig.factory.Get("Models\\Bomb.zkm", true);
        std::unique_ptr<Mesh> clone(rig.factory.Get("Models\\Bomb.zkm", true));
        // The global instance is put back before the assertions, since a failed one leaves the
        // test at once and would leave a pointer to a local object behind.
        TextureFactory::instance = previous;
        ASSERT_NE(mesh, nullptr);
        ASSERT_NE(clone, nullptr);

        EXPECT_EQ(textures.names, (std::vector<std::string>{"Hull.ZKT"}));
        // A set, because several materials may hold the same handle and only distinct ones count.
        std::set<TextureHandle*> handles;
        for (const MeshMaterial& m : rig.facility.materials) {
            for (TextureHandle* h : m.textures) {
                if (h != nullptr) handles.insert(h);
            }
        }
        EXPECT_EQ(handles.size(), 1u);
        EXPECT_EQ(textures.alive, 1);
        clone.reset();
        EXPECT_EQ(textures.alive, 1) << "the mesh itself still shows it";
    }
    // The facility took its meshes along.
    EXPECT_EQ(textures.alive, 0);
}

TEST(MeshFactory, TheSharedEnvironmentMapIsMadeOnce)
{
    FactoryMeshTextureSource source;
    int made = 0;
    int token = 0;
    // A null result is not kept, so the second call tries again. The handle from that try is kept,
    // and the third call makes nothing: three calls, two makings.
    source.makeEnvironmentMap = [&]() -> TextureHandle* {
        ++made;
        return made == 1 ? nullptr : reinterpret_cast<TextureHandle*>(&token);  // the first try fails
    };
    EXPECT_EQ(source.EnvironmentMap(), nullptr);
    EXPECT_EQ(source.EnvironmentMap(), reinterpret_cast<TextureHandle*>(&token));
    EXPECT_EQ(source.EnvironmentMap(), reinterpret_cast<TextureHandle*>(&token));
    EXPECT_EQ(made, 2);
}

}  // namespace
}  // namespace zk
