// The menus' block-lettered labels: every character of a label is drawn, and a label with a
// character the font lacks stops the tool rather than leaving a gap in the picture.
#include "tools/datagen/BlockFont.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace zk::datagen {
namespace {

// Lit pixels of the cell the label's n-th character occupies (scale 1, label at the origin).
int InkOfCharacter(const Canvas& c, int n)
{
    int ink = 0;
    for (int y = 0; y < 7; ++y)
        for (int x = n * 6; x < n * 6 + 5; ++x)
            if (c.Get(x, y).r > 0.5f) ++ink;
    return ink;
}

TEST(BlockFontTest, EveryPunctuationTheLabelsUseIsDrawn)
{
    for (const char* text : {"A;B", "A,B", "A:B", "A/B", "A(B", "A-B", "A.B", "A+B"}) {
        Canvas c(40, 10);
        c.Fill({0.0f, 0.0f, 0.0f, 1.0f});
        BlockLabel(c, 0.0f, 0.0f, 1.0f, text, {1.0f, 1.0f, 1.0f, 1.0f});
        EXPECT_GT(InkOfCharacter(c, 1), 1) << "'" << text[1] << "' in \"" << text << "\" left blank";
    }
}

TEST(BlockFontTest, ALabelWithACharacterTheFontLacksIsRefused)
{
    Canvas c(80, 10);
    for (const char* text : {"WHAT?", "SPACE \xE2\x80\x94 FLARE", "lower"})
        EXPECT_THROW(BlockLabel(c, 0.0f, 0.0f, 1.0f, text, {1.0f, 1.0f, 1.0f, 1.0f}), std::invalid_argument) << text;
    EXPECT_NO_THROW(BlockLabel(c, 0.0f, 0.0f, 1.0f, "SPACE FLARE", {1.0f, 1.0f, 1.0f, 1.0f}));
}

}  // namespace
}  // namespace zk::datagen
