// Fonts on every back end: where glyphs land, the caches against direct
// rendering, picture glyphs, boxes, numbers, fixed-grid text and restores.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "base/config.h"
#include "base/sjis.h"
#include "font_fixture.h"
#include "gfx/font_sjis.h"

using namespace k4;
using namespace k4test;

namespace {

// Drives the font code by drawing text on scratch surfaces and reading the pixels back. Each
// parameterised test runs once per back end: SetUp starts the engine and probes how it stores the
// background and ink colours, and Make builds a fixed-pitch font that the fixture releases before
// the engine stops. Expected results come from a second drawing of the same text by another route
// (alone, uncached, after a reset) or from sheets whose cells have known palette colours, so no
// reference images are needed. The accelerated-only tests at the end fix the back end at 32 bits
// and exercise a full cache, a system memory destination and a device reset.
class Fonts : public cFontTest, public ::testing::WithParamInterface<cBackEnd> {
 protected:
  // The order matters: Rgb creates a one-pixel surface, so the engine has to be running first.
  // Later checks compare with these stored values because a back end may not keep a palette colour
  // exactly.
  void SetUp() override {
    cFontTest::SetUp();
    StartEngine(GetParam());
    back = Rgb(kBack);
    ink = Rgb(kInk);
  }
  // The pitch serves as glyph height, cell width and line height, with half of it as the
  // half-width glyph's width. Boxes get a one-pixel border in palette colour 9. A cache value of 0
  // draws directly, 1 asks for caches and 2 leaves the choice to the configuration.
  Font& Make(int cache, int pitch = 16, DDSURFACEDATA* pic = nullptr, DDSURFACEDATA* box = nullptr) {
    Font& f = NewFont();
    EXPECT_TRUE(f.Init(Gothic(), pitch / 2, pitch, pitch, pitch, kInk, box, 1, 9, pic, cache));
    return f;
  }
  uint32_t back = 0, ink = 0;
};

TEST_P(Fonts, CharactersLandInTheirCellsAndALineBreakStartsANewRow) {
  for (int cache : {0, 1}) {
    Font& f = Make(cache);
    DDSURFACEDATA* s = NewSurface(64, 48, kBack);
    // With a fixed pitch a half-width letter takes a whole cell, so the full-width character after
    // "A" starts at x = 16, not 8, and the line break puts "b" at (0, 16).
    f.Draw(s, 0, 0, (std::string("A") + SJ("ａ") + "\nb").c_str());
    // Each glyph alone, drawn at its cell, gives the same pixels there.
    struct Cell {
      int x, y;
      std::string alone;
    } cells[] = {{0, 0, "A"}, {16, 0, SJ("ａ")}, {0, 16, "b"}};
    for (const Cell& c : cells) {
      DDSURFACEDATA* one = NewSurface(64, 48, kBack);
      f.Draw(one, c.x, c.y, c.alone.c_str());
      EXPECT_GT(InkCount(one, c.x, c.y, 16, 16, back), 8) << c.alone;
      // The count over the whole surface equals the count inside the cell just when no ink falls
      // outside it.
      EXPECT_EQ(InkCount(one, 0, 0, 64, 48, back), InkCount(one, c.x, c.y, 16, 16, back)) << "ink outside the cell";
      EXPECT_EQ(Pixels(one, c.x, c.y, 16, 16), Pixels(s, c.x, c.y, 16, 16)) << c.alone << " cache " << cache;
    }
    EXPECT_EQ(0, InkCount(s, 16, 16, 48, 32, back));
    EXPECT_EQ(0, InkCount(s, 32, 0, 32, 16, back));
    // Ink is the font colour and nothing else.
    for (uint32_t p : Pixels(s, 0, 0, 64, 48)) EXPECT_TRUE(p == back || p == ink);
  }
}

TEST_P(Fonts, CachedGlyphsGiveTheSamePixelsAsDirectOnes) {
  // Preloaded kana, kanji added on demand, ASCII, half-width katakana, a
  // full-width space, an unassigned code and bytes that form no character.
  const std::string text = std::string(SJ("はじめから　漢字テスト")) + "\nAbc-9!~\xB1\xDE" + "\x85\xA0|\x81\x0A\xFF" +
                           "[" + "\x81";
  for (bool centred : {false, true}) {
    // The centring flag is set before the caches are drawn.
    Font& cached = NewFont();
    Font& direct = NewFont();
    cached.bCenter = direct.bCenter = centred;
    ASSERT_TRUE(cached.Init(Gothic(), 8, 16, 16, 16, kInk, nullptr, 0, 0, nullptr, 1));
    ASSERT_TRUE(direct.Init(Gothic(), 8, 16, 16, 16, kInk, nullptr, 0, 0, nullptr, 0));
    // Both cache pointers are checked first; if the two fonts took the same route, the pixel
    // comparison below would prove nothing.
    ASSERT_TRUE(cached.m_lpFastFont_Half && cached.m_lpFastFont_FullAdd);
    ASSERT_FALSE(direct.m_lpFastFont_Half || direct.m_lpFastFont_FullAdd);
    DDSURFACEDATA* a = NewSurface(320, 64, kBack);
    DDSURFACEDATA* b = NewSurface(320, 64, kBack);
    DDSURFACEDATA* again = NewSurface(320, 64, kBack);
    // The start (3, 5) is off the 16-pixel grid, so a mix-up between cache cell positions and
    // destination positions would show.
    cached.Draw(a, 3, 5, text.c_str());
    direct.Draw(b, 3, 5, text.c_str());
    EXPECT_GT(InkCount(a, 0, 0, 320, 64, back), 200);
    EXPECT_EQ(Pixels(b, 0, 0, 320, 64), Pixels(a, 0, 0, 320, 64)) << "centred " << centred;
    // 漢, 字 and the unassigned code were added; テスト are preloaded.
    EXPECT_EQ(259, cached.CacheCount());
    cached.Draw(again, 3, 5, text.c_str());  // now every glyph comes from the caches
    // An unchanged count shows that the second drawing found its glyphs instead of adding them
    // again.
    EXPECT_EQ(259, cached.CacheCount());
    EXPECT_EQ(Pixels(b, 0, 0, 320, 64), Pixels(again, 0, 0, 320, 64));
  }
}

TEST_P(Fonts, BytesThatFormNoCharacterDrawOneReplacementGlyph) {
  Font& f = Make(1);
  DDSURFACEDATA* q = NewSurface(64, 32, kBack);
  // The replacement glyph is the font's own "?", so its cell is the reference for the cases below.
  f.Draw(q, 0, 0, "?");
  struct Case {
    const char* text;
    int cells;  // replacement glyphs expected in row 0
  } cases[] = {{"\x81", 1}, {"\x81\x0A", 1}, {"\xFF", 1}, {"\x80\xA0", 2}};
  for (const Case& c : cases) {
    DDSURFACEDATA* s = NewSurface(64, 32, kBack);
    f.Draw(s, 0, 0, c.text);
    // A lead byte followed by an invalid trail byte is consumed as one unit and gives one glyph,
    // while 0x80 and 0xA0 each stand alone and give two, in the cells at x = 0 and 16.
    for (int i = 0; i < c.cells; ++i) EXPECT_EQ(Pixels(q, 0, 0, 16, 16), Pixels(s, 16 * i, 0, 16, 16)) << i;
    EXPECT_EQ(0, InkCount(s, 16 * c.cells, 0, 64 - 16 * c.cells, 32, back));
    EXPECT_EQ(0, InkCount(s, 0, 16, 64, 16, back));
  }
}

TEST_P(Fonts, PictureGlyphsReplaceTheLettersAToZ) {
  // 26 cells of 16 × 16, cell k filled with palette colour 100 + k.
  DDSURFACEDATA* pic = NewSurface(26 * 16, 16, 0, 1);
  for (int k = 0; k < 26; ++k) DDBltColor(pic, 16 * k, 0, 16, 16, static_cast<uint32_t>(100 + k));
  for (int cache : {0, 1}) {
    Font& f = Make(cache, 16, pic);
    // Handing Init a picture surface is enough to switch the replacement on, with or without
    // caches.
    EXPECT_TRUE(f.bPicGlyphOn);
    DDSURFACEDATA* s = NewSurface(64, 32, kBack);
    f.Draw(s, 0, 0, "abc");
    for (int k = 0; k < 3; ++k)
      for (uint32_t p : Pixels(s, 16 * k, 0, 16, 16)) ASSERT_EQ(Rgb(static_cast<uint32_t>(100 + k)), p) << k;
    EXPECT_EQ(0, InkCount(s, 48, 0, 16, 32, back));
    // Plain: the letters come from the font.
    DDSURFACEDATA* plain = NewSurface(64, 32, kBack);
    // The last argument turns the pictures off for this call alone; the next Draw on the same font
    // uses them again.
    f.Draw(plain, 0, 0, "abc", true);
    for (uint32_t p : Pixels(plain, 0, 0, 64, 32)) ASSERT_TRUE(p == back || p == ink);
    EXPECT_GT(InkCount(plain, 0, 0, 48, 16, back), 20);
    // Other characters keep their cells: "A z" puts z's picture in the third cell.
    DDSURFACEDATA* mixed = NewSurface(64, 32, kBack);
    f.Draw(mixed, 0, 0, "A z\nb");
    // The point (40, 8) is the middle of the third cell (x 32 to 47); z is letter 25, hence colour
    // 125. On the next line b is letter 1, hence 101 at (8, 24).
    EXPECT_EQ(Rgb(125), DDGetPixelRGB(mixed, 40, 8));
    EXPECT_EQ(Rgb(101), DDGetPixelRGB(mixed, 8, 24));
  }
}

TEST_P(Fonts, ABoxAtXTenThousandIsCentredOnTheBoxImage) {
  DDSURFACEDATA* box = NewSurface(640, 480, 7);
  Font& f = Make(1, 16, nullptr, box);
  DDSURFACEDATA* s = NewSurface(640, 120, kBack);
  // An x of 10000 is a request to centre, not a coordinate: (640 − 200) / 2 = 220, so the box
  // covers columns 220 to 419 with its border at 219 and 420. The y of 50 is used as given, which
  // puts the border rows at 49 and 90.
  f.DrawBox(s, 10000, 50, 200, 40, "", 0);
  EXPECT_EQ(Rgb(kBack), DDGetPixelRGB(s, 218, 60));
  EXPECT_EQ(Rgb(9), DDGetPixelRGB(s, 219, 60));  // the one-pixel border outside
  EXPECT_EQ(Rgb(7), DDGetPixelRGB(s, 220, 60));
  EXPECT_EQ(Rgb(7), DDGetPixelRGB(s, 419, 89));
  EXPECT_EQ(Rgb(9), DDGetPixelRGB(s, 420, 60));
  EXPECT_EQ(Rgb(9), DDGetPixelRGB(s, 300, 49));
  EXPECT_EQ(Rgb(9), DDGetPixelRGB(s, 300, 90));
  // Width and height 0 are measured from the text (+ the margin); the text starts after the margin.
  DDSURFACEDATA* t = NewSurface(640, 120, kBack);
  // Two cells of 16 plus the margin of 8 give a width of 40; the margin is counted once, on the
  // left. The box covers x 10 to 49 and y 10 to 25, and the text starts at x = 18.
  f.DrawBox(t, 10, 10, 0, 0, "AB", 8);
  EXPECT_EQ(Rgb(7), DDGetPixelRGB(t, 10 + 39, 10 + 15));
  EXPECT_EQ(Rgb(9), DDGetPixelRGB(t, 10 + 40, 10));
  EXPECT_EQ(Rgb(9), DDGetPixelRGB(t, 20, 10 + 16));
  EXPECT_EQ(0, InkCount(t, 10, 10, 8, 16, Rgb(7)));
  EXPECT_GT(InkCount(t, 18, 10, 32, 16, Rgb(7)), 10);
  // The formatted variant, centred vertically as well.
  DDSURFACEDATA* u = NewSurface(640, 480, kBack);
  // The text becomes "42!", three cells or 48 pixels: x = (640 − 48) / 2 = 296 and y = (480 − 16)
  // / 2 = 232.
  f.DrawBoxF(u, 10000, 10000, 0, 0, "%d%s", 42, "!");
  EXPECT_EQ(Rgb(7), DDGetPixelRGB(u, 296, 232));  // 48 × 16 box at (296, 232)
  EXPECT_EQ(Rgb(9), DDGetPixelRGB(u, 295, 232));
  EXPECT_EQ(Rgb(9), DDGetPixelRGB(u, 344, 232));
}

TEST_P(Fonts, MeasuringCountsDoubleByteCharactersOnce) {
  Font& f = Make(0);
  struct Case {
    std::string text;
    int w, h;
  } cases[] = {
      {"abc", 48, 16}, {std::string(SJ("あい")) + "\n" + SJ("う"), 32, 32}, {"", 0, 16}, {"\n\n", 0, 48},
      {"\x81", 16, 16}, {std::string("ab") + SJ("漢") + "\nx", 48, 32},
  };
  for (const Case& c : cases) {
    // Starting from −1 shows that Measure writes both results, even for an empty string, which is
    // 0 wide but still one row high. Two line breaks make three rows (48), and the width is that
    // of the longest line.
    int w = -1, h = -1;
    f.Measure(c.text.c_str(), &w, &h);
    EXPECT_EQ(c.w, w) << c.text;
    EXPECT_EQ(c.h, h) << c.text;
  }
}

TEST_P(Fonts, ProportionalTextIsMeasuredAndDrawnLineByLine) {
  Font& f = NewFont();
  // A horizontal pitch of 0 makes each glyph advance by its own width. The line height of 20 still
  // applies, although the glyphs are 16 high.
  ASSERT_TRUE(f.Init(Gothic(), 8, 16, 0, 20, kInk, nullptr, 0, 0, nullptr, 0));
  int w1 = 0, h1 = 0, w2 = 0, h2 = 0;
  f.Measure("iiii", &w1, &h1);
  f.Measure(SJ("ああ\nii"), &w2, &h2);
  EXPECT_GT(w1, 0);
  EXPECT_EQ(20, h1);
  EXPECT_EQ(40, h2);
  // The bound lies below 2 × 16 = 32 because the advance comes from the font and not from a fixed
  // cell.
  EXPECT_GE(w2, 28);  // two full-width characters
  DDSURFACEDATA* s = NewSurface(200, 60, kBack);
  f.Draw(s, 0, 0, SJ("ああ\nii"));
  EXPECT_GT(InkCount(s, 0, 0, 200, 20, back), 20);
  EXPECT_GT(InkCount(s, 0, 20, 200, 20, back), 4);
  EXPECT_EQ(0, InkCount(s, 0, 40, 200, 20, back));
  // A pitch of 0 with caching asked for: no caches, and the log says why.
  Font& g = NewFont();
  // Init still succeeds here; a caller that asked for caches has to test the pointers to learn
  // that it got none.
  ASSERT_TRUE(g.Init(Gothic(), 8, 16, 0, 16, kInk, nullptr, 0, 0, nullptr, 1));
  EXPECT_EQ(nullptr, g.m_lpFastFont_Half);
  EXPECT_NE(std::string::npos, Log().find(SJ("※フォントクラスで文字間が未設定！")));
}

TEST_P(Fonts, NumbersAreRightAlignedToTheMinimumDigits) {
  // A digit strip of 10 cells 16 wide, digit d in palette colour 20 + d.
  DDSURFACEDATA* strip = NewSurface(160, 16, 0, 1);
  for (int d = 0; d < 10; ++d) DDBltColor(strip, 16 * d, 0, 16, 16, static_cast<uint32_t>(20 + d));
  struct Case {
    int n, minDigits;
    bool centred;
    std::vector<int> cells;  // digit per 16-pixel cell from x = 100, -1 background
  } cases[] = {
      {7, 3, false, {-1, -1, 7, -1}},
      {7, 3, true, {-1, 7, -1, -1}},
      {1234, 2, false, {1, 2, 3, 4, -1}},
      {0, 1, false, {0, -1}},
      {-5, 1, false, {0, -1}},
      {1234567890, 0, false, {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, -1}},
  };
  for (const Case& c : cases) {
    DDSURFACEDATA* s = NewSurface(320, 16, kBack);
    // The minimum is a field width, not a limit: 7 in three digits leaves two blank cells before
    // it, while 1234 with a minimum of two grows to the right from x = 100. Centring moves the 7
    // by half the spare 32 pixels, to the second cell. A negative number is drawn as 0.
    DDDrawNumber(s, 100, 0, 16, 16, strip, 0, 0, 1, c.n, c.minDigits, c.centred);
    EXPECT_EQ(Rgb(kBack), DDGetPixelRGB(s, 99, 8));
    for (size_t i = 0; i < c.cells.size(); ++i) {
      const uint32_t want = c.cells[i] < 0 ? Rgb(kBack) : Rgb(static_cast<uint32_t>(20 + c.cells[i]));
      EXPECT_EQ(want, DDGetPixelRGB(s, 100 + 16 * static_cast<int>(i), 0)) << c.n << " cell " << i;
      // Together with the top left corner above, this bottom right corner shows that the digit
      // fills its 16 × 16 cell.
      EXPECT_EQ(want, DDGetPixelRGB(s, 115 + 16 * static_cast<int>(i), 15)) << c.n << " cell " << i;
    }
  }
}

TEST_P(Fonts, FixedGridTextTakesItsRowsFromTheSheet) {
  // Sheet: 16 columns × 10 rows of 8 × 8 cells; cell (col, row) in colour 16 · row + col + 1 (never 0).
  DDSURFACEDATA* sheet = NewSurface(128, 80, 0, 1);
  for (int r = 0; r < 10; ++r)
    for (int c = 0; c < 16; ++c) DDBltColor(sheet, 8 * c, 8 * r, 8, 8, static_cast<uint32_t>(16 * r + c + 1));
  DDSURFACEDATA* s = NewSurface(640, 48, kBack);
  // The low four bits of a byte choose the column and the high four the row, so 'A' (0x41) is
  // column 1, row 4, colour 66. The two katakana ranges are moved to other rows: 0xB1 reads row 1
  // (colour 18) and 0xC1 row 8 (colour 130).
  DDTextOut(s, 0, 0, 8, 8, sheet, "A\xB1\xC1\n!");
  EXPECT_EQ(Rgb(16 * 4 + 1 + 1), DDGetPixelRGB(s, 0, 0));    // 'A' 0x41: row 4
  EXPECT_EQ(Rgb(16 * 1 + 1 + 1), DDGetPixelRGB(s, 8, 0));    // 0xB1: row 11 − 10
  EXPECT_EQ(Rgb(16 * 8 + 1 + 1), DDGetPixelRGB(s, 16, 0));   // 0xC1: row 12 − 4
  EXPECT_EQ(Rgb(16 * 2 + 1 + 1), DDGetPixelRGB(s, 0, 8));    // '!' on the next line
  EXPECT_EQ(Rgb(kBack), DDGetPixelRGB(s, 24, 0));
  // A line that reaches the screen width goes on at the start x one row down.
  DDSURFACEDATA* w = NewSurface(640, 48, kBack);
  // 80 characters of 8 pixels fill the 640 columns. The last of them sits at x = 632, and the 81st
  // wraps to (0, 8).
  DDTextOutF(w, 0, 0, 8, 8, sheet, "%s", std::string(81, 'A').c_str());
  EXPECT_EQ(Rgb(16 * 4 + 1 + 1), DDGetPixelRGB(w, 632, 0));
  EXPECT_EQ(Rgb(16 * 4 + 1 + 1), DDGetPixelRGB(w, 0, 8));
  EXPECT_EQ(Rgb(kBack), DDGetPixelRGB(w, 8, 8));
}

TEST_P(Fonts, CachesHaveTheirCapacitiesAndStartWithThePreloadList) {
  const bool accel = GetParam().bAccelerated;
  struct Case {
    int pitch, cols, rows;
  } cases[] = {{16, 32, accel ? 32 : 30}, {32, accel ? 32 : 20, accel ? 32 : 15}, {10, 32, accel ? 32 : 30}};
  // The smallest sheet, 20 × 15 = 300 cells at pitch 32 in software, still holds the 256 preloaded
  // characters and leaves 44 cells for additions.
  for (const Case& c : cases) {
    Font& f = Make(1, c.pitch);
    ASSERT_TRUE(f.m_lpFastFont_FullAdd);
    const cGlyphCache& half = *f.m_lpFastFont_Half;
    const cGlyphCache& full = *f.m_lpFastFont_FullAdd;
    // The half-width cache is 16 × 16 = 256 cells whatever the pitch or back end, one for each
    // possible byte value.
    EXPECT_EQ(16, half.nColumns);
    EXPECT_EQ(16, half.nRows);
    EXPECT_EQ(16 * c.pitch, half.sd.nWidth);
    EXPECT_EQ(c.cols, full.nColumns) << c.pitch;
    EXPECT_EQ(c.rows, full.nRows) << c.pitch;
    EXPECT_EQ(c.cols * c.rows, full.nCapacity);
    EXPECT_EQ(c.cols * c.pitch, full.sd.nWidth);
    ASSERT_EQ(256, full.nUsed);
    // In preload order, cell k at column k mod columns.
    EXPECT_EQ(0x824F, full.aEntry[0].wChar);  // "０"
    // Entry 40 lies beyond the first row in both layouts: with 32 columns it is column 8 of row 1,
    // with 20 columns column 0 of row 2.
    EXPECT_EQ(c.pitch * (40 % c.cols), full.aEntry[40].nX);
    EXPECT_EQ(c.pitch * (40 / c.cols), full.aEntry[40].nY);
  }
}

TEST_P(Fonts, TheConfiguredCacheValueDecidesForSettingTwo) {
  // The two settings are given opposite values, so reading the wrong one fails on either back end.
  // They must be set before Make, since Init resolves the value 2 to 0 or 1 in bCache.
  g_config.nD3DFontCache = 0;
  g_config.nDDFontCache = 1;
  Font& f = Make(2);
  EXPECT_EQ(GetParam().bAccelerated ? 0 : 1, f.bCache);
  g_config.nD3DFontCache = 1;
  g_config.nDDFontCache = 0;
  Font& g = Make(2);
  EXPECT_EQ(GetParam().bAccelerated ? 1 : 0, g.bCache);
  // The configuration is global and would otherwise carry over into later tests.
  ResetConfig();
}

// Five back ends run, with no 8-bit accelerated one. BackEndName builds test names such as
// Software8 or Accelerated32, which must stay unique within the suite.
INSTANTIATE_TEST_SUITE_P(BackEnds, Fonts,
                         ::testing::Values(cBackEnd{false, 8}, cBackEnd{false, 16}, cBackEnd{false, 32},
                                           cBackEnd{true, 16}, cBackEnd{true, 32}),
                         BackEndName);

// ---------------------------------------------------------------- accelerated only

class AcceleratedFonts : public cFontTest {
 protected:
  void SetUp() override {
    cFontTest::SetUp();
    StartEngine({true, 32});
  }
};

// Double-byte codes that are characters and not in the preload list.
std::vector<uint16_t> NewKanji(size_t count) {
  // The preload text is a plain run of two-byte codes, so it is read in steps of two with the lead
  // byte as the high half.
  std::set<uint16_t> preload;
  const std::string_view p = FontPreloadText();
  for (size_t i = 0; i < p.size(); i += 2)
    preload.insert(static_cast<uint16_t>((static_cast<unsigned char>(p[i]) << 8) | static_cast<unsigned char>(p[i + 1])));
  std::vector<uint16_t> out;
  for (uint32_t code = 0x889F; code < 0x9FFC && out.size() < count; ++code) {
    // The scan counts through plain integers and so meets values that are no characters: 0x897F,
    // for example, is skipped because 0x7F cannot be a trail byte.
    if (!IsSjisTrail(static_cast<unsigned char>(code & 255)) || preload.count(static_cast<uint16_t>(code))) continue;
    if (SjisToUnicode(static_cast<uint16_t>(code), true)) out.push_back(static_cast<uint16_t>(code));
  }
  // The list can come out shorter than asked if the range runs out, so the caller checks its size.
  return out;
}

TEST_F(AcceleratedFonts, TheCharacterAfterAFullCacheIsDrawnDirectlyAndNotCached) {
  Font& cached = NewFont();
  ASSERT_TRUE(cached.Init(Gothic(), 8, 16, 16, 16, kInk, nullptr, 0, 0, nullptr, 1));
  Font& direct = NewFont();
  ASSERT_TRUE(direct.Init(Gothic(), 8, 16, 16, 16, kInk, nullptr, 0, 0, nullptr, 0));
  ASSERT_EQ(1024, cached.m_lpFastFont_FullAdd->nCapacity);
  ASSERT_EQ(256, cached.m_lpFastFont_FullAdd->nUsed);
  // The cache has 1024 − 256 = 768 free cells, so 769 new characters fill it and leave one over.
  const std::vector<uint16_t> kanji = NewKanji(769);
  ASSERT_EQ(769u, kanji.size());
  DDSURFACEDATA* s = NewSurface(32, 16, kBack);
  DDSURFACEDATA* d = NewSurface(32, 16, kBack);
  const uint32_t back = Rgb(kBack);
  for (size_t i = 0; i < kanji.size(); ++i) {
    const char text[3] = {static_cast<char>(kanji[i] >> 8), static_cast<char>(kanji[i] & 255), 0};
    DDClear(s, kBack);
    cached.Draw(s, 0, 0, text);
    const int used = cached.m_lpFastFont_FullAdd->nUsed;
    if (i < 768) {
      // Each new character takes exactly one cell: 257 after the first, 1024 after the 768th.
      ASSERT_EQ(257 + static_cast<int>(i), used);
      continue;
    }
    // The 769th: the cache stays full and the glyph is drawn all the same.
    EXPECT_EQ(1024, used);
    EXPECT_EQ(-1, cached.m_lpFastFont_FullAdd->Find(kanji[i]));
    EXPECT_GT(InkCount(s, 0, 0, 16, 16, back), 10);
    direct.Draw(d, 0, 0, text);
    EXPECT_EQ(Pixels(d, 0, 0, 32, 16), Pixels(s, 0, 0, 32, 16));
  }
  EXPECT_EQ(1024, cached.CacheCount());
}

TEST_F(AcceleratedFonts, ASystemMemoryDestinationGoesThroughTheWorkSurface) {
  Font& f = NewFont();
  ASSERT_TRUE(f.Init(Gothic(), 8, 16, 16, 16, kInk, nullptr, 0, 0, nullptr, 1));
  DDSURFACEDATA sys, rt;
  ASSERT_TRUE(DDCreateSurface(&sys, 96, 16, 0, 1, DTMEMORYTYPE_SYSTEM));
  ASSERT_TRUE(DDCreateSurface(&rt, 96, 16, 0, 1, DTMEMORYTYPE_VIDEO_RT));
  surfaces.push_back(&sys);
  surfaces.push_back(&rt);
  // The test means something only if this surface is not a render target, as that is what sends
  // the drawing through the work surface.
  ASSERT_FALSE(sys.lpDT->bRenderTarget);
  DDClear(&sys, kBack);
  DDClear(&rt, kBack);
  f.Draw(&sys, 4, 0, SJ("はじめ"));
  f.Draw(&rt, 4, 0, SJ("はじめ"));
  // Without this check two blank surfaces would pass the comparison below.
  EXPECT_GT(InkCount(&rt, 0, 0, 96, 16, Rgb(kBack)), 30);
  EXPECT_EQ(Pixels(&rt, 0, 0, 96, 16), Pixels(&sys, 0, 0, 96, 16));
  // Released by the fixture before the engine: keep them out of its list once done.
  DDReleaseSurface(&sys);
  DDReleaseSurface(&rt);
  // Both surfaces are local variables, so a pointer left in the list would dangle by the time
  // TearDown walks it.
  std::erase_if(surfaces, [&](DDSURFACEDATA* p) { return p == &sys || p == &rt; });
}

TEST_F(AcceleratedFonts, CachesAreRedrawnAfterADeviceReset) {
  Font& f = NewFont();
  ASSERT_TRUE(f.Init(Gothic(), 8, 16, 16, 16, kInk, nullptr, 0, 0, nullptr, 1));
  const std::string text = std::string("Ab") + SJ("漢字ゲーム");
  DDSURFACEDATA* before = NewSurface(128, 16, kBack);
  f.Draw(before, 0, 0, text.c_str());
  // The pixels are copied out before the reset, so the comparison does not depend on the old
  // surface keeping its contents.
  const std::vector<uint32_t> drawn = Pixels(before, 0, 0, 128, 16);
  EXPECT_GT(InkCount(before, 0, 0, 128, 16, Rgb(kBack)), 50);
  ASSERT_TRUE(DDRestoreSurface());
  // The restore leaves the cache marked as lost; the next Draw redraws it and clears the flag,
  // which is why the flags are checked again after drawing.
  EXPECT_TRUE(f.m_lpFastFont_FullAdd->sd.bLost);
  DDSURFACEDATA* after = NewSurface(128, 16, kBack);
  f.Draw(after, 0, 0, text.c_str());
  EXPECT_FALSE(f.m_lpFastFont_FullAdd->sd.bLost);
  EXPECT_FALSE(f.m_lpFastFont_Half->sd.bLost);
  EXPECT_EQ(drawn, Pixels(after, 0, 0, 128, 16));
  // The list holds just this font: the reset registers nothing twice, and fonts released by
  // earlier tests are gone from it.
  EXPECT_EQ(1u, FontList().size());
}

}  // namespace
