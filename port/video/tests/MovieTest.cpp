// The video port on the intro movie of the generated data tree (MPEG-4 video, PCM sound in an
// AVI) and on files it must refuse: noise, a truncated copy, a stream without a decoder, frames
// declared too large.

#include "port/video/Movie.h"
#include "port/video/tests/MovieFixtures.h"
#include "port/gfx/testing/PictureFile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace port::video {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;

fs::path IntroPath() { return fs::path(ZKDATA_TREE) / "Intro.AVI"; }

struct Decoded {
    std::vector<Picture> pictures;
    std::vector<int16_t> sound;
    std::vector<double> soundTimes;
    Movie::Item last = Movie::Item::End;
    std::string fault;
};

Decoded DecodeAll(Movie& movie) {
    Decoded d;
    for (;;) {
        const Movie::Item item = movie.Next();
        if (item == Movie::Item::Picture) {
            d.pictures.push_back(std::move(movie.CurrentPicture()));
        } else if (item == Movie::Item::Sound) {
            d.soundTimes.push_back(movie.CurrentSound().time);
            d.sound.insert(d.sound.end(), movie.CurrentSound().samples.begin(), movie.CurrentSound().samples.end());
        } else {
            d.last = item;
            d.fault = movie.FaultText();
            return d;
        }
    }
}

OutputFormat Output(int width, int height, bool audio = true) {
    OutputFormat o;
    o.width = width;
    o.height = height;
    o.audioRate = 44100;
    o.audioChannels = 2;
    o.audio = audio;
    return o;
}

// Sign changes a second of the left channel over [from, to) seconds: twice the pitch.
double Crossings(const std::vector<int16_t>& stereo, double from, double to) {
    const size_t a = static_cast<size_t>(from * 44100), b = static_cast<size_t>(to * 44100);
    int count = 0;
    for (size_t i = a + 1; i < b && 2 * i < stereo.size(); ++i)
        if ((stereo[2 * (i - 1)] < 0) != (stereo[2 * i] < 0)) ++count;
    return count / (to - from);
}

// Pixels of the title's amber (red well above blue) in the band the title occupies.
int AmberPixels(const Picture& p) {
    int count = 0;
    for (int y = p.height * 28 / 100; y < p.height * 46 / 100; ++y) {
        for (int x = 0; x < p.width; ++x) {
            const uint8_t* px = &p.rgba[(static_cast<size_t>(y) * p.width + x) * 4];
            if (px[0] > 150 && px[0] > px[2] + 80) ++count;
        }
    }
    return count;
}

TEST(Movie, DecodesTheIntroAsFramesWithTheirTimesAndSixteenBitSound) {
    std::string why;
    auto movie = Movie::Open(OpenFileSource(IntroPath().string()), Output(400, 300), why);
    ASSERT_NE(movie, nullptr) << why;
    EXPECT_EQ(movie->SourceWidth(), 400);
    EXPECT_EQ(movie->SourceHeight(), 300);
    EXPECT_TRUE(movie->HasSound());
    const Decoded d = DecodeAll(*movie);
    EXPECT_EQ(d.last, Movie::Item::End) << d.fault;

    // Three seconds at 25 frames a second, each at its own time in order.
    ASSERT_EQ(d.pictures.size(), 75u);
    for (size_t i = 0; i < d.pictures.size(); ++i) {
        EXPECT_NEAR(d.pictures[i].time, static_cast<double>(i) * 0.04, 1e-6) << i;
        EXPECT_EQ(d.pictures[i].width, 400);
        EXPECT_EQ(d.pictures[i].height, 300);
        ASSERT_EQ(d.pictures[i].rgba.size(), 400u * 300u * 4u);
    }
    // The backdrop moves: frames a second apart differ.
    int changed = 0;
    for (size_t i = 0; i < d.pictures[10].rgba.size(); i += 4)
        if (std::abs(d.pictures[10].rgba[i] - d.pictures[35].rgba[i]) > 12) ++changed;
    EXPECT_GT(changed, 400 * 300 / 50);
    // The title fades in: none of it at the start, plenty of it by the middle.
    EXPECT_LT(AmberPixels(d.pictures[2]), 20);
    EXPECT_GT(AmberPixels(d.pictures[40]), 1500);

    // Three seconds of stereo sound at 44100, continuous from 0, with a tone that rises.
    EXPECT_NEAR(static_cast<double>(d.sound.size()) / 2 / 44100, 3.0, 0.02);
    ASSERT_FALSE(d.soundTimes.empty());
    EXPECT_NEAR(d.soundTimes.front(), 0.0, 1e-6);
    int peak = 0;
    for (int16_t v : d.sound) peak = std::max(peak, std::abs(static_cast<int>(v)));
    EXPECT_GT(peak, 8000);
    EXPECT_GT(Crossings(d.sound, 2.0, 2.6), 1.5 * Crossings(d.sound, 0.4, 1.0));

    // The middle frame for a reviewer.
    const Picture& middle = d.pictures[37];
    std::vector<uint32_t> argb(static_cast<size_t>(middle.width) * middle.height);
    for (size_t i = 0; i < argb.size(); ++i) {
        const uint8_t* p = &middle.rgba[i * 4];
        argb[i] = 0xFF000000u | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }
    const char* root = std::getenv("ZK_TEST_BINARY_DIR");
    port::gfx::testing::WritePicture(fs::path(root ? root : ".") / "video", "IntroFrame37", argb.data(),
                                     middle.width, middle.height);
}

TEST(Movie, ScalesToTheOutputSizeAndLeavesTheSoundOutWhenNotWanted) {
    std::string why;
    auto movie = Movie::Open(OpenFileSource(IntroPath().string()), Output(800, 600, false), why);
    ASSERT_NE(movie, nullptr) << why;
    EXPECT_FALSE(movie->HasSound());
    const Decoded d = DecodeAll(*movie);
    EXPECT_EQ(d.last, Movie::Item::End);
    EXPECT_TRUE(d.sound.empty());
    ASSERT_EQ(d.pictures.size(), 75u);
    EXPECT_EQ(d.pictures[0].width, 800);
    EXPECT_EQ(d.pictures[0].height, 600);
    EXPECT_EQ(d.pictures[0].rgba.size(), 800u * 600u * 4u);
}

TEST(Movie, ReadsTheSameFromMemoryAsFromTheFile) {
    const std::vector<uint8_t> bytes = ReadFile(IntroPath());
    std::string why;
    auto fromFile = Movie::Open(OpenFileSource(IntroPath().string()), Output(160, 120), why);
    auto fromMemory = Movie::Open(MemorySource(bytes), Output(160, 120), why);
    ASSERT_TRUE(fromFile && fromMemory) << why;
    const Decoded a = DecodeAll(*fromFile);
    const Decoded b = DecodeAll(*fromMemory);
    ASSERT_EQ(a.pictures.size(), b.pictures.size());
    for (size_t i = 0; i < a.pictures.size(); ++i) EXPECT_EQ(a.pictures[i].rgba, b.pictures[i].rgba) << i;
    EXPECT_EQ(a.sound, b.sound);
}

// Files that are no playable movie are refused when opened, each with its reason.
TEST(Movie, RefusesFilesThatHoldNoPlayableMovie) {
    const std::vector<uint8_t> intro = ReadFile(IntroPath());
    ASSERT_GT(intro.size(), 4096u);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* reason;
    };
    const Case cases[] = {
        {"empty", {}, "not a movie FFmpeg can read"},
        {"noise", testing::Noise(65536, 7), "not a movie FFmpeg can read"},
        {"cut inside its headers", testing::Truncated(intro, 600), "not a movie FFmpeg can read"},
        {"stream without a decoder", testing::OneStreamAvi("ZKV1", 320, 240), "no decoder for its video"},
        {"frames of 5000x5000", testing::OneStreamAvi("FMP4", 5000, 5000), "larger than 4096x4096"},
        {"frames of 4097x16", testing::OneStreamAvi("FMP4", 4097, 16), "larger than 4096x4096"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string why;
        auto movie = Movie::Open(MemorySource(c.bytes), Output(64, 48), why);
        if (movie) {
            const Decoded d = DecodeAll(*movie);
            ADD_FAILURE() << "opened; decoding ended with " << static_cast<int>(d.last) << " " << d.fault << " after "
                          << d.pictures.size() << " pictures";
            continue;
        }
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
    }
    std::string why;
    EXPECT_EQ(Movie::Open(OpenFileSource((fs::path(ZKDATA_TREE) / "NoSuchMovie.AVI").string()), Output(64, 48), why),
              nullptr);
    EXPECT_EQ(why, "it cannot be read");
}

// A copy cut off in the middle of its data opens, gives what is there and ends with a fault.
TEST(Movie, ATruncatedCopyEndsWithAFault) {
    const std::vector<uint8_t> intro = ReadFile(IntroPath());
    for (size_t keep : {intro.size() / 2, intro.size() / 5}) {
        SCOPED_TRACE(keep);
        const std::vector<uint8_t> cut = testing::Truncated(intro, keep);
        std::string why;
        auto movie = Movie::Open(MemorySource(cut), Output(64, 48), why);
        ASSERT_NE(movie, nullptr) << why;
        const Decoded d = DecodeAll(*movie);
        EXPECT_EQ(d.last, Movie::Item::Fault) << d.pictures.size();
        EXPECT_FALSE(d.fault.empty());
        EXPECT_GT(d.pictures.size(), 5u);
        EXPECT_LT(d.pictures.size(), 75u);
    }
}

}  // namespace
}  // namespace port::video
