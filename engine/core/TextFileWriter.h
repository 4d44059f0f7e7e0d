#pragma once

#include "engine/core/OutputStream.h"

#include <cstdio>

namespace zk {

// Creates or truncates a text file (binary mode: no newline translation). Numbers are written
// as text ("%d", floats and doubles "%f"), strings without length, lines end in CR LF. With
// flush set every write is flushed (the console's log file survives a crash).
class TextFileWriter : public OutputStream {
public:
    TextFileWriter(const SharedString& path, bool flush);
    ~TextFileWriter() override;
    TextFileWriter(const TextFileWriter&) = delete;
    TextFileWriter& operator=(const TextFileWriter&) = delete;

    bool IsOpen() const { return file_ != nullptr; }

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
    void Put(const void* data, size_t n);

    std::FILE* file_ = nullptr;
    bool flush_ = false;
};

}  // namespace zk
