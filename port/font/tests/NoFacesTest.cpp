#include "port/font/RasterFont.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using port::font::FontRequest;
using port::font::RasterFont;

namespace {

// fontconfig reads its configuration once, on first use: point it at one that names no
// font directories before any font is asked for.
void UseEmptyFontConfiguration()
{
    static const bool done = [] {
        const auto path = std::filesystem::current_path() / "no-fonts.conf";
        std::ofstream(path) << "<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n";
        setenv("FONTCONFIG_FILE", path.c_str(), 1);
        return true;
    }();
    (void)done;
}

} // namespace

TEST(RasterFontNoFaces, CreateFailsCleanly)
{
    UseEmptyFontConfiguration();
    for (const char* face : {"Arial", ""}) {
        for (int weight : {400, 700}) {
            std::string error;
            auto font = RasterFont::Create(FontRequest{face, -20, weight, false}, &error);
            EXPECT_EQ(font, nullptr) << face << " " << weight;
            EXPECT_FALSE(error.empty());
        }
    }
    // Without an error string the failure is still just a null font.
    EXPECT_EQ(RasterFont::Create(FontRequest{"Arial", -20, 400, false}), nullptr);
}
