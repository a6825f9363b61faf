// The program's three fonts: faces from the System settings record, the
// Japanese title text, the frame-rate text and the shut-down counters; and how
// face names are matched to installed faces.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "base/config.h"
#include "base/frame_hooks.h"
#include "base/sjis.h"
#include "font_fixture.h"
#include "gfx/font_game.h"
#include "gfx/font_raster.h"
#include "data/system_settings.h"

using namespace k4;
using namespace k4test;

namespace {

TEST(FontFaces, WindowsNamesFallBackToInstalledFaces) {
  struct Case {
    const char* utf8;
    int height;
    const char* family;  // expected installed family ("" = any face that is not Japanese-only)
  } cases[] = {
      {"ＭＳ ゴシック", 16, "IPAGothic"},  {"ＭＳ Ｐゴシック", 16, "IPAPGothic"}, {"ＭＳ ゴシック", 10, "MisakiGothic"},
      {"ＭＳ 明朝", 32, "IPAGothic"},      {"HGｺﾞｼｯｸE", 16, "IPAGothic"},     {"メイリオ", 16, "IPAPGothic"},
      {"MS UI Gothic", 16, "IPAPGothic"}, {"SimSun", 16, "IPAGothic"},
  };
  for (const Case& c : cases) {
    const cFaceChoice f = ResolveFontFace(Utf8ToSjis(c.utf8).c_str(), c.height);
    EXPECT_EQ(c.family, f.szFamily) << c.utf8 << " " << c.height;
    EXPECT_TRUE(std::filesystem::exists(f.szFile)) << c.utf8;
  }
  EXPECT_EQ(eFaceClass::LatinMono, ClassifyFaceName("Courier New"));
  EXPECT_EQ(eFaceClass::LatinSerif, ClassifyFaceName("Times New Roman"));
  EXPECT_EQ(eFaceClass::LatinSans, ClassifyFaceName("Arial"));
  EXPECT_EQ(eFaceClass::JaPMincho, ClassifyFaceName("HGP明朝B"));
  // A Latin face is not replaced by a Japanese one.
  const cFaceChoice arial = ResolveFontFace("Arial", 16);
  EXPECT_EQ(std::string::npos, arial.szFamily.find("IPA"));
  EXPECT_EQ(std::string::npos, arial.szFamily.find("Misaki"));
}

TEST(FontFaces, EveryNameOfTheTableOpensAndDrawsJapanese) {
  for (int i = 0; i < SYSTEM_FONT_FACES; ++i) {
    cFontRasterizer r;
    ASSERT_TRUE(r.Open(FontFaceName(i), 8, 16)) << i;
    cGlyph g;
    EXPECT_TRUE(r.Render(0x3042, &g)) << i;  // あ, from the fall-back face when needed
    EXPECT_GT(g.nWidth, 4) << i;
    EXPECT_TRUE(r.Render('A', &g)) << i;
  }
  cFontRasterizer none;
  EXPECT_FALSE(none.Open("x", 8, 0));
  EXPECT_FALSE(none.Open("x", 8, 100000));
}

class GameFonts : public cFontTest {
 protected:
  void SetUp() override {
    cFontTest::SetUp();
    StartEngine({false, 32});
    ResetFrameHooks();
    g_systemSettings.nFontFace = 59;  // "ＭＳ ゴシック"
  }
  void TearDown() override {
    ReleaseGameFonts();
    g_systemSettings = cSystemSettings{};
    ResetConfig();
    cFontTest::TearDown();
  }
};

TEST_F(GameFonts, TheTitleTextRendersAsFiveGlyphCells) {
  ASSERT_TRUE(CreateGameFonts());
  EXPECT_EQ("IPAGothic", LargeFont().Rasterizer().Face().szFamily);
  DDSURFACEDATA* back = DDBackBuffer();
  DDClear(back, kBack);
  LargeFont().Draw(back, 240, 200, SJ("はじめから"));
  const uint32_t bg = Rgb(kBack);
  // Readable: every cell has a fair amount of ink, nothing lies outside the five cells,
  // and the five glyphs differ from one another.
  std::set<std::vector<uint32_t>> shapes;
  for (int k = 0; k < 5; ++k) {
    const int ink = InkCount(back, 240 + 32 * k, 200, 32, 32, bg);
    EXPECT_GT(ink, 40) << k;
    EXPECT_LT(ink, 32 * 32 / 2) << k;
    shapes.insert(Pixels(back, 240 + 32 * k, 200, 32, 32));
  }
  EXPECT_EQ(5u, shapes.size());
  EXPECT_EQ(InkCount(back, 0, 0, 640, 480, bg), InkCount(back, 240, 200, 160, 32, bg));
  if (const char* out = std::getenv("K4_FONT_PNG")) {
    std::vector<uint32_t> px = Pixels(back, 0, 0, 640, 480);
    GfxWritePng(out, px.data(), 640, 480);
  }
}

TEST_F(GameFonts, TheFrameRateTextIsDrawnInTheSmallOrMediumFont) {
  ASSERT_TRUE(CreateGameFonts());
  ASSERT_TRUE(g_frameHooks.drawFpsText);
  DDSURFACEDATA* back = DDBackBuffer();
  const uint32_t bg = Rgb(kBack);
  struct Case {
    bool small;
    int x, y, w, h;
  } cases[] = {{false, 495, 463, 144, 16}, {true, 549, 469, 90, 10}};
  for (const Case& c : cases) {
    DDClear(back, kBack);
    g_frameHooks.drawFpsText("FPS60(16)", c.x, c.y, c.small);
    const int inside = InkCount(back, c.x, c.y, c.w, c.h, bg);
    EXPECT_GT(inside, 40);
    EXPECT_EQ(inside, InkCount(back, 0, 0, 640, 480, bg)) << c.small;
  }
  ReleaseGameFonts();
  EXPECT_FALSE(g_frameHooks.drawFpsText);
}

TEST_F(GameFonts, SlotsTakeTheFaceTheConfiguredCacheAndReportTheirCounters) {
  g_config.nDDFontCache = 0;
  g_aFontSlot[FONT_MEDIUM].nCache = 1;
  ASSERT_TRUE(CreateGameFonts());
  g_aFontSlot[FONT_MEDIUM].nCache = 2;
  EXPECT_EQ(0, SmallFont().bCache);
  EXPECT_EQ(1, MediumFont().bCache);
  EXPECT_EQ(0, LargeFont().bCache);
  EXPECT_EQ(10, SmallFont().nPitchX);
  EXPECT_EQ(16, MediumFont().nPitchY);
  MediumFont().Draw(DDBackBuffer(), 0, 0, SJ("漢字"));
  ReportGameFontCounters();
  EXPECT_NE(std::string::npos, Log().find("Font10 : 0"));
  EXPECT_NE(std::string::npos, Log().find("Font16 : 258"));
  // Digit strips: ten digits of the font's pitch, drawn with the font.
  for (int i = 0; i < FONT_COUNT; ++i) {
    EXPECT_EQ(10 * g_aFontSlot[i].nPitchX, g_aDigitStrip[i].nWidth);
    EXPECT_GT(InkCount(&g_aDigitStrip[i], 0, 0, g_aDigitStrip[i].nWidth, g_aDigitStrip[i].nHeight,
                       DDGetPixelRGB(&g_aDigitStrip[i], 0, 0)),
              10);
  }
}

}  // namespace
