// Status window, time digits and warning, gauges, notices, banners and the
// stage menus, drawn on the software back end and read back at chosen points.
#include <gtest/gtest.h>

#include "hud_fixture.h"
#include "data/game_record.h"
#include "data/system_settings.h"

using namespace k4;
using namespace k4test;

namespace {

class Hud : public HudTest {
 protected:
  // Pixels of the font colour (palette 255) in a rectangle.
  int Ink(int x, int y, int w, int h) {
    int n = 0;
    for (int j = y; j < y + h; ++j)
      for (int i = x; i < x + w; ++i) n += Px(i, j) == Colour(255);
    return n;
  }
};

TEST(StatusNumbers, GaugeWidthsAndTheLowRange) {
  struct Fill {
    int value, max, width;
  } fills[] = {{5, 10, 25}, {10, 10, 50}, {11, 10, 50}, {1, 3, 16}, {-1, 10, 0}, {5, 0, 0}, {5, -3, 0}};
  for (const Fill& f : fills) EXPECT_EQ(f.width, GaugeFill(f.value, f.max, 50)) << f.value << "/" << f.max;

  struct Low {
    int threshold, percent, value, max;
    bool low;
  } lows[] = {
      {3, 0, 3, 100, true},   {3, 0, 4, 100, false},  {3, 0, 0, 100, true},    // points: value ≤ t
      {33, 1, 33, 100, true}, {33, 1, 34, 100, false}, {33, 1, 1, 3, true},    // percent: value × 100 / max ≤ t
      {33, 1, 2, 3, false},   {33, 1, 5, 0, false},                          // no maximum: never low
  };
  for (const Low& l : lows) {
    cStatusItem item;
    item.nLowThreshold = l.threshold;
    item.bLowPercent = l.percent;
    EXPECT_EQ(l.low, GaugeLow(item, l.value, l.max)) << l.threshold << " " << l.percent << " " << l.value;
  }
}

TEST(StatusNumbers, EntriesAreSpreadWithEqualGaps) {
  ResetSystemSettings();
  // Icons 5 × 16, total 1234 (4 digits), stage 56 (2), HP and SP gauges, lives infinite ("-", one place).
  auto l = StatusWindowLayout({1234, 56, 5, 0, LIVES_SHOWN_INFINITE}, {0, 0, 10, 0, 0});
  ASSERT_EQ(5u, l.size());
  // Free width 638 − 292 = 346 in 6 gaps of 57.
  const int xs[5] = {58, 195, 300, 423, 546};
  const int values[5] = {64, 32, 50, 50, 16};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(xs[i], l[i].x) << i;
    EXPECT_EQ(16, l[i].captionWidth) << i;
    EXPECT_EQ(values[i], l[i].valueWidth) << i;
  }
  // Hidden entries leave the others more room; a text caption is 16 per character.
  g_systemSettings.vStatusItems[1].bShown = 0;
  g_systemSettings.vStatusItems[3].bShown = 0;
  g_systemSettings.vStatusItems[4].bIcon = 0;  // "人"
  l = StatusWindowLayout({7, 0, 5, 0, 3}, {0, 0, 10, 0, 0});
  ASSERT_EQ(3u, l.size());
  EXPECT_EQ(STATUS_LIVES, l[2].entry);
  // Widths 32 + 66 + 32 = 130; gaps (638 − 130) / 4 = 127.
  EXPECT_EQ(128, l[0].x);
  EXPECT_EQ(128 + 32 + 127, l[1].x);
  EXPECT_EQ(128 + 32 + 127 + 66 + 127, l[2].x);
  // A project with fewer status items shows what it has.
  g_systemSettings.vStatusItems.resize(2);
  EXPECT_EQ(1u, StatusWindowLayout({7, 0, 5, 0, 3}, {0, 0, 10, 0, 0}).size());
  ResetSystemSettings();
}

TEST_F(Hud, StatusWindowDrawsBarIconsGaugesAndADashForInfiniteLives) {
  Engine(false, 32, true);
  Start(Small());
  g_gameRecord.nTotalScore = 1234;
  g_gameRecord.nStageScore = 56;
  g_gameRecord.nLives = LIVES_SHOWN_INFINITE;
  cHero& h = stage->Hero();
  h.hp = 5;
  h.maxHp = 10;
  h.sp = h.maxSp = 0;
  HudDrawStatusWindow(*stage);
  EXPECT_EQ(Colour(kBar), Px(0, 0));
  EXPECT_EQ(Colour(kBar), Px(639, 19));
  EXPECT_EQ(Colour(kScreen), Px(0, 20));
  for (int e = 0; e < 5; ++e) {
    const int x = std::array<int, 5>{58, 195, 300, 423, 546}[static_cast<size_t>(e)];
    EXPECT_EQ(Colour(kIcon + e), Px(x + 8, 3 + 8)) << e;
  }
  // HP 5 of 10: 25 pixels of fill over the frame.
  EXPECT_EQ(Colour(kFill), Px(316 + 24, 11));
  EXPECT_EQ(Colour(kFrameHp), Px(316 + 25, 11));
  // SP without a maximum: the frame alone.
  EXPECT_EQ(Colour(kFrameSp), Px(439, 11));
  // Lives: a dash (ink in the middle rows only), no digits.
  EXPECT_GT(Ink(562, 9, 16, 4), 0);
  EXPECT_EQ(0, Ink(562, 3, 16, 4));
  // With a count the digit reaches the top rows of its cell.
  g_gameRecord.nLives = 8;
  DDClear(DDBackBuffer(), kScreen);
  HudDrawStatusWindow(*stage);
  EXPECT_GT(Ink(546 + 16, 3, 16, 6), 0);
  // The HP gauge in its low range is drawn from the low row.
  g_systemSettings.vStatusItems[2].nLowThreshold = 50;
  g_systemSettings.vStatusItems[2].bLowPercent = 1;
  HudDrawStatusWindow(*stage);
  EXPECT_EQ(Colour(kLowFill), Px(316 + 24, 11));
  // A stage that hides the status window draws nothing.
  DDClear(DDBackBuffer(), kScreen);
  stage->showStatus = 0;
  HudDrawStatusWindow(*stage);
  EXPECT_EQ(Colour(kScreen), Px(0, 0));
}

TEST_F(Hud, TimeDigitsAtTheirPlaceAndTheWarningOncePerSecond) {
  Engine();
  cStageData d = Small();
  d.bTimeLimit = 1;
  d.nTimeLimit = 105;
  d.nTimeWarning = 10;
  Start(d);
  ASSERT_EQ(0, stage->noTimeLimit);
  stage->timeLeft = 105;
  sounds.clear();
  TimePass(true);
  EXPECT_EQ(Colour(kTimeDigit + 1), Px(TIME_X + 16, TIME_Y + 16));
  EXPECT_EQ(Colour(kTimeDigit + 0), Px(TIME_X + 48, TIME_Y + 16));
  EXPECT_EQ(Colour(kTimeDigit + 5), Px(TIME_X + 80, TIME_Y + 16));
  EXPECT_EQ(Colour(kScreen), Px(TIME_X - 1, TIME_Y + 16));
  EXPECT_EQ(Colour(kScreen), Px(TIME_X + 96, TIME_Y + 16));
  // Three digits also below 100.
  stage->timeLeft = 7;
  TimePass(true);
  EXPECT_EQ(Colour(kTimeDigit + 0), Px(TIME_X + 16, TIME_Y + 16));
  EXPECT_EQ(Colour(kTimeDigit + 7), Px(TIME_X + 80, TIME_Y + 16));
  // Warning: sound 13 at the start of each second at or under the threshold, only when allowed.
  sounds.clear();
  const struct {
    int timeLeft;
    bool allow;
  } passes[] = {{11, true}, {10, true}, {10, true}, {9, false}, {9, true}, {9, true}, {1, true}, {0, true}};
  for (const auto& p : passes) {
    stage->timeLeft = p.timeLeft;
    TimePass(p.allow);
  }
  EXPECT_EQ((std::vector<int>{13, 13, 13}), sounds);
  // Without a time limit nothing is drawn.
  DDClear(DDBackBuffer(), kScreen);
  stage->noTimeLimit = 1;
  TimePass(true);
  EXPECT_EQ(Colour(kScreen), Px(TIME_X + 16, TIME_Y + 16));
}

TEST(Gauges, ChangeAnimatesOverSixtyFrames) {
  EXPECT_EQ(10, GaugeAnimatedValue(10, 0, 0));
  EXPECT_EQ(5, GaugeAnimatedValue(10, 0, 30));
  EXPECT_EQ(0, GaugeAnimatedValue(10, 0, 60));
  EXPECT_EQ(0, GaugeAnimatedValue(10, 0, 90));
  EXPECT_EQ(3, GaugeAnimatedValue(0, 6, 30));
}

TEST_F(Hud, GaugeOverACharaShowsForItsTimeAndAnimatesTheChange) {
  Engine();
  Start(Small());
  cHero& h = stage->Hero();
  h.hp = h.maxHp = 10;
  Args(true);
  GaugePass(h);  // nothing shown, the value is known
  const int x = static_cast<int>(h.screenRect.left) + static_cast<int>(h.graphicW) / 2 - 25;
  const int y = static_cast<int>(h.screenRect.top) - 3;
  EXPECT_EQ(Colour(kScreen), Px(x + 10, y));
  h.ChangeHP(-5, 0, 1);
  ASSERT_EQ(GAUGE_SHOW_FRAMES, h.hpGaugeFrames);
  GaugePass(h);
  // The first pass still shows the old value: the full width.
  EXPECT_EQ(Colour(kFill), Px(x + 49, y));
  EXPECT_EQ(Colour(kFill), Px(x, y + 1));
  EXPECT_EQ(Colour(kScreen), Px(x, y + 2));
  for (int i = 0; i < 60; ++i) GaugePass(h);
  EXPECT_EQ(Colour(kFill), Px(x + 24, y));
  EXPECT_EQ(Colour(kFrameHp), Px(x + 25, y));
  // Passes that do not advance leave the display time alone; then it runs out.
  Args(false);
  GaugePass(h);
  EXPECT_EQ(GAUGE_SHOW_FRAMES - 61, h.hpGaugeFrames);
  Args(true);
  for (int i = 0; i < 59; ++i) GaugePass(h);
  EXPECT_EQ(0, h.hpGaugeFrames);
  DDClear(DDBackBuffer(), kScreen);
  GaugePass(h);
  EXPECT_EQ(Colour(kScreen), Px(x + 10, y));
  // SP sits 7 pixels above, in its low colour in the low range.
  h.sp = 1;
  h.maxSp = 10;
  h.spGaugeAnime = {};  // no change to animate
  g_systemSettings.vStatusItems[3].nLowThreshold = 2;
  h.ChangeSP(0, 1);
  GaugePass(h);
  GaugePass(h);
  EXPECT_EQ(Colour(kLowFill), Px(x + 1, y - 4));
  // A dying chara shows no gauge.
  DDClear(DDBackBuffer(), kScreen);
  h.dying = 1;
  GaugePass(h);
  EXPECT_EQ(Colour(kScreen), Px(x + 1, y - 4));
}

TEST_F(Hud, NoticeRisesSevenPixelsAtMostAndStaysWhereItWasFirstDrawn) {
  Engine();
  Start(Small());
  cHero& h = stage->Hero();
  const int x = static_cast<int>(h.screenRect.left) + static_cast<int>(h.graphicW) / 2 - 8;
  const int y = static_cast<int>(h.screenRect.top) - 16;
  cNotice& n = HudPushNotice(*stage, NOTICE_EXTRA_LIFE);
  Args(true);
  MessagesPass();
  EXPECT_EQ(Colour(kLifeSign), Px(x, y));
  EXPECT_EQ(Colour(kLifeSign), Px(x + 15, y + 15));
  EXPECT_EQ(Colour(kScreen), Px(x + 8, y + 16));
  // The hero moves away; the notice does not follow.
  h.screenRect.left += 100;
  h.screenRect.top -= 50;
  std::vector<int> tops;
  for (int i = 0; i < 40 && !stage->hud.messageList.empty(); ++i) {
    tops.push_back(n.DrawnTop());
    EXPECT_EQ(x, n.x);
    MessagesPass();
  }
  // 30 more passes: left 29 … 0, drawn (30 − left) / 4 higher; removed after the last.
  ASSERT_EQ(30u, tops.size());
  EXPECT_EQ(y, tops.front());
  EXPECT_EQ(y - 7, tops.back());
  for (size_t i = 1; i < tops.size(); ++i) EXPECT_LE(tops[i - 1] - tops[i], 1);
  EXPECT_TRUE(stage->hud.messageList.empty());
  // Passes that do not advance keep a notice where it is, unless it halts the game itself.
  cNotice& still = HudPushNotice(*stage, NOTICE_EXTRA_LIFE);
  Args(false);
  for (int i = 0; i < 5; ++i) MessagesPass();
  EXPECT_EQ(NOTICE_FRAMES, still.left);
  still.halts = 1;
  MessagesPass();
  EXPECT_EQ(NOTICE_FRAMES - 1, still.left);
}

TEST_F(Hud, StartBannersShowSeventyNineFramesEach) {
  Engine();
  cStageData d = Small();
  d.bStartBanner = 1;
  d.bStartBanner2 = 1;
  Start(d);
  stage->phase = PHASE_BANNER;
  g_gameRecord.nPartNo = 3;
  std::array<int, 4> shown{};
  int first = -1;
  for (int i = 0; i < 400 && stage->phase == PHASE_BANNER; ++i) {
    const int b = BannerShown(*stage);
    ++shown[static_cast<size_t>(b)];
    if (i == 0) {
      first = b;
      HudDrawPhase(*stage);
      EXPECT_EQ(Colour(kStartBanner), Px(260, 250));
      EXPECT_EQ(Colour(kNumberDigit + 3), Px(384 + 16, 224 + 16));
    }
    stage->PhaseBanner();
  }
  EXPECT_EQ(2, first);
  EXPECT_EQ(79, shown[2]);
  EXPECT_EQ(79, shown[3]);
  EXPECT_EQ(1, shown[0]);
  EXPECT_EQ(PHASE_PLAY, stage->phase);
  // Replay playback shows the replay banner alone.
  stage->SetStage(1, 0);
  stage->phase = PHASE_BANNER;
  g_SceneManager.nTitleChoice = 4;
  EXPECT_EQ(1, BannerShown(*stage));
  DDClear(DDBackBuffer(), kScreen);
  HudDrawPhase(*stage);
  EXPECT_EQ(Colour(kReplayBanner), Px(256 + 64, 224 + 16));
  // The game-over banner when the stage enables it.
  stage->phase = PHASE_GAMEOVER;
  stage->data.bGameOverBanner = 1;
  HudDrawPhase(*stage);
  EXPECT_EQ(Colour(kGameOver), Px(248 + 140, 224 + 16));
}

TEST_F(Hud, PauseMenuHasTwoOrThreeItemsAndTheRetryMenuTwo) {
  Engine(false, 32, true);
  Start(Small());
  struct Case {
    int phase, menuItems, cursor;
    int items;
    std::array<int, 3> texts;
  } cases[] = {
      {PHASE_PAUSE, 2, 1, 2, {19, 20, 21}},
      {PHASE_PAUSE, 3, 2, 3, {19, 20, 21}},
      {PHASE_RETRY, 2, 0, 2, {22, 23, 0}},
  };
  for (const Case& c : cases) {
    stage->phase = c.phase;
    stage->phaseStep = 1;
    stage->menuItems = c.menuItems;
    stage->menuCursor = c.cursor;
    const cStageMenuLayout m = StageMenuLayout(*stage);
    EXPECT_EQ(c.items, m.items);
    EXPECT_EQ(c.texts[0], m.texts[0]);
    EXPECT_EQ(c.texts[1], m.texts[1]);
    if (c.items == 3) {
      EXPECT_EQ(c.texts[2], m.texts[2]);
    }
    DDClear(DDBackBuffer(), kScreen);
    HudDrawPhase(*stage);
    // Every item's text is drawn, nothing below the last; the cursor is on its row.
    for (int i = 0; i < 3; ++i) {
      const int ink = Ink(m.x, m.y + m.pitch * i, 80, m.pitch);
      if (i < c.items) {
        EXPECT_GT(ink, 0) << c.phase << " item " << i;
      } else {
        EXPECT_EQ(0, ink) << c.phase << " item " << i;
      }
    }
    EXPECT_EQ(Colour(kListCursor), Px(m.cursorX + 8, m.y + m.pitch * c.cursor + 8));
  }
  // The entering frame (the phase has not chosen its items yet) and other phases show no menu.
  stage->phaseStep = 0;
  EXPECT_EQ(0, StageMenuLayout(*stage).items);
  stage->phaseStep = 1;
  stage->phase = PHASE_PLAY;
  EXPECT_EQ(0, StageMenuLayout(*stage).items);
}

TEST_F(Hud, CaptionOnlyForCommandLineRuns) {
  Engine(false, 32, true);
  Start(Small());
  stage->draw.args.caption = true;
  HudDrawCaption(*stage);
  EXPECT_EQ(0, Ink(0, 456, 640, 16));
  stage->bStartedFromCommandLine = true;
  HudDrawCaption(*stage);
  const int end = Ink(0, 456, 640, 16);
  EXPECT_GT(end, 0);
  EXPECT_EQ(0, Ink(0, 456, 200, 16));  // centred: the left edge stays clear
  DDClear(DDBackBuffer(), kScreen);
  g_shell.bEditorLaunch = 1;
  HudDrawCaption(*stage);
  EXPECT_GT(Ink(0, 456, 640, 16), 0);
  EXPECT_NE(end, Ink(0, 456, 640, 16));  // the other text
  g_shell.bEditorLaunch = 0;
}

}  // namespace
