#pragma once

#include "tools/datagen/Canvas.h"

#include <string>

namespace zk::datagen {

// A 5 x 7 block font for the labels drawn into the menus' pictures: upper case, digits and a
// little punctuation. A label with a character the font lacks throws std::invalid_argument.
float BlockTextWidth(const std::string& text, float scale);
// The text with its top-left corner at (x, y), cells of `scale` pixels, 4 x 4 samples a pixel;
// a soft dark shadow one pixel down and right keeps it legible on any part of the backdrop.
void BlockLabel(Canvas& c, float x, float y, float scale, const std::string& text, const Rgba& colour);

}  // namespace zk::datagen
