// A scratch project with the engine started on one back end, and helpers that
// read what text left on a surface.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/sjis.h"
#include "gfx/dd.h"
#include "gfx/font.h"
#include "gfx/gfx_fixture.h"

namespace k4test {

struct cBackEnd {
  bool bAccelerated;
  int nBpp;
};
inline std::string BackEndName(const ::testing::TestParamInfo<cBackEnd>& p) {
  return std::string(p.param.bAccelerated ? "Accelerated" : "Software") + std::to_string(p.param.nBpp);
}

// Palette numbers the tests draw with.
constexpr uint32_t kInk = 200, kBack = 5;

class cFontTest : public cGfxTest {
 protected:
  void StartEngine(const cBackEnd& be) {
    if (be.bAccelerated) k4::GfxSetDevice(&dev);
    Start(be.bAccelerated, be.nBpp);
  }
  void TearDown() override {
    for (k4::Font* f : fonts) f->Release();
    for (k4::DDSURFACEDATA* s : surfaces) k4::DDReleaseSurface(s);
    cGfxTest::TearDown();
  }
  // A font released before the engine stops.
  k4::Font& NewFont() {
    owned.emplace_back(new k4::Font);
    fonts.push_back(owned.back().get());
    return *owned.back();
  }
  k4::DDSURFACEDATA* NewSurface(int w, int h, uint32_t fill, int keyed = 0) {
    owned_sd.emplace_back(new k4::DDSURFACEDATA);
    k4::DDSURFACEDATA* s = owned_sd.back().get();
    EXPECT_TRUE(k4::DDCreateSurface(s, w, h, keyed, 1, k4::DTMEMORYTYPE_VIDEO_RT));
    k4::DDClear(s, fill);
    surfaces.push_back(s);
    return s;
  }
  // Every pixel of a rectangle as 0x00RRGGBB. A render target is read back once
  // through a copy in system memory (reading it pixel by pixel reads it all each time).
  static std::vector<uint32_t> Pixels(k4::DDSURFACEDATA* s, int x, int y, int w, int h) {
    k4::DDSURFACEDATA copy;
    k4::DDSURFACEDATA* from = s;
    int fx = x, fy = y;
    if (s->lpDT && s->lpDT->bRenderTarget) {
      EXPECT_TRUE(k4::DDCreateSurface(&copy, w, h, 0, 1, k4::DTMEMORYTYPE_SYSTEM));
      k4::DDBltFast(&copy, 0, 0, w, h, s, x, y, 0);
      from = &copy;
      fx = fy = 0;
    }
    std::vector<uint32_t> v;
    v.reserve(static_cast<size_t>(w) * static_cast<size_t>(h));
    for (int j = 0; j < h; ++j)
      for (int i = 0; i < w; ++i) v.push_back(k4::DDGetPixelRGB(from, fx + i, fy + j));
    if (from == &copy) k4::DDReleaseSurface(&copy);
    return v;
  }
  // Pixels of the rectangle that differ from the background colour.
  static int InkCount(k4::DDSURFACEDATA* s, int x, int y, int w, int h, uint32_t back) {
    int n = 0;
    for (uint32_t p : Pixels(s, x, y, w, h)) n += p != back;
    return n;
  }
  uint32_t Rgb(uint32_t pal) { return k4::DDGetPixelRGB(Probe(pal), 0, 0); }
  // A one-pixel surface of a palette colour, to learn how the back end stores it.
  k4::DDSURFACEDATA* Probe(uint32_t pal) { return NewSurface(1, 1, pal); }

  k4::cCpuDevice dev;
  std::vector<std::unique_ptr<k4::Font>> owned;
  std::vector<std::unique_ptr<k4::DDSURFACEDATA>> owned_sd;
  std::vector<k4::Font*> fonts;
  std::vector<k4::DDSURFACEDATA*> surfaces;
};

inline const char* Gothic() { return SJ("ＭＳ ゴシック"); }

}  // namespace k4test
