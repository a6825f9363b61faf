// The software back end at 8, 16 and 32 bits per pixel: exact pixels after each operation.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "gfx/dd.h"
#include "gfx_fixture.h"

using namespace k4;
using namespace k4test;

namespace {

// The colour a surface at this depth holds for a test palette entry.
uint32_t Expect(int bpp, uint32_t rgb) {
  if (bpp != 16) return rgb;
  return ToARGB(kFmtR5G6B5, PackRGB(kFmtR5G6B5, rgb >> 16, (rgb >> 8) & 255, rgb & 255)) & 0xFFFFFF;
}
uint32_t Pal(int bpp, int n) { return Expect(bpp, TestColors()[static_cast<size_t>(n)]); }
uint32_t RGB(const PALETTEENTRY& e) { return (uint32_t(e.peRed) << 16) | (uint32_t(e.peGreen) << 8) | e.peBlue; }
// (colour · (256 − w) + pixel · w) >> 8 per channel.
uint32_t Mix(uint32_t color, uint32_t px, uint32_t w) {
  uint32_t out = 0;
  for (int s = 0; s < 24; s += 8) out |= ((((color >> s) & 255) * (256 - w) + ((px >> s) & 255) * w) >> 8) << s;
  return out;
}

// 16 × 16 sprite: columns 0-3 transparent (index 0), else index 1 + x + 16·(y % 2).
uint32_t SpriteIndex(int x, int y) { return x < 4 ? 0u : static_cast<uint32_t>(1 + x + 16 * (y % 2)); }

class Software : public cGfxTest, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    cGfxTest::SetUp();
    Write("bmp/Sprite.bmp", MakeBmp(16, 16, 8, TestColors(), SpriteIndex));
    // The same sprite as a 24-bit picture (the transparent colour as magenta).
    Write("bmp/Sprite24.bmp", MakeBmp(16, 16, 24, {}, [](int x, int y) { return TestColors()[SpriteIndex(x, y)]; }));
    Start(false, GetParam());
    back = DDBackBuffer();
    DDClear(back, 5);
  }
  int bpp() const { return GetParam(); }
  DDSURFACEDATA* back = nullptr;
};

TEST_P(Software, KeyedCopyLeavesTransparentPixelsOutAndClipsAtTheLeftEdge) {
  DDSURFACEDATA spr;
  ASSERT_EQ(0, DDCreateSurfaceFromFile(&spr, "bmp\\Sprite.bmp", 1, bpp(), 0, 0, nullptr, 0, 0, 0));
  EXPECT_EQ(16, spr.nWidth);
  EXPECT_STREQ("OffScreenFromFile", spr.szSurfaceType);
  DDBltFast(back, 10, 10, 16, 16, &spr, 0, 0, 1);
  EXPECT_EQ(Pal(bpp(), 5), DDGetPixelRGB(back, 10, 10));  // transparent column: background stays
  EXPECT_EQ(Pal(bpp(), 5), DDGetPixelRGB(back, 13, 11));
  EXPECT_EQ(Pal(bpp(), 5), DDGetPixelRGB(back, 14, 10));
  EXPECT_EQ(Pal(bpp(), 1 + 4 + 16), DDGetPixelRGB(back, 14, 11));
  EXPECT_EQ(Pal(bpp(), 1 + 15), DDGetPixelRGB(back, 25, 10));
  EXPECT_EQ(Pal(bpp(), 5), DDGetPixelRGB(back, 26, 10));
  // A chip at x = -8 draws its right half at x = 0.
  DDBltFast(back, -8, 100, 16, 16, &spr, 0, 0, 1);
  EXPECT_EQ(Pal(bpp(), 1 + 8), DDGetPixelRGB(back, 0, 100));
  EXPECT_EQ(Pal(bpp(), 1 + 15), DDGetPixelRGB(back, 7, 100));
  EXPECT_EQ(Pal(bpp(), 5), DDGetPixelRGB(back, 8, 100));
  // Past the bottom-right corner: only what fits.
  DDBltFast(back, 632, 476, 16, 16, &spr, 0, 0, 1);
  EXPECT_EQ(Pal(bpp(), 1 + 4), DDGetPixelRGB(back, 636, 476));
  EXPECT_EQ(Pal(bpp(), 1 + 7 + 16), DDGetPixelRGB(back, 639, 479));
  DDReleaseSurface(&spr);
  DDReleaseSurface(&spr);  // twice is harmless
}

TEST_P(Software, UnkeyedCopyShowsTheTransparentColour) {
  DDSURFACEDATA spr;
  ASSERT_EQ(0, DDCreateSurfaceFromFile(&spr, "bmp\\Sprite.bmp", 1, bpp(), 1, 0, nullptr, 0, 0, 0));
  DDBltFast(back, 0, 0, 16, 16, &spr, 0, 0, 0);
  EXPECT_EQ(Pal(bpp(), 0), DDGetPixelRGB(back, 0, 0));
  EXPECT_EQ(Pal(bpp(), 5), DDGetPixelRGB(back, 16, 0));
  DDReleaseSurface(&spr);
}

TEST_P(Software, TwentyFourBitPictureKeepsItsTransparentPixels) {
  DDSURFACEDATA spr;
  ASSERT_EQ(0, DDCreateSurfaceFromFile(&spr, "bmp\\Sprite24.bmp", 1, bpp(), 0, 0, nullptr, 0, 0, 0));
  DDBltFast(back, 0, 0, 16, 16, &spr, 0, 0, 1);
  EXPECT_EQ(Pal(bpp(), 5), DDGetPixelRGB(back, 0, 0));
  EXPECT_EQ(Pal(bpp(), 1 + 4), DDGetPixelRGB(back, 4, 0));
  DDReleaseSurface(&spr);
}

TEST_P(Software, ScaledAndMirroredCopies) {
  DDSURFACEDATA spr;
  ASSERT_EQ(0, DDCreateSurfaceFromFile(&spr, "bmp\\Sprite.bmp", 1, bpp(), 0, 0, nullptr, 0, 0, 0));
  // Twice the size.
  DDBlt(back, 0, 0, 32, 32, &spr, 0, 0, 16, 16, 1);
  EXPECT_EQ(Pal(bpp(), 5), DDGetPixelRGB(back, 7, 0));
  EXPECT_EQ(Pal(bpp(), 1 + 4), DDGetPixelRGB(back, 8, 0));
  EXPECT_EQ(Pal(bpp(), 1 + 4), DDGetPixelRGB(back, 9, 1));
  EXPECT_EQ(Pal(bpp(), 1 + 4 + 16), DDGetPixelRGB(back, 9, 2));
  EXPECT_EQ(Pal(bpp(), 1 + 15 + 16), DDGetPixelRGB(back, 31, 31));
  // A negative source width mirrors: the source cell [0,16) runs from x = 16 downwards.
  DDBlt(back, 100, 0, 16, 16, &spr, 16, 0, -16, 16, 1);
  EXPECT_EQ(Pal(bpp(), 1 + 15), DDGetPixelRGB(back, 100, 0));
  EXPECT_EQ(Pal(bpp(), 1 + 4), DDGetPixelRGB(back, 111, 0));
  EXPECT_EQ(Pal(bpp(), 5), DDGetPixelRGB(back, 112, 0));
  // Half size.
  DDBlt(back, 200, 0, 8, 8, &spr, 0, 0, 16, 16, 0);
  EXPECT_EQ(Pal(bpp(), 0), DDGetPixelRGB(back, 200, 0));
  EXPECT_EQ(Pal(bpp(), 1 + 4), DDGetPixelRGB(back, 202, 0));
  EXPECT_EQ(Pal(bpp(), 1 + 14), DDGetPixelRGB(back, 207, 7));
  // A zero source size draws nothing.
  DDBlt(back, 300, 0, 8, 8, &spr, 0, 0, 0, 16, 0);
  EXPECT_EQ(Pal(bpp(), 5), DDGetPixelRGB(back, 300, 0));
  // Scaled copy partly left of the surface: the source start moves with the cut.
  DDBlt(back, -8, 200, 32, 32, &spr, 0, 0, 16, 16, 0);
  EXPECT_EQ(Pal(bpp(), 1 + 4), DDGetPixelRGB(back, 0, 200));
  DDReleaseSurface(&spr);
}

TEST_P(Software, FillsByPaletteNumberAreClipped) {
  DDBltColor(back, 630, 470, 20, 20, 7);
  EXPECT_EQ(Pal(bpp(), 7), DDGetPixelRGB(back, 639, 479));
  EXPECT_EQ(Pal(bpp(), 5), DDGetPixelRGB(back, 629, 479));
  DDBltColor(back, -5, -5, 10, 10, 9);
  EXPECT_EQ(Pal(bpp(), 9), DDGetPixelRGB(back, 4, 4));
  EXPECT_EQ(Pal(bpp(), 5), DDGetPixelRGB(back, 5, 5));
  DDSURFACEDATA s;
  ASSERT_TRUE(DDCreateSurface(&s, 8, 8, 1, 0, 0));
  EXPECT_STREQ("E", s.szFileName);
  EXPECT_EQ(Pal(bpp(), 0), DDGetPixelRGB(&s, 3, 3));  // a new surface holds palette number 0
  DDClear(&s, 200);
  EXPECT_EQ(Pal(bpp(), 200), DDGetPixelRGB(&s, 7, 7));
  DDReleaseSurface(&s);
}

// A new surface holds palette number 0 as it was when the surface was made, written only when
// its pixels are first reached, by whatever reaches them first.
TEST_P(Software, NewSurfaceHoldsItsCreationColourWhereverItIsFirstReached) {
  if (bpp() == 8) GTEST_SKIP() << "an 8-bit surface holds index 0: zero bytes from the start";
  const PALETTEENTRY saved = g_aPalette[0];
  g_aPalette[0] = {0x12, 0x34, 0x16, 0};
  DDBltColor(back, 100, 100, 1, 1, 0);
  const uint32_t made = DDGetPixelRGB(back, 100, 100);
  struct Case {
    const char* how;
    // Reaches the surface first, then answers the colour of pixel (60, 40).
    std::function<uint32_t(DDSURFACEDATA*, DDSURFACEDATA*)> reach;
  };
  const Case cases[] = {
      {"read", [](DDSURFACEDATA* s, DDSURFACEDATA*) { return DDGetPixelRGB(s, 60, 40); }},
      {"copied", [](DDSURFACEDATA* s, DDSURFACEDATA* b) {
         DDBltFast(b, 0, 0, 64, 64, s, 0, 0, 0);
         return DDGetPixelRGB(b, 60, 40);
       }},
      {"part filled", [](DDSURFACEDATA* s, DDSURFACEDATA* b) {
         DDBltColor(s, 0, 0, 8, 8, 9);  // kept, and the rest keeps the creation colour
         DDBltColor(b, 101, 100, 1, 1, 9);
         return DDGetPixelRGB(s, 7, 7) == DDGetPixelRGB(b, 101, 100) ? DDGetPixelRGB(s, 60, 40) : 1u;
       }},
      {"locked", [](DDSURFACEDATA* s, DDSURFACEDATA*) {
         void* bits = nullptr;
         int pitch = 0;
         if (!DDLock(s, &bits, &pitch)) return 0u;
         const bool same = std::memcmp(static_cast<uint8_t*>(bits), static_cast<uint8_t*>(bits) + 40 * pitch,
                                       static_cast<size_t>(pitch)) == 0;
         DDUnlock(s);
         return same ? DDGetPixelRGB(s, 60, 40) : 1u;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    DDSURFACEDATA s;
    g_aPalette[0] = {0x12, 0x34, 0x16, 0};
    ASSERT_TRUE(DDCreateSurface(&s, 128, 128, 0, 0, 0));
    EXPECT_TRUE(s.lpDDS->buf.FillPending());
    g_aPalette[0] = {0x1F, 0x1F, 0x1F, 0};  // later palette changes do not reach the new surface
    EXPECT_EQ(made, c.reach(&s, back));
    EXPECT_FALSE(s.lpDDS->buf.FillPending());
    DDReleaseSurface(&s);
  }
  g_aPalette[0] = saved;
}

TEST_P(Software, MirroredLoadFlipsEachCellInPlace) {
  // 100 wide: column x holds index x + 1 (row 0).
  Write("bmp/Wide.bmp", MakeBmp(100, 2, 8, TestColors(), [](int x, int) { return static_cast<uint32_t>(x + 1); }));
  DDSURFACEDATA m;
  ASSERT_EQ(0, DDCreateSurfaceFromFile(&m, "bmp\\Wide.bmp", 1, bpp(), 1, 0, nullptr, 0, 32, 0));
  EXPECT_EQ(32, m.nMirrorWidth);
  EXPECT_EQ(Pal(bpp(), 32), DDGetPixelRGB(&m, 0, 0));
  EXPECT_EQ(Pal(bpp(), 1), DDGetPixelRGB(&m, 31, 0));
  EXPECT_EQ(Pal(bpp(), 64), DDGetPixelRGB(&m, 32, 0));
  EXPECT_EQ(Pal(bpp(), 65), DDGetPixelRGB(&m, 95, 0));
  EXPECT_EQ(Pal(bpp(), 0), DDGetPixelRGB(&m, 96, 0));  // the narrow remainder is not copied
  DDReleaseSurface(&m);
}

TEST_P(Software, FadeOutWithStepThreeEndsOnTheThirtyFirstCall) {
  DDClear(back, 200);
  int calls = 0;
  bool done = false;
  while (!done && calls < 100) {
    done = DDFadeOut(g_aWorkPalette, 0, 255, 0, 0, 0, 3.0, g_aPalette, false);
    ++calls;
    if (!done && calls < 31) {
      DDPresent(60);
      EXPECT_NE(0u, bpp() == 8 ? RGB(g_aDisplayPalette[200]) : DDGetPixelRGB(back, 0, 0)) << calls;
    }
  }
  EXPECT_EQ(31, calls);
  EXPECT_EQ(0u, bpp() == 8 ? RGB(g_aDisplayPalette[200]) : DDGetPixelRGB(back, 0, 0));
  // Ready to run again at once: the next call draws at full brightness.
  DDClear(back, 200);
  DDFadeOut(g_aWorkPalette, 0, 255, 0, 0, 0, 3.0, g_aPalette, false);
  EXPECT_EQ(Pal(bpp(), 200), bpp() == 8 ? RGB(g_aDisplayPalette[200]) : DDGetPixelRGB(back, 0, 0));
}

TEST_P(Software, FadeInBlendsTheSnapshotTowardsTheColour) {
  DDClear(back, 255);
  // First call: angle 0, all colour (white here).
  EXPECT_FALSE(DDFadeIn(g_aWorkPalette, 0, 255, 255, 255, 255, 30.0, g_aPalette, false));
  const uint32_t first = bpp() == 8 ? RGB(g_aDisplayPalette[255]) : DDGetPixelRGB(back, 0, 0);
  EXPECT_EQ(Expect(bpp(), 0xFFFFFF), first);
  EXPECT_FALSE(DDFadeIn(g_aWorkPalette, 0, 255, 255, 255, 255, 30.0, g_aPalette, false));  // 30°: w = 127
  const uint32_t half = bpp() == 8 ? RGB(g_aDisplayPalette[255]) : DDGetPixelRGB(back, 0, 0);
  // entry 255 = (255, 0, 127) → (255, 128, 191) (at 16 bits from the stored channels).
  const uint32_t mixed = Mix(0xFFFFFF, Pal(bpp(), 255), 127);
  EXPECT_EQ(bpp() != 16 ? mixed
                        : ToARGB(kFmtR5G6B5, PackRGBRound(kFmtR5G6B5, mixed >> 16, (mixed >> 8) & 255, mixed & 255)) & 0xFFFFFF,
            half);
  if (bpp() != 16) {
    EXPECT_EQ(0xFF80BFu, half);
  }
  EXPECT_FALSE(DDFadeIn(g_aWorkPalette, 0, 255, 255, 255, 255, 30.0, g_aPalette, false));  // 60°
  EXPECT_TRUE(DDFadeIn(g_aWorkPalette, 0, 255, 255, 255, 255, 30.0, g_aPalette, false));
  EXPECT_EQ(Pal(bpp(), 255), bpp() == 8 ? RGB(g_aDisplayPalette[255]) : DDGetPixelRGB(back, 0, 0));
}

INSTANTIATE_TEST_SUITE_P(Depths, Software, ::testing::Values(8, 16, 32), [](const auto& i) {
  return std::to_string(i.param) + "bpp";
});

}  // namespace
