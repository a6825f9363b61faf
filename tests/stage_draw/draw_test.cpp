// The stage drawing pass on the software back end at 32 bits: pixels at chosen
// points of small stages built in the test.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "draw_fixture.h"
#include "flow/flow_run.h"
#include "flow/flow_stage.h"
#include "stage/flow_bridge.h"
#include "data/option_settings.h"
#include "stage/stage_hud.h"

using namespace k4;
using namespace k4test;

namespace {

// Screen left/top of a chara placed at stage cell (x, y) on the small stage.
constexpr int At(int cell) { return cell * 32; }

TEST_F(DrawTest, PaletteColour16BehindBlocksWithoutALayer0Background) {
  cStageData d = Small();
  d.vBlocks.push_back(Block(5, 5, 7));
  StartSmall(d);
  Pass();
  EXPECT_EQ(Colour(16), Px(300, 40));                  // empty cell
  EXPECT_EQ(Colour(kTileBase + 7), Px(At(5) + 3, At(5) + 3));
  EXPECT_EQ(Colour(kTileBase + 1), Px(At(4), At(14)));  // the floor row (tile 1)
  // A shown background of layer 0 covers the screen instead.
  cBackData b;
  b.nB02 = 1;
  b.szFile = "Back.bmp";
  d.vBacks.push_back(b);
  StartSmall(d);
  Pass();
  EXPECT_EQ(Colour(kBackBase), Px(0, 0));
  EXPECT_EQ(Colour(kBackBase + 1 + 8), Px(8 + 64, 8 + 128));  // tiled: the picture repeats
  EXPECT_EQ(Colour(kTileBase + 7), Px(At(5) + 3, At(5) + 3));
  // Hidden: the screen is not left with the last frame.
  StageSetBackgroundShown(*stage, 1, 1);
  Pass();
  EXPECT_EQ(Colour(16), Px(300, 40));
}

TEST_F(DrawTest, BlockOfLayer1IsDrawnOverACharaAndLayer0UnderIt) {
  struct Case {
    int layer;
    int expected;
  } cases[] = {{0, kCellBase + 2 * 0 + 1}, {1, kTileBase + 9}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layer);
    cStageData d = Small();
    d.vCharas.push_back(Chara(6, 13, 1));
    d.vBlocks.push_back(Block(6, 13, 9, c.layer, 0));  // no collision: it overlaps the chara
    StartSmall(d);
    Pass();
    EXPECT_EQ(Colour(c.expected), Px(At(6) + 20, At(13) + 10));
  }
}

TEST_F(DrawTest, LayerOrderFollowsZWithLayersOnAndListOrderWithLayersOff) {
  // Two charas on the same cell: the first in the list on layer 5, the second on layer 2.
  struct Case {
    int layersOn;
    int top;  // animation set whose picture ends on top
  } cases[] = {{1, 2}, {0, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layersOn);
    cStageData d = Small();
    d.bLayers = c.layersOn;
    d.vCharas.push_back(Chara(8, 13, 2, 1, 5));
    d.vCharas.push_back(Chara(8, 13, 3, 1, 2));
    StartSmall(d);
    Pass();
    EXPECT_EQ(Colour(kCellBase + 2 * (c.top - 1)), Px(At(8) + 4, At(13) + 10));
  }
  // The hero on layer 7 is drawn after a chara of layer 6 on the same place.
  cStageData d = Small();
  d.bLayers = 1;
  d.vCharas[0].nAnimeSet = 4;
  d.vCharas[0].nZ = 7;
  d.vCharas[0].nFacing = 1;
  d.vCharas.push_back(Chara(1, 13, 1, 1, 6));
  StartSmall(d);
  Pass();
  EXPECT_EQ(Colour(kCellBase + 2 * 3), Px(At(1) + 4, At(13) + 10));
}

TEST_F(DrawTest, CharaFacingLeftIsDrawnMirrored) {
  struct Case {
    int facing;
    int leftHalf, rightHalf;
  } cases[] = {{1, kCellBase + 2, kCellBase + 3}, {0, kCellBase + 3, kCellBase + 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.facing);
    cStageData d = Small();
    d.vCharas.push_back(Chara(10, 13, 2, c.facing));
    StartSmall(d);
    Pass();
    EXPECT_EQ(Colour(c.leftHalf), Px(At(10) + 2, At(13) + 10));
    EXPECT_EQ(Colour(c.rightHalf), Px(At(10) + 29, At(13) + 10));
  }
}

TEST_F(DrawTest, ScaledCharaCoversItsScaledSizeAndMirrorsToo) {
  cStageData d = Small();
  cCharaData c = Chara(10, 13, 2, 0);
  c.nScale = 2;
  d.vCharas.push_back(c);
  StartSmall(d);
  Pass();
  const cChara& ch = *stage->charas.front();
  const int x = static_cast<int>(ch.screenRect.left), y = static_cast<int>(ch.screenRect.top);
  EXPECT_EQ(64, ch.graphicW);
  EXPECT_EQ(Colour(kCellBase + 3), Px(x + 2, y + 60));    // mirrored: the right half on the left
  EXPECT_EQ(Colour(kCellBase + 2), Px(x + 61, y + 2));
}

TEST_F(DrawTest, RunningAnimationOverlayIsDrawnInsteadOfTheBasicAnimation) {
  cStageData d = Small();
  d.vCharas.push_back(Chara(10, 13, 1));
  cAnimeData overlay;
  overlay.nSheet = 4;
  g_db.vAnimes.push_back(overlay);  // entry 1
  StartSmall(d);
  cStageChara& c = *stage->charas.front();
  if (!c.flows) c.flows = std::make_shared<cFlowRunSet>();
  cFlowOverlay o;
  o.nAnime = 1;
  o.nPattern = 9;
  c.flows->overlays.push_back(o);
  // The picture reads the overlay through the flow bridge, as the player installs it.
  g_flowBridge.overlayPattern = FlowOverlayPattern;
  Pass();
  EXPECT_EQ(Colour(kCellBase + 2 * 9), Px(At(10) + 4, At(13) + 10));
  c.flows->overlays.back().bEnded = 1;
  Pass();
  EXPECT_EQ(Colour(kCellBase), Px(At(10) + 4, At(13) + 10));
  g_flowBridge.overlayPattern = nullptr;
}

TEST_F(DrawTest, TransparentCharaIsNotDrawnAndAMarkIsDrawnOverAChara) {
  cStageData d = Small();
  cCharaData t = Chara(12, 13, 2);
  t.bTransparent = 1;
  d.vCharas.push_back(t);
  cCharaData m = Chara(14, 13, 0);
  m.bMark = 1;
  m.nMark = 6;
  d.vCharas.push_back(m);
  StartSmall(d);
  Pass();
  EXPECT_EQ(Colour(16), Px(At(12) + 4, At(13) + 10));
  EXPECT_EQ(Colour(kTileBase + 6), Px(At(14) + 4, At(13) + 10));
}

TEST_F(DrawTest, BackgroundOriginParallaxAndWrapAsNumbers) {
  struct Case {
    double camera;
    bool autoScroll;
    double offset, parallax;
    int size;
    int wrapped;
  } cases[] = {
      {320, false, 0, 0.5, 64, 0},      // camera at the stage start
      {420, false, 0, 0.5, 64, 50},     // (420 − 320) × 0.5
      {1000, false, 0, 0.25, 64, 42},   // 170 wraps to 42
      {320, false, 0, -1.0, 64, 0},
      {330, false, 0, -1.0, 64, 54},    // −10 wraps to 54
      {400, true, 10, 0.5, 64, 26},     // auto-scrolling: 400 + 10 − 320 = 90 → 26
      {320, true, 63.5, 1.0, 64, 63},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.camera);
    EXPECT_EQ(c.wrapped, WrapInto(BackgroundOrigin(c.camera, 320, c.autoScroll, c.offset, c.parallax), c.size));
  }
  // The auto-scroll offset falls by the speed each frame and wraps into [0, size).
  EXPECT_DOUBLE_EQ(61.0, AdvanceBackgroundOffset(1.0, 4.0, 64));
  EXPECT_DOUBLE_EQ(2.5, AdvanceBackgroundOffset(0.0, -2.5, 64));
  EXPECT_DOUBLE_EQ(0.0, AdvanceBackgroundOffset(63.0, -1.0, 64));
  EXPECT_DOUBLE_EQ(10.0, AdvanceBackgroundOffset(10.0, 640.0, 64));
}

TEST_F(DrawTest, AutoScrollingBackgroundMovesByItsSpeedOnlyWhenTheCountersAdvance) {
  cStageData d = Small();
  cBackData b;
  b.nB02 = 1;
  b.nB07 = 1;
  b.dB09 = 8;  // 8 px per frame to the left
  b.szFile = "Back.bmp";
  d.vBacks.push_back(b);
  StartSmall(d);
  Pass(true);
  EXPECT_DOUBLE_EQ(56.0, stage->draw.backs[0].offsetX);
  // Origin = 320 + 56 − 320 = 56: the picture's column 56 is at screen x 0.
  EXPECT_EQ(Colour(kBackBase + 7), Px(0, 0));
  EXPECT_EQ(Colour(kBackBase + 0), Px(8, 0));
  Pass(false);
  EXPECT_DOUBLE_EQ(56.0, stage->draw.backs[0].offsetX);
  for (int i = 0; i < 7; ++i) Pass(true);
  EXPECT_DOUBLE_EQ(0.0, stage->draw.backs[0].offsetX);
}

TEST_F(DrawTest, ColourOnlyBackgroundFillsAndLayer1BackgroundIsKeyedOverTheStage) {
  cStageData d = Small();
  d.vBlocks.push_back(Block(5, 5, 7));
  cBackData colour;
  colour.nB01 = 1;
  colour.nB02 = 1;
  colour.nB04 = 77;
  d.vBacks.push_back(colour);
  StartSmall(d);
  Pass();
  EXPECT_EQ(Colour(77), Px(300, 40));
  EXPECT_EQ(Colour(kTileBase + 7), Px(At(5) + 3, At(5) + 3));
  // A colour-only background in front covers everything.
  d.vBacks[0].nB03 = 1;
  StartSmall(d);
  Pass();
  EXPECT_EQ(Colour(77), Px(At(5) + 3, At(5) + 3));
}

TEST_F(DrawTest, CharaWhoseDeathHasPlayedOutLeavesTheListInTheSamePass) {
  cStageData d = Small();
  d.vCharas.push_back(Chara(6, 13, 1));
  d.vCharas.push_back(Chara(9, 13, 1));
  StartSmall(d);
  ASSERT_EQ(2u, stage->charas.size());
  cStageChara& a = *stage->charas.front();
  cStageChara& b = *stage->charas.back();
  a.dying = b.dying = 1;
  a.deathFrames = a.deathLength - 1;  // its last frame
  b.deathFrames = 0;
  cStageChara* carrier = &b;
  a.carrier = carrier;
  b.riders.push_back(&a);
  stage->groupLists[1] = {&a, &b};
  Pass(false);  // a pass that does not advance (a wait): nothing leaves
  EXPECT_EQ(2u, stage->charas.size());
  Pass(true);
  ASSERT_EQ(1u, stage->charas.size());
  EXPECT_EQ(&b, stage->charas.front().get());
  EXPECT_TRUE(b.riders.empty());
  EXPECT_EQ(std::vector<cChara*>{&b}, stage->groupLists[1]);
  // The dying one blinks: drawn in frames 0-3, hidden in 4-7.
  EXPECT_EQ(Colour(kCellBase + 1), Px(At(9) + 20, At(13) + 10));
  b.deathFrames = 4;
  Pass(false);
  EXPECT_EQ(Colour(16), Px(At(9) + 20, At(13) + 10));
}

TEST_F(DrawTest, HeroDeathReportsItsEndToTheStage) {
  cStageData d = Small();
  StartSmall(d);
  cHero& h = stage->Hero();
  h.dying = 1;
  h.deathFrames = h.deathLength - 2;
  Pass(true);
  EXPECT_EQ(0, h.deathDone);
  h.deathFrames = h.deathLength - 1;
  Pass(true);
  EXPECT_EQ(1, h.deathDone);
}

TEST_F(DrawTest, CarriedItemSignBlinksOn33OfEvery96Passes) {
  cStageData d = Small();
  cItemData it;
  it.nGraphic = 0;
  it.nGraphicKind = 2;
  it.nGraphic = 5;  // tile 5 of the block sheet
  d.vItems.push_back(it);
  d.vCharas.push_back(Chara(10, 10, 1));
  StartSmall(d);
  cStageChara& c = *stage->charas.front();
  c.item = 1;
  c.flying = 1;  // stays where it was placed
  int shown = 0;
  for (int i = 0; i < 96 * 3; ++i) {
    Pass(false);
    if (Px(At(10) + 16, At(10) - 8) == Colour(kTileBase + 5)) ++shown;
  }
  EXPECT_EQ(33 * 3, shown);
}

TEST_F(DrawTest, BlocksFollowTheCameraByWholePixels) {
  std::vector<std::string> rows(15, std::string(60, '.'));
  rows[13][30] = 'H';
  for (auto& c : rows[14]) c = '#';
  cStageData d = MakeStage(rows);
  d.vBlocks.push_back(Block(31, 5, 8));
  StartSmall(d);
  const int camX = static_cast<int>(stage->scrollX.pos);
  Pass();
  const int x = (31 + 10) * 32 - camX;
  EXPECT_EQ(Colour(kTileBase + 8), Px(x, At(5)));
  EXPECT_EQ(Colour(kTileBase + 8), Px(x + 31, At(5) + 31));
  EXPECT_EQ(Colour(16), Px(x - 1, At(5)));
  EXPECT_EQ(Colour(16), Px(x + 32, At(5)));
}

TEST_F(DrawTest, MissingOwnPictureIsReportedAndDrawsNothing) {
  cStageData d = Small();
  cBitmapName name;
  name.szFile = "Missing.bmp";
  d.vBitmaps.push_back(name);
  cCharaData c = Chara(6, 13, 1);
  c.nGraphic = 1;
  c.nGraphicKind = 1;  // the stage's own picture 1
  d.vCharas.push_back(c);
  StartSmall(d);
  EXPECT_FALSE(Closed());
  Pass();
  EXPECT_EQ(Colour(16), Px(At(6) + 4, At(13) + 10));
  EXPECT_NE(std::string::npos, Report().find("Missing.bmp"));
}

TEST_F(DrawTest, OwnPictureServesAsAChararSheet) {
  cStageData d = Small();
  Write("bmp/Own.bmp", MakeBmp(64, 32, 8, TestColors(), [](int x, int) { return x < 32 ? 40u : 41u; }));
  cBitmapName name;
  name.szFile = "Own.bmp";
  d.vBitmaps.push_back(name);
  cCharaData c = Chara(6, 13, 2);  // pattern 1: the second cell
  c.nGraphic = 1;
  c.nGraphicKind = 1;
  d.vCharas.push_back(c);
  StartSmall(d);
  Pass();
  EXPECT_EQ(Colour(41), Px(At(6) + 4, At(13) + 10));
}

TEST_F(DrawTest, PauseWithTheStageHiddenDrawsOnlyBackgrounds) {
  cStageData d = Small();
  d.vBlocks.push_back(Block(5, 5, 7));
  StartSmall(d);
  g_systemSettings.bHideStageOnPause = 1;
  stage->phase = PHASE_PAUSE;
  Pass(false);
  EXPECT_EQ(Colour(16), Px(At(5) + 3, At(5) + 3));
  stage->phase = PHASE_PLAY;
  Pass(false);
  EXPECT_EQ(Colour(kTileBase + 7), Px(At(5) + 3, At(5) + 3));
}

TEST_F(DrawTest, LightMaskLeavesALightAroundTheHeroAheadOfItInModes2And4) {
  // A colour-only background: lit pixels show it, the rest is dark (palette 16).
  cBackData colour;
  colour.nB01 = 1;
  colour.nB02 = 1;
  colour.nB04 = 77;
  struct Case {
    int mode;
    int dx;        // from the hero's centre (it faces left)
    bool lit;
  } cases[] = {{0, 300, true},  {1, 80, true},   {1, -80, true}, {1, 0, true}, {1, 120, false},
               {2, 80, false},  {2, -100, true}, {3, 150, true}, {4, -180, true}, {4, 150, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mode << " " << c.dx);
    cStageData d = Small();
    d.vCharas[0].nLightMask = static_cast<uint8_t>(c.mode);
    d.vCharas[0].nX = 9;  // hero centre at screen (304, 432)
    d.vBacks.push_back(colour);
    StartSmall(d);
    Pass();
    const cHero& h = stage->Hero();
    const int cx = static_cast<int>(h.screenRect.left) + 16, cy = static_cast<int>(h.screenRect.top) + 16;
    EXPECT_EQ(Colour(c.lit ? 77 : 16), Px(cx + c.dx, cy));
  }
}

TEST_F(DrawTest, AnimatedBlockTileFollowsTheStageClock) {
  cAnimeData a;  // tile 3, then tile 4, a tenth of a second (6 frames) each
  for (int t : {3, 4}) {
    cAnimeFrame f;
    f.nPattern = t;
    f.nDuration = 1;
    f.bLoopMark = t == 3;
    a.vFrames.push_back(f);
  }
  g_db.vAnimes.push_back(a);  // entry 1
  cStageData d = Small();
  cBlockData b = Block(5, 5, 1);
  b.nGraphicKind = 1;
  d.vBlocks.push_back(b);
  StartSmall(d);
  std::vector<int> seen;
  for (int i = 0; i < 14; ++i) {
    Pass(i % 2 == 0);  // only passes that advance move the clock
    seen.push_back(Px(At(5) + 3, At(5) + 3) == Colour(kTileBase + 3) ? 3 : 4);
  }
  // Pass i draws clock (i + 1) / 2: frames 0-5 tile 3, 6-11 tile 4.
  EXPECT_EQ((std::vector<int>{3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 4, 4, 4}), seen);
}

TEST_F(DrawTest, BitmapExceptionSheetHasItsOwnCellSize) {
  Write("bmp/Big.bmp", MakeBmp(96, 48, 8, TestColors(), [](int x, int) { return x < 48 ? 60u : 61u; }));
  cCharaExcData e;
  e.szFile = "Big.bmp";
  e.nE2 = 48;
  e.nE3 = 48;
  g_db.vCharaExcs.push_back(e);  // entry 1
  cStageData d = Small();
  cCharaData c = Chara(10, 13, 2);  // pattern 1: the second 48 × 48 cell
  c.nGraphic = 1;
  c.nGraphicKind = 2;
  d.vCharas.push_back(c);
  StartSmall(d);
  Pass();
  // 48 wide, centred over the 32-pixel cell, standing on its bottom.
  EXPECT_EQ(Colour(61), Px(At(10) - 8, At(13) + 31));
  EXPECT_EQ(Colour(61), Px(At(10) + 39, At(13) - 16));
  EXPECT_EQ(Colour(16), Px(At(10) - 9, At(13) + 20));
}

TEST_F(DrawTest, NextPartLoadsItsOwnBackgroundsAndPictures) {
  Write("bmp/Other.bmp", MakeBmp(32, 32, 8, TestColors(), [](int, int) { return 90u; }));
  cStageData d = Small();
  cBackData b;
  b.nB02 = 1;
  b.szFile = "Back.bmp";
  d.vBacks.push_back(b);
  StartSmall(d);
  Pass();
  EXPECT_EQ(Colour(kBackBase), Px(0, 0));
  // The next part: another background and an own picture, entered from a stage.
  d.vBacks[0].szFile = "Other.bmp";
  cBitmapName own;
  own.szFile = "Other.bmp";
  d.vBitmaps.push_back(own);
  g_stageData = d;
  stage.reset();
  stage = std::make_unique<cStage>();
  g_SceneManager.nPrevScene = SCENE_STAGE;
  stage->Setup();
  Pass();
  EXPECT_EQ(Colour(90), Px(0, 0));
  ASSERT_EQ(1u, stage->draw.ownPictures.size());
  EXPECT_EQ(32, stage->draw.ownPictures[0].nWidth);
  EXPECT_FALSE(Closed());
}

TEST_F(DrawTest, PhaseArguments) {
  StartSmall(Small());
  for (auto& r : stage->rankingResult) r = -1;
  struct Case {
    int phase, subStep;
    bool play, advance, warning;
  } cases[] = {
      {PHASE_PLAY, 0, true, true, true},  {PHASE_PLAY, 2, true, false, false},  // the wait loop
      {PHASE_FADEIN, 0, false, false, false}, {PHASE_BANNER, 0, false, false, false},
      {PHASE_PAUSE, 0, false, false, false},  {PHASE_CLEAR, 0, true, false, false},
      {PHASE_GAMEOVER, 0, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.phase);
    stage->phase = c.phase;
    stage->subStep = c.subStep;
    const cDrawPassArgs a = DrawArgsForPhase(*stage);
    EXPECT_EQ(c.play, a.playPhase);
    EXPECT_EQ(c.advance, a.advanceCounters);
    EXPECT_EQ(c.warning, a.allowWarning);
    EXPECT_TRUE(a.caption);
  }
  // After a clear that reached a ranking place, with manual registration, the
  // prompt takes the caption's place.
  stage->phase = PHASE_CLEAR;
  stage->rankingResult[2] = 0;
  g_optionSettings.nRankingMode = 1;
  EXPECT_FALSE(DrawArgsForPhase(*stage).caption);
  g_optionSettings.nRankingMode = 2;
  EXPECT_TRUE(DrawArgsForPhase(*stage).caption);
  g_optionSettings.nRankingMode = 0;
}

// The same picture on both back ends: blocks over palette colour 16, a layer-1
// block over a chara, a chara facing left drawn from the mirrored twin, a scaled
// mirrored chara and a keyed background in front.
class BothBackEnds : public DrawTest, public ::testing::WithParamInterface<bool> {
 protected:
  bool Accelerated() const override { return GetParam(); }
};

TEST_P(BothBackEnds, SameStagePicture) {
  cStageData d = Small();
  d.vBlocks.push_back(Block(5, 5, 7));
  d.vCharas.push_back(Chara(6, 13, 1, 1));
  d.vBlocks.push_back(Block(6, 13, 9, 1, 0));
  d.vCharas.push_back(Chara(10, 13, 2, 0));
  cCharaData big = Chara(14, 12, 2, 0);
  big.nScale = 2;
  d.vCharas.push_back(big);
  cBackData front;  // in front: an 8 × 8 square in each 64-pixel tile, the rest transparent
  front.nB02 = 1;
  front.nB03 = 1;
  Write("bmp/Front.bmp", MakeBmp(64, 64, 8, TestColors(), [](int x, int y) { return (x < 8 && y < 8) ? 150u : 0u; }));
  front.szFile = "Front.bmp";
  d.vBacks.push_back(front);
  StartSmall(d);
  Pass();
  EXPECT_EQ(Colour(16), Px(300, 44));
  EXPECT_EQ(Colour(kTileBase + 7), Px(At(5) + 3, At(5) + 3));
  EXPECT_EQ(Colour(kTileBase + 9), Px(At(6) + 20, At(13) + 10));
  EXPECT_EQ(Colour(kCellBase + 3), Px(At(10) + 2, At(13) + 10));
  EXPECT_EQ(Colour(kCellBase + 2), Px(At(10) + 29, At(13) + 10));
  const cChara& b = *stage->charas.back();
  const int bx = static_cast<int>(b.screenRect.left), by = static_cast<int>(b.screenRect.top);
  EXPECT_EQ(Colour(kCellBase + 3), Px(bx + 2, by + 60));
  EXPECT_EQ(Colour(kCellBase + 2), Px(bx + 61, by + 2));
  EXPECT_EQ(Colour(150), Px(64 + 3, 64 + 3));  // the front background repeats every 64 pixels
  EXPECT_EQ(Colour(16), Px(64 + 9, 64 + 3));
}

INSTANTIATE_TEST_SUITE_P(Draw, BothBackEnds, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Accelerated" : "Software"; });

}  // namespace

namespace {

// A new attempt (the retry after a death) starts without the notices and the
// screen tint of the one before.
TEST_F(DrawTest, RetryStartsWithoutTheLastAttemptsNoticesAndTint) {
  StartSmall(Small());
  HudPushNotice(*stage, NOTICE_EXTRA_LIFE);
  cScreenOverlayParams tint;
  tint.red = 255;
  tint.strength = 50;
  tint.time = 10;
  HudStartScreenOverlay(*stage, tint);
  ASSERT_EQ(1u, stage->hud.messageList.size());
  ASSERT_TRUE(stage->hud.overlay.running);
  stage->SetStage(1, 0);
  EXPECT_TRUE(stage->hud.messageList.empty());
  EXPECT_FALSE(stage->hud.overlay.running);
}

}  // namespace

namespace {

// What the passes change that the game or a later picture reads.
std::string PassState(cStage& s) {
  std::string o = "charas " + std::to_string(s.charas.size());
  auto chara = [&o](const cChara& c) {
    o += " |" + std::to_string(c.removed) + "," + std::to_string(c.dying) + "," + std::to_string(c.deathDone) + "," +
         std::to_string(c.drawPattern) + "," + std::to_string(c.anime.Entry()) + "," +
         std::to_string(c.anime.Counter()) + "," + std::to_string(c.carrySign) + "," +
         std::to_string(c.hpGaugeFrames) + "," + std::to_string(c.hpGaugeAnime.step) + "," +
         std::to_string(static_cast<int>(c.screenRect.left));
  };
  chara(s.Hero());
  for (const auto& c : s.charas) chara(*c);
  o += " messages " + std::to_string(s.hud.messageList.size());
  for (const auto& m : s.hud.messageList)
    if (const auto* n = dynamic_cast<const cNotice*>(m.get())) o += "," + std::to_string(n->left);
  o += " clock " + std::to_string(s.draw.frame) + " rainbow " + std::to_string(s.hud.rainbowStep);
  return o;
}

TEST_F(DrawTest, PassesWithoutThePictureChangeTheSameState) {
  cStageData d = Small();
  cItemData it;
  it.nGraphicKind = 2;
  it.nGraphic = 5;
  d.vItems.push_back(it);
  d.vCharas.push_back(Chara(6, 13, 1));   // dies
  d.vCharas.push_back(Chara(10, 10, 2));  // carries an item
  d.vCharas.push_back(Chara(14, 13, 2));  // only animates
  auto run = [&](bool draw) {
    StartSmall(d);
    cStageChara& dying = *stage->charas.front();
    dying.dying = 1;
    dying.deathLength = 20;
    cStageChara& carrier = **std::next(stage->charas.begin());
    carrier.item = 1;
    carrier.flying = 1;
    stage->Hero().ChangeHP(-1, 0, 1);  // the gauge shows and animates
    HudPushNotice(*stage, NOTICE_EXTRA_LIFE);
    std::vector<std::string> states;
    for (int i = 0; i < 150; ++i) {
      cDrawPassArgs a;
      a.playPhase = true;
      a.advanceCounters = i % 7 != 3;  // now and then a pass of a wait
      RunStagePass(*stage, a, draw);
      for (auto& c : stage->charas)  // the stage's own count of the death's frames
        if (a.advanceCounters && c->dying && !c->removed) ++c->deathFrames;
      states.push_back(PassState(*stage));
    }
    return states;
  };
  const std::vector<std::string> drawn = run(true);
  const std::vector<std::string> notDrawn = run(false);
  ASSERT_EQ(drawn.size(), notDrawn.size());
  for (size_t i = 0; i < drawn.size(); ++i) ASSERT_EQ(drawn[i], notDrawn[i]) << "pass " << i;
  // The passes did change things: the death played out, the notice ended, the clock ran.
  EXPECT_NE(drawn.front(), drawn.back());
  EXPECT_EQ(std::string::npos, drawn.back().find("messages 1"));
  EXPECT_NE(std::string::npos, drawn.back().find("charas 2"));
}

}  // namespace
