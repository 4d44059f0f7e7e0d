/*
 * Turns caller-supplied pixels into packed 0xAARRGGBB words and scales them to the size a texture
 * level needs. SourceToArgb comes first and its output feeds ResizeTriangle, which weights columns
 * and then rows through tables from AxisWeights. The functions share no state.
 */
#include "port/gfx/ImageOps.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace port::gfx {

bool SourceToArgb(const SourceImage& s, std::vector<uint32_t>& out) {
  const int bpp = s.format == SourceFormat::A8R8G8B8 ? 4 : 3;
  // A pitch longer than a row is fine, as the padding is skipped; a negative one is refused. The
  // output is left untouched on failure.
  if (s.pixels == nullptr || s.width <= 0 || s.height <= 0 || s.width > 16384 ||
      s.height > 16384 || s.pitch < s.width * bpp)
    return false;
  out.resize(static_cast<size_t>(s.width) * s.height);
  const auto* base = static_cast<const uint8_t*>(s.pixels);
  for (int y = 0; y < s.height; ++y) {
    const uint8_t* row = base + static_cast<size_t>(y) * s.pitch;
    uint32_t* dst = out.data() + static_cast<size_t>(y) * s.width;
    if (bpp == 4) {
      // In little-endian memory the bytes blue, green, red, alpha already form the wanted word.
      std::memcpy(dst, row, static_cast<size_t>(s.width) * 4);
    } else {
      // 24-bit pixels are stored blue, green, red.
      for (int x = 0; x < s.width; ++x)
        dst[x] = 0xFF000000u | (uint32_t(row[3 * x + 2]) << 16) | (uint32_t(row[3 * x + 1]) << 8) |
                 row[3 * x];
    }
  }
  return true;
}

namespace {

struct Tap {
  int index;
  float weight;
};

// Per destination pixel, the source pixels it reads and their weights (summing to 1).
std::vector<std::vector<Tap>> AxisWeights(int sn, int dn) {
  std::vector<std::vector<Tap>> w(dn);
  if (dn <= sn) {
    // Shrinking 5 pixels to 2 gives a scale of 2.5, so the first result covers 0 to 2.5 and takes
    // weights 0.4, 0.4 and 0.2.
    const double scale = double(sn) / dn;
    for (int i = 0; i < dn; ++i) {
      const double a = i * scale, b = (i + 1) * scale;
      for (int j = int(std::floor(a)); j < int(std::ceil(b)) && j < sn; ++j) {
        const double overlap = std::min<double>(b, j + 1) - std::max<double>(a, j);
        // Drops slivers that exist only through rounding.
        if (overlap > 1e-9) w[i].push_back({j, float(overlap / scale)});
      }
    }
  } else {
    const double scale = double(sn) / dn;
    for (int i = 0; i < dn; ++i) {
      // Pixel centres are aligned: enlarging 2 to 4, result 1 falls at 0.25 and takes 0.75 of
      // pixel 0 and 0.25 of pixel 1.
      const double x = (i + 0.5) * scale - 0.5;
      const int j0 = int(std::floor(x));
      const float f = float(x - j0);
      const int a = std::clamp(j0, 0, sn - 1), b = std::clamp(j0 + 1, 0, sn - 1);
      // At an edge both neighbours clamp to the same pixel, which then takes the full weight.
      if (a == b || f == 0.0f) {
        w[i].push_back({a, 1.0f});
      } else {
        w[i].push_back({a, 1.0f - f});
        w[i].push_back({b, f});
      }
    }
  }
  return w;
}

}  // namespace

std::vector<uint32_t> ResizeTriangle(const std::vector<uint32_t>& src, int sw, int sh, int dw,
                                     int dh) {
  if (sw == dw && sh == dh) return src;
  // Sizes must be positive and src must hold sw * sh pixels; neither is checked.
  const auto wx = AxisWeights(sw, dw), wy = AxisWeights(sh, dh);
  // Horizontal pass into float channels, then vertical.
  std::vector<float> tmp(static_cast<size_t>(dw) * sh * 4, 0.0f);
  for (int y = 0; y < sh; ++y)
    for (int x = 0; x < dw; ++x) {
      float* t = &tmp[(static_cast<size_t>(y) * dw + x) * 4];
      for (const Tap& tap : wx[x]) {
        const uint32_t p = src[static_cast<size_t>(y) * sw + tap.index];
        t[0] += tap.weight * float(p >> 24);
        t[1] += tap.weight * float((p >> 16) & 0xFF);
        t[2] += tap.weight * float((p >> 8) & 0xFF);
        t[3] += tap.weight * float(p & 0xFF);
      }
    }
  std::vector<uint32_t> out(static_cast<size_t>(dw) * dh);
  for (int y = 0; y < dh; ++y)
    for (int x = 0; x < dw; ++x) {
      float c[4] = {0, 0, 0, 0};
      // The first pass kept fractions, so rounding happens just once, below.
      for (const Tap& tap : wy[y]) {
        const float* t = &tmp[(static_cast<size_t>(tap.index) * dw + x) * 4];
        for (int k = 0; k < 4; ++k) c[k] += tap.weight * t[k];
      }
      uint32_t v = 0;
      for (int k = 0; k < 4; ++k)
        v = (v << 8) | uint32_t(std::clamp(int(std::lround(c[k])), 0, 255));
      out[static_cast<size_t>(y) * dw + x] = v;
    }
  return out;
}

int FullMipCount(int width, int height) {
  // Only the longer side counts: 640x3 has 10 levels. Sizes of 1 or less give 1.
  int n = 1;
  int s = std::max(width, height);
  while (s > 1) {
    s >>= 1;
    ++n;
  }
  return n;
}

}  // namespace port::gfx
