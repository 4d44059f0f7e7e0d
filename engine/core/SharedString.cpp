/*
 * Implements string handles that share one counted text block. Constructors from text allocate a
 * block with a count of 1, copies raise the count, moves leave the source null, and Release frees
 * the block at 0. Reading goes through View, CStr or Length, which turn a null handle into empty
 * text, while SetText, ToUpper and FormatInto rewrite the block in place. Format instead prints
 * into one process-wide buffer under a lock and hands out a fresh block.
 */
#include "engine/core/SharedString.h"

#include "engine/core/Mutex.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zk {

namespace {

// The process-wide formatting buffer and its lock. Built on first use so that formatting works
// from any static initialiser.
struct FormatBuffer {
    Mutex mutex;
    char data[SharedString::FormatBufferSize];
};

FormatBuffer& GetFormatBuffer() {
    static FormatBuffer* buffer = new FormatBuffer();  // lives until process exit
    return *buffer;
}

// Text from start up to the end or the first NUL, whichever comes first.
std::string_view UpToNul(std::string_view s) {
    size_t nul = s.find('\0');
    return nul == std::string_view::npos ? s : s.substr(0, nul);
}

bool IsBlankOrNul(char c) { return c == ' ' || c == '\0'; }

}  // namespace

SharedString::SharedString() : rep_(new SharedStringRep(std::string_view())) {}

SharedString::SharedString(const char* s)
    : rep_(new SharedStringRep(s ? std::string_view(s) : std::string_view())) {}

SharedString::SharedString(std::string_view s) : rep_(new SharedStringRep(s)) {}

// Takes exactly length bytes, so s needs no terminator and embedded NULs are kept; a null s or a
// length of 0 or less gives the empty string.
SharedString::SharedString(const char* s, int32_t length)
    : rep_(new SharedStringRep(s && length > 0 ? std::string_view(s, static_cast<size_t>(length))
                                               : std::string_view())) {}

SharedString::SharedString(const SharedString& other) : rep_(other.rep_) {
    if (rep_) ++rep_->refCount;
}

SharedString::SharedString(SharedString&& other) noexcept : rep_(other.rep_) { other.rep_ = nullptr; }

SharedString::~SharedString() { Release(); }

SharedString& SharedString::operator=(const SharedString& other) {
    // Take the new reference first so that self-assignment is harmless.
    SharedStringRep* incoming = other.rep_;  // other may be this very handle
    if (incoming) ++incoming->refCount;
    // With self-assignment on a sole handle the count goes 1, 2, 1; releasing first would have
    // freed the block that incoming points to.
    Release();
    rep_ = incoming;
    return *this;
}

SharedString& SharedString::operator=(SharedString&& other) noexcept {
    if (this != &other) {
        Release();
        rep_ = other.rep_;
        other.rep_ = nullptr;
    }
    return *this;
}

void SharedString::Share(const SharedString& other) { *this = other; }

void SharedString::Release() {
    // The test uses the value returned by the atomic decrement, so of several threads dropping the
    // same block exactly one sees 0 and frees it.
    if (rep_ && rep_->DecRef() == 0) {
        FreeRep();
    }
    rep_ = nullptr;
}

void SharedString::FreeRep() {
    delete rep_;
    rep_ = nullptr;
}

void SharedString::DeleteHandle(SharedString* handle) { delete handle; }

const char* SharedString::CStr() const { return rep_ ? rep_->text.c_str() : ""; }

int32_t SharedString::Length() const { return rep_ ? static_cast<int32_t>(rep_->text.size()) : 0; }

std::string_view SharedString::View() const { return rep_ ? std::string_view(rep_->text) : std::string_view(); }

void SharedString::SetText(std::string_view text) {
    if (!rep_) {
        rep_ = new SharedStringRep(text);
        return;
    }
    rep_->text.assign(text.data(), text.size());
}

bool SharedString::operator==(const SharedString& other) const {
    if (rep_ == other.rep_) return true;
    return View() == other.View();
}

bool SharedString::operator==(const char* s) const {
    return View() == (s ? std::string_view(s) : std::string_view());
}

bool SharedString::Compare(const SharedString& other) const {
    std::string_view a = View();
    std::string_view b = other.View();
    size_t m = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < m; ++i) {
        // Unsigned comparison puts bytes from 0x80 up after ASCII, whatever the signedness of
        // char.
        auto x = static_cast<unsigned char>(a[i]);
        auto y = static_cast<unsigned char>(b[i]);
        if (x != y) return x < y;
    }
    return a.size() < b.size();
}

bool SharedString::StartsWith(const SharedString& other) const {
    std::string_view a = View();
    std::string_view b = other.View();
    return b.size() <= a.size() && a.substr(0, b.size()) == b;
}

bool SharedString::EndsWith(const SharedString& other) const {
    std::string_view a = View();
    std::string_view b = other.View();
    return b.size() <= a.size() && a.substr(a.size() - b.size()) == b;
}

// n counts from 1: in "a/b/c" the second '/' is at 3, and asking for a third gives the length, 5.
// An n of 0 or less matches nothing.
int32_t SharedString::Find(char c, int32_t n) const {
    std::string_view s = View();
    int32_t seen = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == c && ++seen == n) return static_cast<int32_t>(i);
    }
    return static_cast<int32_t>(s.size());
}

int32_t SharedString::ReverseFind(char c, int32_t n) const {
    std::string_view s = View();
    int32_t seen = 0;
    for (size_t i = s.size(); i-- > 0;) {
        if (s[i] == c && ++seen == n) return static_cast<int32_t>(i);
    }
    return -1;
}

// Tries start positions from the end, and matches may overlap: "aa" in "aaa" is found at 1 for n =
// 1 and at 0 for n = 2.
int32_t SharedString::ReverseFindString(const SharedString& pattern, int32_t n) const {
    std::string_view s = View();
    std::string_view p = pattern.View();
    int32_t seen = 0;
    for (size_t i = s.size(); i-- > 0;) {
        if (p.size() <= s.size() - i && s.compare(i, p.size(), p) == 0 && ++seen == n) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

SharedString SharedString::SubstringFrom(int32_t start) const {
    std::string_view s = View();
    if (start < 0) start = 0;
    if (static_cast<size_t>(start) >= s.size()) return SharedString();
    return SharedString(UpToNul(s.substr(static_cast<size_t>(start))));
}

SharedString SharedString::Substring(int32_t start, int32_t count) const {
    std::string_view s = View();
    // A negative start moves to 0 without shortening count, so (-2, 3) on "abcdef" gives "abc".
    if (start < 0) start = 0;
    if (count <= 0 || static_cast<size_t>(start) >= s.size()) return SharedString();
    return SharedString(UpToNul(s.substr(static_cast<size_t>(start), static_cast<size_t>(count))));
}

// Strips spaces and NULs, but no tabs or line ends. On a target of five spaces, FormatInto with 42
// leaves "42", a NUL and two spaces, and this returns "42".
SharedString SharedString::TrimRight() const {
    std::string_view s = View();
    while (!s.empty() && IsBlankOrNul(s.back())) s.remove_suffix(1);
    return SharedString(s);
}

SharedString SharedString::Trim() const {
    std::string_view s = View();
    while (!s.empty() && IsBlankOrNul(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlankOrNul(s.back())) s.remove_suffix(1);
    return SharedString(s);
}

void SharedString::ToUpper() {
    if (!rep_) return;
    for (char& c : rep_->text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
}

// strtol skips leading white space and stops at the first character that is not part of a number,
// so "12ab" gives 12 and text without digits gives 0.
int32_t SharedString::ToInt(int32_t start) const {
    if (start < 0 || start >= Length()) return 0;
    return static_cast<int32_t>(std::strtol(CStr() + start, nullptr, 10));
}

double SharedString::ToFloat(int32_t start) const {
    if (start < 0 || start >= Length()) return 0.0;
    return std::strtod(CStr() + start, nullptr);
}

void SharedString::Format(SharedString& out, const char* format, ...) {
    if (!format) {
        out = SharedString();
        return;
    }
    FormatBuffer& buffer = GetFormatBuffer();
    // The text is gathered in a separate handle and moved to out after the lock ends, so an
    // argument may point into out's old text, and other sharers of out's old block keep theirs.
    SharedString result;
    {
        MutexLock lock(buffer.mutex);
        va_list args;
        va_start(args, format);
        // vsnprintf never writes past the buffer: longer output is cut at 1023 characters.
        int n = std::vsnprintf(buffer.data, sizeof buffer.data, format, args);
        va_end(args);
        if (n < 0) buffer.data[0] = '\0';
        result.SetText(std::string_view(buffer.data));
    }
    out = std::move(result);
}

// Output longer than the text is cut: a length of 5 keeps "12345" of 1234567. After shorter
// output, the bytes behind the written NUL stay as they were.
void SharedString::FormatInto(SharedString& target, const char* format, ...) {
    if (!target.rep_ || !format) return;
    std::string& text = target.rep_->text;
    va_list args;
    va_start(args, format);
    // The storage holds length + 1 bytes (the terminating NUL), so this writes in place.
    int n = std::vsnprintf(text.data(), text.size() + 1, format, args);
    va_end(args);
    if (n < 0 && !text.empty()) text[0] = '\0';
}

}  // namespace zk
