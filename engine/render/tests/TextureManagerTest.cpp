// The texture manager over the recording device: format choice, sizes and levels, binding, and
// the environment maps.
#include "engine/render/D3D8TextureManager.h"
#include "engine/render/Texture.h"
#include "engine/render/tests/FacilityTestSupport.h"

#include "engine/render/D3D8Mesh.h"
#include "engine/render/tests/MeshTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <tuple>

namespace zk {
namespace {

namespace gfx = port::gfx;
using testing::LogCapture;
using testing::RecordingRig;

// A started facility and its own texture manager, made by Init.
struct Rig {
    explicit Rig(gfx::RecordingScript script = {}) : rig(std::move(script))
    {
        // Start must come first, since it creates the texture manager. The log is cleared
        // afterwards so that the tests count only their own calls.
        rig.Start();
        manager = rig.facility->textureManager;
        rig.log->Clear();
    }

    RecordingRig rig;
    // Borrowed from the facility; valid as long as the rig is.
    D3D8TextureManager* manager = nullptr;
};

// Describes a device with one set of capabilities that supports just the formats given. The same
// maximum applies to width and height.
gfx::RecordingScript Script(std::set<gfx::TextureFormat> formats, uint32_t vendor = 0, int maxSize = 2048,
                            bool squareOnly = false)
{
    gfx::RecordingScript s;
    s.textureFormats = std::move(formats);
    s.adapters[0].vendorId = vendor;
    gfx::Caps caps;
    caps.maxTextureWidth = caps.maxTextureHeight = maxSize;
    caps.squareTexturesOnly = squareOnly;
    s.caps = {caps};
    return s;
}

// Makes an image of one flat colour with the given number of levels. The default allows
// compression and wraps both axes.
ImageRecord Image(int w, int h, int levels, int32_t source = TextureModeArgb32, uint32_t argb = 0xFF336699u)
{
    ImageRecord image;
    image.name = "Test.ZKT";
    image.sourceFormat = source;
    image.allowCompression = 1;
    image.wrapU = image.wrapV = 1;
    const int bpp = source == TextureModeArgb32 ? 4 : 3;
    for (int i = 0; i < levels; ++i) {
        TextureLevel level;
        level.width = w;
        level.height = h;
        for (int p = 0; p < w * h; ++p) {
            // Bytes go in from the lowest up, so 0xFF336699 is stored as 99 66 33 FF. A 24-bit
            // image leaves out the last one.
            level.pixels.push_back(uint8_t(argb));
            level.pixels.push_back(uint8_t(argb >> 8));
            level.pixels.push_back(uint8_t(argb >> 16));
            if (bpp == 4) level.pixels.push_back(uint8_t(argb >> 24));
        }
        image.levels.push_back(std::move(level));
        // The halving does not stop at 1: a 4 x 4 image with five levels has sides 4, 2, 1, 0, 0.
        // Tests below rely on these levels without pixels.
        w /= 2;
        h /= 2;
    }
    return image;
}

// A recorded creation without its " -> #id" result.
std::string Call(const gfx::CallLog& log, std::string_view op, size_t i = 0)
{
    // Ids depend on what was created before, so the result is cut off to let a test compare the
    // whole call. If there are too few calls the result is empty, which fails the comparison
    // instead of reading past the end.
    const auto calls = log.Calls(op);
    if (i >= calls.size()) return "";
    return calls[i].substr(0, calls[i].find(" ->"));
}

using F = gfx::TextureFormat;
const std::set<F> AllFormats{F::A8R8G8B8, F::A4R4G4B4, F::A1R5G5B5, F::R8G8B8, F::R5G6B5,
                             F::X8R8G8B8, F::Dxt1,     F::Dxt3,     F::Dxt5};

TEST(TextureManager, ChoosesTheStoredModeByTable)
{
    // A compressed mode needs both the manager's setting and the image's permission. With every
    // format there, source 0 gives 9 with full alpha and 8 without; switching the setting off
    // gives 0, and taking the permission away gives 1 when full alpha is not asked for. The result
    // 11 means that no mode fits.
    struct Case {
        const char* what;
        std::set<F> formats;
        uint32_t vendor;
        bool compressionSetting;
        int source;
        bool allow;
        bool fullAlpha;
        int expected;
    };
    // Without A8R8G8B8 a 32-bit image falls back to A4R4G4B4, mode 1.
    const std::set<F> noArgb{F::A4R4G4B4, F::R8G8B8, F::R5G6B5, F::X8R8G8B8};
    const std::set<F> onlyX8{F::X8R8G8B8};
    const Case cases[] = {
        {"32-bit with alpha, DXT5 there", AllFormats, 0, true, 0, true, true, 9},
        {"32-bit, no full alpha prefers DXT3", AllFormats, 0, true, 0, true, false, 8},
        {"32-bit, compression switched off", AllFormats, 0, false, 0, true, true, 0},
        {"32-bit, no A8R8G8B8", noArgb, 0, false, 0, true, true, 1},
        {"32-bit without full alpha prefers 4444", AllFormats, 0, true, 0, false, false, 1},
        {"24-bit on NVIDIA skips DXT1", AllFormats, 0x10DE, true, 4, true, false, 8},
        {"24-bit elsewhere takes DXT1", AllFormats, 0, true, 4, true, false, 7},
        {"24-bit uncompressed, full alpha", AllFormats, 0, true, 4, false, true, 4},
        {"24-bit uncompressed", AllFormats, 0, true, 4, false, false, 5},
        {"24-bit, only X8R8G8B8", onlyX8, 0, true, 4, false, false, 10},
        {"mode 1 compressed", AllFormats, 0, true, 1, true, false, 8},
        {"mode 5 compressed", AllFormats, 0, true, 5, true, false, 7},
        {"mode 3 has none", AllFormats, 0, true, 3, true, true, 11},
        {"unknown mode", AllFormats, 0, true, 42, true, true, 11},
        {"nothing supported", {}, 0, true, 0, false, false, 11},
    };
    for (const Case& c : cases) {
        // A new device for each row, because the supported modes and the vendor are read from it
        // when the facility starts.
        Rig r(Script(c.formats, c.vendor));
        r.manager->compression = c.compressionSetting;
        EXPECT_EQ(r.manager->ChooseMode(c.source, c.allow, c.fullAlpha), c.expected) << c.what;
        // This flag follows from the vendor alone and is what makes 24-bit images pass over DXT1.
        EXPECT_EQ(r.manager->alternateCompression, c.vendor == 0x10DE) << c.what;
    }
}

TEST(TextureManager, LogsTheSupportedModes)
{
    // Must exist before the rig, since the modes are logged while the facility starts.
    LogCapture log;
    Rig r(Script({F::A8R8G8B8, F::Dxt5}));
    EXPECT_EQ(r.manager->supportedModes, (std::vector<int32_t>{0, 9}));
    EXPECT_TRUE(log.Has("D3D8TEXTUREMANAGER: Supported mode 9 detected"));
    EXPECT_FALSE(log.Has("D3D8TEXTUREMANAGER: Supported mode 7 detected"));
}

TEST(TextureManager, ClampsToTheDeviceMaximumButKeepsTheImageSize)
{
    Rig r(Script(AllFormats, 0, 256));
    ImageRecord image = Image(512, 512, 1);
    // Compression off and full alpha on lead to A8R8G8B8, which lets the texels be compared
    // directly below.
    image.allowCompression = 0;
    image.fullAlpha = 1;
    DeviceTexture* record = r.manager->CreateTexture(image);
    ASSERT_NE(record->texture, nullptr);
    // The record keeps the size of the image, while the device texture is held to 256.
    EXPECT_EQ(record->width, 512);
    EXPECT_EQ(record->height, 512);
    EXPECT_EQ(Call(*r.rig.log, "CreateTexture"), "CreateTexture 256 256 1 A8R8G8B8");
    // The 512 level went in, scaled down by the device.
    EXPECT_TRUE(r.rig.log->Contains("LoadTextureLevel #" + std::to_string(record->texture->Id()) + " 0 512 512"));
    const auto* level = r.rig.Device().Level(*record->texture, 0, 0);
    ASSERT_NE(level, nullptr);
    ASSERT_EQ(level->size(), 256u * 256u);
    // The image is one flat colour, so scaling leaves it unchanged and a single texel is enough to
    // check.
    EXPECT_EQ((*level)[1000], 0xFF336699u);
}

TEST(TextureManager, SizesAndLevels)
{
    struct Case {
        const char* what;
        int w, h, levels;
        bool squareOnly, fullChain;
        std::string created;  // CreateTexture w h levels format
        size_t loads;
    };
    // 64 x 64 halves through 32, 16, 8, 4 and 2 to 1, so a file's own chain has seven levels. A
    // chain made by the manager stops at 2 and has six. On a square-only device the shorter side
    // is raised to the longer: 256 x 64 becomes 256 x 256.
    const Case cases[] = {
        {"a 2 x 64 image is never compressed", 2, 64, 1, false, false, "CreateTexture 2 64 1 A4R4G4B4", 1},
        {"square-only device", 256, 64, 1, true, false, "CreateTexture 256 256 1 Dxt3", 1},
        {"full chain from one level", 64, 64, 1, false, true, "CreateTexture 64 64 6 Dxt3", 6},
        {"a file's own chain", 64, 64, 7, false, false, "CreateTexture 64 64 7 Dxt3", 7},
    };
    for (const Case& c : cases) {
        Rig r(Script(AllFormats, 0, 2048, c.squareOnly));
        // Set before the texture is created, as the number of levels is fixed at creation.
        r.manager->fullMipChain = c.fullChain;
        ImageRecord image = Image(c.w, c.h, c.levels);
        DeviceTexture* record = r.manager->CreateTexture(image);
        ASSERT_NE(record->texture, nullptr) << c.what;
        // The format and size must be right at the first attempt; a refused creation followed by
        // another would count as two.
        EXPECT_EQ(r.rig.log->Count("CreateTexture"), 1u) << c.what;
        EXPECT_EQ(Call(*r.rig.log, "CreateTexture"), c.created) << c.what;
        EXPECT_EQ(r.rig.log->Count("LoadTextureLevel"), c.loads) << c.what;
    }
}

TEST(TextureManager, FullChainLevelsAllComeFromTheFirst)
{
    Rig r;
    r.manager->fullMipChain = true;
    ImageRecord image = Image(64, 64, 1);
    const DeviceTexture* record = r.manager->CreateTexture(image);
    ASSERT_NE(record->texture, nullptr);
    // The log names a texture by its id, so the expected lines are put together from it.
    const std::string id = "#" + std::to_string(record->texture->Id());
    // The size in the log is that of the source pixels. Had a level been made from the one above
    // it, level 1 onwards would show less than 64 64.
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(r.rig.log->Contains("LoadTextureLevel " + id + " " + std::to_string(i) + " 64 64")) << i;
}

TEST(TextureManager, AChainLevelWithASideOfZeroIsFilledFromTheLevelAbove)
{
    // Halving 256 x 64 ends at 2 x 0, a level of no pixels; the device holds it as 2 x 1.
    for (const auto& [w, h, last] : {std::tuple{256, 64, "4 1"}, std::tuple{64, 256, "1 4"}}) {
        Rig r;
        ImageRecord image = Image(w, h, 8);
        // Confirms the premise: the last of the eight levels really has no pixels.
        ASSERT_EQ(image.levels[7].pixels.size(), 0u);
        const DeviceTexture* record = r.manager->CreateTexture(image);
        ASSERT_NE(record->texture, nullptr) << w << "x" << h;
        const std::string size = std::to_string(w) + " " + std::to_string(h);
        // Finding the text at position 0 is a test for how the call starts; the format after it is
        // left open.
        EXPECT_EQ(Call(*r.rig.log, "CreateTexture").rfind("CreateTexture " + size + " 8 ", 0), 0u);
        const std::string id = "#" + std::to_string(record->texture->Id());
        // For 256 x 64, level 6 is 4 x 1 and the last one with pixels. Level 7 would be 2 x 0, so
        // it is loaded from the same 4 x 1 source.
        EXPECT_TRUE(r.rig.log->Contains("LoadTextureLevel " + id + " 6 " + last)) << size;
        EXPECT_TRUE(r.rig.log->Contains("LoadTextureLevel " + id + " 7 " + last)) << size;
        // The device adds this mark to a call it refuses; none may appear for either shape.
        for (const std::string& line : r.rig.log->Lines()) EXPECT_EQ(line.find("!failed"), std::string::npos) << line;
    }
}

TEST(TextureManager, LevelsBeyondTheChainAreDropped)
{
    // 4x4 has three levels (4, 2, 1); the file claims five, the last two of no pixels.
    Rig r;
    ImageRecord image = Image(4, 4, 5);
    // With compression off the format is A4R4G4B4, so the expected call can be written out in
    // full.
    image.allowCompression = 0;
    const DeviceTexture* record = r.manager->CreateTexture(image);
    ASSERT_NE(record->texture, nullptr);
    EXPECT_EQ(Call(*r.rig.log, "CreateTexture"), "CreateTexture 4 4 3 A4R4G4B4");
    EXPECT_EQ(r.rig.log->Count("LoadTextureLevel"), 3u);
}

TEST(TextureManager, RejectsLevelsThatDoNotHoldTheirPixels)
{
    struct Case {
        const char* what;
        int level;        // which level to damage
        int dropBytes;    // bytes taken off its pixels
        int32_t source;
    };
    // The second level of a 64 x 64 image is 32 x 32 at four bytes a pixel, so 4 * 32 * 32 bytes
    // is all of it. One bad level rejects the whole image, even when the first is intact.
    const Case cases[] = {
        {"first level one byte short", 0, 1, TextureModeArgb32},
        {"second level empty", 1, 4 * 32 * 32, TextureModeArgb32},
        {"24-bit first level short", 0, 3, TextureModeRgb24},
    };
    for (const Case& c : cases) {
        Rig r;
        LogCapture log;
        ImageRecord image = Image(64, 64, 3, c.source);
        auto& pixels = image.levels[size_t(c.level)].pixels;
        pixels.resize(pixels.size() - size_t(c.dropBytes));
        const DeviceTexture* record = r.manager->CreateTexture(image);
        // A rejected image still gets a record, with its size filled in and no device texture, so
        // callers have to test the texture and not the record.
        EXPECT_EQ(record->texture, nullptr) << c.what;
        EXPECT_EQ(record->width, 64) << c.what;
        // The levels are checked before the device is asked for anything, so no half-filled
        // texture is left behind.
        EXPECT_EQ(r.rig.log->Count("CreateTexture"), 0u) << c.what;
        EXPECT_TRUE(log.Has("Failed loading texture Test.ZKT")) << c.what;
    }
    // A source mode the device cannot read, and no levels at all.
    Rig r;
    ImageRecord odd = Image(8, 8, 1);
    odd.sourceFormat = 1;
    EXPECT_EQ(r.manager->CreateTexture(odd)->texture, nullptr);
    // An image without levels has no first level to read a size or pixels from, and must be
    // refused like the others.
    ImageRecord none;
    EXPECT_EQ(r.manager->CreateTexture(none)->texture, nullptr);
    EXPECT_EQ(r.rig.log->Count("CreateTexture"), 0u);
}

TEST(TextureManager, NoFormatGivesTheFiveDetailLines)
{
    // Capturing starts before the texture is made, so that the failure line and its details are
    // all caught.
    LogCapture log;
    Rig r(Script({}));
    ImageRecord image = Image(32, 16, 2);
    // With no formats the mode chosen is 11, the same value the table gives for nothing supported,
    // and it is logged as DestFormat.
    const DeviceTexture* record = r.manager->CreateTexture(image);
    EXPECT_EQ(record->texture, nullptr);
    EXPECT_TRUE(log.Has("Failed loading texture Test.ZKT"));
    for (const char* line : {"D3D8TEXTUREMANAGER: Width = 32", "D3D8TEXTUREMANAGER: Height = 16",
                             "D3D8TEXTUREMANAGER: SrcFormat = 0", "D3D8TEXTUREMANAGER: DestFormat = 11",
                             "D3D8TEXTUREMANAGER: MipCount = 2"})
        EXPECT_TRUE(log.Has(line)) << line;
}

TEST(TextureManager, BindingARepeatedTextureMakesOneCall)
{
    Rig r;
    ImageRecord image = Image(16, 16, 1);
    // The axes are made to differ, so mixing up U and V would show in the address states below.
    image.wrapU = 0;
    TextureHandle handle(new Texture(r.manager->CreateTexture(image)));
    D3D8RenderFacility& f = *r.rig.facility;
    // The count is compared with its value here, as starting the facility may already have changed
    // it.
    const uint32_t switches = f.liveStatistics.textureSwitches;
    r.rig.log->Clear();

    // The second call finds the same texture on the stage and must reach neither the device nor
    // the statistics.
    r.manager->SetTexture(0, &handle);
    r.manager->SetTexture(0, &handle);
    EXPECT_EQ(r.rig.log->Count("SetTexture"), 1u);
    EXPECT_EQ(f.liveStatistics.textureSwitches, switches + 1);
    auto& dev = r.rig.Device();
    EXPECT_EQ(dev.BoundTexture(0), handle.Record()->texture);
    EXPECT_EQ(dev.GetStageState(0, gfx::StageState::AddressU), uint32_t(gfx::TextureAddress::Clamp));
    EXPECT_EQ(dev.GetStageState(0, gfx::StageState::AddressV), uint32_t(gfx::TextureAddress::Wrap));
    EXPECT_EQ(dev.GetStageState(0, gfx::StageState::MinFilter), uint32_t(gfx::TextureFilter::Linear));
    // The device takes the bias as the bits of a float in an integer state, so it is turned back
    // before comparing.
    EXPECT_EQ(gfx::BitsFloat(dev.GetStageState(0, gfx::StageState::MipLodBias)), -1.5f);

    // Unbinding an empty stage costs nothing; unbinding a bound one is one call.
    r.rig.log->Clear();
    r.manager->SetTexture(1, nullptr);
    EXPECT_EQ(r.rig.log->Count("SetTexture"), 0u);
    // A handle without a texture counts as null. The whole log is compared, which also shows that
    // unbinding sets no stage states.
    TextureHandle empty;
    r.manager->SetTexture(0, &empty);
    EXPECT_EQ(r.rig.log->Lines(), (std::vector<std::string>{"SetTexture 0 null"}));
}

TEST(TextureManager, ATexelBoundThatKeepsEveryPixelOnTheFirstLevelDropsTheMipFilter)
{
    // With the level bias of -1.5 a pixel stays on the first level while it spans up to 2^1.5
    // texels; the bound must leave half a level of that to spare.
    struct Case {
        float bound;
        float bias;
        gfx::TextureFilter mip;
    };
    // The mip filter goes when log2(bound) + bias is at most -0.5. For 2.1 that is about 1.07 -
    // 1.5 = -0.43, just too much; for 0.7 without a bias it is about -0.51, just enough. A bound
    // of 0 promises nothing.
    const Case cases[] = {
        {0.0f, -1.5f, gfx::TextureFilter::Linear},   // no promise
        {0.5f, -1.5f, gfx::TextureFilter::None},
        {2.0f, -1.5f, gfx::TextureFilter::None},     // level 1 - 1.5 = -0.5: just enough
        {2.1f, -1.5f, gfx::TextureFilter::Linear},
        {2.0f, 0.0f, gfx::TextureFilter::Linear},    // without the bias, two texels a pixel minify
        {0.7f, 0.0f, gfx::TextureFilter::None},
    };
    for (const Case& c : cases) {
        Rig r;
        ImageRecord image = Image(64, 64, 7);
        DeviceTexture* record = r.manager->CreateTexture(image);
        // Changed on the record before the first bind, which is when the stage takes its filter
        // and bias.
        record->lodBias = c.bias;
        TextureHandle handle(new Texture(record));
        D3D8RenderFacility& f = *r.rig.facility;
        auto& dev = r.rig.Device();
        // Promised before the bind and after it, the stage ends the same.
        f.SetTexelsPerPixelBound(0, c.bound);
        r.manager->SetTexture(0, &handle);
        EXPECT_EQ(dev.GetStageState(0, gfx::StageState::MipFilter), uint32_t(c.mip)) << c.bound << " " << c.bias;
        // Withdrawing the promise while the texture stays bound must bring the filter back at
        // once, without waiting for another bind.
        f.SetTexelsPerPixelBound(0, 0.0f);
        EXPECT_EQ(dev.GetStageState(0, gfx::StageState::MipFilter), uint32_t(gfx::TextureFilter::Linear));
        f.SetTexelsPerPixelBound(0, c.bound);
        EXPECT_EQ(dev.GetStageState(0, gfx::StageState::MipFilter), uint32_t(c.mip)) << c.bound << " " << c.bias;
        f.SetTexelsPerPixelBound(0, 0.0f);
    }
}

TEST(TextureManager, ATexelBoundLeavesAStageItsFilterWhenMinifyingAndMagnifyingDiffer)
{
    Rig r;
    ImageRecord image = Image(64, 64, 7);
    DeviceTexture* record = r.manager->CreateTexture(image);
    // A bound of 0.25 gives -2 - 1.5 = -3.5, far below the limit, so the point magnification
    // filter is the one reason left to keep the mip filter.
    record->magFilter = uint32_t(gfx::TextureFilter::Point);
    TextureHandle handle(new Texture(record));
    r.rig.facility->SetTexelsPerPixelBound(0, 0.25f);
    r.manager->SetTexture(0, &handle);
    EXPECT_EQ(r.rig.Device().GetStageState(0, gfx::StageState::MipFilter), uint32_t(gfx::TextureFilter::Linear));
}

TEST(TextureManager, AMeshMeasuresTheTexelsARadianOfViewSpansOnIt)
{
    Rig r;
    ImageRecord image = Image(64, 64, 7);
    TextureHandle handle(new Texture(r.manager->CreateTexture(image)));
    meshtest::QuadMeshBuilder textured, plain;
    // The two meshes differ in the stage 0 texture alone, so a result of 0 for the plain one comes
    // from its absence.
    for (meshtest::QuadMeshBuilder* b : {&textured, &plain}) {
        const int m = b->Material(1), s = b->Shader(false);
        if (b == &textured) b->data.materials[size_t(m)].textures[0] = &handle;
        b->Subset(m, s, -1);  // a unit square at z = 0, its texture once across it
    }
    Mesh* mesh = r.rig.facility->CreateStaticMesh(&textured.data);
    ASSERT_NE(mesh, nullptr);
    // 64 texels a unit, times the farthest corner's distance squared over the eye's height.
    EXPECT_NEAR(mesh->TexelsPerRadian(Vector3(0.5f, 0.5f, -10.0f)), 64.0f * 100.5f / 10.0f, 0.01f);
    // From x = 5 the farthest corners are at x = 0: 25 + 0.25 + 100 = 125.25. Straight above the
    // middle it was 0.25 + 0.25 + 100 = 100.5.
    EXPECT_NEAR(mesh->TexelsPerRadian(Vector3(5.0f, 0.5f, -10.0f)), 64.0f * 125.25f / 10.0f, 0.01f) << "at a slant";
    // The eye lies in the plane of the square, so its height is 0 and the span has no limit.
    EXPECT_TRUE(std::isinf(mesh->TexelsPerRadian(Vector3(3.0f, 0.5f, 0.0f)))) << "edge on";
    EXPECT_EQ(r.rig.facility->CreateStaticMesh(&plain.data)->TexelsPerRadian(Vector3(0.5f, 0.5f, -10.0f)), 0.0f)
        << "no texture";
}

TEST(TextureManager, ReleasingABoundTextureUnbindsIt)
{
    Rig r;
    ImageRecord a = Image(8, 8, 1);
    DeviceTexture* record = r.manager->CreateTexture(a);
    TextureHandle handle(new Texture(record));
    // Bound to a stage other than 0, so the release has to search the stages.
    r.manager->SetTexture(2, &handle);
    r.manager->ReleaseTexture(record);
    // The facility's own note of the stage must be cleared with the device's. A stale pointer
    // there could make a later bind look like a repeat and be skipped.
    EXPECT_EQ(r.rig.facility->boundTextures[2], nullptr);
    EXPECT_EQ(r.rig.Device().BoundTexture(2), nullptr);
    EXPECT_EQ(record->texture, nullptr);
    EXPECT_TRUE(r.manager->textures.empty());
}

TEST(TextureManager, EnvironmentMapsStartBlackAndComeBackAfterAReset)
{
    Rig r;
    EnvironmentMap* map = r.manager->CreateEnvironmentMap(256);
    ASSERT_NE(map, nullptr);
    ASSERT_NE(map->cube, nullptr);
    // The handle leads to the record and the record to the cube, which the map owns; an
    // environment map is thus bound like any other texture.
    EXPECT_EQ(map->handle->Record(), map->record);
    EXPECT_EQ(map->record->texture, map->cube.get());
    EXPECT_EQ(Call(*r.rig.log, "CreateCubeTexture"), "CreateCubeTexture 256 1 X8R8G8B8 RenderTarget");
    // Every face is cleared once, then the back buffer is the target again.
    EXPECT_EQ(r.rig.log->Count("Clear"), 6u);
    // Null stands for the back buffer.
    EXPECT_EQ(r.rig.Device().RenderTarget(), nullptr);
    const std::string cube = "#" + std::to_string(map->cube->Id());
    for (int face = 0; face < 6; ++face)
        EXPECT_TRUE(r.rig.log->Contains("SetRenderTarget " + cube + " " + std::to_string(face)));

    // Bound on purpose, so that the release has to take it off the stage before the cube goes.
    r.manager->SetTexture(0, map->handle.get());
    r.manager->ReleaseEnvironmentMaps();
    EXPECT_EQ(r.rig.facility->boundTextures[0], nullptr);
    // The map and its record remain and lose only the cube, so pointers to them stay good across
    // the reset.
    EXPECT_EQ(map->cube, nullptr);
    EXPECT_EQ(map->record->texture, nullptr);
    // With the facility's own buffers released too, nothing holds the device back from a reset.
    r.rig.facility->ReleaseDeviceResources();
    EXPECT_EQ(r.rig.Device().LiveResetSensitiveResources(), 0);
    // Cleared so that the six clears counted at the end are those of the restored cube, not of the
    // first one.
    r.rig.log->Clear();
    ASSERT_TRUE(r.rig.Device().Reset(r.rig.Device().Params()));
    r.manager->RestoreEnvironmentMaps();
    ASSERT_NE(map->cube, nullptr);
    EXPECT_EQ(map->record->texture, map->cube.get());
    EXPECT_EQ(r.rig.log->Count("Clear"), 6u);
}

TEST(TextureManager, FailedEnvironmentMapIsRetriedAfterAReset)
{
    Rig r;
    // Makes the next cube creation fail, and only that one, so the later retry can succeed.
    r.rig.Device().FailNext("CreateCubeTexture");
    EXPECT_EQ(r.manager->CreateEnvironmentMap(128), nullptr);
    // The caller gets null, but the manager keeps the map in its list; that entry is what the
    // restore works from.
    ASSERT_EQ(r.manager->environmentMaps.size(), 1u);
    EnvironmentMap* map = r.manager->environmentMaps[0];
    EXPECT_EQ(map->record->texture, nullptr);
    r.manager->ReleaseEnvironmentMaps();
    r.manager->RestoreEnvironmentMaps();
    EXPECT_NE(map->cube, nullptr);
    // Six in total: the failed attempt cleared no faces, the retry cleared each once.
    EXPECT_EQ(r.rig.log->Count("Clear"), 6u);
}

TEST(TextureManager, EnvironmentMapFacesSetTheRenderTarget)
{
    Rig r;
    EnvironmentMap* map = r.manager->CreateEnvironmentMap(64);
    ASSERT_NE(map, nullptr);
    // The calls go in this order: BeginCube switches the facility to the map's size, Face picks
    // the side to draw on, and End gives the back buffer back.
    map->BeginCube();
    EXPECT_EQ(r.rig.facility->renderTargetWidth, 64);
    map->Face(3);
    EXPECT_EQ(r.rig.Device().RenderTarget(), map->cube.get());
    map->End();
    EXPECT_EQ(r.rig.Device().RenderTarget(), nullptr);
}

}  // namespace
}  // namespace zk
