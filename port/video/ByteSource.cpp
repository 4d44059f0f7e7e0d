/*
 * Supplies a movie's bytes from a file on disk or from a block of memory, behind one interface.
 * Both sources keep their own position, return 0 from Read at the end, and refuse a seek outside 0
 * to Size without moving. OpenFileSource and MemorySource are the way in, as the classes are local
 * to this code.
 */
#include "port/video/Movie.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace port::video {

namespace {

class FileSource final : public ByteSource {
public:
    // Takes over the open file, which the destructor closes; a copy would close it twice.
    FileSource(std::FILE* file, int64_t size) : file_(file), size_(size) {}
    ~FileSource() override { std::fclose(file_); }
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    int Read(uint8_t* out, int size) override {
        if (size <= 0) return 0;
        const size_t got = std::fread(out, 1, static_cast<size_t>(size), file_);
        // Bytes read before an error are still delivered; -1 is kept for a read that got nothing.
        if (got == 0 && std::ferror(file_)) return -1;
        position_ += static_cast<int64_t>(got);
        return static_cast<int>(got);
    }
    bool SeekTo(int64_t offset) override {
        if (offset < 0 || offset > size_ || std::fseek(file_, static_cast<long>(offset), SEEK_SET) != 0) return false;
        position_ = offset;
        return true;
    }
    int64_t Position() const override { return position_; }
    int64_t Size() const override { return size_; }

private:
    std::FILE* file_;
    int64_t size_;
    int64_t position_ = 0;
};

class BytesSource final : public ByteSource {
public:
    // Borrows the bytes: the caller must keep them alive as long as the source.
    explicit BytesSource(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    int Read(uint8_t* out, int size) override {
        if (size <= 0) return 0;
        // SeekTo and Read keep position_ at or below the size, so this cannot wrap.
        const size_t left = bytes_.size() - position_;
        const size_t n = std::min(left, static_cast<size_t>(size));
        if (n > 0) std::memcpy(out, bytes_.data() + position_, n);
        position_ += n;
        return static_cast<int>(n);
    }
    bool SeekTo(int64_t offset) override {
        if (offset < 0 || static_cast<uint64_t>(offset) > bytes_.size()) return false;
        position_ = static_cast<size_t>(offset);
        return true;
    }
    int64_t Position() const override { return static_cast<int64_t>(position_); }
    int64_t Size() const override { return static_cast<int64_t>(bytes_.size()); }

private:
    std::span<const uint8_t> bytes_;
    size_t position_ = 0;
};

}  // namespace

std::unique_ptr<ByteSource> OpenFileSource(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return nullptr;
    // -1 stays when the seek fails, so one test below covers both failures.
    long size = -1;
    if (std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
    if (size < 0 || std::fseek(file, 0, SEEK_SET) != 0) {
        std::fclose(file);
        return nullptr;
    }
    return std::make_unique<FileSource>(file, static_cast<int64_t>(size));
}

std::unique_ptr<ByteSource> MemorySource(std::span<const uint8_t> bytes) {
    return std::make_unique<BytesSource>(bytes);
}

}  // namespace port::video
