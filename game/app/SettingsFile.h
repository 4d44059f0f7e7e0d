#pragma once

#include "game/app/HighscoreRow.h"

#include "engine/core/SharedString.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace zk {

// Everything the settings file holds, in file order.
struct SettingsRecord {
    static constexpr int32_t Version = 0x100;
    static constexpr int HighscoreCount = 10;

    SharedString adapterName;  // written for reference; the adapter in use is always the selected one
    int32_t width = 0;
    int32_t height = 0;
    int32_t bitsPerPixel = 0;
    int32_t textureDetail = 0;
    int32_t storedIntA = 0;
    float viewDistance = 0.0f;
    float storedFloat = 0.0f;
    int32_t storedIntB = 0;
    int32_t storedIntC = 0;
    int32_t videoOption = 0;
    int32_t ground = 0;
    int32_t textureCompression = 0;
    int32_t mipmap = 0;
    float effectsVolume = 0.0f;
    float cockpitVolume = 0.0f;
    float thirdVolume = 0.0f;
    float musicVolume = 0.0f;
    float listenerUpdate = 0.0f;
    float mouseSensitivityX = 0.0f;
    float mouseSensitivityY = 0.0f;
    int32_t invertPitch = 0;
    int32_t controlScheme = 0;
    int32_t highestUnlockedMission = 0;
    int32_t runningMission = 0;
    int32_t fighterSlot = 0;
    SharedString playerName;
    std::array<HighscoreRow, HighscoreCount> highscores;  // the spare string is not stored
    // The joystick page's pitch swap, after the highscores: a file that ends with them (written
    // before the swap was kept) reads as 0, and a reader that stops there still reads the rest.
    int32_t playerOption = 0;
};

enum class SettingsCheck {
    Ok,
    NotQms,        // shorter than 10 bytes, wrong magic, or contents that do not hold together
    WrongVersion,  // a version other than 0x100
};

// The whole file: "QM ", the version, then the fields; strings as an i32 count and the bytes
// (the player name and the highscore texts bit-inverted).
std::vector<uint8_t> EncodeSettings(const SettingsRecord& record);

// Checks the header only (what is looked at before anything is read).
SettingsCheck CheckSettingsHeader(std::span<const uint8_t> bytes);

// Reads and checks the whole file. The record is filled only when every field is there and in
// range: no field may run past the end, no float may be NaN or infinite, the 0..1 settings,
// the list settings and the control scheme must lie in their ranges, and the mission indices
// and the fighter slot may not be negative. After the highscores, four bytes more are the pitch
// swap (0 or 1); a file that ends with the highscores leaves it 0, one that ends inside it is
// rejected, and bytes after it are ignored.
SettingsCheck DecodeSettings(std::span<const uint8_t> bytes, SettingsRecord& record);

// The per-user settings file: $XDG_CONFIG_HOME/corvane2/Default.QMS, or
// ~/.config/corvane2/Default.QMS when that is unset (or not an absolute path).
std::string SettingsFilePath();

// The bytes of a file (through the path resolver); false when it does not open.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes);

// Replaces the file with the bytes: writes a temporary file beside it, flushes it to the disk
// and renames it over the old one, creating the folder first. On any failure the temporary file
// is removed, the old file stays as it was, and the answer is false with the reason in *why.
bool ReplaceFile(const std::string& path, std::span<const uint8_t> bytes, std::string* why);

}  // namespace zk
