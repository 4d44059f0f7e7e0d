#pragma once

#include "engine/core/OutputStream.h"

#include <cstdio>

namespace zk {

// Creates or truncates a file for binary writing (path through PathResolver). Writes on a
// writer whose file did not open do nothing. Strings are an i32 length and the bytes, plain or
// bit-inverted; WriteLine is WriteString followed by one 0 byte.
class FileWriter : public OutputStream {
public:
    explicit FileWriter(const SharedString& path);
    ~FileWriter() override;
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;

    bool IsOpen() const { return file_ != nullptr; }
    // Flushes and closes early; answers whether every write reached the file.
    bool Close();

    void WriteByte(uint8_t value) override;
    void WriteShort(int16_t value) override;
    void WriteInt(int32_t value) override;
    void WriteFloat(float value) override;
    void WriteDouble(double value) override;
    void WriteEncodedString(const SharedString& s) override;
    void WriteString(const SharedString& s) override;
    void Write(const void* buffer, int32_t n) override;
    void WriteLine(const SharedString& line) override;

private:
    std::FILE* file_ = nullptr;
    bool failed_ = false;
};

}  // namespace zk
