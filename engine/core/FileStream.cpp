/*
 * Reads little-endian numbers, strings and raw blocks from a regular file of at most INT32_MAX
 * bytes. The reads funnel through ReadRaw, which alone calls fread, zero-fills what is missing and
 * advances position_. End tests compare position_ with the size_ taken at opening instead of
 * asking stdio, so code that moves the file pointer must move position_ too. The typed reads
 * return no error; trouble collects in readPastEnd_, which nothing here clears.
 */
#include "engine/core/FileStream.h"

#include "engine/core/PathResolver.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

#include <sys/stat.h>

namespace zk {

namespace {

std::FILE* OpenForReading(const SharedString& path, int32_t& size) {
    std::string real;
    if (!PathResolver::Resolve(path.View(), real)) return nullptr;
    std::FILE* f = std::fopen(real.c_str(), "rb");
    if (!f) return nullptr;
    // Directories open on Linux but cannot be read: treat them as missing. Sizes are 32-bit
    // throughout the engine.
    struct stat info {};
    long end = -1;
    // The size comes from seeking to the end, so the last fseek must go back to the start or the
    // first read would find nothing.
    if (fstat(fileno(f), &info) != 0 || !S_ISREG(info.st_mode) || std::fseek(f, 0, SEEK_END) != 0 ||
        (end = std::ftell(f)) < 0 || end > INT32_MAX || std::fseek(f, 0, SEEK_SET) != 0) {
        std::fclose(f);
        return nullptr;
    }
    size = static_cast<int32_t>(end);
    return f;
}

}  // namespace

FileStream::FileStream(const SharedString& path) {
    int32_t size = -1;
    file_ = OpenForReading(path, size);
    size_ = file_ ? size : -1;
}

FileStream::~FileStream() {
    if (file_) std::fclose(file_);
}

int32_t FileStream::Remaining() const {
    if (!file_ || position_ >= size_) return 0;
    return size_ - position_;
}

bool FileStream::ReadRaw(void* buffer, int32_t n) {
    if (n <= 0) return true;
    size_t got = 0;
    if (file_ && position_ < size_) {
        got = std::fread(buffer, 1, static_cast<size_t>(n), file_);
    }
    if (got < static_cast<size_t>(n)) {
        // A short read keeps the bytes it got. With one byte 05 left, ReadInt sees 05 00 00 00,
        // returns 5 and sets the flag, while position_ still advances by 4.
        std::memset(static_cast<char*>(buffer) + got, 0, static_cast<size_t>(n) - got);
        readPastEnd_ = true;
    }
    position_ = (position_ > INT32_MAX - n) ? INT32_MAX : position_ + n;
    return got == static_cast<size_t>(n);
}

uint8_t FileStream::ReadByte() {
    uint8_t b = 0;
    ReadRaw(&b, 1);
    return b;
}

int16_t FileStream::ReadShort() {
    uint8_t b[2];
    ReadRaw(b, 2);
    return static_cast<int16_t>(static_cast<uint16_t>(b[0] | (b[1] << 8)));
}

int32_t FileStream::ReadInt() {
    uint8_t b[4];
    ReadRaw(b, 4);
    uint32_t v = static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
                 (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
    return static_cast<int32_t>(v);
}

float FileStream::ReadFloat() {
    int32_t bits = ReadInt();
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

double FileStream::ReadDouble() {
    uint8_t b[8];
    ReadRaw(b, 8);
    uint64_t v = 0;
    // Runs from the last byte down so that b[0] ends up as the lowest byte.
    for (int i = 7; i >= 0; --i) v = (v << 8) | b[i];
    double d;
    std::memcpy(&d, &v, sizeof d);
    return d;
}

void FileStream::Read(void* buffer, int32_t n) { ReadRaw(buffer, n); }

void FileStream::SkipToNul() {
    while (position_ < size_) {
        if (ReadByte() == 0) return;
    }
}

bool FileStream::FindWithin(const SharedString& pattern, int32_t limit) {
    const std::string_view p = pattern.View();
    if (p.empty()) return true;
    // The limit bounds where an attempt may start, not where it ends: from position 100 with limit
    // 10, attempts start at 100 to 110 and a match may run past that. The sum is 64-bit because
    // Find passes INT32_MAX. On success the position is just after the pattern.
    const int64_t stop = static_cast<int64_t>(position_) + limit;
    while (position_ < size_ && position_ <= stop) {
        for (size_t i = 0;; ++i) {
            if (position_ >= size_) return false;
            if (static_cast<char>(ReadByte()) != p[i]) break;  // the differing byte is consumed
            if (i + 1 == p.size()) return true;
        }
    }
    return false;
}

bool FileStream::Find(const SharedString& pattern) { return FindWithin(pattern, INT32_MAX); }

SharedString FileStream::ReadStringBytes(bool encoded) {
    const int32_t length = ReadInt();
    if (length < 0 || length > Remaining()) {
        // A length the file cannot hold: refuse it rather than allocate or read garbage.
        readPastEnd_ = true;
        if (file_ && position_ < size_) {
            // File pointer and position_ move to the end together, so later reads give zeros
            // instead of bytes from the middle of a string.
            std::fseek(file_, 0, SEEK_END);
            position_ = size_;
        }
        return SharedString();
    }
    std::string bytes(static_cast<size_t>(length), '\0');
    ReadRaw(bytes.data(), length);
    if (encoded) {
        // Inverting twice restores a byte, so this undoes FileWriter::WriteEncodedString: 'A' (41
        // hex) is stored as BE.
        for (char& c : bytes) c = static_cast<char>(~static_cast<unsigned char>(c));
    }
    return SharedString(std::string_view(bytes));
}

SharedString FileStream::ReadString() { return ReadStringBytes(false); }

SharedString FileStream::ReadEncodedString() { return ReadStringBytes(true); }

void FileStream::Skip(int32_t n) {
    if (n < 0) {
        readPastEnd_ = true;
        return;
    }
    if (file_) std::fseek(file_, n, SEEK_CUR);
    position_ = (position_ > INT32_MAX - n) ? INT32_MAX : position_ + n;
    // Landing exactly on the end is allowed; one byte further sets the flag. With no file open
    // size_ is -1, so even a skip of 0 sets it.
    if (position_ > size_) readPastEnd_ = true;
}

void FileStream::SetBuffer(char* buffer, int32_t size) {
    if (file_ && buffer && size > 0) std::setvbuf(file_, buffer, _IOFBF, static_cast<size_t>(size));
}

// Uses the same opening checks as reading, so a directory or a file too large for a 32-bit size
// counts as not existing.
bool FileExists(const SharedString& path) {
    FileStream stream(path);
    return stream.IsOpen();
}

std::vector<SharedString> ListFiles(const SharedString& pattern, bool sort) {
    std::vector<SharedString> names;
    for (const std::string& name : PathResolver::List(pattern.View())) names.emplace_back(std::string_view(name));
    if (sort) {
        std::stable_sort(names.begin(), names.end(),
                         [](const SharedString& a, const SharedString& b) { return a.Compare(b); });
    }
    return names;
}

}  // namespace zk
