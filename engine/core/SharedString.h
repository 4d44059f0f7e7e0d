#pragma once

#include "engine/core/Range.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#if defined(__GNUC__) || defined(__clang__)
#define ZK_PRINTF_FORMAT(fmtIndex, argIndex) __attribute__((format(printf, fmtIndex, argIndex)))
#else
#define ZK_PRINTF_FORMAT(fmtIndex, argIndex)
#endif

namespace zk {


// The shared block behind every handle. The count is atomic: the network thread fills tables
// of names under its client's lock, and the main thread's copies of them are dropped outside
// it, so two threads may count the same block at once. The text itself still changes only
// under a lock.
class SharedStringRep {
public:
    explicit SharedStringRep(std::string_view s) : text(s) {}

    // Decrements and answers the new count; the caller frees the block at 0.
    uint32_t DecRef() { return --refCount; }

    std::atomic<uint32_t> refCount{1};
    std::string text;  // always NUL-terminated in storage
};

// Reference-counted string handle. Copying is one pointer copy and one increment; there is no
// copy-on-write, so ToUpper, FormatInto and SetText change the text every sharer sees.
// A handle is null only after Release/FreeRep; every accessor treats null as the empty text.
class SharedString {
public:
    SharedString();
    SharedString(const char* s);  // implicit: literals pass as strings everywhere
    explicit SharedString(std::string_view s);
    SharedString(const char* s, int32_t length);
    SharedString(const SharedString& other);
    SharedString(SharedString&& other) noexcept;
    ~SharedString();

    SharedString& operator=(const SharedString& other);
    SharedString& operator=(SharedString&& other) noexcept;

    // Makes this handle share other's block (same as assignment).
    void Share(const SharedString& other);
    // Drops this handle's reference; frees the block at 0. The handle becomes null.
    void Release();
    // Frees the block without looking at the count (after the caller's own DecRef reached 0).
    void FreeRep();
    // Destroys a handle object that lives on the heap.
    static void DeleteHandle(SharedString* handle);

    // Access
    const char* CStr() const;
    int32_t Length() const;
    bool IsEmpty() const { return Length() == 0; }
    std::string_view View() const;
    char operator[](int32_t i) const { return View()[static_cast<size_t>(i)]; }
    SharedStringRep* Rep() const { return rep_; }
    uint32_t RefCount() const { return rep_ ? rep_->refCount.load() : 0u; }

    // Replaces the characters of the shared block in place (every sharer sees the new text).
    void SetText(std::string_view text);

    // Comparison
    bool operator==(const SharedString& other) const;
    bool operator==(const char* s) const;  // null counts as ""
    bool operator!=(const SharedString& other) const { return !(*this == other); }
    bool operator!=(const char* s) const { return !(*this == s); }
    // Strict byte ordering (unsigned bytes over the common length, then shorter first):
    // true when this string sorts before other.
    bool Compare(const SharedString& other) const;
    bool operator<(const SharedString& other) const { return Compare(other); }
    bool StartsWith(const SharedString& other) const;
    bool EndsWith(const SharedString& other) const;

    // Search. Find answers the length when there are fewer than n occurrences; the reverse
    // searches answer -1.
    int32_t Find(char c, int32_t n = 1) const;
    int32_t ReverseFind(char c, int32_t n = 1) const;
    int32_t ReverseFindString(const SharedString& pattern, int32_t n = 1) const;

    // Substrings and trimming: new strings, the source is not changed. Copies stop at a NUL.
    SharedString SubstringFrom(int32_t start) const;
    SharedString Substring(int32_t start, int32_t count) const;
    SharedString Substring(const Range& range) const { return Substring(range.start, range.count); }
    SharedString TrimRight() const;
    SharedString Trim() const;

    // Conversion. ToUpper changes the shared block (ASCII letters only).
    void ToUpper();
    int32_t ToInt(int32_t start = 0) const;
    double ToFloat(int32_t start = 0) const;

    // printf-style formatting through the process-wide 1024-byte buffer under its mutex; output
    // beyond 1023 characters is cut. Safe from any thread.
    static void Format(SharedString& out, const char* format, ...) ZK_PRINTF_FORMAT(2, 3);
    // Formats into target's own storage without allocating: at most target's current length
    // characters, then a NUL; the length does not change (readers stop at the first NUL).
    static void FormatInto(SharedString& target, const char* format, ...) ZK_PRINTF_FORMAT(2, 3);

    static constexpr int32_t FormatBufferSize = 1024;

private:
    SharedStringRep* rep_;
};

}  // namespace zk
