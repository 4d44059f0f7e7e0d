#pragma once
// Where a presented picture lands in a window of another size.

namespace port::gfx {

struct FitRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const FitRect&) const = default;
};

// The largest rectangle of the picture's shape that fits the window, centred: bars at the
// sides of a wider window, above and below in a taller one. Empty for an empty picture or window.
FitRect FitPicture(int pictureWidth, int pictureHeight, int windowWidth, int windowHeight);

}  // namespace port::gfx
