/*
 * Pins down the contract of a reference-counted string whose handles share one block. Copies share
 * and raise the count, and releasing or destroying a handle lowers it. Some calls build a new
 * block (Format, Trim), while ToUpper and FormatInto write into the shared one, so each sharer
 * sees the change. The search, substring and parsing tests fix what comes back for missing,
 * negative or out-of-range input, which callers have to tell apart from real results.
 */
#include "engine/core/SharedString.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using zk::SharedString;

TEST(SharedString, CopyAndReleaseKeepCountsRight) {
    SharedString a("hello");
    EXPECT_EQ(a.RefCount(), 1u);
    {
        SharedString b(a);
        // Equal Rep pointers show that the copy refers to the same block instead of duplicating
        // the text.
        EXPECT_EQ(a.Rep(), b.Rep());
        EXPECT_EQ(a.RefCount(), 2u);
        SharedString c;
        c.Share(b);
        EXPECT_EQ(a.RefCount(), 3u);
        c.Release();
        EXPECT_EQ(c.Rep(), nullptr);
        EXPECT_EQ(a.RefCount(), 2u);
    }
    // Back to 1 means b gave up its reference on leaving the scope, and c, already released, did
    // not give one up twice.
    EXPECT_EQ(a.RefCount(), 1u);
    EXPECT_EQ(a, "hello");

    // Self-assignment must not free the block it keeps.
    SharedString& alias = a;
    a = alias;
    EXPECT_EQ(a.RefCount(), 1u);
    EXPECT_EQ(a, "hello");

    // A default handle gets its own empty block.
    SharedString e1, e2;
    EXPECT_NE(e1.Rep(), e2.Rep());
    EXPECT_EQ(e1, "");
    // A null C string compares equal to an empty string.
    EXPECT_EQ(e1, static_cast<const char*>(nullptr));

    // Heap handle deletion releases its block.
    auto* heap = new SharedString(a);
    EXPECT_EQ(a.RefCount(), 2u);
    SharedString::DeleteHandle(heap);
    EXPECT_EQ(a.RefCount(), 1u);

    // Last release frees (checked by the sanitizer's leak detection as well).
    SharedString last("x");
    last.Release();
    // A released handle has no block, yet it still reads as an empty string.
    EXPECT_EQ(last.Length(), 0);
    EXPECT_STREQ(last.CStr(), "");
}

TEST(SharedString, ComparisonOrdersBytesUnsigned) {
    // Compare is a strict "sorts before" test, not a three-way result: a prefix comes first, and
    // equal strings give false.
    EXPECT_TRUE(SharedString("ab").Compare("abc"));
    EXPECT_FALSE(SharedString("abc").Compare("ab"));
    EXPECT_TRUE(SharedString("B").Compare("a"));
    EXPECT_FALSE(SharedString("a").Compare("a"));
    EXPECT_TRUE(SharedString("a").Compare("\xe9"));  // bytes above 127 sort last
    // The explicit length of 3 keeps the bytes after the NUL. The pair below differs only there,
    // so equality must not stop at the NUL.
    EXPECT_TRUE(SharedString(std::string_view("a\0b", 3)) == SharedString(std::string_view("a\0b", 3)));
    EXPECT_FALSE(SharedString(std::string_view("a\0b", 3)) == SharedString(std::string_view("a\0c", 3)));
    EXPECT_TRUE(SharedString("abc") != "abd");
}

TEST(SharedString, StartsAndEndsWith) {
    SharedString s("banana");
    EXPECT_TRUE(s.StartsWith(""));
    EXPECT_TRUE(s.EndsWith(""));
    EXPECT_FALSE(s.StartsWith("bananas"));
    EXPECT_FALSE(s.EndsWith("xbanana"));
    EXPECT_TRUE(s.StartsWith("ban"));
    EXPECT_TRUE(s.EndsWith("ana"));
    EXPECT_FALSE(s.EndsWith("ban"));
}

TEST(SharedString, SearchesDifferWhenNothingIsFound) {
    SharedString banana("banana");
    // The second argument says which occurrence is wanted, counting from 1. A miss gives the
    // length (6 here) from Find but -1 from ReverseFind, so the two need different checks.
    EXPECT_EQ(banana.Find('x', 1), 6);
    EXPECT_EQ(banana.ReverseFind('x', 1), -1);
    EXPECT_EQ(SharedString("").Find('a', 1), 0);
    EXPECT_EQ(banana.Find('a', 2), 3);
    // The letter a stands at 1, 3 and 5, so the second one is at 3 from either end.
    EXPECT_EQ(banana.ReverseFind('a', 2), 3);
    EXPECT_EQ(banana.Find('a', 4), 6);

    // Matches may overlap: "ana" starts at 3 and at 1, counted from the end, and there is no
    // third.
    EXPECT_EQ(banana.ReverseFindString("ana", 1), 3);
    EXPECT_EQ(banana.ReverseFindString("ana", 2), 1);
    EXPECT_EQ(banana.ReverseFindString("ana", 3), -1);
    EXPECT_EQ(banana.ReverseFindString("", 1), 5);  // empty pattern matches everywhere
    EXPECT_EQ(banana.ReverseFindString("bananas", 1), -1);
}

TEST(SharedString, SubstringsAndTrimming) {
    SharedString s("abcdef");
    EXPECT_EQ(s.Substring(zk::Range{2, 100}), "cdef");
    EXPECT_EQ(s.Substring(1, 2), "bc");
    EXPECT_EQ(s.Substring(10, 2), "");
    // The negative start is raised to 0 before the count applies. Counting two characters from -5
    // would give nothing.
    EXPECT_EQ(s.Substring(-5, 2), "ab");
    EXPECT_EQ(s.SubstringFrom(4), "ef");
    EXPECT_EQ(s.SubstringFrom(6), "");
    EXPECT_EQ(s.SubstringFrom(99), "");

    SharedString withNul(std::string_view("ab\0cd", 5));
    // Substrings end at the first NUL, although the source holds five bytes.
    EXPECT_EQ(withNul.SubstringFrom(0).Length(), 2);
    EXPECT_EQ(withNul.Substring(1, 4), "b");

    EXPECT_EQ(SharedString("  a b  ").Trim(), "a b");
    EXPECT_EQ(SharedString("ab  ").TrimRight(), "ab");
    // Trim strips NUL bytes as well as spaces, at both ends.
    EXPECT_EQ(SharedString(std::string_view("\0 x\0 ", 5)).Trim(), "x");
    EXPECT_EQ(SharedString("   ").Trim(), "");
    SharedString src("  keep  ");
    (void)src.Trim();
    EXPECT_EQ(src, "  keep  ");  // the source is not changed
}

TEST(SharedString, ToUpperChangesEverySharer) {
    SharedString a("Mixed 1a\xe9z");
    SharedString b(a);
    SharedString independent(a.CStr());
    // The block is changed in place, so b changes too. The string built from a.CStr() has its own
    // block and keeps its case, and the byte 0xE9 is left as it is.
    a.ToUpper();
    EXPECT_EQ(b, "MIXED 1A\xe9Z");
    EXPECT_EQ(independent, "Mixed 1a\xe9z");
}

TEST(SharedString, NumberParsing) {
    // Parsing skips leading spaces and stops at the first character that is not part of the
    // number. The optional argument is the index to start from, and a start past the end gives 0.
    EXPECT_EQ(SharedString("  -42abc").ToInt(), -42);
    EXPECT_EQ(SharedString("x=17").ToInt(2), 17);
    EXPECT_EQ(SharedString("none").ToInt(), 0);
    EXPECT_EQ(SharedString("12").ToInt(5), 0);
    EXPECT_DOUBLE_EQ(SharedString("v 2.5e1").ToFloat(2), 25.0);
    EXPECT_DOUBLE_EQ(SharedString("abc").ToFloat(), 0.0);
}

TEST(SharedString, FormatIsCutAt1023) {
    SharedString out;
    SharedString::Format(out, "%d-%s", 12, "ab");
    EXPECT_EQ(out, "12-ab");

    std::string big(2000, 'x');
    SharedString::Format(out, "%s", big.c_str());
    EXPECT_EQ(out.Length(), 1023);
    EXPECT_EQ(out.View(), std::string_view(big).substr(0, 1023));

    // A previous holder keeps its text: Format makes a new block.
    SharedString before("old");
    SharedString holder(before);
    SharedString::Format(holder, "new");
    EXPECT_EQ(before, "old");
}

TEST(SharedString, FormatIntoWritesInPlaceWithinLength) {
    SharedString eight("########");
    SharedString sharer(eight);
    // The existing length is the limit and does not change: "12345" ends with a NUL inside the
    // eight bytes, so Length stays 8 while CStr shows five characters. With a length of 3 the text
    // is cut to "123".
    SharedString::FormatInto(eight, "%d", 12345);
    EXPECT_EQ(eight.Length(), 8);
    EXPECT_STREQ(eight.CStr(), "12345");
    EXPECT_STREQ(sharer.CStr(), "12345");  // no copy-on-write

    SharedString three("###");
    SharedString::FormatInto(three, "%d", 12345);
    EXPECT_EQ(three.Length(), 3);
    EXPECT_STREQ(three.CStr(), "123");

    SharedString empty;
    SharedString::FormatInto(empty, "%d", 7);
    EXPECT_EQ(empty.Length(), 0);
}

TEST(SharedString, FormatFromManyThreads) {
    std::vector<std::thread> threads;
    // Each thread counts only in its own element, and the vector never grows, so no lock is
    // needed. The counts are read after the joins.
    std::vector<int> bad(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &bad] {
            for (int i = 0; i < 500; ++i) {
                SharedString out;
                SharedString::Format(out, "%d:%d", t, i);
                if (out != (std::to_string(t) + ":" + std::to_string(i)).c_str()) ++bad[static_cast<size_t>(t)];
            }
        });
    }
    for (auto& th : threads) th.join();
    for (int b : bad) EXPECT_EQ(b, 0);
}

}  // namespace
