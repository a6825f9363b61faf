// Palette variants: the rearrangement of entries 16-207, and applying a
// variant on the software back end at 8 bits per pixel (elsewhere only the
// number is kept).
#include <gtest/gtest.h>

#include "gfx/gfx_fixture.h"
#include "gfx/palette_variant.h"
#include "gfx/surface_table.h"

using namespace k4;
using namespace k4test;

namespace {

// Entry i holds colour i in red.
void Numbered(PALETTEENTRY* p) {
  for (int i = 0; i < 256; ++i) p[i] = {static_cast<uint8_t>(i), 0, 0, 0};
}

TEST(PaletteVariant, Rearrangement) {
  struct Case {
    int v;
    int entry, from;  // new entry `entry` shows the colour that was at `from`
  } cases[] = {
      {0, 16, 16},   {0, 207, 207},                                  // as loaded
      {5, 16, 96},   {5, 127, 207}, {5, 128, 16}, {5, 207, 95},      // rotation by 80
      {11, 16, 192}, {11, 31, 207}, {11, 32, 16},
      {12, 16, 16},  {12, 47, 31},  {12, 207, 31},                   // group 1 everywhere
      {23, 16, 192}, {23, 100, 196}, {23, 207, 207},                 // group 12 everywhere
      {5, 0, 0},     {5, 15, 15},   {5, 208, 208}, {5, 255, 255},    // outside the groups
      {24, 16, 16},  {-1, 16, 16},                                   // no such variant
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "variant " << c.v << " entry " << c.entry);
    PALETTEENTRY p[256];
    Numbered(p);
    RearrangePaletteVariant(p, c.v);
    EXPECT_EQ(c.from, p[c.entry].peRed);
  }
  EXPECT_EQ("bmp\\hbt\\hbt05.dat", PaletteVariantTablePath(5));
  EXPECT_EQ("bmp\\hbt\\hbt23.dat", PaletteVariantTablePath(23));
}

// The palette comes from the file of numbered surface 0.
class PaletteVariantApply : public cGfxTest {
 protected:
  void SetUp() override {
    cGfxTest::SetUp();
    ResetSurfaceTable();
    BuildSurfaceTable();
  }
  void TearDown() override {
    ResetSurfaceTable();
    cGfxTest::TearDown();
  }
};

TEST_F(PaletteVariantApply, EightBitSoftwareRotatesTheDisplayPalette) {
  Start(false, 8);
  Write("bmp/hbt/hbt05.dat", std::vector<uint8_t>(65536, 7));
  ASSERT_TRUE(ApplyPaletteVariant(5));
  const auto colors = TestColors();
  auto rgb = [](const PALETTEENTRY& e) {
    return static_cast<uint32_t>(e.peRed) << 16 | static_cast<uint32_t>(e.peGreen) << 8 | e.peBlue;
  };
  for (int k = 16; k <= 127; ++k) EXPECT_EQ(colors[static_cast<size_t>(k + 80)], rgb(g_aDisplayPalette[k])) << k;
  for (int k = 128; k <= 207; ++k) EXPECT_EQ(colors[static_cast<size_t>(k - 112)], rgb(g_aDisplayPalette[k])) << k;
  for (int k : {1, 15, 208, 254}) EXPECT_EQ(colors[static_cast<size_t>(k)], rgb(g_aDisplayPalette[k])) << k;
  EXPECT_EQ(colors[96], rgb(g_aPalette[16]));  // the current palette too
  ASSERT_EQ(65536u, PaletteMixingTable().size());
  EXPECT_EQ(7, PaletteMixingTable()[1234]);
  // Back to 0: the loaded order again.
  Write("bmp/hbt/hbt00.dat", std::vector<uint8_t>(65536, 0));
  ASSERT_TRUE(ApplyPaletteVariant(0));
  EXPECT_EQ(colors[16], rgb(g_aDisplayPalette[16]));
}

TEST_F(PaletteVariantApply, MissingMixingTableKeepsThePalette) {
  Start(false, 8);
  const PALETTEENTRY before = g_aDisplayPalette[16];
  EXPECT_FALSE(ApplyPaletteVariant(3));
  ASSERT_EQ(1u, boxes.aText.size());
  EXPECT_EQ(Utf8ToSjis("bmp\\hbt\\hbt03.dat の読み込みに失敗！"), boxes.aText[0]);
  EXPECT_EQ(before.peRed, g_aDisplayPalette[16].peRed);
}

TEST_F(PaletteVariantApply, OtherModesOnlyKeepTheNumber) {
  for (auto [accel, bpp] : {std::pair{false, 16}, std::pair{false, 32}, std::pair{true, 32}}) {
    SCOPED_TRACE(testing::Message() << accel << " " << bpp);
    Start(accel, bpp);
    const PALETTEENTRY before = g_aPalette[16];
    EXPECT_TRUE(ApplyPaletteVariant(5));  // no table needed
    EXPECT_EQ(before.peRed, g_aPalette[16].peRed);
    EXPECT_TRUE(boxes.aText.empty());
    DDRelease();
  }
}

}  // namespace
