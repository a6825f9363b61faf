// The pixel effect routines on small surfaces, checked at chosen pixels, on the
// software and the accelerated back end (32 bits) wherever both draw the same.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "gfx/dd.h"
#include "gfx/dd_effect.h"
#include "gfx/dd_effect_view.h"
#include "gfx/dd_internal.h"
#include "gfx/gfx_fixture.h"
#include "stage/present.h"

using namespace k4;

namespace {

inline uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) { return (r << 16) | (g << 8) | b; }

// A picture of scattered colours, every seventh pixel or so the transparent one.
uint32_t Noise(int x, int y) {
  uint32_t v = static_cast<uint32_t>(x * 7919 + y * 104729) * 2654435761u;
  v ^= v >> 15;
  return v % 7 == 0 ? Rgb(255, 0, 255) : (v >> 4) & 0xFFFFFFu;
}

// Turns the 256-bit vector forms back on when a test that compares them with
// the narrower ones ends, however it ends.
struct cWideVectors {
  ~cWideVectors() { SetEffectWideVectors(true); }
};

class Effects : public k4test::cGfxTest, public ::testing::WithParamInterface<bool> {
 protected:
  void Begin() {
    accel = GetParam();
    if (accel) GfxSetDevice(&device);
    Start(accel, 32);
  }
  void TearDown() override {
    for (DDSURFACEDATA* s : made) DDReleaseSurface(s);
    k4test::cGfxTest::TearDown();
  }
  // A surface filled by colour(x, y) (0x00RRGGBB). renderTarget: a drawing
  // target of the accelerated back end (else a system-memory texture there).
  DDSURFACEDATA* Make(int w, int h, const std::function<uint32_t(int, int)>& colour, bool keyed = false,
                      bool renderTarget = false) {
    auto* s = new DDSURFACEDATA();
    owned.emplace_back(s);
    EXPECT_TRUE(DDCreateSurface(s, w, h, keyed ? 1 : 0, 1, renderTarget ? DTMEMORYTYPE_VIDEO_RT : DTMEMORYTYPE_SYSTEM));
    made.push_back(s);
    cPixelBuf& b = s->lpDDS ? s->lpDDS->buf : s->lpDT->sys;
    if (s->lpDT) DTReadSys(s);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const uint32_t c = colour(x, y);
        b.Set(x, y, s->lpDDS ? c : (0xFF000000u | c));
      }
    if (s->lpDT) DTWriteSys(s);
    return s;
  }
  uint32_t Px(DDSURFACEDATA* s, int x, int y) { return DDGetPixelRGB(s, x, y); }
  // The stored value, fourth byte included.
  uint32_t Raw(DDSURFACEDATA* s, int x, int y) {
    if (s->lpDT) DTReadSys(s);
    return (s->lpDDS ? s->lpDDS->buf : s->lpDT->sys).Get(x, y);
  }

  bool accel = false;
  cCpuDevice device;
  std::vector<DDSURFACEDATA*> made;
  std::vector<std::unique_ptr<DDSURFACEDATA>> owned;
};

INSTANTIATE_TEST_SUITE_P(BackEnds, Effects, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "Accelerated" : "Software"); });

// ---------------------------------------------------------------- per-pixel routines

TEST_P(Effects, LensOfDepthZeroShowsTheCentreExceptOnTheRim) {
  Begin();
  DDSURFACEDATA* src = Make(21, 21, [](int x, int y) { return Rgb(x * 10, y * 10, 7); });
  DDSURFACEDATA* dst = Make(21, 21, [](int, int) { return Rgb(0, 0, 1); });
  EXPECT_TRUE(DDLens(dst, 10, 10, 10, 0, src, 10, 10, 0, 0));
  EXPECT_EQ(Rgb(100, 100, 7), Px(dst, 13, 14));       // inside: the source centre
  EXPECT_EQ(Rgb(100, 100, 7), Px(dst, 10, 10));
  EXPECT_EQ(Rgb(160, 180, 7), Px(dst, 16, 18));       // rim (36 + 64 = 100): its own offset
  EXPECT_EQ(Rgb(0, 0, 1), Px(dst, 0, 0));             // outside the disc
  // Radius 0 and depth 5: G = 5 = depth, nothing drawn.
  DDSURFACEDATA* dst2 = Make(21, 21, [](int, int) { return Rgb(0, 0, 1); });
  EXPECT_FALSE(DDLens(dst2, 10, 10, 0, 5, src, 10, 10, 0, 0));
  EXPECT_EQ(Rgb(0, 0, 1), Px(dst2, 10, 10));
}

// The 32-bit software lens draws runs eight pixels at a time where the
// processor has 256-bit vectors. Lenses clipped on every side, reading partly
// off the source, larger than both surfaces, over a destination whose fourth
// bytes are set: every byte as the narrower form draws it.
TEST_P(Effects, LensDrawsTheSameWithAndWithoutWideVectors) {
  Begin();
  const cWideVectors restore;
  if (!EffectWideVectors()) GTEST_SKIP() << "no 256-bit vectors on this processor";
  DDSURFACEDATA* src = Make(61, 47, Noise, true);
  auto back = [](int x, int y) { return 0xA5000000u | Rgb(x * 4, y * 5, 3); };
  // centre x, y, radius, depth, source centre x, y
  const int lenses[][6] = {{40, 30, 25, 12, 30, 23}, {3, 45, 30, 20, 30, 23},  {140, -2, 40, 5, 55, 40},
                           {75, 30, 90, 60, 30, 23}, {40, 30, 28, 27, 2, 44},  {20, 10, 33, 0, 30, 23},
                           {149, 59, 17, 9, -5, 50}, {75, 30, 70, 45, 30, 23}};
  for (const auto& c : lenses) {
    for (int keyed : {0, 1}) {
      DDSURFACEDATA* narrow = Make(150, 60, back);
      DDSURFACEDATA* wide = Make(150, 60, back);
      SetEffectWideVectors(false);
      DDLens(narrow, c[0], c[1], c[2], c[3], src, c[4], c[5], keyed, 0);
      SetEffectWideVectors(true);
      DDLens(wide, c[0], c[1], c[2], c[3], src, c[4], c[5], keyed, 0);
      for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 150; ++x)
          ASSERT_EQ(Raw(narrow, x, y), Raw(wide, x, y))
              << "lens " << c[0] << "," << c[1] << " r " << c[2] << " d " << c[3] << " keyed " << keyed << " at " << x
              << "," << y;
    }
  }
}

// The lens's map rows are made mostly in floats, falling back to doubles where
// a float might round to another whole number. Every row of lenses small and
// large, deep and flat (depth 0, depth just below G), with exact halves among
// their quotients, against the rows made in doubles throughout.
TEST(LensMap, RowsInFloatsEqualTheRowsInDoubles) {
  std::vector<std::pair<int, int>> all = {{565, 300}, {565, 301}, {640, 0}, {700, 699}, {1000, 1}, {2500, 1200}, {4095, 3}};
  for (int radius = 0; radius <= 48; ++radius)
    for (int depth = 0; depth <= 60; ++depth) all.emplace_back(radius, depth);
  std::vector<int32_t> quick, plain;
  const cWideVectors restore;
  for (const bool wide : {false, true}) {
    SetEffectWideVectors(wide);
    for (const auto& [radius, depth] : all) {
      const double rr = static_cast<double>(radius) * radius, dd = static_cast<double>(depth) * depth;
      const int G = static_cast<int>(std::sqrt(rr + dd));
      if (depth >= G) continue;
      for (int b = 0; b <= radius; ++b) {
        int chord = 0;
        while ((chord + 1) * (chord + 1) + b * b <= radius * radius) ++chord;
        const int end = chord + 1, n = end + 1;
        quick.assign(4 * static_cast<size_t>(n), 7);
        plain.assign(4 * static_cast<size_t>(n), 7);
        LensRowOffsets(b, G, depth, end, quick.data(), quick.data() + n, quick.data() + 2 * n, quick.data() + 3 * n,
                       false);
        LensRowOffsets(b, G, depth, end, plain.data(), plain.data() + n, plain.data() + 2 * n, plain.data() + 3 * n,
                       true);
        for (int k = 0; k < 4 * n; ++k)
          ASSERT_EQ(plain[static_cast<size_t>(k)], quick[static_cast<size_t>(k)])
              << "radius " << radius << " depth " << depth << " row " << b << " column " << k % n << " part " << k / n
              << " wide " << EffectWideVectors();
      }
    }
  }
}

TEST_P(Effects, ColourLevelHalvesTowardBlackAndLevelFiveDiffersByBackEnd) {
  Begin();
  g_aPalette[16] = PALETTEENTRY{0, 0, 0, 0};
  DDSURFACEDATA* src = Make(4, 4, [](int, int) { return Rgb(200, 100, 50); }, false, true);
  struct cCase {
    int level;
    bool renderTarget;
    uint32_t soft, acc;
  };
  const cCase cases[] = {
      {1, false, Rgb(100, 50, 25), Rgb(100, 50, 25)},  // one half-way step
      {1, true, Rgb(100, 50, 25), Rgb(100, 50, 25)},   // the quad: weight 128/255
      {5, false, Rgb(6, 3, 1), Rgb(0, 0, 0)},          // five halvings / weight 0
      {5, true, Rgb(6, 3, 1), Rgb(0, 0, 0)},
      {0, false, Rgb(9, 9, 9), Rgb(9, 9, 9)},          // nothing changes
  };
  for (const cCase& c : cases) {
    DDSURFACEDATA* dst = Make(4, 4, [](int, int) { return Rgb(9, 9, 9); }, false, c.renderTarget);
    DDChangeColorLevel(dst, 0, 0, 4, 4, src, 0, 0, 0, g_aPalette, DDMixTable(), 16, c.level);
    EXPECT_EQ(accel ? c.acc : c.soft, Px(dst, 2, 1)) << "level " << c.level << " target " << c.renderTarget;
  }
}

TEST_P(Effects, TranslucentCopyAveragesExceptAsAQuadOfTransparencyZero) {
  Begin();
  // A source the device can draw from (no system-memory texture).
  DDSURFACEDATA* src = Make(4, 4, [](int, int) { return Rgb(200, 100, 50); }, false, true);
  DDSURFACEDATA* plain = Make(4, 4, [](int, int) { return Rgb(0, 0, 100); });
  DDSURFACEDATA* target = Make(4, 4, [](int, int) { return Rgb(0, 0, 100); }, false, true);
  DDTranslucent(plain, 0, 0, 4, 4, src, 0, 0, 0, DDMixTable(), 0);
  DDTranslucent(target, 0, 0, 4, 4, src, 0, 0, 0, DDMixTable(), 0);
  EXPECT_EQ(Rgb(100, 50, 75), Px(plain, 1, 1));
  EXPECT_EQ(accel ? Rgb(200, 100, 50) : Rgb(100, 50, 75), Px(target, 1, 1));
}

TEST_P(Effects, TranslucentCopySkipsTransparentSourcePixelsWhenKeyed) {
  Begin();
  const uint32_t key = Rgb(255, 0, 255);
  DDSURFACEDATA* src = Make(4, 1, [&](int x, int) { return x == 0 ? key : Rgb(200, 100, 50); }, true);
  if (accel) {  // transparency of a texture is its alpha
    DTReadSys(src);
    src->lpDT->sys.Set(0, 0, 0);
    DTWriteSys(src);
  }
  DDSURFACEDATA* dst = Make(4, 1, [](int, int) { return Rgb(0, 0, 100); });
  DDTranslucentHalf(dst, 0, 0, 4, 1, src, 0, 0, 1, DDMixTable());
  EXPECT_EQ(Rgb(0, 0, 100), Px(dst, 0, 0));
  EXPECT_EQ(Rgb(100, 50, 75), Px(dst, 1, 0));
}

TEST_P(Effects, MosaicOfOneReproducesAndOfTwoAveragesBlocks) {
  Begin();
  auto colour = [](int x, int y) { return Rgb(x * 40, y * 40, (x + y) * 8); };
  DDSURFACEDATA* src = Make(5, 5, colour);
  DDSURFACEDATA* one = Make(5, 5, [](int, int) { return 0u; });
  DDSURFACEDATA* two = Make(5, 5, [](int, int) { return 0u; });
  DDMosaic(one, 0, 0, 5, 5, 1, src, 0, 0, 0);
  DDMosaic(two, 0, 0, 5, 5, 2, src, 0, 0, 0);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(colour(x, y), Px(one, x, y)) << x << "," << y;
  // Block (2..3, 0..1): channels (80+120)/2, (0+40)/2, (16+24+24+32)/4.
  EXPECT_EQ(Rgb(100, 20, 24), Px(two, 3, 1));
  // The last column of blocks is cut to one pixel: (160, 0..1).
  EXPECT_EQ(Rgb(160, 20, 36), Px(two, 4, 0));
  EXPECT_FALSE(DDMosaic(two, 0, 0, 5, 5, 0, src, 0, 0, 0));
}

TEST_P(Effects, BlurOfRadiusOneAveragesTheTwoByTwoWindowUpAndLeft) {
  Begin();
  auto colour = [](int x, int y) { return Rgb(x * 40, y * 20, 100); };
  DDSURFACEDATA* src = Make(4, 4, colour);
  DDSURFACEDATA* dst = Make(4, 4, [](int, int) { return 0u; });
  DDBlur(dst, 0, 0, 4, 4, 1, 1, src, 0, 0, 0);
  EXPECT_EQ(colour(0, 0), Px(dst, 0, 0));               // alone in its window
  EXPECT_EQ(Rgb((40 + 80) / 2, (20 + 40) / 2, 100), Px(dst, 2, 2));
  EXPECT_EQ(Rgb(20, 50, 100), Px(dst, 1, 3));
  EXPECT_FALSE(DDBlur(dst, 0, 0, 4, 4, 0, 1, src, 0, 0, 0));
}

// Wide windows: the averages are truncated quotients however many pixels are
// summed. In a window of 252 × 252 pixels, one transparent (keyed: not
// counted, and left as it is) and one a step darker than the rest, the channel
// averages to 254 (255 − 1/63503), not 255.
TEST_P(Effects, BlurOfAWideWindowTruncatesItsAverage) {
  Begin();
  const uint32_t key = Rgb(255, 0, 255);
  DDSURFACEDATA* src = Make(256, 256, [&](int x, int y) {
    if (x == 200 && y == 200) return key;
    return x == 10 && y == 10 ? Rgb(254, 254, 0) : Rgb(255, 255, 0);
  }, true);
  if (accel) {  // transparency of a texture is its alpha
    DTReadSys(src);
    src->lpDT->sys.Set(200, 200, 0);
    DTWriteSys(src);
  }
  DDSURFACEDATA* dst = Make(256, 256, [](int, int) { return Rgb(1, 2, 3); });
  EXPECT_TRUE(DDBlur(dst, 0, 0, 256, 256, 126, 126, src, 0, 0, 1));
  EXPECT_EQ(Rgb(254, 254, 0), Px(dst, 128, 128));  // rows and columns 2 … 253
  EXPECT_EQ(Rgb(255, 255, 0), Px(dst, 255, 255));  // the darker pixel is outside its window
  EXPECT_EQ(Rgb(1, 2, 3), Px(dst, 200, 200));      // transparent: left as it was
}

// The software blur of a rectangle inside both surfaces has a form of its own;
// a rectangle reaching past them takes the plain one, whose extra rows and
// columns hold no pixels. Over the pixels inside, the two draw the same, for
// windows narrow and wide (past the picture), at odd sizes, keyed or not.
TEST_P(Effects, BlurOfARectangleReachingPastTheSurfacesDrawsWhatTheOneInsideDraws) {
  Begin();
  const int w = 37, h = 23;
  DDSURFACEDATA* src = Make(w, h, Noise, true);
  const int cases[][3] = {{1, 1, 0}, {2, 3, 1}, {7, 1, 1}, {1, 9, 0}, {3, 2, 0}, {40, 40, 1}, {5, 30, 0}};
  for (const auto& c : cases) {
    DDSURFACEDATA* inside = Make(w, h, [](int x, int y) { return Rgb(x, y, 9); });
    DDSURFACEDATA* past = Make(w, h, [](int x, int y) { return Rgb(x, y, 9); });
    EXPECT_TRUE(DDBlur(inside, 0, 0, w, h, c[0], c[1], src, 0, 0, c[2]));
    EXPECT_TRUE(DDBlur(past, 0, 0, w + 3, h + 2, c[0], c[1], src, 0, 0, c[2]));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        ASSERT_EQ(Px(past, x, y), Px(inside, x, y))
            << "radii " << c[0] << "," << c[1] << " keyed " << c[2] << " at " << x << "," << y;
  }
}

// The 32-bit software blur writes eight pixels at a time where the processor
// has 256-bit vectors, and for windows of up to 16 columns and 257 pixels adds
// up 16-bit column sums instead of taking prefix sums. Rectangles of widths
// that leave a few pixels over, windows small (at the 257-pixel edge), wider
// (9 columns), past the rectangle, keyed or not, over a destination whose
// fourth bytes are set: every byte as the narrower form draws it.
TEST_P(Effects, BlurDrawsTheSameWithAndWithoutWideVectors) {
  Begin();
  const cWideVectors restore;
  if (!EffectWideVectors()) GTEST_SKIP() << "no 256-bit vectors on this processor";
  DDSURFACEDATA* src = Make(90, 40, Noise, true);
  auto back = [](int x, int y) { return 0xA5000000u | Rgb(x * 2, y * 5, 3); };
  // x, y, width, height, radii x and y (source at the same place)
  const int cases[][6] = {{0, 0, 90, 40, 2, 2},   {3, 5, 67, 31, 1, 1}, {1, 0, 85, 40, 5, 3},
                          {2, 1, 83, 37, 3, 5},   {0, 0, 90, 40, 8, 8}, {7, 7, 9, 9, 2, 4},
                          {0, 2, 90, 17, 60, 30}, {0, 0, 90, 40, 9, 7}, {0, 0, 90, 40, 200, 100}};
  for (const auto& c : cases) {
    for (int keyed : {0, 1}) {
      DDSURFACEDATA* narrow = Make(90, 40, back);
      DDSURFACEDATA* wide = Make(90, 40, back);
      SetEffectWideVectors(false);
      EXPECT_TRUE(DDBlur(narrow, c[0], c[1], c[2], c[3], c[4], c[5], src, c[0], c[1], keyed));
      SetEffectWideVectors(true);
      EXPECT_TRUE(DDBlur(wide, c[0], c[1], c[2], c[3], c[4], c[5], src, c[0], c[1], keyed));
      for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 90; ++x)
          ASSERT_EQ(Raw(narrow, x, y), Raw(wide, x, y)) << "rectangle " << c[0] << "," << c[1] << " " << c[2] << "x"
                                                        << c[3] << " radii " << c[4] << "," << c[5] << " keyed "
                                                        << keyed << " at " << x << "," << y;
    }
  }
}

// The blur multiplies by a reciprocal instead of dividing up to a window of
// kBlurReciprocalMaxCount pixels. For each count n, the truncated product at
// both ends of every run of sums sharing one quotient (qn and qn + n − 1, for
// averages 0 … 255) is that quotient; the product grows with the sum, so this
// covers every sum in between.
TEST(BlurReciprocal, GivesTheTruncatedQuotientOfEverySumUpToItsLimit) {
  for (int n = 1; n <= kBlurReciprocalMaxCount; ++n) {
    const float r = BlurReciprocal(static_cast<float>(n));
    for (int q = 0; q <= 255; ++q) {
      const int32_t first = q * n, last = q == 255 ? first : first + n - 1;
      ASSERT_EQ(q, static_cast<int32_t>(static_cast<float>(first) * r)) << "n " << n << " sum " << first;
      ASSERT_EQ(q, static_cast<int32_t>(static_cast<float>(last) * r)) << "n " << n << " sum " << last;
    }
  }
}

// ---------------------------------------------------------------- geometric routines

TEST_P(Effects, WaveMovesEachLineAloneAtCoarsenessOneAndFourLinesTogetherAtFour) {
  Begin();
  // Column 0 of the source is marked, every row its own shade.
  auto colour = [](int x, int y) { return x == 0 ? Rgb(y * 5, 255, 0) : Rgb(y * 5, 0, 200); };
  DDSURFACEDATA* src = Make(40, 40, colour);
  for (int coarse : {1, 4}) {
    DDSURFACEDATA* dst = Make(80, 40, [](int, int) { return 0u; });
    EXPECT_TRUE(DDWave(dst, 20, 0, 40, 40, 1, 8.0, 0, coarse, 0, src, 0, 0, 0));
    double sum = 0;
    int off = 0;
    for (int y = 0; y < 40; ++y) {
      if (y % coarse == 0) {
        sum += coarse * 360.0 / 40;
        off = static_cast<int>(8.0 * std::sin(sum * 3.14159265358979323846 / 180.0));
      }
      EXPECT_EQ(colour(0, y), Px(dst, 20 + off, y)) << "coarseness " << coarse << " row " << y;
    }
  }
  DDSURFACEDATA* dst = Make(80, 40, [](int, int) { return 0u; });
  EXPECT_FALSE(DDWave(dst, 20, 0, 40, 40, 1, 8.0, 0, 0, 0, src, 0, 0, 0));
  EXPECT_EQ(0u, Px(dst, 30, 10));
}

TEST_P(Effects, VerticalSplitOfFourOnSixtyFourPixelsGivesSixteenPixelColumns) {
  Begin();
  auto colour = [](int x, int y) { return Rgb(x * 4, y * 8, 50); };
  DDSURFACEDATA* src = Make(64, 32, colour);
  DDSURFACEDATA* dst = Make(64, 40, [](int, int) { return 0u; });
  const int strip = (64 + 3) / 4;
  ASSERT_EQ(16, strip);
  DDSplit(dst, 0, 4, 64, 32, strip, 3, 1, src, 0, 0, 0);
  for (int col = 0; col < 4; ++col) {
    const int dy = (col & 1) ? -3 : 3;
    for (int x : {col * 16, col * 16 + 15}) EXPECT_EQ(colour(x, 0), Px(dst, x, 4 + dy)) << "column " << col;
  }
}

TEST_P(Effects, TurnIsNarrowestAtHalfLessOneAndShowsTheBackFromHalf) {
  Begin();
  DDSURFACEDATA* front = Make(32, 8, [](int, int) { return Rgb(200, 0, 0); });
  DDSURFACEDATA* back = Make(32, 8, [](int, int) { return Rgb(0, 200, 0); });
  struct cCase {
    int r;
    int left, width;  // drawn columns
    uint32_t colour;
  };
  const cCase cases[] = {{15, 15, 2, Rgb(200, 0, 0)}, {16, 15, 2, Rgb(0, 200, 0)}, {17, 14, 4, Rgb(0, 200, 0)},
                         {0, 0, 32, Rgb(200, 0, 0)}};
  for (const cCase& c : cases) {
    DDSURFACEDATA* dst = Make(32, 8, [](int, int) { return 0u; });
    DDTurn(dst, 0, 0, 32, 8, front, 0, 0, back, 0, 0, 32, 8, 0, c.r, 0);
    EXPECT_EQ(c.colour, Px(dst, c.left, 4)) << "r " << c.r;
    EXPECT_EQ(c.colour, Px(dst, c.left + c.width - 1, 4)) << "r " << c.r;
    if (c.left > 0) {
      EXPECT_EQ(0u, Px(dst, c.left - 1, 4)) << "r " << c.r;
    }
  }
}

TEST_P(Effects, RotationByNinetyDegreesTurnsClockwise) {
  Begin();
  // A 9 × 5 bar with its right end marked, turned about its centre.
  DDSURFACEDATA* src = Make(9, 5, [](int x, int) { return x == 8 ? Rgb(255, 0, 0) : Rgb(0, 0, 255); });
  DDSURFACEDATA* dst = Make(20, 20, [](int, int) { return 0u; });
  DDRotate(dst, 10, 10, 9, 5, 4, 2, 90, src, 0, 0, 0);
  EXPECT_EQ(Rgb(255, 0, 0), Px(dst, 10, 14));  // the right end now points down
  EXPECT_EQ(Rgb(0, 0, 255), Px(dst, 10, 7));
  EXPECT_EQ(0u, Px(dst, 14, 10));
}

// The software rotation has a form of its own for a source other than the
// destination; drawn into another part of its own surface (the plain form),
// the turned image comes out the same, clipped at the edge or not.
TEST_P(Effects, RotationIntoItsOwnSurfaceDrawsWhatItDrawsIntoAnother) {
  Begin();
  // The image on the left half; its turned box stays on the right half.
  auto colour = [](int x, int y) { return x < 40 ? Noise(x, y) : Rgb(0, 0, 1); };
  for (int keyed : {0, 1}) {
    for (int angle : {0, 30, 45, 90, 137, 200, 270, -33, 359}) {
      for (int cx : {60, 76}) {
        DDSURFACEDATA* own = Make(80, 40, colour, true);
        DDSURFACEDATA* other = Make(80, 40, colour, true);
        DDSURFACEDATA* src = Make(80, 40, colour, true);
        DDRotate(own, cx, 20, 17, 15, 8, 6, angle, own, 10, 12, keyed);
        DDRotate(other, cx, 20, 17, 15, 8, 6, angle, src, 10, 12, keyed);
        for (int y = 0; y < 40; ++y)
          for (int x = 0; x < 80; ++x)
            ASSERT_EQ(Px(own, x, y), Px(other, x, y))
                << "angle " << angle << " keyed " << keyed << " centre " << cx << " at " << x << "," << y;
      }
    }
  }
}

TEST_P(Effects, CircleCopiesADiscOfTheSource) {
  Begin();
  DDSURFACEDATA* src = Make(40, 40, [](int, int) { return Rgb(0, 255, 0); });
  DDSURFACEDATA* dst = Make(40, 40, [](int, int) { return 0u; });
  EXPECT_TRUE(DDCircle(dst, 20, 20, 20, 20, 10, 1, src, 20, 20, 0));
  EXPECT_EQ(Rgb(0, 255, 0), Px(dst, 20, 20));
  EXPECT_EQ(Rgb(0, 255, 0), Px(dst, 20 - 9, 20));
  EXPECT_EQ(0u, Px(dst, 20 - 8, 20 - 8));  // outside the disc
  EXPECT_EQ(0u, Px(dst, 20, 20 + 10));     // rows run from −b to b − 1
  EXPECT_FALSE(DDCircle(dst, 20, 20, 20, 20, 0, 1, src, 20, 20, 0));
}

// ---------------------------------------------------------------- progress

TEST(EffectProgress, StartEqualToEndRunsDurationTimesSixFrames) {
  struct cCase {
    int kind;
    bool screen;
    int param[5];
  };
  const cCase cases[] = {
      {11, false, {3, 32, 32, 0, 0}},   // chara "拡大" 32 → 32
      {11, true, {2, 640, 640, 0, 0}},  // screen "拡大"
      {1, true, {4, 0, 0, 640, 0}},     // "移動" always counts time
  };
  for (const cCase& c : cases) {
    cEffectRun r;
    StartEffectRun(r, c.kind, c.param, 0, 0, c.screen);
    int frames = 1;
    while (StepEffectRun(r, c.screen) && frames < 10000) ++frames;
    EXPECT_EQ(c.param[0] * 6, frames) << "kind " << c.kind;
    EXPECT_FALSE(r.Active());
  }
}

TEST(EffectProgress, ValueMovesToTheEndAndARoundTripComesBack) {
  const int param[5] = {1, 0, 60, 0, 0};
  cEffectRun r;
  StartEffectRun(r, 13, param, 2, 0, true);  // mosaic there and back
  double top = 0;
  int frames = 0;
  while (StepEffectRun(r, true) && frames < 1000) {
    top = std::max(top, r.value);
    ++frames;
  }
  EXPECT_GE(top, 60.0);
  EXPECT_GT(frames, 12);
  EXPECT_LT(frames, 20);
  // Reversed: from the end to the start.
  StartEffectRun(r, 13, param, 1, 0, true);
  EXPECT_DOUBLE_EQ(60.0, r.value);
  StepEffectRun(r, true);
  EXPECT_LT(r.value, 60.0);
}

}  // namespace
