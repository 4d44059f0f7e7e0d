/*
 * Checks how screenshots are numbered, the exact bytes of the TGA file and what a frame does when
 * the print-screen key is pressed. Captured pixels are 32-bit A8R8G8B8 values from the top row
 * down, while the file holds the bottom row first and each pixel as blue, green, red, alpha. One
 * test reads a file back through FFmpeg, which confirms that layout independently of the writer.
 */
#include "engine/core/Screenshot.h"
#include "engine/base/tests/EngineTestDoubles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

namespace zk {
namespace {

namespace fs = std::filesystem;

// Runs each test in a fresh empty working directory, since screenshots go there.
class ScreenshotTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = fs::current_path();
        dir_ = fs::temp_directory_path() / ("zk_shot_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        fs::current_path(dir_);
    }
    void TearDown() override {
        fs::current_path(previous_);
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    static void Touch(const char* name) { std::ofstream(name) << "x"; }
    static std::vector<uint8_t> ReadAll(const char* name) {
        std::ifstream in(name, std::ios::binary);
        // The empty braces make the end-of-stream iterator. A file that can't be opened gives an
        // empty vector, which the size checks then catch.
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }

    fs::path previous_;
    fs::path dir_;
};

TEST_F(ScreenshotTest, TakesTheFirstFreeNumber) {
    EXPECT_EQ(NextScreenshotName(), "Shot0001.TGA");
    // With nine numbers taken the next one has two digits, which checks that the padding shrinks:
    // Shot0010, not Shot00010.
    for (const char* n : {"Shot0001.TGA", "Shot0002.TGA", "Shot0003.TGA", "Shot0004.TGA", "Shot0005.TGA",
                          "Shot0006.TGA", "Shot0007.TGA", "Shot0008.TGA", "Shot0009.TGA"})
        Touch(n);
    EXPECT_EQ(NextScreenshotName(), "Shot0010.TGA");
}

TEST_F(ScreenshotTest, PrintScreenWritesTheFrontBufferBottomRowFirst) {
    testing::EngineRig rig;
    const int w = 800;
    const int h = 600;
    // The capture must have exactly the viewport's pixel count to be written. All pixels are
    // opaque black but for two corners, whose distinct bytes reveal both row and channel order.
    rig.render->capture.assign(static_cast<size_t>(w) * h, 0xFF000000u);
    // The last row starts at index 599 * 800 = 479200.
    rig.render->capture[static_cast<size_t>(h - 1) * w] = 0x11223344u;  // bottom-left
    rig.render->capture[0] = 0xAABBCCDDu;                               // top-left
    rig.input.pressed = {Engine::KeyPrintScreen};

    rig.engine->Frame();

    const std::vector<uint8_t> file = ReadAll("Shot0001.TGA");
    // An 18-byte header, then 800 * 600 pixels of 4 bytes each.
    ASSERT_EQ(file.size(), 18u + 1920000u);
    const std::vector<uint8_t> header(file.begin(), file.begin() + 18);
    // Type 2 is uncompressed true colour. Sizes are little-endian: 0x20, 0x03 is 0x0320 = 800 and
    // 0x58, 0x02 is 0x0258 = 600. Then come 32 bits per pixel and a descriptor of 0, which puts
    // the origin at the bottom left.
    const std::vector<uint8_t> expected = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x20, 0x03, 0x58, 0x02, 32, 0};
    EXPECT_EQ(header, expected);
    // First pixel written: the bottom-left one, blue first.
    EXPECT_EQ(file[18], 0x44);
    EXPECT_EQ(file[19], 0x33);
    EXPECT_EQ(file[20], 0x22);
    EXPECT_EQ(file[21], 0x11);
    // The top row comes last.
    const size_t topLeft = 18 + static_cast<size_t>(h - 1) * w * 4;
    // The offset is 18 + 599 * 3200 = 1916818. The low byte of 0xAABBCCDD is blue and comes first;
    // alpha, 0xAA, comes fourth.
    EXPECT_EQ(file[topLeft], 0xDD);
    EXPECT_EQ(file[topLeft + 3], 0xAA);
}

TEST_F(ScreenshotTest, AFailedCaptureWritesNoFile) {
    testing::EngineRig rig;
    rig.input.pressed = {Engine::KeyPrintScreen};

    rig.render->capture.clear();  // the capture failed
    rig.engine->Frame();
    EXPECT_FALSE(fs::exists("Shot0001.TGA"));

    rig.render->capture.assign(10, 0);  // not the viewport's size
    rig.engine->Frame();
    EXPECT_FALSE(fs::exists("Shot0001.TGA"));
    // A capture that can't be used must not cut the frame short: the scene is still ended.
    EXPECT_TRUE(std::find(rig.log.begin(), rig.log.end(), "EndScene") != rig.log.end());
}

TEST_F(ScreenshotTest, WriterRejectsPixelsThatDoNotMatchTheSize) {
    // A 4 by 4 image needs 16 pixels, one more than given.
    EXPECT_FALSE(WriteScreenshotTga("Shot.TGA", 4, 4, std::vector<uint32_t>(15)));
    // The pixel count matches here, 0 for 0, but an empty image is refused all the same.
    EXPECT_FALSE(WriteScreenshotTga("Shot.TGA", 0, 0, {}));
    EXPECT_FALSE(fs::exists("Shot.TGA"));
    EXPECT_TRUE(WriteScreenshotTga("Shot.TGA", 2, 2, std::vector<uint32_t>(4)));
    EXPECT_EQ(fs::file_size("Shot.TGA"), 18u + 16u);
}

// FFmpeg's TGA decoder stands in for "a standard image tool": it must take the file as written
// and give back the captured image the right way up.
TEST_F(ScreenshotTest, AStandardDecoderReadsTheFileUpright) {
    // Width and height differ and the six pixels are distinct, so swapped sizes, flipped rows or
    // exchanged channels would all show.
    const int w = 3;
    const int h = 2;
    // Rows top to bottom, as captured: A8R8G8B8.
    const std::vector<uint32_t> captured = {0xFF102030u, 0xFF405060u, 0x80708090u,
                                            0xFFA0B0C0u, 0xFFD0E0F0u, 0x01020304u};
    ASSERT_TRUE(WriteScreenshotTga("Shot0001.TGA", w, h, captured));
    std::vector<uint8_t> file = ReadAll("Shot0001.TGA");
    ASSERT_EQ(file.size(), 18u + 4u * w * h);
    // FFmpeg requires zeroed padding behind the input, as its readers may run past the end. The
    // packet size below leaves the padding out, giving 18 + 24 = 42 bytes.
    file.resize(file.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);

    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_TARGA);
    ASSERT_NE(codec, nullptr);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    ASSERT_NE(context, nullptr);
    ASSERT_EQ(avcodec_open2(context, codec, nullptr), 0);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    packet->data = file.data();
    packet->size = static_cast<int>(file.size() - AV_INPUT_BUFFER_PADDING_SIZE);

    EXPECT_EQ(avcodec_send_packet(context, packet), 0);
    ASSERT_EQ(avcodec_receive_frame(context, frame), 0);
    EXPECT_EQ(frame->width, w);
    EXPECT_EQ(frame->height, h);
    // The loop below takes the bytes as blue, green, red, alpha, so it makes sense for this format
    // alone.
    ASSERT_EQ(frame->format, AV_PIX_FMT_BGRA);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Rows are stepped by linesize, not w * 4, because FFmpeg may pad each row for
            // alignment.
            const uint8_t* p = frame->data[0] + y * frame->linesize[0] + x * 4;
            // Puts the first byte lowest: 0x30, 0x20, 0x10, 0xFF becomes 0xFF102030, the first
            // captured pixel.
            const uint32_t value = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                   static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
            EXPECT_EQ(value, captured[static_cast<size_t>(y * w + x)]) << x << "," << y;
        }
    }

    // The bytes belong to the vector; the packet merely borrowed them.
    packet->data = nullptr;
    packet->size = 0;
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
}

}  // namespace
}  // namespace zk
