// The texture and sprite factories over the recording device: names, search order, cache,
// release, failures, and requests from worker threads handed to the main thread's frame.
#include "engine/base/Engine.h"
#include "engine/render/ResourceFactories.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture.h"
#include "engine/render/tests/TextureTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace zk {
namespace {

using testing::DataDir;
using testing::DeliveredLines;
using testing::EngineRig;
using testing::LogCapture;
using testing::WriteSolidZkt;

class Factories : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The order counts: a directory added later is searched earlier, so "." comes before Menu
        // and Menu before Textures.
        for (const char* d : {"Textures", "Menu", "."}) {
            textures.directories.emplace_back(d);
            sprites.directories.emplace_back(d);
        }
    }

    // Waits (bounded) until the engine's task queue holds a posted request.
    bool WaitForPost()
    {
        // The sleep between looks bounds the wait at roughly two seconds, so a request that is not
        // posted ends in a failed assertion and not in an endless loop.
        for (int i = 0; i < 2000; ++i) {
            if (rig.engine->taskQueue.Count() > 0) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    // Destroyed in reverse order: the factories and the handles they list go while the engine
    // still stands, and the data directory goes last.
    DataDir data;
    EngineRig rig;
    FileTextureFactory textures;
    FileSpriteFactory sprites;
};

TEST_F(Factories, NamesMatchWithoutRegardToCaseAndShareOneTexture)
{
    ASSERT_TRUE(WriteSolidZkt("Textures/Smoke.zkt", 8, 8));
    std::unique_ptr<TextureHandle> a(textures.Get("smoke.zkt", true));
    std::unique_ptr<TextureHandle> b(textures.Get("SMOKE.ZKT", true));
    ASSERT_TRUE(a && b);
    ASSERT_FALSE(a->IsEmpty());
    // The caller owns a handle object of its own from each Get, and both handles refer to one
    // texture.
    EXPECT_EQ(a->texture, b->texture);
    EXPECT_EQ(rig.log->Count("CreateTexture"), 1u);
    ASSERT_EQ(textures.loaded.size(), 1u);
    // The entry is listed under the path that was found: the directory as it was added, the file
    // name in upper case.
    EXPECT_EQ(textures.loaded[0].name, "Textures\\SMOKE.ZKT");
    // Without the cache the file is read again.
    std::unique_ptr<TextureHandle> c(textures.Get("smoke.zkt", false));
    EXPECT_NE(c->texture, a->texture);
    EXPECT_EQ(rig.log->Count("CreateTexture"), 2u);
}

TEST_F(Factories, AnExtensionWithoutLoaderGivesNull)
{
    LogCapture log;
    // An extension without a loader gives null, whereas a missing file gives an empty object. A
    // caller has to check for null before using the result.
    EXPECT_EQ(textures.Get("Rock.zkm", true), nullptr);
    EXPECT_TRUE(log.Has("TEXTUREFACTORY: No available loader could be found for ROCK.ZKM"));
    EXPECT_EQ(sprites.Get("Rock.zkm", true), nullptr);
    EXPECT_TRUE(log.Has("SPRITEFACTORY: No available loader could be found for sprite ROCK.ZKM"));
}

TEST_F(Factories, SearchesTheWorkingDirectoryThenMenuThenTextures)
{
    // Each name exists in two places, so each request tests one step of the order: Menu before
    // Textures, then the working directory before Textures.
    ASSERT_TRUE(WriteSolidZkt("Textures/Both.zkt", 4, 4));
    ASSERT_TRUE(WriteSolidZkt("Menu/Both.zkt", 4, 4));
    ASSERT_TRUE(WriteSolidZkt("Textures/Here.zkt", 4, 4));
    ASSERT_TRUE(WriteSolidZkt("Here.zkt", 4, 4));
    std::unique_ptr<TextureHandle> both(textures.Get("both.zkt", true));
    std::unique_ptr<TextureHandle> here(textures.Get("here.zkt", true));
    ASSERT_EQ(textures.loaded.size(), 2u);
    EXPECT_EQ(textures.loaded[0].name, "Menu\\BOTH.ZKT");
    // A file in the working directory is listed under its bare name, without a ".\" in front.
    EXPECT_EQ(textures.loaded[1].name, "HERE.ZKT");
}

TEST_F(Factories, ReleaseDropsTheEntrySoTheFileIsReadAgain)
{
    ASSERT_TRUE(WriteSolidZkt("Textures/Smoke.zkt", 8, 8));
    std::unique_ptr<TextureHandle> a(textures.Get("Smoke.zkt", true));
    // The name without its directory is enough to drop the entry Textures\SMOKE.ZKT.
    textures.Release("SMOKE.ZKT");
    EXPECT_TRUE(textures.loaded.empty());
    std::unique_ptr<TextureHandle> b(textures.Get("Smoke.zkt", true));
    EXPECT_EQ(rig.log->Count("CreateTexture"), 2u);
    EXPECT_FALSE(a->IsEmpty());  // handles already given out keep their texture
    // The first handle is still held, so its texture still exists and the new one cannot have
    // taken over its address.
    EXPECT_NE(a->texture, b->texture);
}

TEST_F(Factories, GivingAResourceBackKeepsItLoadedAndShared)
{
    // What the terrain does when it goes: its handle and the cached texture stay as they were.
    ASSERT_TRUE(WriteSolidZkt("Textures/Ground.zkt", 8, 8));
    ASSERT_TRUE(WriteSolidZkt("Menu/Back.zkt", 8, 8));
    std::unique_ptr<TextureHandle> ground(textures.Get("Ground.zkt", true));
    std::unique_ptr<Sprite> back(sprites.Get("Back.zkt", true));
    // References to the base classes, so that the calls are made the way a user who knows only the
    // interface makes them.
    TextureFactory& textureSlots = textures;
    SpriteFactory& spriteSlots = sprites;
    textureSlots.ReleaseResource(ground.get());
    spriteSlots.ReleaseResource(back.get());
    // Releasing a sprite by name leaves its entry listed, as the count of one below shows, whereas
    // the texture factory drops an entry in the same case.
    spriteSlots.Release("BACK.ZKT");
    EXPECT_EQ(textureSlots.CreateDefault(), nullptr);
    EXPECT_EQ(textureSlots.CreateDefault(nullptr), nullptr);
    EXPECT_EQ(spriteSlots.CreateDefault(), nullptr);
    EXPECT_EQ(spriteSlots.CreateDefault(nullptr), nullptr);

    ASSERT_FALSE(ground->IsEmpty());
    ASSERT_EQ(textures.loaded.size(), 1u);
    ASSERT_EQ(sprites.loaded.size(), 1u);
    std::unique_ptr<TextureHandle> again(textures.Get("Ground.zkt", true));
    EXPECT_EQ(again->texture, ground->texture);
    std::unique_ptr<Sprite> backAgain(sprites.Get("Back.zkt", true));
    ASSERT_FALSE(backAgain->tiles.empty());
    EXPECT_EQ(backAgain->tiles[0].handle->texture, back->tiles[0].handle->texture);
    // One texture for the ground and one for the single tile of the 8 x 8 sprite. The two later
    // requests were answered without making more.
    EXPECT_EQ(rig.log->Count("CreateTexture"), 2u);
}

TEST_F(Factories, MissingFilesGiveEmptyResults)
{
    LogCapture log;
    std::unique_ptr<TextureHandle> texture(textures.Get("Nothing.zkt", true));
    ASSERT_NE(texture, nullptr);
    EXPECT_TRUE(texture->IsEmpty());
    EXPECT_TRUE(log.Has("TEXTUREFACTORY: NOTHING.ZKT could not be found in one of the available directories"));
    std::unique_ptr<Sprite> sprite(sprites.Get("Nothing.zkt", true));
    ASSERT_NE(sprite, nullptr);
    EXPECT_TRUE(sprite->IsEmpty());
    EXPECT_EQ(sprite->width, 0);
    EXPECT_TRUE(log.Has("SPRITEFACTORY: NOTHING.ZKT could not be found in one of the available directories"));
    // A miss is not remembered: nothing is listed for a file that was not found.
    EXPECT_TRUE(textures.loaded.empty());
}

TEST_F(Factories, BeforeTheRendererIsReadyTheMainThreadGetsEmptyResults)
{
    ASSERT_TRUE(WriteSolidZkt("Textures/Smoke.zkt", 8, 8));
    rig.engine->renderReady = false;
    // The request comes from the main thread, the one that would have to carry out a queued load.
    // It is answered at once with an empty result and does not wait.
    std::unique_ptr<TextureHandle> texture(textures.Get("Smoke.zkt", true));
    std::unique_ptr<Sprite> sprite(sprites.Get("Smoke.zkt", true));
    EXPECT_TRUE(texture->IsEmpty());
    EXPECT_TRUE(sprite->IsEmpty());
    EXPECT_TRUE(textures.loaded.empty());
    EXPECT_EQ(rig.log->Count("CreateTexture"), 0u);
}

TEST_F(Factories, AnInvalidFileIsListedWithAnEmptyHandle)
{
    // The version bytes 00 00 80 3F are 1.0 in little-endian order. What makes the file invalid is
    // the '3' in the magic, and it also ends after 11 bytes, inside the header.
    ASSERT_TRUE(WriteFileBytes("Textures/Bad.zkt", {'Z', 'K', '3', 0, 0, 0x80, 0x3F, 0, 0, 0, 0}));
    LogCapture log;
    std::unique_ptr<TextureHandle> texture(textures.Get("bad.zkt", true));
    EXPECT_TRUE(texture->IsEmpty());
    EXPECT_TRUE(log.Has("Textures\\BAD.ZKT is not a valid texture"));
    // A file that was found but refused does get an entry, unlike a missing one, so the name is
    // listed with an empty handle.
    ASSERT_EQ(textures.loaded.size(), 1u);
    EXPECT_TRUE(textures.loaded[0].handle->IsEmpty());
    std::unique_ptr<Sprite> sprite(sprites.Get("bad.zkt", true));
    EXPECT_TRUE(sprite->IsEmpty());
    EXPECT_TRUE(log.Has("Textures\\BAD.ZKT is not a valid sprite"));
    EXPECT_EQ(sprites.loaded.size(), 1u);
}

TEST_F(Factories, ParamTwoClampsAndParamOneMirrors)
{
    // Top row red, the rest blue: mirrored, the device's last row is red.
    ASSERT_TRUE(WriteZkt("Textures/Radar.zkt",
                         testing::MakeImage(4, 4, [](int, int y) { return y == 0 ? 0xFFFF0000u : 0xFF0000FFu; }), false));
    // The param goes in through a pointer. Both loads have the cache switched off, so the mirrored
    // request reads the file again and does not share the clamped texture.
    const uint32_t clamp = TextureParamClamp;
    std::unique_ptr<TextureHandle> clamped(textures.Load("Radar.zkt", &clamp, false));
    EXPECT_EQ(clamped->Record()->addressU, uint32_t(port::gfx::TextureAddress::Clamp));
    EXPECT_EQ(clamped->Record()->addressV, uint32_t(port::gfx::TextureAddress::Clamp));
    const uint32_t mirror = TextureParamMirror;
    std::unique_ptr<TextureHandle> mirrored(textures.Load("Radar.zkt", &mirror, false));
    EXPECT_EQ(mirrored->Record()->addressU, uint32_t(port::gfx::TextureAddress::Wrap));
    const auto* level = rig.Device().Level(*mirrored->Record()->texture, 0, 0);
    ASSERT_NE(level, nullptr);
    // The level holds one 32-bit value per pixel, row after row. In a picture 4 wide, index 12 = 3
    // * 4 is the first pixel of the last row and index 0 that of the first.
    EXPECT_EQ((*level)[12], 0xFFFF0000u);
    EXPECT_EQ((*level)[0], 0xFF0000FFu);
}

TEST_F(Factories, ListsLoadedAndUnusedTextures)
{
    ASSERT_TRUE(WriteSolidZkt("Textures/Used.zkt", 4, 4));
    ASSERT_TRUE(WriteSolidZkt("Textures/Spare.zkt", 4, 4));
    std::unique_ptr<TextureHandle> used(textures.Get("used.zkt", true));
    DeliveredLines delivered;
    textures.ListLoaded();
    // Nothing has asked for Spare.zkt, so it can only be known from the files in the directories.
    // It is printed as spelled on disk, while loaded entries show in upper case.
    textures.ListUnused();
    const auto& l = delivered.lines;
    auto has = [&l](const std::string& s) { return std::find(l.begin(), l.end(), s) != l.end(); };
    EXPECT_TRUE(has("TEXTUREFACTORY: Listing 1 loaded textures"));
    EXPECT_TRUE(has("Textures\\USED.ZKT"));
    EXPECT_TRUE(has("TEXTUREFACTORY: 1 loaded textures listed"));
    EXPECT_TRUE(has("Textures\\Spare.zkt"));
    // The file is listed as USED.ZKT, so leaving it out here depends on comparing names without
    // regard to case.
    EXPECT_FALSE(has("Textures\\Used.zkt"));
    EXPECT_TRUE(has("TEXTUREFACTORY: 1 unused textures listed"));
}

TEST_F(Factories, AWorkerThreadsTextureLoadsOnTheMainThreadInTheNextFrame)
{
    ASSERT_TRUE(WriteSolidZkt("Textures/Smoke.zkt", 8, 8));
    LogCapture log;
    std::atomic<bool> returned{false};
    // A plain pointer is enough: the worker writes it, and this thread reads it only after join,
    // which puts the two in order.
    TextureHandle* result = nullptr;
    std::thread worker([&] {
        result = textures.Get("Smoke.zkt", true);
        returned = true;
    });
    ASSERT_TRUE(WaitForPost());
    // The request is already posted. The pause gives a worker that wrongly does not wait the time
    // to return, so the check after it has something to catch.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(returned.load());  // waits for the main thread
    EXPECT_EQ(rig.log->Count("CreateTexture"), 0u);
    // Runs the posted task on this thread, and that is what lets the worker return. Joining before
    // this call would wait for ever.
    rig.engine->Frame();
    worker.join();
    std::unique_ptr<TextureHandle> handle(result);
    ASSERT_NE(handle, nullptr);
    EXPECT_FALSE(handle->IsEmpty());
    EXPECT_EQ(rig.log->Count("CreateTexture"), 1u);
    EXPECT_TRUE(log.Has("TEXTUREFACTORY: Smoke.zkt queued"));
    EXPECT_TRUE(log.Has("TEXTUREFACTORY: Smoke.zkt loaded"));
    // Once the request is served, the pending slot is back at its placeholder name.
    EXPECT_EQ(textures.pending.name, "Invalid texture");
    // A cached request from a worker is answered there at once.
    std::unique_ptr<TextureHandle> again;
    // No frame is run for this thread, so join can only return if the request was answered from
    // the cache without being posted.
    std::thread second([&] { again.reset(textures.Get("smoke.zkt", true)); });
    second.join();
    EXPECT_EQ(again->texture, handle->texture);
}

TEST_F(Factories, AWorkerThreadsSpriteLoadsOnTheMainThreadInTheNextFrame)
{
    // 300 x 20 has to be cut into several tiles, so the one posted task covers the reading, the
    // cutting and the making of eight textures.
    ASSERT_TRUE(WriteSolidZkt("Menu/Back.zkt", 300, 20));
    Sprite* result = nullptr;
    std::thread worker([&] { result = sprites.Get("Back.zkt", true); });
    ASSERT_TRUE(WaitForPost());
    // Carries out the posted sprite request here, so it has to come before join.
    rig.engine->Frame();
    worker.join();
    std::unique_ptr<Sprite> sprite(result);
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->width, 300);
    EXPECT_EQ(sprite->tiles.size(), 4u * 2u);  // 256, 32, 8, 4 wide; 16 and 4 high
    EXPECT_EQ(sprites.pending.name, "Invalid sprite");
}

TEST_F(Factories, SpritesTileByTheDeviceMaximum)
{
    // 800 x 600 with a 2048 maximum: columns 512, 256, 32; rows 512, 64, 16, 8.
    ASSERT_TRUE(WriteSolidZkt("Menu/Back.zkt", 800, 600));
    LogCapture log;
    std::unique_ptr<Sprite> sprite(sprites.Get("back.zkt", true));
    ASSERT_EQ(sprite->columns, 3);
    ASSERT_EQ(sprite->rows, 4);
    ASSERT_EQ(sprite->tiles.size(), 12u);
    // Tiles are stored row by row from left to right: the first three fill the top row and the
    // fourth opens the second row at 512. Right and bottom lie one past the tile, so the second is
    // 768 - 512 = 256 wide.
    const Rect expected[] = {{0, 0, 512, 512}, {512, 0, 768, 512}, {768, 0, 800, 512}, {0, 512, 512, 576}};
    for (int i = 0; i < 4; ++i) {
        const Rect& r = sprite->tiles[size_t(i)].rect;
        EXPECT_EQ(r.left, expected[i].left) << i;
        EXPECT_EQ(r.top, expected[i].top) << i;
        EXPECT_EQ(r.right, expected[i].right) << i;
        EXPECT_EQ(r.bottom, expected[i].bottom) << i;
    }
    const Rect& last = sprite->tiles.back().rect;
    // The last tile ends exactly at the size of the picture: 512 + 256 + 32 = 800 and 512 + 64 +
    // 16 + 8 = 600.
    EXPECT_EQ(last.right, 800);
    EXPECT_EQ(last.bottom, 600);
    // The tile's left and top are added to the file's name, here for the second tile at 512, 0.
    EXPECT_TRUE(log.Has("D3D8TEXTUREMANAGER: Menu\\BACK.ZKT_512_0 allocated"));
    for (const SpriteTile& tile : sprite->tiles) {
        ASSERT_FALSE(tile.handle->IsEmpty());
        // Each texture is as wide as its tile, with no padding.
        EXPECT_EQ(tile.handle->Record()->width, tile.rect.right - tile.rect.left);
        EXPECT_EQ(tile.handle->Record()->addressU, uint32_t(port::gfx::TextureAddress::Wrap));
    }
}

TEST_F(Factories, SpritesOnASmallDevice)
{
    // Own engine with a 256 maximum.
    DataDir own;
    // The limits are handed over as the rig is constructed, so that the device has them from the
    // start. As a local, this rig goes before the fixture's own.
    EngineRig small([] {
        port::gfx::RecordingScript s;
        port::gfx::Caps caps;
        caps.maxTextureWidth = caps.maxTextureHeight = 256;
        s.caps = {caps};
        return s;
    }());
    FileSpriteFactory factory;
    factory.directories.emplace_back(".");
    ASSERT_TRUE(WriteSolidZkt("Wide.zkt", 1024, 768));
    ASSERT_TRUE(WriteSolidZkt("Edge.zkt", 257, 256));
    std::unique_ptr<Sprite> wide(factory.Get("wide.zkt", false));
    // 1024 is four spans of 256, and 768 is three.
    EXPECT_EQ(wide->columns, 4);
    EXPECT_EQ(wide->rows, 3);
    std::unique_ptr<Sprite> edge(factory.Get("edge.zkt", false));
    EXPECT_EQ(edge->columns, 2);
    EXPECT_EQ(edge->rows, 1);
    // 257 is 256 + 1, which leaves a second column one pixel wide, while a height of exactly 256
    // stays one row.
    EXPECT_EQ(edge->tiles[1].rect.right - edge->tiles[1].rect.left, 1);
}

TEST_F(Factories, CachedSpritesAreNewObjectsSharingTextures)
{
    ASSERT_TRUE(WriteSolidZkt("Menu/Back.zkt", 600, 100));
    std::unique_ptr<Sprite> a(sprites.Get("Back.zkt", true));
    // Taken after the first load as a baseline. How many tiles were made does not matter, only
    // that the second request adds none.
    const size_t created = rig.log->Count("CreateTexture");
    std::unique_ptr<Sprite> b(sprites.Get("BACK.ZKT", true));
    ASSERT_NE(a.get(), b.get());
    ASSERT_EQ(a->tiles.size(), b->tiles.size());
    for (size_t i = 0; i < a->tiles.size(); ++i) {
        // Each sprite has handle objects of its own, so one sprite can be deleted without pulling
        // the handles from under the other. Only the textures behind them are shared.
        EXPECT_NE(a->tiles[i].handle.get(), b->tiles[i].handle.get());
        EXPECT_EQ(a->tiles[i].handle->texture, b->tiles[i].handle->texture);
    }
    EXPECT_EQ(rig.log->Count("CreateTexture"), created);
    // The first requester's sprite may go; the cache still serves the name.
    a.reset();
    std::unique_ptr<Sprite> c(sprites.Get("back.zkt", true));
    // The sprite given out first is gone, yet the new one still refers to the textures that the
    // second sprite holds.
    EXPECT_EQ(c->tiles[0].handle->texture, b->tiles[0].handle->texture);
}

TEST_F(Factories, ASpriteIsReadAtItsFirstLevelOnly)
{
    ImageRecord image = testing::MakeImage(64, 32, [](int, int) { return 0xFF00FF00u; });
    TextureLevel second;
    second.width = 32;
    second.height = 16;
    // The second level differs in size and in content, so a reader that took it would report 32 x
    // 16.
    second.pixels.assign(32 * 16 * 4, 0);
    image.levels.push_back(second);
    // Written with the chain flag on, so that the second level is announced in the header as well
    // as stored.
    ASSERT_TRUE(WriteZkt("Menu/Mip.zkt", image, true));
    std::unique_ptr<Sprite> sprite(sprites.Get("mip.zkt", true));
    EXPECT_EQ(sprite->width, 64);
    EXPECT_EQ(sprite->height, 32);
    // 64 and 32 are each covered by a single span, which leaves one tile.
    EXPECT_EQ(sprite->tiles.size(), 1u);
}

}  // namespace
}  // namespace zk
