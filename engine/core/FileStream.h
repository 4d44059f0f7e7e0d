#pragma once

#include "engine/core/InputStream.h"
#include "engine/core/SharedString.h"

#include <cstdint>
#include <cstdio>
#include <vector>

namespace zk {

// Binary file reader over C stdio; the path goes through PathResolver. A file that does not
// open has Size() -1. Every read advances the position by what it asked for; bytes beyond the
// end read as 0 and set the ReadPastEnd flag, which stays set. ReadString/ReadEncodedString
// reject a stored length that is negative or larger than the bytes left: they answer the empty
// string, set the flag and move to the end (nothing is allocated for it).
class FileStream : public InputStream {
public:
    explicit FileStream(const SharedString& path);
    ~FileStream() override;
    FileStream(const FileStream&) = delete;
    FileStream& operator=(const FileStream&) = delete;

    uint8_t ReadByte() override;
    int16_t ReadShort() override;
    int32_t ReadInt() override;
    float ReadFloat() override;
    double ReadDouble() override;
    void Read(void* buffer, int32_t n) override;
    // Consumes bytes up to and including the first 0; stops at the end of the file.
    void SkipToNul() override;
    bool FindWithin(const SharedString& pattern, int32_t limit) override;
    bool Find(const SharedString& pattern) override;
    SharedString ReadString() override;
    SharedString ReadEncodedString() override;
    // Seeks n bytes forward. A negative n is refused (flag set, no move).
    void Skip(int32_t n) override;
    void SetBuffer(char* buffer, int32_t size) override;

    bool IsOpen() const { return file_ != nullptr; }
    int32_t Size() const { return size_; }
    int32_t Position() const { return position_; }
    // Bytes between the position and the end (0 when past it or not open).
    int32_t Remaining() const;
    // True once any read asked for bytes beyond the end (or a bad string length was met).
    bool ReadPastEnd() const { return readPastEnd_; }

private:
    bool ReadRaw(void* buffer, int32_t n);
    SharedString ReadStringBytes(bool encoded);

    std::FILE* file_ = nullptr;
    int32_t size_ = -1;
    int32_t position_ = 0;
    bool readPastEnd_ = false;
};

// True when the file opens for binary reading.
bool FileExists(const SharedString& path);

// Names (without directory) of the entries matching the wildcard pattern ("Misc\*.ZKL"), in
// listing order (case-insensitive), or with sort set ordered by SharedString::Compare (stable).
std::vector<SharedString> ListFiles(const SharedString& pattern, bool sort);

// Reads count elements into array from index first with one Read. Refuses (false, nothing
// read) when first/count do not fit the array; a count below 1 reads nothing.
template <typename T>
bool ReadArray(InputStream& stream, std::vector<T>& array, int32_t first, int32_t count) {
    if (count < 1) return true;
    if (first < 0 || static_cast<size_t>(first) > array.size() ||
        static_cast<size_t>(count) > array.size() - static_cast<size_t>(first) ||
        static_cast<uint64_t>(count) * sizeof(T) > 0x7fffffffu) {
        return false;
    }
    stream.Read(array.data() + first, static_cast<int32_t>(static_cast<size_t>(count) * sizeof(T)));
    return true;
}

template <typename T>
T* DataPointer(std::vector<T>& array) {
    return array.empty() ? nullptr : array.data();
}

}  // namespace zk
