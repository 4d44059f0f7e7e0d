/*
 * Writes values to files in two forms that share the opening helper. FileWriter stores
 * little-endian binary that FileStream reads back; its output passes through Write, which records
 * a failure that Close later reports. TextFileWriter turns numbers into decimal text and sends
 * everything through Put, which can flush after each piece.
 */
#include "engine/core/FileWriter.h"
#include "engine/core/TextFileWriter.h"

#include "engine/core/PathResolver.h"

#include <cstring>
#include <string>

namespace zk {

namespace {

std::FILE* OpenForWriting(const SharedString& path) {
    std::string real = PathResolver::ResolveForWrite(path.View());
    return std::fopen(real.c_str(), "wb");
}

}  // namespace

// ---- FileWriter -------------------------------------------------------------------------

FileWriter::FileWriter(const SharedString& path) : file_(OpenForWriting(path)) {}

FileWriter::~FileWriter() { Close(); }

bool FileWriter::Close() {
    if (file_) {
        // Buffered bytes may reach the disk only in fclose, so a full disk can first show up here.
        // A second call, or one on a file that never opened, answers false. The destructor drops
        // the answer, so callers who need it must call Close themselves.
        if (std::fclose(file_) != 0) failed_ = true;
        file_ = nullptr;
        return !failed_;
    }
    return false;
}

void FileWriter::Write(const void* buffer, int32_t n) {
    if (!file_ || n <= 0 || !buffer) return;
    if (std::fwrite(buffer, 1, static_cast<size_t>(n), file_) != static_cast<size_t>(n)) failed_ = true;
}

void FileWriter::WriteByte(uint8_t value) { Write(&value, 1); }

void FileWriter::WriteShort(int16_t value) {
    auto v = static_cast<uint16_t>(value);
    // Low byte first whatever the machine's own order: -2 is written as FE FF.
    uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
    Write(b, 2);
}

void FileWriter::WriteInt(int32_t value) {
    auto v = static_cast<uint32_t>(value);
    uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                    static_cast<uint8_t>(v >> 24)};
    Write(b, 4);
}

void FileWriter::WriteFloat(float value) {
    int32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    WriteInt(bits);
}

void FileWriter::WriteDouble(double value) {
    uint64_t v;
    std::memcpy(&v, &value, sizeof v);
    uint8_t b[8];
    for (int i = 0; i < 8; ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
    Write(b, 8);
}

void FileWriter::WriteString(const SharedString& s) {
    // "abc" becomes 03 00 00 00 61 62 63; an empty string is just the four length bytes, since
    // Write ignores a count of 0.
    WriteInt(s.Length());
    Write(s.CStr(), s.Length());
}

void FileWriter::WriteEncodedString(const SharedString& s) {
    std::string bytes(s.View());
    for (char& c : bytes) c = static_cast<char>(~static_cast<unsigned char>(c));
    WriteInt(s.Length());
    Write(bytes.data(), static_cast<int32_t>(bytes.size()));
}

void FileWriter::WriteLine(const SharedString& line) {
    WriteString(line);
    // The 0 is not counted in the length, so FileStream::ReadString stops in front of it and the
    // reader has to consume it separately.
    WriteByte(0);
}

// ---- TextFileWriter ---------------------------------------------------------------------

TextFileWriter::TextFileWriter(const SharedString& path, bool flush) : file_(OpenForWriting(path)), flush_(flush) {}

TextFileWriter::~TextFileWriter() {
    if (file_) std::fclose(file_);
}

void TextFileWriter::Put(const void* data, size_t n) {
    if (!file_ || n == 0) return;
    std::fwrite(data, 1, n, file_);
    if (flush_) std::fflush(file_);
}

void TextFileWriter::WriteByte(uint8_t value) { Put(&value, 1); }

void TextFileWriter::WriteShort(int16_t value) { WriteInt(value); }

// Writes the digits alone: 1 followed by 2 reads as 12 unless the caller puts a separator between
// them.
void TextFileWriter::WriteInt(int32_t value) {
    char text[16];
    int n = std::snprintf(text, sizeof text, "%d", value);
    if (n > 0) Put(text, static_cast<size_t>(n));
}

void TextFileWriter::WriteFloat(float value) { WriteDouble(value); }

void TextFileWriter::WriteDouble(double value) {
    char text[512];  // "%f" of the largest double has 309 digits before the point
    int n = std::snprintf(text, sizeof text, "%f", value);
    // snprintf returns the length the full text would need, so the count is capped at what the
    // buffer holds without the NUL.
    if (n > 0) Put(text, static_cast<size_t>(n) < sizeof text ? static_cast<size_t>(n) : sizeof text - 1);
}

void TextFileWriter::WriteEncodedString(const SharedString& s) {
    std::string bytes(s.View());
    for (char& c : bytes) c = static_cast<char>(~static_cast<unsigned char>(c));
    Put(bytes.data(), bytes.size());
}

void TextFileWriter::WriteString(const SharedString& s) { Put(s.CStr(), static_cast<size_t>(s.Length())); }

void TextFileWriter::Write(const void* buffer, int32_t n) {
    if (buffer && n > 0) Put(buffer, static_cast<size_t>(n));
}

void TextFileWriter::WriteLine(const SharedString& line) {
    WriteString(line);
    // The file is opened in binary mode, which translates no line ends, so both characters are
    // written explicitly.
    Put("\r\n", 2);
}

}  // namespace zk
