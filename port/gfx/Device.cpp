/*
 * Builds the list of display modes by crossing a fixed table of sizes with two colour depths, all
 * 16-bit modes first.
 */
#include "port/gfx/Device.h"

namespace port::gfx {

std::vector<DisplayMode> StandardModeList(int desktopWidth, int desktopHeight) {
  static const int kSizes[][2] = {{640, 480},   {800, 600},   {1024, 768},  {1152, 864},
                                  {1280, 720},  {1280, 800},  {1280, 960},  {1280, 1024},
                                  {1366, 768},  {1600, 900},  {1600, 1200}, {1680, 1050},
                                  {1920, 1080}, {1920, 1200}};
  std::vector<DisplayMode> modes;
  for (int bits : {16, 32})
    for (const auto& s : kSizes) {
      // Filters only when both desktop dimensions are known; a size equal to the desktop's stays
      // in.
      if (desktopWidth > 0 && desktopHeight > 0 && (s[0] > desktopWidth || s[1] > desktopHeight))
        continue;
      modes.push_back({s[0], s[1], bits, 60});
    }
  return modes;
}

}  // namespace port::gfx
