/*
 * Turns a settings record into bytes and back, and moves those bytes to and from the disk.
 * EncodeSettings and DecodeSettings walk the same fields in the same order, with nothing in the
 * bytes to name a field, so a change to one needs the same change in the other. Decoding collects
 * every failure in one flag and hands the record over only if the flag is still set at the end.
 * ReplaceFile works on any path and bytes, and knows nothing of the format.
 */
#include "game/app/SettingsFile.h"

#include "engine/core/FileStream.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

namespace zk {

namespace {

constexpr uint8_t Magic[3] = {'Q', 'M', ' '};
// Magic and version take 3 + 4 = 7 bytes, so a file that passes this minimum always has a full
// version to read.
constexpr size_t ShortestFile = 10;

class Encoder {
public:
    // Shifting an unsigned copy writes the low byte first on any host: 0x100 becomes 00 01 00 00.
    void Int(int32_t v) {
        const auto u = static_cast<uint32_t>(v);
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(u >> (8 * i)));
    }
    // The float's bit pattern goes out as an integer, so it comes back exactly.
    void Float(float v) {
        int32_t bits = 0;
        std::memcpy(&bits, &v, 4);
        Int(bits);
    }
    // The count is in bytes and is never inverted, only the text is: 'A' (0x41) is stored as 0xBE.
    void String(const SharedString& s, bool encoded) {
        const std::string_view text = s.View();
        Int(static_cast<int32_t>(text.size()));
        for (char c : text) {
            const auto b = static_cast<uint8_t>(c);
            bytes.push_back(encoded ? static_cast<uint8_t>(~b) : b);
        }
    }

    std::vector<uint8_t> bytes;
};

// Reads little-endian fields from memory; any read past the end clears `ok` and gives zeros.
class Decoder {
public:
    explicit Decoder(std::span<const uint8_t> data) : data_(data) {}

    int32_t Int() {
        // The position never passes the end, so this unsigned subtraction cannot wrap.
        if (data_.size() - position_ < 4) return Fail();
        uint32_t u = 0;
        for (int i = 0; i < 4; ++i) u |= static_cast<uint32_t>(data_[position_ + size_t(i)]) << (8 * i);
        position_ += 4;
        return static_cast<int32_t>(u);
    }
    float Float() {
        const int32_t bits = Int();
        float v = 0.0f;
        std::memcpy(&v, &bits, 4);
        if (!std::isfinite(v)) ok = false;
        return v;
    }
    // Also a 0..1 setting.
    float Fraction() {
        const float v = Float();
        // Written as a negated test so that NaN, which fails both comparisons, is rejected too.
        if (!(v >= 0.0f && v <= 1.0f)) ok = false;
        return v;
    }
    // A value out of range is still returned; callers go on reading and look at the flag once, at
    // the end.
    int32_t Ranged(int32_t low, int32_t high) {
        const int32_t v = Int();
        if (v < low || v > high) ok = false;
        return v;
    }
    int32_t NotNegative() {
        const int32_t v = Int();
        if (v < 0) ok = false;
        return v;
    }
    SharedString String(bool encoded) {
        const int32_t n = Int();
        // An earlier failure, even a mere range error, also stops here, so no text is built from a
        // record already lost.
        if (!ok) return SharedString();
        // The count is checked against the bytes left before anything is allocated, so a huge
        // count from a damaged file costs nothing.
        if (n < 0 || static_cast<size_t>(n) > data_.size() - position_) {
            ok = false;
            return SharedString();
        }
        std::string text(reinterpret_cast<const char*>(data_.data() + position_), static_cast<size_t>(n));
        if (encoded) {
            for (char& c : text) c = static_cast<char>(~static_cast<uint8_t>(c));
        }
        position_ += static_cast<size_t>(n);
        return SharedString(std::string_view(text));
    }

    size_t Left() const { return data_.size() - position_; }

    bool ok = true;

private:
    int32_t Fail() {
        ok = false;
        // Moving to the end leaves 0 bytes, so every later read fails as well instead of picking
        // up leftover bytes as a field.
        position_ = data_.size();
        return 0;
    }

    std::span<const uint8_t> data_;
    size_t position_ = 0;
};

// Falls back step by step: an absolute XDG_CONFIG_HOME as it is, then .config under HOME, under
// the user database's home folder, or under the current folder.
std::filesystem::path ConfigHome() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') return xdg;
    const char* home = std::getenv("HOME");
    std::string base = home && home[0] ? home : "";
    if (base.empty()) {
        if (const passwd* user = getpwuid(getuid()); user && user->pw_dir) base = user->pw_dir;
    }
    return std::filesystem::path(base.empty() ? "." : base) / ".config";
}

}  // namespace

std::vector<uint8_t> EncodeSettings(const SettingsRecord& r) {
    Encoder e;
    e.bytes.assign(std::begin(Magic), std::end(Magic));
    e.Int(SettingsRecord::Version);
    e.String(r.adapterName, false);
    e.Int(r.width);
    e.Int(r.height);
    e.Int(r.bitsPerPixel);
    e.Int(r.textureDetail);
    e.Int(r.storedIntA);
    e.Float(r.viewDistance);
    e.Float(r.storedFloat);
    e.Int(r.storedIntB);
    e.Int(r.storedIntC);
    e.Int(r.videoOption);
    e.Int(r.ground);
    e.Int(r.textureCompression);
    e.Int(r.mipmap);
    e.Float(r.effectsVolume);
    e.Float(r.cockpitVolume);
    e.Float(r.thirdVolume);
    e.Float(r.musicVolume);
    e.Float(r.listenerUpdate);
    e.Float(r.mouseSensitivityX);
    e.Float(r.mouseSensitivityY);
    e.Int(r.invertPitch);
    e.Int(r.controlScheme);
    e.Int(r.highestUnlockedMission);
    e.Int(r.runningMission);
    e.Int(r.fighterSlot);
    e.String(r.playerName, true);
    for (const HighscoreRow& row : r.highscores) {
        e.String(row.name, true);
        e.String(row.aircraft, true);
        e.String(row.score, true);
    }
    e.Int(r.playerOption);
    return e.bytes;
}

SettingsCheck CheckSettingsHeader(std::span<const uint8_t> bytes) {
    // The size test comes first, as memcmp would otherwise read past the end of a very short file.
    if (bytes.size() < ShortestFile || std::memcmp(bytes.data(), Magic, sizeof Magic) != 0) return SettingsCheck::NotQms;
    Decoder d(bytes.subspan(sizeof Magic));
    return d.Int() == SettingsRecord::Version ? SettingsCheck::Ok : SettingsCheck::WrongVersion;
}

SettingsCheck DecodeSettings(std::span<const uint8_t> bytes, SettingsRecord& out) {
    const SettingsCheck header = CheckSettingsHeader(bytes);
    if (header != SettingsCheck::Ok) return header;

    // The header check has passed, so reading starts after the 7 bytes of magic and version.
    Decoder d(bytes.subspan(sizeof Magic + 4));
    // Fields go into a local record, so the caller's record stays untouched when a later field
    // fails.
    SettingsRecord r;
    r.adapterName = d.String(false);
    r.width = d.Int();
    r.height = d.Int();
    r.bitsPerPixel = d.Int();
    r.textureDetail = d.Ranged(0, 2);
    r.storedIntA = d.Int();
    r.viewDistance = d.Fraction();
    r.storedFloat = d.Float();
    r.storedIntB = d.Int();
    r.storedIntC = d.Int();
    r.videoOption = d.Ranged(0, 3);
    r.ground = d.Int();
    r.textureCompression = d.Ranged(0, 1);
    r.mipmap = d.Ranged(0, 1);
    r.effectsVolume = d.Fraction();
    r.cockpitVolume = d.Fraction();
    r.thirdVolume = d.Fraction();
    r.musicVolume = d.Fraction();
    r.listenerUpdate = d.Fraction();
    r.mouseSensitivityX = d.Fraction();
    r.mouseSensitivityY = d.Fraction();
    r.invertPitch = d.Ranged(0, 1);
    r.controlScheme = d.Ranged(0, 2);
    // Above the mission count is still valid: the mission selection clamps it.
    r.highestUnlockedMission = d.NotNegative();
    r.runningMission = d.NotNegative();
    r.fighterSlot = d.NotNegative();
    r.playerName = d.String(true);
    for (HighscoreRow& row : r.highscores) {
        row.name = d.String(true);
        row.aircraft = d.String(true);
        row.score = d.String(true);
    }
    // A file that ends with the highscores was written before the swap was kept; one that ends
    // inside the swap is damaged.
    if (d.ok && d.Left() > 0) r.playerOption = d.Ranged(0, 1);
    if (!d.ok) return SettingsCheck::NotQms;
    out = r;
    return SettingsCheck::Ok;
}

std::string SettingsFilePath() { return (ConfigHome() / "corvane2" / "Default.QMS").string(); }

// The buffer is sized from the stream and filled in one read; an empty file skips the read. The
// answer is also false when the stream reports a read past its end.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes) {
    FileStream file{SharedString(std::string_view(path))};
    if (!file.IsOpen()) return false;
    bytes.assign(static_cast<size_t>(file.Size()), 0);
    if (!bytes.empty()) file.Read(bytes.data(), file.Size());
    return !file.ReadPastEnd();
}

bool ReplaceFile(const std::string& path, std::span<const uint8_t> bytes, std::string* why) {
    // The reason is taken from errno, so each caller must run this before any other call can
    // change errno.
    auto fail = [why](const std::string& reason) {
        if (why) *why = reason + ": " + std::strerror(errno);
        return false;
    };
    const std::filesystem::path target(path);
    std::error_code ec;
    if (target.has_parent_path()) {
        std::filesystem::create_directories(target.parent_path(), ec);
        if (ec) {
            // create_directories reports through the error code, so its value is moved to where
            // fail() looks.
            errno = ec.value();
            return fail("cannot create " + target.parent_path().string());
        }
    }

    // mkstemp fills in the X's in place, so this string then holds the real name for the rename
    // and the cleanup. Being in the target's folder keeps both names on one file system, which
    // rename needs.
    std::string temporary = path + ".XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0) return fail("cannot create a file beside " + path);
    const uint8_t* p = bytes.data();
    size_t left = bytes.size();
    bool written = true;
    while (left > 0) {
        // One write may take only part of the data, so the loop advances by what was taken; a call
        // interrupted by a signal is simply repeated.
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            written = false;
            break;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    // The data must be on the disk before the rename makes it the file.
    if (written && ::fsync(fd) != 0) written = false;
    // Keeps the reason of a failed write or fsync, since close may overwrite errno.
    const int writeErrno = errno;
    if (::close(fd) != 0 && written) written = false;
    if (!written) {
        errno = writeErrno;
        // The message is built before the unlink, which could change errno.
        const bool answer = fail("cannot write " + temporary);
        ::unlink(temporary.c_str());
        return answer;
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        const bool answer = fail("cannot replace " + path);
        ::unlink(temporary.c_str());
        return answer;
    }
    return true;
}

}  // namespace zk
