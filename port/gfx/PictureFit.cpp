#include "port/gfx/PictureFit.h"

#include <cstdint>

namespace port::gfx {

FitRect FitPicture(int pictureWidth, int pictureHeight, int windowWidth, int windowHeight) {
  if (pictureWidth <= 0 || pictureHeight <= 0 || windowWidth <= 0 || windowHeight <= 0) return {};
  // Compared as products, so a window of exactly the picture's shape gets no bar from rounding.
  const int64_t wide = int64_t(windowWidth) * pictureHeight;
  const int64_t tall = int64_t(windowHeight) * pictureWidth;
  FitRect r;
  if (wide > tall) {
    r.height = windowHeight;
    r.width = int(tall / pictureHeight);
  } else {
    r.width = windowWidth;
    r.height = int(wide / pictureWidth);
  }
  r.x = (windowWidth - r.width) / 2;
  r.y = (windowHeight - r.height) / 2;
  return r;
}

}  // namespace port::gfx
