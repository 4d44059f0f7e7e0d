/*
 * Pins down the binary file format and the failure behaviour of FileStream by writing small files
 * into a temporary directory and reading them back. Files come from FileWriter, TextFileWriter or
 * raw bytes, so both the round trip and the exact layout are checked. Values carry no type tags,
 * so reads must follow the order of the writes. Reads beyond the data return zeros or empty
 * strings and raise the ReadPastEnd flag, whereas running out during Find or SkipToNul does not.
 */
#include "engine/core/FileStream.h"
#include "engine/core/FileWriter.h"
#include "engine/core/TextFileWriter.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;
using zk::FileStream;
using zk::SharedString;

TEST(FileStream, EveryValueTypeRoundTrips) {
    testutil::TempDir dir;
    const std::string path = dir.Path("values.bin");
    {
        zk::FileWriter w(path.c_str());
        ASSERT_TRUE(w.IsOpen());
        w.WriteByte(0xAB);
        w.WriteShort(-2);
        w.WriteInt(INT32_MIN);
        w.WriteFloat(-1.5f);
        w.WriteDouble(DBL_MAX);
        w.WriteString("plain");
        // The explicit length 5 keeps the embedded zero, which a plain literal would cut.
        // Inverting turns 0x00 into 0xFF and 0xFF into 0x00, so both extremes are covered.
        w.WriteEncodedString(SharedString(std::string_view("enc\0\xff", 5)));
        w.WriteLine("line");
        w.Write("xyz", 3);
        w.WriteString("");
        EXPECT_TRUE(w.Close());
    }
    FileStream r(path.c_str());
    ASSERT_TRUE(r.IsOpen());
    EXPECT_EQ(r.ReadByte(), 0xAB);
    EXPECT_EQ(r.ReadShort(), -2);
    EXPECT_EQ(r.ReadInt(), INT32_MIN);
    EXPECT_EQ(r.ReadFloat(), -1.5f);
    EXPECT_EQ(r.ReadDouble(), DBL_MAX);
    EXPECT_EQ(r.ReadString(), "plain");
    EXPECT_EQ(r.ReadEncodedString(), SharedString(std::string_view("enc\0\xff", 5)));
    // WriteLine in the binary writer gives a length-prefixed string and then one zero byte, hence
    // the extra ReadByte.
    EXPECT_EQ(r.ReadString(), "line");
    EXPECT_EQ(r.ReadByte(), 0);
    char xyz[3];
    r.Read(xyz, 3);
    EXPECT_EQ(std::string(xyz, 3), "xyz");
    EXPECT_EQ(r.ReadString(), "");
    EXPECT_EQ(r.Position(), r.Size());
    EXPECT_FALSE(r.ReadPastEnd());
}

TEST(FileStream, DocumentedByteLayouts) {
    testutil::TempDir dir;
    {
        zk::FileWriter w(dir.Path("a.bin").c_str());
        w.WriteEncodedString("abc");
        w.WriteDouble(1.0);
        w.WriteShort(0x1234);
    }
    // Little-endian throughout: length 3 as four bytes, then the inverted text ('a' is 0x61,
    // stored as 0x9E), 1.0 as an eight-byte double, and 0x1234 as 34 12.
    EXPECT_EQ(dir.ReadBytes("a.bin"), (Bytes{3, 0, 0, 0, 0x9E, 0x9D, 0x9C, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F, 0x34, 0x12}));

    {
        zk::TextFileWriter t(dir.Path("t.txt").c_str(), true);
        t.WriteLine("abc");
        t.WriteInt(-7);
        t.WriteFloat(0.5f);
        t.WriteString("s");
        t.WriteEncodedString(SharedString("\x9e"));
    }
    const Bytes text = dir.ReadBytes("t.txt");
    // Text output has no separators or length prefixes: -7 runs into 0.500000, and the inverted
    // byte 0x9E ends the file as 'a'.
    EXPECT_EQ(std::string(text.begin(), text.end()), "abc\r\n-70.500000sa");

    dir.WriteBytes("enc.bin", {3, 0, 0, 0, 0x9E, 0x9D, 0x9C});
    FileStream r(dir.Path("enc.bin").c_str());
    EXPECT_EQ(r.ReadEncodedString(), "abc");
}

TEST(FileStream, MissingFile) {
    testutil::TempDir dir;
    FileStream r(dir.Path("nothing.bin").c_str());
    EXPECT_EQ(r.Size(), -1);
    EXPECT_EQ(r.ReadInt(), 0);
    EXPECT_TRUE(r.ReadPastEnd());
    EXPECT_FALSE(zk::FileExists(dir.Path("nothing.bin").c_str()));
    EXPECT_FALSE(zk::FileExists(dir.Path().c_str()));  // a directory is not a file
    // Opening fails because the writer does not create missing parent directories.
    zk::FileWriter w(dir.Path("no/such/dir/x.bin").c_str());
    EXPECT_FALSE(w.IsOpen());
    w.WriteInt(1);  // does nothing
}

TEST(FileStream, ReadsPastTheEndGiveZerosAndRaiseTheFlag) {
    testutil::TempDir dir;
    dir.WriteBytes("short.bin", {0x01, 0x02});
    FileStream r(dir.Path("short.bin").c_str());
    EXPECT_EQ(r.ReadByte(), 1);
    EXPECT_FALSE(r.ReadPastEnd());
    EXPECT_EQ(r.ReadInt(), 2);  // one real byte, three zeros
    EXPECT_TRUE(r.ReadPastEnd());
    EXPECT_EQ(r.Position(), 5);  // advanced by what was asked for
    EXPECT_EQ(r.ReadDouble(), 0.0);
    // Position is already beyond the two-byte file, yet Remaining stops at 0 instead of going
    // negative.
    EXPECT_EQ(r.Remaining(), 0);
}

TEST(FileStream, StringLengthBeyondTheFileIsRejected) {
    testutil::TempDir dir;
    // Length 0x7fffffff with three bytes behind it; and a negative length.
    dir.WriteBytes("huge.bin", {0xff, 0xff, 0xff, 0x7f, 'a', 'b', 'c'});
    dir.WriteBytes("neg.bin", {0xfe, 0xff, 0xff, 0xff, 'a', 'b', 'c'});
    dir.WriteBytes("exact.bin", {3, 0, 0, 0, 'a', 'b', 'c'});
    for (const char* name : {"huge.bin", "neg.bin"}) {
        FileStream r(dir.Path(name).c_str());
        EXPECT_EQ(r.ReadString(), "") << name;
        EXPECT_TRUE(r.ReadPastEnd()) << name;
        // A rejected length does not leave the stream reading on into the text: this gives 0, not
        // 'a'.
        EXPECT_EQ(r.ReadByte(), 0) << name;
        FileStream e(dir.Path(name).c_str());
        EXPECT_EQ(e.ReadEncodedString(), "") << name;
        EXPECT_TRUE(e.ReadPastEnd()) << name;
    }
    FileStream ok(dir.Path("exact.bin").c_str());
    EXPECT_EQ(ok.ReadString(), "abc");
    EXPECT_FALSE(ok.ReadPastEnd());
}

TEST(FileStream, FindSkipAndSkipToNul) {
    testutil::TempDir dir;
    dir.WriteBytes("aab.bin", {'a', 'a', 'b'});
    dir.WriteBytes("xab.bin", {'x', 'a', 'b', 'z'});
    dir.WriteBytes("nonul.bin", {'q', 'r', 's'});
    dir.WriteBytes("nul.bin", {'q', 0, 's'});
    {
        FileStream r(dir.Path("aab.bin").c_str());
        EXPECT_FALSE(r.Find("ab"));  // the differing 'a' is consumed, not retried
        EXPECT_FALSE(r.ReadPastEnd());
    }
    {
        FileStream r(dir.Path("xab.bin").c_str());
        EXPECT_TRUE(r.Find("ab"));
        // The position ends just past the match: 'x' is skipped, then 'a' and 'b' match at offsets
        // 1 and 2.
        EXPECT_EQ(r.Position(), 3);
        EXPECT_TRUE(r.Find(""));
    }
    {
        FileStream r(dir.Path("xab.bin").c_str());
        // 'z' sits at offset 3, so limit 2 misses it and limit 3 reaches it. Separate streams let
        // both searches start at offset 0.
        EXPECT_FALSE(r.FindWithin("z", 2));
        FileStream r2(dir.Path("xab.bin").c_str());
        EXPECT_TRUE(r2.FindWithin("z", 3));
    }
    {
        FileStream r(dir.Path("nonul.bin").c_str());
        r.SkipToNul();
        EXPECT_EQ(r.Position(), 3);
        EXPECT_FALSE(r.ReadPastEnd());
        FileStream n(dir.Path("nul.bin").c_str());
        n.SkipToNul();
        EXPECT_EQ(n.Position(), 2);
        EXPECT_EQ(n.ReadByte(), 's');
    }
    {
        FileStream r(dir.Path("xab.bin").c_str());
        r.Skip(2);
        EXPECT_EQ(r.ReadByte(), 'b');
        r.Skip(-1);
        // A negative skip is refused, not taken as a step back: the position stays at 3 and the
        // flag goes up.
        EXPECT_TRUE(r.ReadPastEnd());
        EXPECT_EQ(r.Position(), 3);
    }
}

TEST(FileStream, ReadArrayChecksTheArray) {
    testutil::TempDir dir;
    {
        zk::FileWriter w(dir.Path("ints.bin").c_str());
        for (int32_t i = 1; i <= 4; ++i) w.WriteInt(i * 10);
    }
    FileStream r(dir.Path("ints.bin").c_str());
    std::vector<int32_t> values(5, -1);
    // The numbers are the first index and the count, so 10, 20, 30 land in slots 1 to 3 and both
    // ends keep -1.
    EXPECT_TRUE(zk::ReadArray(r, values, 1, 3));
    EXPECT_EQ(values, (std::vector<int32_t>{-1, 10, 20, 30, -1}));
    EXPECT_FALSE(zk::ReadArray(r, values, 3, 3));  // would run past the array
    EXPECT_FALSE(zk::ReadArray(r, values, -1, 1));
    EXPECT_TRUE(zk::ReadArray(r, values, 0, 0));
    // Three ints of four bytes were read; the refused calls and the empty one consumed nothing.
    EXPECT_EQ(r.Position(), 12);
    std::vector<int32_t> empty;
    EXPECT_EQ(zk::DataPointer(empty), nullptr);
    EXPECT_EQ(zk::DataPointer(values), values.data());
}

}  // namespace
