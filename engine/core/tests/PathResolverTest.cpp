/*
 * Checks that a path written in the wrong case or with backslashes still reaches the real entry,
 * whether it is looked up, opened, written or listed. The first two tests fill a scratch directory
 * and then make it the working directory, so their relative paths resolve inside it. The wildcard
 * test calls the matcher directly and touches no disk.
 */
#include "engine/core/FileStream.h"
#include "engine/core/FileWriter.h"
#include "engine/core/PathResolver.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using zk::PathResolver;
using zk::SharedString;

std::vector<std::string> Names(const std::vector<SharedString>& list) {
    std::vector<std::string> out;
    for (const SharedString& s : list) out.emplace_back(s.View());
    return out;
}

TEST(PathResolver, ComponentsMatchWithoutCaseAndEitherSeparator) {
    testutil::TempDir dir;
    dir.WriteBytes("Misc/Default.QMS", {1, 2, 3});
    dir.WriteBytes("Misc/English.ZKL", {0});
    dir.WriteBytes("Textures/Sky/Clouds.zkt", {0});
    // Declared after dir, so it is destroyed first: the old working directory is restored before
    // the scratch folder is removed.
    testutil::ScopedWorkingDirectory cwd(dir.Path());

    for (const char* path : {"Misc\\Default.QMS", "MISC\\DEFAULT.QMS", "misc/default.qms", "./misc//DEFAULT.qms",
                             "textures\\SKY/clouds.ZKT"}) {
        std::string real;
        EXPECT_TRUE(PathResolver::Resolve(path, real)) << path;
        EXPECT_TRUE(zk::FileExists(path)) << path;
    }
    std::string real;
    // The result carries the spelling found on disk, joined with forward slashes, not the spelling
    // asked for.
    ASSERT_TRUE(PathResolver::Resolve("MISC\\DEFAULT.QMS", real));
    EXPECT_EQ(real, "Misc/Default.QMS");
    EXPECT_FALSE(PathResolver::Resolve("Misc\\Missing.QMS", real));
    EXPECT_FALSE(PathResolver::Resolve("Nope\\Default.QMS", real));

    zk::FileStream s("misc/DEFAULT.qms");
    EXPECT_EQ(s.Size(), 3);

    // Writing reuses the existing spelling, and creates new names as given.
    {
        zk::FileWriter w("MISC\\default.qms");
        ASSERT_TRUE(w.IsOpen());
        w.WriteInt(7);
    }
    // The four bytes of the int replace the three written at the start. Appending would give 7,
    // and a second file under the new spelling would leave this one at 3.
    EXPECT_EQ(dir.ReadBytes("Misc/Default.QMS").size(), 4u);
    {
        zk::FileWriter w("misc\\New.DAT");
        ASSERT_TRUE(w.IsOpen());
    }
    EXPECT_TRUE(std::filesystem::exists(dir.Path("Misc/New.DAT")));

    // Absolute paths resolve too.
    EXPECT_TRUE(PathResolver::Resolve(dir.Path("MISC/default.QMS"), real));
}

TEST(PathResolver, ListingsAreSortedWithoutCase) {
    testutil::TempDir dir;
    for (const char* name : {"b.ZKL", "A.zkl", "c.zkl", "B2.ZKL", "notes.txt", "Z.ZKL"}) {
        dir.WriteBytes(std::string("Misc/") + name, {0});
    }
    std::filesystem::create_directories(dir.Path("Misc/sub.zkl.d"));
    testutil::ScopedWorkingDirectory cwd(dir.Path());

    // Without case, b.ZKL and B2.ZKL differ first at the second character, and '.' sorts before
    // '2'.
    EXPECT_EQ(Names(zk::ListFiles("Misc\\*.ZKL", false)),
              (std::vector<std::string>{"A.zkl", "b.ZKL", "B2.ZKL", "c.zkl", "Z.ZKL"}));
    // With sort set, the byte order of SharedString::Compare (upper case first).
    EXPECT_EQ(Names(zk::ListFiles("misc/*.zkl", true)),
              (std::vector<std::string>{"A.zkl", "B2.ZKL", "Z.ZKL", "b.ZKL", "c.zkl"}));
    // A question mark takes exactly one character, so B2.ZKL drops out.
    EXPECT_EQ(Names(zk::ListFiles("MISC\\?.zkl", false)), (std::vector<std::string>{"A.zkl", "b.ZKL", "c.zkl", "Z.ZKL"}));
    EXPECT_TRUE(zk::ListFiles("Misc\\*.YPM", true).empty());
    EXPECT_TRUE(zk::ListFiles("Nowhere\\*.*", true).empty());
}

TEST(PathResolver, Wildcards) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    };
    // The dot in "*.*" is literal, so a name without one does not match. A star may match nothing,
    // but "?" needs a character.
    const Case cases[] = {
        {"*.ZKL", "english.zkl", true}, {"*.ZKL", "english.zkl.bak", false}, {"*", "", true},
        {"a*b*c", "aXXbYYc", true},     {"a*b*c", "aXXbYY", false},         {"?", "", false},
        {"*.*", "noext", false},        {"Shot*.TGA", "shot12.tga", true},  {"**x", "abx", true},
    };
    for (const Case& c : cases) EXPECT_EQ(PathResolver::WildcardMatch(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

}  // namespace
