// The screen colour overlay: its alpha schedule in numbers and what it does to
// the screen on each back end; the colour animation; the hit-box frames.
#include <gtest/gtest.h>

#include "flow/fake_flow.h"
#include "hud_fixture.h"
#include "gfx/color_anim.h"
#include "data/system_settings.h"

using namespace k4;
using namespace k4test;

namespace {

cScreenOverlayParams Params(int strength, int time, int restore = 0, int repeat = 0, int count = 0) {
  cScreenOverlayParams p;
  p.red = 255;
  p.strength = strength;
  p.time = time;
  p.restore = restore;
  p.repeat = repeat;
  p.repeatCount = count;
  return p;
}

// Alphas of n advancing passes and whether the overlay still runs after them.
std::vector<int> Passes(cScreenOverlay& o, int n) {
  std::vector<int> a;
  for (int i = 0; i < n; ++i) a.push_back(ScreenOverlayStep(o, true));
  return a;
}

TEST(ScreenOverlay, NormalRampsToItsStrengthAndStays) {
  cScreenOverlay o;
  ScreenOverlayStart(o, Params(100, 1));  // T = 6 frames
  EXPECT_EQ((std::vector<int>{255, 212, 170, 127, 85, 42, 0, 0, 0}), Passes(o, 9));
  EXPECT_EQ(1, o.running);
  // Half strength ends at 255 − 50 × 2.55, toward zero.
  cScreenOverlay h;
  ScreenOverlayStart(h, Params(50, 1));
  EXPECT_EQ(127, Passes(h, 8).back());
}

TEST(ScreenOverlay, TimeZeroAndStrengthZero) {
  struct Case {
    int strength, time;
    std::vector<int> alphas;
    int runningAfter;
  } cases[] = {
      {100, 0, {0, 0}, 1},            // T = 0: the full strength at once, and it stays
      {40, 0, {153, 153}, 1},
      {0, 0, {255}, 0},               // strength 0 ends at once
      {0, 1, {255, 255, 255, 255, 255, 255, 255}, 0},  // strength 0 ends when c reaches T
  };
  for (const Case& c : cases) {
    cScreenOverlay o;
    ScreenOverlayStart(o, Params(c.strength, c.time));
    EXPECT_EQ(c.alphas, Passes(o, static_cast<int>(c.alphas.size()))) << c.strength << " " << c.time;
    EXPECT_EQ(c.runningAfter, o.running) << c.strength << " " << c.time;
  }
}

TEST(ScreenOverlay, PassesThatDoNotAdvanceKeepTheCounter) {
  cScreenOverlay o;
  ScreenOverlayStart(o, Params(100, 1));
  ScreenOverlayStep(o, true);
  ScreenOverlayStep(o, true);
  EXPECT_EQ(170, ScreenOverlayStep(o, false));
  EXPECT_EQ(170, ScreenOverlayStep(o, false));
  EXPECT_EQ(170, ScreenOverlayStep(o, true));
  EXPECT_EQ(127, ScreenOverlayStep(o, true));
}

TEST(ScreenOverlay, RestoreFadesBackFromWhereItIsWithTheSameColour) {
  cScreenOverlay o;
  ScreenOverlayStart(o, Params(100, 1));
  Passes(o, 5);  // drawn alpha 85
  ASSERT_EQ(85, o.alpha);
  cScreenOverlayParams back = Params(0, 1, 1);
  back.red = 0;
  back.blue = 200;  // a restore keeps the colour it returns from
  ScreenOverlayStart(o, back);
  EXPECT_EQ(255, o.red);
  EXPECT_EQ(0, o.blue);
  EXPECT_EQ(100, o.strength);
  // A0 + (c / T)(255 − A0) with A0 = 85, then it ends at T.
  EXPECT_EQ((std::vector<int>{85, 113, 141, 170, 198, 226, 255}), Passes(o, 7));
  EXPECT_EQ(0, o.running);
  EXPECT_EQ(255, o.alpha);
}

TEST(ScreenOverlay, ParametersOutsideTheirRangesAreHeldIn) {
  cScreenOverlay o;
  cScreenOverlayParams p = Params(250, 2147483647);
  p.red = 300;
  p.green = -5;
  ScreenOverlayStart(o, p);
  EXPECT_EQ(255, o.red);
  EXPECT_EQ(0, o.green);
  EXPECT_EQ(100, o.strength);
  EXPECT_GT(o.frames, 0);
  EXPECT_EQ(255, ScreenOverlayStep(o, true));
  ScreenOverlayStart(o, Params(50, -3));  // a negative time counts as 0
  EXPECT_EQ(0, o.frames);
  EXPECT_EQ(127, ScreenOverlayStep(o, true));
}

TEST(ScreenOverlay, RestoreWhileIdleDoesNothing) {
  cScreenOverlay o;
  ScreenOverlayStart(o, Params(0, 2, 1));
  EXPECT_EQ(0, o.running);
  EXPECT_EQ(255, ScreenOverlayStep(o, true));
  // Nor after an overlay has ended.
  ScreenOverlayStart(o, Params(0, 0));
  Passes(o, 1);
  ASSERT_EQ(0, o.running);
  ScreenOverlayStart(o, Params(0, 1, 1));
  EXPECT_EQ(0, o.running);
}

TEST(ScreenOverlay, RepeatRampsThenShowsThePlainScreenAndCountsRepeats) {
  cScreenOverlay o;
  ScreenOverlayStart(o, Params(100, 1, 0, 1, 2));
  // Two ramps of T = 6 frames, each followed by one plain frame; then it ends.
  const std::vector<int> ramp = {255, 212, 170, 127, 85, 42, 255};
  std::vector<int> both = ramp;
  both.insert(both.end(), ramp.begin(), ramp.end());
  EXPECT_EQ(both, Passes(o, 14));
  EXPECT_EQ(2, o.repeatsDone);
  EXPECT_EQ(0, o.running);
  // A repeat count of 0 ends after the first ramp.
  cScreenOverlay one;
  ScreenOverlayStart(one, Params(100, 1, 0, 1, 0));
  Passes(one, 7);
  EXPECT_EQ(0, one.running);
}

class OverlayDrawing : public HudTest {};

TEST_F(OverlayDrawing, SoftwareAtThirtyTwoBitsSwitchesTheOverlayOff) {
  Engine(false, 32);
  Start(Small());
  HudStartScreenOverlay(*stage, Params(100, 0));
  OverlayPass(false);  // passes that do not advance do nothing
  EXPECT_EQ(1, stage->hud.overlay.running);
  OverlayPass(true);
  EXPECT_EQ(0, stage->hud.overlay.running);
  EXPECT_EQ(Colour(kScreen), Px(100, 100));
}

TEST_F(OverlayDrawing, EightBitSoftwareBlendsThePaletteAndPutsItBack) {
  Engine(false, 8);
  Start(Small());
  const PALETTEENTRY stored = g_aPalette[40];
  HudStartScreenOverlay(*stage, Params(100, 1));  // red, T = 6
  for (int i = 0; i < 4; ++i) OverlayPass(true);
  // Drawn alpha 127: entry 40 halfway to red.
  const PALETTEENTRY e = g_aDisplayPalette[40];
  EXPECT_EQ((255 * (256 - 127) + stored.peRed * 127) >> 8, e.peRed);
  EXPECT_EQ((stored.peGreen * 127) >> 8, e.peGreen);
  // Fading back: the stored palette is on the display again when it ends.
  HudStartScreenOverlay(*stage, Params(0, 1, 1));
  for (int i = 0; i < 10; ++i) OverlayPass(true);
  EXPECT_EQ(0, stage->hud.overlay.running);
  EXPECT_EQ(stored.peRed, g_aDisplayPalette[40].peRed);
  EXPECT_EQ(stored.peGreen, g_aDisplayPalette[40].peGreen);
}

TEST_F(OverlayDrawing, AcceleratedTintsTheFrameOnEveryPass) {
  Engine(true, 32);
  Start(Small());
  HudStartScreenOverlay(*stage, Params(100, 0));  // full red at once
  OverlayPass(false);
  DDPresent(60);
  EXPECT_EQ(0xFF0000u, Px(320, 240));
  EXPECT_EQ(1, stage->hud.overlay.running);
  // With the virtual back buffer on, the picture being built there is tinted.
  DDSetVirtualBackBuffer(true);
  DDClear(DDBackBuffer(), kScreen);
  HudStartScreenOverlay(*stage, Params(0, 1, 1));  // back, from full red
  OverlayPass(true);
  DDSetVirtualBackBuffer(false);
  EXPECT_EQ(0xFF0000u, Px(320, 240));
  DDClear(DDBackBuffer(), kScreen);
  OverlayPass(true);  // c = 1 of 6: 1/6 of the way back
  DDPresent(60);
  const uint32_t p = Px(320, 240);
  EXPECT_NE(0xFF0000u, p);
  EXPECT_NE(Colour(kScreen), p);
  EXPECT_GT((p >> 16) & 255u, 200u);
}

TEST_F(OverlayDrawing, ColourAnimationLevelsBounceBetweenTheLimits) {
  Engine(true, 32);
  Start(Small());
  g_systemSettings.nColorAnimSpeed = 100;
  ResetColorAnimation();
  std::vector<int> levels;
  for (int i = 0; i < 7; ++i) {
    HudStepColorAnimation(*stage);
    levels.push_back(g_colorAnim.levels[0]);
  }
  // 100, 200, (300 not taken: falls) 200, 100, (0 not taken: rises) 100 …
  EXPECT_EQ((std::vector<int>{100, 200, 200, 100, 100, 200, 200}), levels);
  EXPECT_EQ(0xFFC8C8C8u, HudAnimatedColor(*stage, 1));
  EXPECT_EQ(0xFFC80032u, HudAnimatedColor(*stage, 7));
  // The ninth colour moved on to green after its first rise and fall.
  EXPECT_EQ(0xFF00C800u, HudAnimatedColor(*stage, 9));
  EXPECT_EQ(0u, HudAnimatedColor(*stage, 0));
}

TEST_F(OverlayDrawing, EightBitColourAnimationRotatesGroupsEverySixthCall) {
  Engine(false, 8);
  Start(Small());
  g_systemSettings.bColorAnim = 1;
  ResetColorAnimation();
  PALETTEENTRY before[256];
  std::copy(g_aPalette, g_aPalette + 256, before);
  for (int i = 0; i < 5; ++i) HudStepColorAnimation(*stage);
  EXPECT_EQ(before[208].peRed, g_aPalette[208].peRed);
  HudStepColorAnimation(*stage);
  for (int g = 0; g < 8; ++g) {
    const int b = 208 + 4 * g;
    EXPECT_EQ(before[b].peRed, g_aPalette[b + 1].peRed) << g;
    EXPECT_EQ(before[b + 3].peRed, g_aPalette[b].peRed) << g;
  }
  EXPECT_EQ(before[207].peRed, g_aPalette[207].peRed);
  EXPECT_EQ(g_aPalette[209].peRed, g_aDisplayPalette[209].peRed);
}

TEST(HitFrames, RainbowCyclesThroughThirtyTwoSteps) {
  for (int s = 0; s < RAINBOW_STEPS; ++s) EXPECT_EQ(208 + s, HitFrameColor(7, s));
  EXPECT_EQ(208, HitFrameColor(7, RAINBOW_STEPS));
  for (int c = 0; c < 7; ++c) EXPECT_EQ(208 + 4 * c, HitFrameColor(c, 5));
}

TEST_F(OverlayDrawing, HitFramesDrawTheHeroBoxAsAFrameOrAFilledBox) {
  Engine(false, 32);
  cStageData d = Small();
  d.nHeroBoxShow = 2;  // "枠のみ表示"
  d.nHeroBoxColor = 7;  // "虹"
  Start(d);
  cHero& h = stage->Hero();
  const int x = static_cast<int>(h.left - stage->scrollX.pos), y = static_cast<int>(h.top - stage->scrollY.pos);
  const int w = static_cast<int>(h.width), hh = static_cast<int>(h.height);
  Args(true);
  HitFramesPass();
  EXPECT_EQ(Colour(208), Px(x, y));
  EXPECT_EQ(Colour(208), Px(x + w - 1, y + hh - 1));
  EXPECT_EQ(Colour(kScreen), Px(x + w / 2, y + hh / 2));
  // The next pass is the next rainbow step; a filled box covers the middle.
  stage->data.nHeroBoxShow = 1;
  HitFramesPass();
  EXPECT_EQ(Colour(209), Px(x + w / 2, y + hh / 2));
}

}  // namespace

namespace {

// The flow command "画面の色を変更" starts the overlay of the running stage with its eight parameters.
TEST_F(OverlayDrawing, TheTintCommandStartsTheOverlayOfTheRunningStage) {
  k4test::FakeChara c;
  cCommand cmd = k4test::Cmd(CMD_TINT, 0, 0, {10, 20, 30, 60, 0, 2, 1, 3});
  cCmdRun e;
  e.pCmd = &cmd;
  ExecuteCommand(c, nullptr, e);  // no stage: nothing happens
  Engine(false, 32);
  Start(Small());
  ASSERT_EQ(stage.get(), g_pCurStage);
  ExecuteCommand(c, nullptr, e);
  const cScreenOverlay& o = stage->hud.overlay;
  EXPECT_EQ(1, o.running);
  EXPECT_EQ(10, o.red);
  EXPECT_EQ(20, o.green);
  EXPECT_EQ(30, o.blue);
  EXPECT_EQ(60, o.strength);
  EXPECT_EQ(12, o.frames);
  EXPECT_EQ(OVERLAY_REPEAT, o.mode);
  EXPECT_EQ(3, o.repeatCount);
}

}  // namespace
