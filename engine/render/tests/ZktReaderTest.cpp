/*
 * Writes ZKT files, reads them back through ZktReader and compares the result with what was
 * written, for textures with their whole chain and for sprites with their first level. Good files
 * are made by WriteZkt from MakeImage records. Broken ones come from Header or from altered
 * EncodeZkt output, gathered in BadTextures, which both rejection tests walk through. A LogCapture
 * opened just before a read shows whether that read stayed silent or printed its one line. The
 * last two tests need no file: they check how an extent is split into spans and how one tile is
 * cut out of an image.
 */
#include "engine/render/ZktReader.h"

#include "engine/render/tests/FormatsTestSupport.h"
#include "tools/writers/ByteBuilder.h"
#include "tools/writers/ZktWriter.h"

#include <gtest/gtest.h>

#include <cstring>

namespace zk {
namespace {

using formats_test::LogCapture;
using formats_test::ScratchDir;

// A level whose every byte depends on its position and level, so that mix-ups show.
TextureLevel MakeLevel(int32_t width, int32_t height, int32_t bpp, uint8_t seed)
{
    TextureLevel level;
    level.width = width;
    level.height = height;
    // Each factor is widened before multiplying, so the product is formed in size_t and not in
    // int32_t.
    level.pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * static_cast<size_t>(bpp));
    // The cast keeps the low eight bits: with seed 31, byte 0 is 31, byte 1 is 38 and byte 33 is
    // 262 - 256 = 6. As 7 is odd, the pattern repeats only after 256 bytes.
    for (size_t i = 0; i < level.pixels.size(); ++i) level.pixels[i] = static_cast<uint8_t>(i * 7 + seed);
    return level;
}

// A chain of `count` levels from width x height down.
ImageRecord MakeImage(int32_t width, int32_t height, int32_t count, int32_t sourceFormat)
{
    ImageRecord image;
    // Set before the loop, because BytesPerPixel is asked of this record for the size of each
    // level.
    image.sourceFormat = sourceFormat;
    for (int32_t i = 0; i < count; ++i) {
        image.levels.push_back(MakeLevel(width, height, image.BytesPerPixel(), static_cast<uint8_t>(i * 31)));
        // Plain integer halving without a floor of one: 64 x 32 reaches 2 x 1 at the sixth level
        // and 1 x 0, with no pixels, at the seventh. The seven-level round trip expects that empty
        // level back as well.
        width /= 2;
        height /= 2;
    }
    return image;
}

// The 18-byte header, written by hand for files the writer would refuse to make.
std::vector<uint8_t> Header(int32_t width, int32_t height, uint8_t bits, uint8_t flags, uint8_t levels)
{
    // The fields follow each other without padding: magic at offset 0, version at 3, width at 7,
    // height at 11, bits at 15, flags at 16 and level count at 17. Tests that patch single bytes
    // depend on these offsets.
    ByteBuilder b;
    b.Raw("ZK2", 3);
    b.Float(1.0f);
    b.Int(width);
    b.Int(height);
    b.Byte(bits);
    b.Byte(flags);
    b.Byte(levels);
    // A member of a local is not moved from on return by itself, so without std::move the vector
    // would be copied.
    return std::move(b.bytes);
}

// One round trip: the record to write and, through mipChain, how much of it has to come back. The
// two byte flags are expected back unchanged whatever the chain setting.
struct RoundTripCase {
    int32_t sourceFormat;
    int32_t storedLevels;
    bool mipChain;
    uint8_t allowCompression;
    uint8_t fullAlpha;
};

TEST(ZktReader, RoundTripsLevelsFormatAndFlags)
{
    // Both formats appear with the chain on and off. The two byte flags differ in five of the
    // seven rows, so a reader or writer that swapped them would be noticed.
    const RoundTripCase cases[] = {
        {TextureModeArgb32, 4, true, 1, 0},  {TextureModeArgb32, 4, false, 1, 0}, {TextureModeArgb32, 1, false, 0, 1},
        {TextureModeRgb24, 4, true, 0, 0},   {TextureModeRgb24, 3, false, 1, 1},  {TextureModeRgb24, 1, true, 1, 0},
        {TextureModeArgb32, 7, true, 0, 1},
    };
    ScratchDir dir;
    for (const RoundTripCase& c : cases) {
        // The uint8_t flags are turned into int for the message, since a stream would print them
        // as characters.
        SCOPED_TRACE(testing::Message() << "format " << c.sourceFormat << " levels " << c.storedLevels << " chain "
                                        << c.mipChain << " compress " << int(c.allowCompression) << " alpha "
                                        << int(c.fullAlpha));
        ImageRecord written = MakeImage(64, 32, c.storedLevels, c.sourceFormat);
        written.allowCompression = c.allowCompression;
        written.fullAlpha = c.fullAlpha;
        const std::string path = dir.Path("Tex.ZKT");
        ASSERT_TRUE(WriteZkt(path.c_str(), written, c.mipChain));

        ImageRecord read;
        read.name = path.c_str();
        // A leftover value, so that the check for 0 below proves the read resets the field.
        read.reserved = 99;
        LogCapture log;
        // 2048 is larger than the 64 x 32 first level, so no level is left out on account of its
        // size.
        ASSERT_TRUE(ZktReader::ReadTexture(read, 2048, 2048));
        EXPECT_TRUE(log.lines.empty());
        EXPECT_EQ(read.sourceFormat, c.sourceFormat);
        EXPECT_EQ(read.allowCompression, c.allowCompression);
        EXPECT_EQ(read.fullAlpha, c.fullAlpha);
        EXPECT_EQ(read.wrapU, 1);
        EXPECT_EQ(read.wrapV, 1);
        EXPECT_EQ(read.reserved, 0);
        EXPECT_EQ(read.name, path.c_str());
        // Without the chain flag only the first stored level is read.
        const size_t expectedLevels = c.mipChain ? written.levels.size() : 1;
        // An assertion and not an expectation, because the loop below indexes both vectors up to
        // this count.
        ASSERT_EQ(read.levels.size(), expectedLevels);
        for (size_t i = 0; i < expectedLevels; ++i) {
            EXPECT_EQ(read.levels[i].width, written.levels[i].width);
            EXPECT_EQ(read.levels[i].height, written.levels[i].height);
            EXPECT_EQ(read.levels[i].pixels, written.levels[i].pixels);
        }
    }
}

// One file is read twice with different params. Mirroring turns the order of the rows over but
// keeps the bytes within a row, and clamping changes the wrap fields but not the pixels.
TEST(ZktReader, MirrorAndClampFollowTheParam)
{
    ScratchDir dir;
    // Three rows of 2 pixels at 24 bits: rows 0 and 2 swap, the middle row stays.
    ImageRecord written = MakeImage(2, 3, 1, TextureModeRgb24);
    const std::string path = dir.Path("Radar.ZKT");
    ASSERT_TRUE(WriteZkt(path.c_str(), written, false));

    ImageRecord mirrored;
    mirrored.name = path.c_str();
    mirrored.param = TextureParamMirror;
    ASSERT_TRUE(ZktReader::ReadTexture(mirrored, 2048, 2048));
    const std::vector<uint8_t>& src = written.levels[0].pixels;
    // A row is 2 * 3 = 6 bytes, so bytes 12 to 17 are the last row, 6 to 11 the middle one and 0
    // to 5 the first. The expected image joins them in that order.
    std::vector<uint8_t> expected(src.begin() + 12, src.end());
    expected.insert(expected.end(), src.begin() + 6, src.begin() + 12);
    expected.insert(expected.end(), src.begin(), src.begin() + 6);
    EXPECT_EQ(mirrored.levels[0].pixels, expected);
    EXPECT_EQ(mirrored.wrapU, 1);

    ImageRecord clamped;
    clamped.name = path.c_str();
    clamped.param = TextureParamClamp;
    ASSERT_TRUE(ZktReader::ReadTexture(clamped, 2048, 2048));
    EXPECT_EQ(clamped.wrapU, 0);
    EXPECT_EQ(clamped.wrapV, 0);
    EXPECT_EQ(clamped.levels[0].pixels, src);
    // The param belongs to the request and has to survive the read, unlike reserved, which is
    // cleared.
    EXPECT_EQ(clamped.param, TextureParamClamp);
}

TEST(ZktReader, LevelsBeyondTheDeviceMaximumAreSkippedWhileOneRemains)
{
    ScratchDir dir;
    const std::string chainPath = dir.Path("Chain.ZKT");
    const ImageRecord chain = MakeImage(64, 64, 7, TextureModeArgb32);
    ASSERT_TRUE(WriteZkt(chainPath.c_str(), chain, true));
    ImageRecord read;
    read.name = chainPath.c_str();
    ASSERT_TRUE(ZktReader::ReadTexture(read, 32, 32));
    // Seven levels run from 64 down to 1. Leaving out the one above 32 leaves six, and the level
    // read at index i is the stored level i + 1.
    ASSERT_EQ(read.levels.size(), 6u);
    EXPECT_EQ(read.levels[0].width, 32);
    // The pixels show that the skipped level's 64 * 64 * 4 = 16384 bytes were passed over in the
    // file; otherwise the right sizes would come with the wrong data.
    EXPECT_EQ(read.levels[0].pixels, chain.levels[1].pixels);
    EXPECT_EQ(read.levels[5].pixels, chain.levels[6].pixels);

    // A single level is read at its full size; the texture manager limits it.
    const std::string singlePath = dir.Path("Single.ZKT");
    ASSERT_TRUE(WriteZkt(singlePath.c_str(), MakeImage(64, 64, 1, TextureModeArgb32), true));
    ImageRecord single;
    single.name = singlePath.c_str();
    ASSERT_TRUE(ZktReader::ReadTexture(single, 32, 32));
    ASSERT_EQ(single.levels.size(), 1u);
    EXPECT_EQ(single.levels[0].width, 64);
}

// A file content that must be refused. The text names the entry in a failure and also steers the
// sprite test, which leaves out entries whose text begins with "chain", so the wording of a new
// entry matters.
struct BadFile {
    const char* what;
    std::vector<uint8_t> bytes;
};

// The vector is taken by value, so a caller's own header stays as it is. The zeros stand in for
// pixel data.
std::vector<uint8_t> Concat(std::vector<uint8_t> a, size_t zeros)
{
    a.resize(a.size() + zeros, 0);
    return a;
}

std::vector<BadFile> BadTextures()
{
    // The pixels take 128 + 32 + 8 = 168 bytes after the header: 8 x 4, 4 x 2 and 2 x 1 at four
    // bytes each.
    std::vector<uint8_t> good = EncodeZkt(MakeImage(8, 4, 3, TextureModeArgb32), true);
    std::vector<uint8_t> badMagic = good;
    badMagic[2] = '3';
    std::vector<uint8_t> badVersion = good;
    const float v15 = 1.5f;
    // The version starts at offset 3, which is not aligned for a float, so its bytes are copied
    // and not assigned through a float pointer.
    std::memcpy(badVersion.data() + 3, &v15, 4);
    std::vector<uint8_t> shortChain = good;
    shortChain.pop_back();  // the last chain level lacks a byte
    std::vector<uint8_t> shortFirst = Header(8, 4, 24, 0, 1);
    // 8 x 4 pixels at three bytes need 96 bytes, and 95 are given.
    shortFirst.resize(shortFirst.size() + 8 * 4 * 3 - 1);
    // Zeros are added so that the bad field, and not a short file, has to be caught: 4 x 4 at 32
    // bits is given its full 64 bytes. In the overflow entry, 0x7FFFFFFF times itself wraps to 1
    // in 32 bits, and to 4 after the four bytes per pixel, so a wrapped size would seem to be met
    // by the 64 bytes that follow.
    return {
        {"9 bytes", std::vector<uint8_t>(good.begin(), good.begin() + 9)},
        {"header only, no level", std::vector<uint8_t>(good.begin(), good.begin() + ZktHeaderSize)},
        {"third magic byte", badMagic},
        {"version 1.5", badVersion},
        {"16 bits per pixel", Concat(Header(4, 4, 16, 0, 1), 4 * 4 * 2)},
        {"8 bits per pixel", Concat(Header(4, 4, 8, 0, 1), 4 * 4)},
        {"0 bits per pixel", Concat(Header(4, 4, 0, 0, 1), 64)},
        {"chain of level count 0", Concat(Header(4, 4, 32, 1, 0), 64)},
        {"chain of level count -1", Concat(Header(4, 4, 32, 1, 0xFF), 64)},
        {"width 0", Concat(Header(0, 4, 32, 0, 1), 64)},
        {"negative height", Concat(Header(4, -4, 32, 0, 1), 64)},
        {"size overflows", Concat(Header(0x7FFFFFFF, 0x7FFFFFFF, 32, 0, 1), 64)},
        {"first level short", shortFirst},
        {"chain level short", shortChain},
    };
}

TEST(ZktReader, DamagedFilesAreRejectedWholeWithOneLine)
{
    ScratchDir dir;
    const std::string path = dir.Path("Bad.ZKT");
    for (const BadFile& bad : BadTextures()) {
        SCOPED_TRACE(bad.what);
        ASSERT_TRUE(WriteFileBytes(path.c_str(), bad.bytes));
        ImageRecord record;
        record.name = path.c_str();
        // A value no read would be asked to produce here; finding it again shows that a refused
        // file left the record untouched, even where the first levels were complete.
        record.sourceFormat = 77;
        LogCapture log;
        EXPECT_FALSE(ZktReader::ReadTexture(record, 2048, 2048));
        EXPECT_TRUE(record.levels.empty());
        EXPECT_EQ(record.sourceFormat, 77);
        // Comparing the whole vector checks the text and also that it was printed once.
        EXPECT_EQ(log.lines, std::vector<std::string>{path + " is not a valid texture"});
    }

    // A file that does not exist gives the same line as a damaged one.
    ImageRecord missing;
    missing.name = dir.Path("Missing.ZKT").c_str();
    LogCapture log;
    EXPECT_FALSE(ZktReader::ReadTexture(missing, 2048, 2048));
    EXPECT_EQ(log.lines, std::vector<std::string>{dir.Path("Missing.ZKT") + " is not a valid texture"});
}

TEST(ZktReader, WithoutTheChainFlagTheLevelCountIsNotLookedAt)
{
    // 4 x 2 pixels of 24 bits, whatever the level count says; the sprite reader ignores the count
    // also with the chain flag set.
    ScratchDir dir;
    const std::string path = dir.Path("One.ZKT");
    const TextureLevel level = MakeLevel(4, 2, 3, 5);
    for (const uint8_t count : {uint8_t(0), uint8_t(0xFF)}) {
        SCOPED_TRACE(testing::Message() << "level count " << int(int8_t(count)));
        // Both counts are refused in BadTextures when the chain flag is set; here the flag is 0.
        std::vector<uint8_t> bytes = Header(4, 2, 24, 0, count);
        bytes.insert(bytes.end(), level.pixels.begin(), level.pixels.end());
        ASSERT_TRUE(WriteFileBytes(path.c_str(), bytes));
        ImageRecord read;
        read.name = path.c_str();
        LogCapture log;
        ASSERT_TRUE(ZktReader::ReadTexture(read, 2, 2));
        EXPECT_TRUE(log.lines.empty());
        ASSERT_EQ(read.levels.size(), 1u);
        EXPECT_EQ(read.levels[0].width, 4);  // nothing to skip to: the one level is read whole
        EXPECT_EQ(read.levels[0].pixels, level.pixels);

        for (const uint8_t flags : {uint8_t(0), ZktFlagMipChain}) {
            // Offset 16 is the flags byte. The odd level count after it stays in place for the
            // sprite reader.
            bytes[16] = flags;
            ASSERT_TRUE(WriteFileBytes(path.c_str(), bytes));
            SpriteImage image;
            ASSERT_TRUE(ZktReader::ReadSprite(path.c_str(), image)) << int(flags);
            EXPECT_EQ(image.width, 4);
            EXPECT_EQ(image.pixels, level.pixels);
        }
    }
}

TEST(ZktReader, SpriteReadsTheFirstLevelOnly)
{
    ScratchDir dir;
    const std::string path = dir.Path("Menu.ZKT");
    ImageRecord written = MakeImage(16, 8, 3, TextureModeRgb24);
    written.allowCompression = 0;
    written.fullAlpha = 1;
    ASSERT_TRUE(WriteZkt(path.c_str(), written, true));
    SpriteImage image;
    ASSERT_TRUE(ZktReader::ReadSprite(path.c_str(), image));
    EXPECT_EQ(image.width, 16);
    EXPECT_EQ(image.height, 8);
    EXPECT_EQ(image.sourceFormat, TextureModeRgb24);
    EXPECT_EQ(image.allowCompression, 0);
    EXPECT_EQ(image.fullAlpha, 1);
    EXPECT_EQ(image.pixels, written.levels[0].pixels);
}

TEST(ZktReader, DamagedSpritesAreRejectedWithOneLine)
{
    ScratchDir dir;
    const std::string path = dir.Path("Bad.ZKT");
    // The skip below uses rfind from position 0, which can match only at the start. It leaves out
    // three of the fourteen entries.
    for (const BadFile& bad : BadTextures()) {
        // A sprite reads one level and never looks at the chain.
        if (std::string(bad.what).rfind("chain", 0) == 0) continue;
        SCOPED_TRACE(bad.what);
        ASSERT_TRUE(WriteFileBytes(path.c_str(), bad.bytes));
        SpriteImage image;
        LogCapture log;
        EXPECT_FALSE(ZktReader::ReadSprite(path.c_str(), image));
        EXPECT_EQ(image.width, 0);
        EXPECT_TRUE(image.pixels.empty());
        EXPECT_EQ(log.lines, std::vector<std::string>{path + " is not a valid sprite"});
    }
}

// The expected spans shrink by halving: 800 on 2048 takes 512 and leaves 288, takes 256 and leaves
// 32, then takes 32. A span of the full maximum may repeat, as for 1024 on 256. An extent or a
// maximum of 0 gives no spans.
TEST(ZktReader, SpriteSpansHalveTheDeviceMaximum)
{
    struct Case {
        int32_t extent;
        int32_t max;
        std::vector<int32_t> spans;
    };
    const Case cases[] = {
        {800, 2048, {512, 256, 32}}, {1024, 1024, {1024}},         {768, 1024, {512, 256}},
        {1024, 256, {256, 256, 256, 256}}, {257, 256, {256, 1}}, {1, 2048, {1}},
        {0, 2048, {}},               {5, 0, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SpriteSpans(c.extent, c.max), c.spans) << c.extent << " on " << c.max;
    }
}

TEST(ZktReader, SpriteTileCopiesItsRectangle)
{
    for (int32_t format : {TextureModeRgb24, TextureModeArgb32}) {
        SpriteImage image;
        image.width = 6;
        image.height = 4;
        image.sourceFormat = format;
        image.allowCompression = 1;
        image.fullAlpha = 1;
        const int32_t bpp = image.BytesPerPixel();
        image.pixels.resize(static_cast<size_t>(6 * 4 * bpp));
        // The image has at most 6 * 4 * 4 = 96 bytes, so each value occurs once and tells where it
        // came from.
        for (size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = static_cast<uint8_t>(i);

        ImageRecord tile;
        // The numbers are left, top, width and height. Left and top also go into the tile's name,
        // which keeps the tiles of one sprite apart.
        ASSERT_TRUE(MakeSpriteTile("Menu\\Back.ZKT", image, 4, 2, 2, 2, tile));
        EXPECT_EQ(tile.name, "Menu\\Back.ZKT_4_2");
        EXPECT_EQ(tile.sourceFormat, format);
        EXPECT_EQ(tile.wrapU, 1);
        EXPECT_EQ(tile.wrapV, 1);
        EXPECT_EQ(tile.fullAlpha, 1);
        ASSERT_EQ(tile.levels.size(), 1u);
        std::vector<uint8_t> expected;
        for (int32_t row = 2; row < 4; ++row) {
            // At three bytes a pixel, row 2 starts at (2 * 6 + 4) * 3 = 48 and gives 48 to 53, and
            // row 3 gives 66 to 71.
            for (int32_t b = 0; b < 2 * bpp; ++b) expected.push_back(static_cast<uint8_t>((row * 6 + 4) * bpp + b));
        }
        EXPECT_EQ(tile.levels[0].pixels, expected);

        // A rectangle that leaves the image is refused and not trimmed: 5 + 2 passes the width of
        // 6, 3 + 2 passes the height of 4, and -1 lies before the first column.
        EXPECT_FALSE(MakeSpriteTile("X", image, 5, 0, 2, 1, tile));
        EXPECT_FALSE(MakeSpriteTile("X", image, 0, 3, 1, 2, tile));
        EXPECT_FALSE(MakeSpriteTile("X", image, -1, 0, 1, 1, tile));
    }
}

}  // namespace
}  // namespace zk
