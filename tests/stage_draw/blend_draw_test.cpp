// Shots and items laid over the picture by their blending mode, and shots
// drawn from their animation, on both back ends at 32 bits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "draw_fixture.h"
#include "stage/item.h"
#include "stage/shot.h"

using namespace k4;
using namespace k4test;

namespace {

constexpr int kShotBase = 40;  // shot cell i is filled with entry 40 + i, its top-left 2 × 2 transparent
constexpr int kItemColour = 50;
constexpr int kBackground = 16;  // no layer-0 background: palette colour 16

// The half-way colour of two palette entries, as the software copy makes it.
uint32_t Half(int a, int b) {
  const uint32_t p = Colour(a), q = Colour(b);
  uint32_t out = 0;
  for (int sh : {16, 8, 0}) out |= ((((p >> sh) & 255) + ((q >> sh) & 255)) / 2) << sh;
  return out;
}

// Equal but for one step per channel (the accelerated back end mixes by 127/255).
::testing::AssertionResult Near(uint32_t want, uint32_t got) {
  for (int sh : {16, 8, 0})
    if (std::abs(static_cast<int>((want >> sh) & 255) - static_cast<int>((got >> sh) & 255)) > 1)
      return ::testing::AssertionFailure() << std::hex << "want " << want << ", got " << got;
  return ::testing::AssertionSuccess();
}

class Blending : public DrawTest, public ::testing::WithParamInterface<bool> {
 protected:
  bool Accelerated() const override { return GetParam(); }
  void SetUp() override {
    DrawTest::SetUp();
    Write("bmp/Shot.bmp", MakeBmp(64, 16, 8, TestColors(), [](int x, int y) {
            return (x % 16 < 2 && y < 2) ? 0u : static_cast<uint32_t>(kShotBase + x / 16);
          }));
    Write("bmp/Item.bmp", MakeBmp(64, 32, 8, TestColors(), [](int x, int y) {
            return (x % 32 < 4 && y < 4) ? 0u : static_cast<uint32_t>(kItemColour);
          }));
    // Animation 1: shot cells 1 and 2, a tenth of a second each, looping.
    g_db.vAnimes.clear();
    g_db.vAnimes.emplace_back();
    cAnimeData an;
    for (int p : {1, 2}) {
      cAnimeFrame f;
      f.nPattern = p;
      f.nDuration = 1;
      f.bLoopMark = p == 1;
      an.vFrames.push_back(f);
    }
    g_db.vAnimes.push_back(an);
    InstallShots();
    InstallStageItems();
  }
  void TearDown() override {
    g_stageAdvanceHooks = cStageAdvanceHooks{};
    DrawTest::TearDown();
  }
  // One still shot of the hero whose cell is drawn at screen (sx, sy).
  cShot& Shot(int blend, int scale, int direction, int anime, int sx, int sy) {
    cEdShot d;
    d.nS01 = 1;
    d.nS22 = 1;
    d.nS19 = 0;
    d.nS25 = static_cast<uint8_t>(scale);
    d.nBlend = static_cast<uint8_t>(blend);
    d.nAnime = static_cast<int16_t>(anime);
    EXPECT_EQ(FireShots(*stage, stage->Hero(), d, 0), 1);
    cShot& o = *StageShots(*stage).list.back();
    o.left = sx - o.cellDx + std::trunc(stage->scrollX.pos);
    o.top = sy - o.cellDy + std::trunc(stage->scrollY.pos);
    o.right = o.left + o.width - 1;
    o.bottom = o.top + o.height - 1;
    o.direction = direction;
    return o;
  }
};

INSTANTIATE_TEST_SUITE_P(BackEnds, Blending, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Accelerated" : "Software"; });

// A shot of each blending mode, as it is and mirrored, at its size and scaled:
// keyed copies show the cell, translucent ones the half-way colour, and the
// transparent corner (on the right when mirrored) shows the background.
TEST_P(Blending, ShotsByBlendingModeMirroredAndScaled) {
  struct Case {
    const char* what;
    int blend, scale, direction;
    uint32_t inside;
  };
  const Case cases[] = {
      {"keyed", 0, 1, 1, Colour(kShotBase)},
      {"translucent", 1, 1, 1, Half(kShotBase, kBackground)},
      {"translucent, mirrored", 1, 1, 0, Half(kShotBase, kBackground)},
      {"translucent, scaled", 1, 2, 1, Half(kShotBase, kBackground)},
      {"translucent, scaled and mirrored", 1, 2, 0, Half(kShotBase, kBackground)},
      {"an unknown mode draws keyed", 7, 1, 1, Colour(kShotBase)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartSmall(Small());
    const int x = 200, y = 100, side = 16 * c.scale;
    Shot(c.blend, c.scale, c.direction, 0, x, y);
    Pass();
    EXPECT_TRUE(Near(c.inside, Px(x + side / 2, y + side / 2)));
    const int cornerX = c.direction == 1 ? x : x + side - 1;
    EXPECT_EQ(Colour(kBackground), Px(cornerX, y));
    EXPECT_EQ(Colour(kBackground), Px(x + side, y + side / 2));  // nothing beyond the cell
  }
}

// An animated shot shows its animation's cells from the pass it was fired in,
// a tenth of a second (6 passes) each, looping; passes that do not advance the
// counters keep the frame.
TEST_P(Blending, AnimatedShotsStepThroughTheirCells) {
  StartSmall(Small());
  const int x = 300, y = 60;
  Shot(0, 1, 1, 1, x, y);
  const struct {
    int passes;
    bool advance;
    int cell;
  } steps[] = {{1, true, 1}, {5, true, 1}, {1, true, 2}, {3, false, 2}, {5, true, 2}, {1, true, 1}};
  int done = 0;
  for (const auto& st : steps) {
    for (int i = 0; i < st.passes; ++i) Pass(st.advance);
    done += st.passes;
    EXPECT_EQ(Colour(kShotBase + st.cell), Px(x + 8, y + 8)) << "after " << done << " passes";
  }
  // An animation that does not exist leaves the still graphic.
  StartSmall(Small());
  Shot(0, 1, 1, 9, x, y);
  Pass();
  EXPECT_EQ(Colour(kShotBase), Px(x + 8, y + 8));
}

// Items: keyed, or translucent over what lies under them.
TEST_P(Blending, ItemsByBlendingMode) {
  for (int blend : {0, 1}) {
    SCOPED_TRACE(blend);
    cStageData d = Small();
    cItemData it;
    it.nX = 8;
    it.nY = 6;
    it.nGraphic = 1;
    it.nScale = 1;
    it.nBlend = static_cast<uint8_t>(blend);
    d.vItems.push_back(it);
    StartSmall(d);
    ASSERT_EQ(stage->itemList.items.size(), 1u);
    cItem& item = *stage->itemList.items.front();
    item.active = 1;
    Pass();
    const int x = static_cast<int>(std::trunc(item.left - item.graphicOffsetX - std::trunc(stage->scrollX.pos)));
    const int y = static_cast<int>(std::trunc(item.top - item.graphicOffsetY - std::trunc(stage->scrollY.pos)));
    EXPECT_TRUE(Near(blend ? Half(kItemColour, kBackground) : Colour(kItemColour), Px(x + 16, y + 16)));
    EXPECT_EQ(Colour(kBackground), Px(x + 1, y + 1));
  }
}

}  // namespace
