// Presenting into a window of another size than the back buffer, headless (SDL's offscreen
// driver): the picture keeps its shape, centred with black bars, the right way up. A full-screen
// window that the display did not resize is the case this serves; the window's own framebuffer
// is read back as the window system would show it.
#include <SDL2/SDL.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "port/gfx/Device.h"
#include "port/gfx/PictureFit.h"

using namespace port::gfx;

namespace {

TEST(PictureFit, TheLargestCentredRectangleOfThePicturesShape) {
  struct Case {
    int pw, ph, ww, wh;
    FitRect want;
  };
  const Case cases[] = {
      {800, 600, 800, 600, {0, 0, 800, 600}},      // the same size
      {800, 600, 1024, 768, {0, 0, 1024, 768}},    // the same shape, larger
      {800, 600, 640, 480, {0, 0, 640, 480}},      // the same shape, smaller
      {800, 600, 1920, 1080, {240, 0, 1440, 1080}},  // wide: bars at the sides
      {800, 600, 1280, 1024, {0, 32, 1280, 960}},  // tall: bars above and below
      {800, 600, 801, 600, {0, 0, 800, 600}},      // a column over: no stretch, one bar
      {800, 600, 0, 600, {}},                      // no window
      {0, 600, 800, 600, {}},                      // no picture
  };
  for (const Case& c : cases) {
    const FitRect got = FitPicture(c.pw, c.ph, c.ww, c.wh);
    EXPECT_EQ(got, c.want) << c.pw << "x" << c.ph << " in " << c.ww << "x" << c.wh << ": got " << got.x << ","
                           << got.y << " " << got.width << "x" << got.height;
  }
}

// The window's framebuffer, top row first, as 0xRRGGBB.
std::vector<uint32_t> WindowPixels(int w, int h) {
  std::vector<uint8_t> rgba(size_t(w) * h * 4);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  std::vector<uint32_t> out(size_t(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint8_t* p = &rgba[(size_t(h - 1 - y) * w + x) * 4];
      out[size_t(y) * w + x] = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }
  return out;
}

TEST(GLPresent, APictureOfAnotherSizeKeepsItsShapeCentredAndUpright) {
  setenv("LP_NUM_THREADS", "0", 0);
  std::string err;
  std::unique_ptr<Driver> driver = CreateGLDriver(&err);
  ASSERT_TRUE(driver) << err;
  struct Case {
    int ww, wh;
    FitRect picture;
  };
  // A 40x30 back buffer: red with a green top-left quarter.
  const Case cases[] = {
      {100, 60, {10, 0, 80, 60}},  // wide: 10 columns of bar each side
      {40, 60, {0, 15, 40, 30}},   // tall: 15 rows above and below
      {80, 60, {0, 0, 80, 60}},    // the same shape, twice the size
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.ww) + "x" + std::to_string(c.wh));
    SDL_Window* window = SDL_CreateWindow("present", 0, 0, c.ww, c.wh, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    {
      PresentParams p;
      p.width = 40;
      p.height = 30;
      p.window = window;
      std::unique_ptr<Device> device = driver->CreateDevice(0, p, VertexProcessing::Hardware);
      ASSERT_TRUE(device) << driver->LastError();
      ASSERT_TRUE(device->Clear(kClearTarget, 0xFFFF0000, 1.0f, 0));
      ASSERT_TRUE(device->SetViewport({0, 0, 20, 15, 0.0f, 1.0f}));
      ASSERT_TRUE(device->Clear(kClearTarget, 0xFF00FF00, 1.0f, 0));
      ASSERT_TRUE(device->Present()) << device->LastError();
      const std::vector<uint32_t> px = WindowPixels(c.ww, c.wh);
      auto at = [&](int x, int y) { return px[size_t(y) * c.ww + x]; };
      const FitRect& r = c.picture;
      // Inside the picture, a pixel away from the edges and the quarter's border.
      EXPECT_EQ(at(r.x + 1, r.y + 1), 0x00FF00u) << "the top-left quarter";
      EXPECT_EQ(at(r.x + r.width - 2, r.y + r.height - 2), 0xFF0000u) << "the bottom-right";
      EXPECT_EQ(at(r.x + r.width - 2, r.y + 1), 0xFF0000u) << "the top-right";
      // The bars.
      if (r.x > 0) {
        EXPECT_EQ(at(0, c.wh / 2), 0u);
        EXPECT_EQ(at(r.x - 1, c.wh / 2), 0u);
        EXPECT_EQ(at(c.ww - 1, c.wh / 2), 0u);
        EXPECT_EQ(at(r.x + r.width, c.wh / 2), 0u);
      }
      if (r.y > 0) {
        EXPECT_EQ(at(c.ww / 2, 0), 0u);
        EXPECT_EQ(at(c.ww / 2, r.y - 1), 0u);
        EXPECT_EQ(at(c.ww / 2, c.wh - 1), 0u);
        EXPECT_EQ(at(c.ww / 2, r.y + r.height), 0u);
      }
    }
    SDL_DestroyWindow(window);
  }
}

}  // namespace
