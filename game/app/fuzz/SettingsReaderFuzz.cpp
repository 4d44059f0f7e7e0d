// Feeds arbitrary bytes to the settings file reader: it must accept or reject them cleanly, and
// whatever it accepts must write back to the bytes it read. Each input is tried as a file of its
// own and as changes to a good file (so the checks behind the header are reached at once).
#include "game/app/SettingsFile.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

namespace {

const std::vector<uint8_t>& GoodFile() {
    static const std::vector<uint8_t> bytes = [] {
        zk::SettingsRecord r;
        r.adapterName = "OpenGL";
        r.width = 800;
        r.height = 600;
        r.bitsPerPixel = 16;
        r.viewDistance = 0.9f;
        r.effectsVolume = 0.5f;
        r.musicVolume = 0.5f;
        r.invertPitch = 1;
        r.playerName = "Halvik";
        for (zk::HighscoreRow& row : r.highscores) {
            row.name = "Ace";
            row.score = "12";
            row.aircraft = "F14";
        }
        return zk::EncodeSettings(r);
    }();
    return bytes;
}

void Check(std::span<const uint8_t> bytes) {
    zk::SettingsRecord record;
    const zk::SettingsCheck check = zk::DecodeSettings(bytes, record);
    if (zk::CheckSettingsHeader(bytes) != zk::SettingsCheck::Ok && check == zk::SettingsCheck::Ok) std::abort();
    if (check != zk::SettingsCheck::Ok) return;

    // What was accepted is exactly the start of the input; an input that ends with the
    // highscores (a file from before the pitch swap was kept) is written back with the swap off.
    const std::vector<uint8_t> written = zk::EncodeSettings(record);
    const size_t kept = std::min(written.size(), bytes.size());
    if (!std::equal(written.begin(), written.begin() + static_cast<long>(kept), bytes.begin())) std::abort();
    if (written.size() > bytes.size() && (written.size() != bytes.size() + 4 || record.playerOption != 0)) std::abort();
    zk::SettingsRecord again;
    if (zk::DecodeSettings(written, again) != zk::SettingsCheck::Ok) std::abort();
    if (zk::EncodeSettings(again) != written) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> input(data, size);
    Check(input);

    // The good file with the input's bytes added in, cut to a length the input chooses.
    std::vector<uint8_t> changed = GoodFile();
    for (size_t i = 1; i < size && i - 1 < changed.size(); ++i) changed[i - 1] = static_cast<uint8_t>(changed[i - 1] ^ data[i]);
    if (size > 0 && (data[0] & 1) != 0) changed.resize(changed.size() * data[0] / 256);
    Check(changed);
    return 0;
}
