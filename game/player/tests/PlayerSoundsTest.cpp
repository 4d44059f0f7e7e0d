// The cockpit's generated sounds: every name the player makes or plays, the tones and the wind
// looping without a seam, and the calls told apart.

#include "tools/datagen/Areas.h"
#include "tools/datagen/DataTree.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace zk::datagen {
namespace {

namespace fs = std::filesystem;

// The 16-bit mono samples of a canonical WAV file ("data" found by its chunk id).
std::vector<int16_t> Samples(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    for (size_t i = 12; i + 8 <= bytes.size();) {
        uint32_t size = 0;
        std::memcpy(&size, &bytes[i + 4], 4);
        if (std::memcmp(&bytes[i], "data", 4) == 0) {
            std::vector<int16_t> out(std::min<size_t>(size, bytes.size() - i - 8) / 2);
            std::memcpy(out.data(), &bytes[i + 8], out.size() * 2);
            return out;
        }
        i += 8 + size + (size & 1);
    }
    return {};
}

TEST(PlayerSounds, EveryCockpitSoundLoopsOrChimesAsItIsPlayed)
{
    const fs::path root = fs::temp_directory_path() / ("zkplayersounds_" + std::to_string(::getpid()));
    fs::remove_all(root);
    {
        DataTree tree(root.string());
        ASSERT_TRUE(tree.CreateFolders());
        PlayerSounds(tree);
    }
    const std::vector<std::string> names = {"MissileLock.wav", "RadarLock.wav", "MissileLockVoice.wav",
                                            "RadarLockVoice.wav", "HighZ.WAV", "HighDamageVoice.wav",
                                            "HighDamageWarning.wav", "FlyBy.wav", "F0.Wav", "F25.WAV", "F50.WAV",
                                            "F75.WAV", "rocksel0.wav", "rocksel1.wav", "rocksel2.wav", "rocksel3.wav"};
    std::vector<std::vector<int16_t>> sounds;
    for (const std::string& n : names) {
        sounds.push_back(Samples(root / "Audio" / n));
        EXPECT_GT(sounds.back().size(), 1000u) << n;
    }
    // Looped: the last sample runs on into the first no more steeply than anywhere inside.
    for (const char* looped : {"MissileLock.wav", "RadarLock.wav", "HighZ.WAV"}) {
        const std::vector<int16_t> s = Samples(root / "Audio" / looped);
        ASSERT_GT(s.size(), 2u);
        int largest = 0;
        for (size_t i = 1; i < s.size(); ++i)
            largest = std::max(largest, std::abs(int(s[i]) - int(s[i - 1])));
        EXPECT_LE(std::abs(int(s.front()) - int(s.back())), largest) << looped;
    }
    // The calls are distinct sounds.
    for (size_t a = 0; a < sounds.size(); ++a)
        for (size_t b = a + 1; b < sounds.size(); ++b)
            EXPECT_NE(sounds[a], sounds[b]) << names[a] << " " << names[b];
    std::error_code ec;
    fs::remove_all(root, ec);
}

}  // namespace
}  // namespace zk::datagen
