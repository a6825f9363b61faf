// What the presentation commands leave in a stage: message windows, pictures,
// effect animations, and the music request; on a small stage in memory.
#include <gtest/gtest.h>

#include <map>

#include "base/shell.h"
#include "base/winmsg.h"
#include "data/database.h"
#include "flow/cmd_internal.h"
#include "flow/fake_flow.h"
#include "stage/present.h"
#include "stage_hud/hud_fixture.h"

using namespace k4;
using namespace k4test;

namespace {

// ---------------------------------------------------------------- variable escapes

TEST(MessageText, EscapesBecomeValuesAndOthersStay) {
  // Keyed by scope and number: true is the scope written C or c, false the one written S or s. A
  // variable not listed reads as 0.
  const std::map<std::pair<bool, int>, int32_t> vars = {
      {{true, 3}, 7}, {{true, 1}, -42}, {{false, 2}, 5}, {{false, 255}, 0}, {{true, 9}, 123456}};
  auto value = [&](bool common, int n) {
    auto it = vars.find({common, n});
    return it == vars.end() ? 0 : it->second;
  };
  struct cCase {
    const char* text;
    const char* shown;
  };
  // The plus sign stands in front of the padded field, so 5 in width 3 takes four characters. In
  // "#C3_45 " the 5 replaces the 4, which gives four blanks and the 7, and the blank after it
  // stays. The Shift-JIS case is written as two literals because C and 3 are hex digits and would
  // otherwise be read into the \x23 escape.
  const cCase cases[] = {
      {"#C3_4.", "   7"},           // right-aligned in four, the full stop goes with it
      {"#C3_4Z.", "0007"},          // zero padding
      {"#s2_3p!", "+  5!"},         // the plus sign, the "!" stays
      {"#C1_2", "-42"},             // negative, wider than the width
      {"#S255_3", "  0"},           // the last digit stays
      {"#C3_45 ", "    7 "},        // a later digit replaces the width
      {"x#c3.y", "x7y"},
      {"#C9", "123456"},
      {"#C300.", "#C300."},         // out of range: left as it is
      {"#C0", "#C0"},
      {"#3", "#3"},                 // no scope
      {"#C", "#C"},                 // no number
      {"##C3", "#7"},
      {"\x83\x23" "C3", "\x83\x23" "C3"},  // a trail byte "#" is part of its character
      {"end#", "end#"},
  };
  for (const cCase& c : cases) EXPECT_EQ(c.shown, SubstituteVariables(c.text, value)) << c.text;
}

// ---------------------------------------------------------------- the stage

class Present : public HudTest {
 protected:
  void SetUp() override {
    HudTest::SetUp();
    MarkMainThread();
    Engine(false, 32);
    Start(Small());
    // g_db is global and outlives the test, so its contents are parked here and TearDown puts them
    // back. The fresh object assigned next gives a known empty state, which a moved-from one does
    // not promise.
    savedDb = std::move(g_db);
    g_db = cDatabases{};
    // Entry 0 is a filler, because number 0 in a command means removal; the first usable picture
    // is 1. The effects below follow the same rule.
    g_db.vPictures.push_back(cPictureData{});
    cPictureData pic;
    pic.szFile = "bmp\\Pic.bmp";
    g_db.vPictures.push_back(pic);
    // One flat colour, index 33, over 40 by 20 pixels, so a test can tell the picture's edge from
    // the background by a single pixel.
    WriteFile(dir / "bmp/Pic.bmp", MakeBmp(40, 20, 8, TestColors(), [](int, int) { return 33u; }));
    g_db.vEffects.push_back(cEffectData{});
    cEffectData fx;
    fx.szFile = "bmp\\Fx.bmp";
    fx.nE2 = 16;
    fx.nE3 = 16;
    for (int i = 0; i < 3; ++i) {
      cEffectFrame f;
      f.nPattern = i;
      f.nDuration = 1;
      fx.vFrames.push_back(f);
    }
    g_db.vEffects.push_back(fx);
    // Three cells of 16 pixels side by side in colours 40, 41 and 42, so a pixel's colour tells
    // which pattern was drawn: x 20 gives 40 + 20 / 16 = 41.
    WriteFile(dir / "bmp/Fx.bmp", MakeBmp(48, 16, 8, TestColors(), [](int x, int) { return 40u + x / 16; }));
  }
  void TearDown() override {
    // The stage is destroyed while the test's own database is still in place, and the saved one
    // returns after that.
    stage.reset();
    g_db = std::move(savedDb);
    HudTest::TearDown();
  }
  // Builds a command whose window stays until it is removed; tests that need another mode
  // overwrite MP_MODE afterwards.
  cMessageCommand Message(const char* text, int idOn = 0, int id = 0, int close = 0) {
    cMessageCommand m;
    m.text = text;
    m.p[MP_ID_ON] = idOn;
    m.p[MP_ID] = id;
    m.p[MP_CLOSE] = close;
    m.p[MP_MODE] = SHOW_UNTIL_END;
    return m;
  }
  // Lists the message windows in list order, skipping entries of other kinds; that check is what
  // makes the static_cast valid. The pointers are borrowed from the stage and dangle once a window
  // is removed or replaced.
  std::vector<cMessageWindow*> Windows() {
    std::vector<cMessageWindow*> v;
    for (auto& m : stage->hud.messageList)
      if (m->kind == MESSAGE_KIND) v.push_back(static_cast<cMessageWindow*>(m.get()));
    return v;
  }
  // Plays one frame's worth of presentation: messages are advanced, drawn and retired, then
  // pictures advance and are drawn in two layers, then effects. With advance false it stands for a
  // frame in which the game is held.
  void Pass(bool advance) {
    Args(advance);
    HudAdvanceMessages(*stage);
    HudDrawMessages(*stage);
    HudRetireMessages(*stage);
    AdvanceStagePictures(*stage, stage->draw.args);
    DrawStagePictures(*stage, 0);
    DrawStagePictures(*stage, 1);
    DrawStageEffects(*stage);
  }
  cPictureCommand Picture(int number, int idOn = 0, int id = 0) {
    cPictureCommand c;
    c.number = number;
    c.idOn = idOn;
    c.id = id;
    c.mode = SHOW_UNTIL_END;
    return c;
  }

  cDatabases savedDb;
};

TEST_F(Present, CloseByIdWithoutAWindowDoesNothingAndWithOneRemovesIt) {
  StageMessageCommand(*stage, Message("other", 1, 2));
  // No window has ID 5, so the window with ID 2 must survive this.
  StageMessageCommand(*stage, Message("", 1, 5, 1));
  ASSERT_EQ(1u, Windows().size());
  StageMessageCommand(*stage, Message("ignored", 0, 2, 1));  // close without ID on: nothing
  ASSERT_EQ(1u, Windows().size());
  StageMessageCommand(*stage, Message("", 1, 2, 1));
  EXPECT_TRUE(Windows().empty());
}

TEST_F(Present, ReusedIdKeepsPlaceAndSurfaceForTheSameSizeAndReplacesForAnother) {
  StageMessageCommand(*stage, Message("first", 1, 1));
  StageMessageCommand(*stage, Message("second", 1, 2));
  StageMessageCommand(*stage, Message("third", 1, 3));
  cMessageWindow* before = Windows()[1];
  DDSURFACE* surface = before->surface.lpDDS;
  ASSERT_NE(nullptr, surface);
  // The window and its surface are compared by address: an equal size must reuse both, not build
  // equal ones.
  StageMessageCommand(*stage, Message("SECOND", 1, 2));  // same length, same size
  ASSERT_EQ(3u, Windows().size());
  EXPECT_EQ(before, Windows()[1]);
  EXPECT_EQ(surface, Windows()[1]->surface.lpDDS);
  EXPECT_EQ("SECOND", Windows()[1]->text);
  // The new text needs a wider window, so before may no longer be valid and is not used from here
  // on. The place in the list must still be kept, between "first" and "third".
  StageMessageCommand(*stage, Message("a longer second", 1, 2));
  ASSERT_EQ(3u, Windows().size());
  EXPECT_EQ("a longer second", Windows()[1]->text);
  EXPECT_EQ("first", Windows()[0]->text);
  EXPECT_EQ("third", Windows()[2]->text);
  EXPECT_GT(Windows()[1]->width, Windows()[0]->width);
}

TEST_F(Present, TimedWindowCountsOnlyOnPassesThatAdvanceUnlessItHaltsItself) {
  cMessageCommand m = Message("timed");
  m.p[MP_MODE] = SHOW_TIMED;
  m.p[MP_TIME] = 1;  // 6 frames
  StageMessageCommand(*stage, m);
  // With ID off the second command does not replace the first, so two equal windows count side by
  // side.
  StageMessageCommand(*stage, m);
  Windows()[1]->haltsItself = 1;  // the one holding the game
  // The window that halts itself counts down its 6 frames on these passes and is gone after the
  // seventh. The other one must not have moved from 6.
  for (int i = 0; i < 7; ++i) Pass(false);  // another command halts the game
  ASSERT_EQ(1u, Windows().size());
  EXPECT_EQ(6, Windows()[0]->remaining);
  // Six counted passes use up the time, yet the window is still there; the next one removes it.
  for (int i = 0; i < 6; ++i) Pass(true);
  ASSERT_EQ(1u, Windows().size());
  Pass(true);
  EXPECT_TRUE(Windows().empty());
}

TEST_F(Present, WindowPositionsAndKeepingInside) {
  struct cCase {
    int position, cellX, cellY, dotX, dotY, keep;
    int x, y;  // expected top-left for the window of w × h
  };
  int w = 0, h = 0;
  MessageWindowSize("hello", w, h);
  // A cell is 32 pixels: 2 * 32 + 4 = 68 and 3 * 32 + 5 = 101. The last case asks for 19 * 32 + 30
  // = 638 and 14 * 32 + 30 = 478, which leaves no room for the window, so it is pushed back until
  // it ends at the screen's right and bottom edges.
  const cCase cases[] = {
      {0, 0, 0, 0, 0, 0, 320 - w / 2, 240 - h / 2},
      {7, 2, 3, 4, 5, 0, 68, 101},
      {7, 0, 0, -10, 0, 1, 0, 20},       // kept inside: x 0, y at least 20
      {7, 19, 14, 30, 30, 1, 640 - w, 480 - h},
  };
  for (const cCase& c : cases) {
    // Without this the windows of earlier cases would stay, and Windows()[0] would be the wrong
    // one.
    HudClearMessages(*stage);
    cMessageCommand m = Message("hello");
    m.p[MP_POSITION] = c.position;
    m.p[MP_CELL_X] = c.cellX;
    m.p[MP_CELL_Y] = c.cellY;
    m.p[MP_DOT_X] = c.dotX;
    m.p[MP_DOT_Y] = c.dotY;
    m.p[MP_KEEP_INSIDE] = c.keep;
    m.p[MP_FIXED] = 1;
    StageMessageCommand(*stage, m);
    Pass(true);
    ASSERT_EQ(1u, Windows().size());
    EXPECT_EQ(c.x, Windows()[0]->lastX) << "position " << c.position;
    EXPECT_EQ(c.y, Windows()[0]->lastY) << "position " << c.position;
  }
}

TEST_F(Present, OpeningWindowShowsItsTextAfterTenPasses) {
  cMessageCommand m = Message("opening");
  m.p[MP_MODE] = SHOW_UNTIL_KEY;
  m.p[MP_FIXED] = 1;
  StageMessageCommand(*stage, m);
  cMessageWindow& win = *Windows()[0];
  EXPECT_EQ(1, win.opening);
  // The opening goes on although these passes do not advance the counters. After nine it is still
  // open as a state, and the tenth ends it.
  for (int i = 0; i < 9; ++i) Pass(false);
  EXPECT_EQ(1, win.opening);
  Pass(false);
  EXPECT_EQ(0, win.opening);
}

TEST_F(Present, PictureZeroWithoutIdRemovesAllAndWithIdOnlyThatOne) {
  for (int id : {1, 2, 3}) StagePictureCommand(*stage, Picture(1, 1, id));
  ASSERT_EQ(3, StagePictureCount(*stage));
  StagePictureCommand(*stage, Picture(0, 1, 2));
  ASSERT_EQ(2, StagePictureCount(*stage));
  EXPECT_EQ(1, stage->present.pictures[0]->id);
  EXPECT_EQ(3, stage->present.pictures[1]->id);
  StagePictureCommand(*stage, Picture(0, 1, 9));  // no such ID: nothing
  EXPECT_EQ(2, StagePictureCount(*stage));
  // The same number 0, now with ID off, clears the list whatever the IDs are.
  StagePictureCommand(*stage, Picture(0));
  EXPECT_EQ(0, StagePictureCount(*stage));
}

TEST_F(Present, PictureWithAShownIdTakesItsPlaceAndIsDrawnScaled) {
  StagePictureCommand(*stage, Picture(1, 1, 1));
  StagePictureCommand(*stage, Picture(1, 1, 2));
  cPictureCommand c = Picture(1, 1, 1);
  c.scale = 50;
  c.place.position = PLACE_SCREEN_XY;
  c.place.cellX = 1;
  c.place.dotY = 3;
  c.fixed = 1;
  // ID 1 was shown first, so its replacement must be found at index 0, not at the end.
  StagePictureCommand(*stage, c);
  ASSERT_EQ(2, StagePictureCount(*stage));
  const cPictureShow& p = *stage->present.pictures[0];
  EXPECT_EQ(20, p.width);
  EXPECT_EQ(10, p.height);
  DDClear(DDBackBuffer(), kScreen);
  Pass(true);
  // Cell 1 and dot 3 put the corner at (32, 3), and half of 40 by 20 is 20 by 10. The last pixel
  // inside is therefore (51, 12), and (52, 3) must show the background again.
  EXPECT_EQ(Colour(33), Px(32, 3));
  EXPECT_EQ(Colour(33), Px(32 + 19, 3 + 9));
  EXPECT_EQ(Colour(kScreen), Px(32 + 20, 3));
}

TEST_F(Present, TimedPictureEndsAfterItsFrames) {
  cPictureCommand c = Picture(1);
  c.mode = SHOW_TIMED;
  c.time = 1;
  StagePictureCommand(*stage, c);
  // Held passes do not use up the time, so the full six frames are still left afterwards.
  for (int i = 0; i < 5; ++i) Pass(false);
  EXPECT_EQ(1, StagePictureCount(*stage));
  for (int i = 0; i < 6; ++i) Pass(true);
  EXPECT_EQ(1, StagePictureCount(*stage));
  Pass(true);
  EXPECT_EQ(0, StagePictureCount(*stage));
}

TEST_F(Present, TimedPictureRunsOutWhenNothingIsDrawn) {
  // A run without the picture only advances: the picture leaves on the same frame.
  cPictureCommand c = Picture(1);
  c.mode = SHOW_TIMED;
  c.time = 1;
  StagePictureCommand(*stage, c);
  cDrawPassArgs a;
  a.advanceCounters = true;
  // Six counted frames leave the picture in place and the seventh removes it, the same count as in
  // the test with drawing.
  for (int i = 0; i < 6; ++i) AdvanceStagePictures(*stage, a);
  EXPECT_EQ(1, StagePictureCount(*stage));
  AdvanceStagePictures(*stage, a);
  EXPECT_EQ(0, StagePictureCount(*stage));
}

TEST_F(Present, MissingPictureFileIsReportedAndClosesTheProgram) {
  g_db.vPictures.raw()[1].szFile = "bmp\\Missing.bmp";
  StagePictureCommand(*stage, Picture(1));
  EXPECT_EQ(0, StagePictureCount(*stage));
  EXPECT_NE(std::string::npos, Report().find(SJ("bmp\\Missing.bmp 読み込み失敗！")));
  EXPECT_TRUE(Closed());
}

TEST_F(Present, EffectPlaysItsFramesAtItsPlaceAndLeaves) {
  cEffectCommand c;
  c.number = 1;
  c.place.position = PLACE_SCREEN_XY;
  c.place.cellX = 2;
  c.scale = 100;
  StageEffectCommand(*stage, c);
  ASSERT_EQ(1u, stage->present.effects.size());
  // Three frames of duration 1 last six passes each, 18 together.
  EXPECT_EQ(18, EffectLength(1));
  std::vector<uint32_t> seen;
  // The limit of 30 ends the loop even if the effect stays; the check after it then fails.
  for (int i = 0; i < 30 && !stage->present.effects.empty(); ++i) {
    DDClear(DDBackBuffer(), kScreen);
    Pass(true);
    // Cell 2 starts at x 64, so this looks at the middle of the 16-pixel cell. The pass on which
    // the effect leaves is not recorded, which is why 17 colours are enough below.
    if (!stage->present.effects.empty()) seen.push_back(Px(64 + 8, 8));
  }
  EXPECT_TRUE(stage->present.effects.empty());
  ASSERT_GE(seen.size(), 17u);
  EXPECT_EQ(Colour(40), seen.front());
  EXPECT_EQ(Colour(42), seen.back());
  // Effect 0 clears the command effects.
  StageEffectCommand(*stage, c);
  c.number = 0;
  StageEffectCommand(*stage, c);
  EXPECT_TRUE(stage->present.effects.empty());
}

TEST_F(Present, CharaZoomDrawsTheNaturalSizeAtThirtyTwoAndGrowsAboutTheCentre) {
  InstallStagePresentation();
  DDSURFACEDATA sheet;
  ASSERT_EQ(0, DDCreateSurfaceFromFile(&sheet, "bmp\\Fx.bmp", 1, 32, 0, DTMEMORYTYPE_VIDEO_NORT, nullptr, 0, 0, 0));
  cCellPicture p;
  p.sheet = &sheet;
  // Picks the second cell of the sheet, the one in colour 41.
  p.sx = 16;
  p.w = p.h = 16;
  cChara& c = stage->Hero();
  struct cCase {
    int value, left, size;
  };
  // At 32 the 16-pixel cell keeps its size and place. At 48, which is 16 more, it is expected 16
  // pixels larger, half of that on either side: left 100 - 8 = 92, size 32.
  for (const cCase& k : {cCase{32, 100, 16}, cCase{48, 92, 32}}) {
    const int param[5] = {5, k.value, k.value, 0, 0};
    StartEffectRun(stage->present.charaEffects[c.serial], 11, param, 0, 0, false);
    DDClear(DDBackBuffer(), kScreen);
    Args(true);
    EXPECT_EQ(1, g_stageDrawHooks.charaEffect(*stage, c, p, 100, 100, 16, 16, false));
    EXPECT_EQ(Colour(41), Px(k.left, k.left)) << k.value;
    EXPECT_EQ(Colour(41), Px(k.left + k.size - 1, k.left + k.size - 1)) << k.value;
    EXPECT_EQ(Colour(kScreen), Px(k.left - 1, k.left)) << k.value;
    EXPECT_EQ(Colour(kScreen), Px(k.left + k.size, k.left)) << k.value;
  }
  // The cell picture merely points at the sheet, so the test releases the surface itself.
  DDReleaseSurface(&sheet);
}

TEST_F(Present, MusicZeroAsksTheServiceToStopAndKeepsTheStoredMode) {
  std::vector<std::pair<uintptr_t, intptr_t>> asked;
  int32_t modeSeen = -1;
  // The handler keeps references to asked and modeSeen, which are locals, so it has to be taken
  // out again before the test returns.
  SetServiceHandler(WM_GAME_BGM, [&](uintptr_t w, intptr_t l) {
    asked.emplace_back(w, l);
    modeSeen = g_gameRecord.nStageMusicMode;
    return intptr_t{0};
  });
  // Differs from the 0 in the command, so the temporary value and the restored one can be told
  // apart.
  g_gameRecord.nStageMusicMode = 1;
  cCommand cmd;
  cmd.nKind = CMD_MUSIC;
  cmd.vParams.push_back(0);
  cmd.vParams.push_back(0);
  cCmdRun e;
  e.pCmd = &cmd;
  FakeChara chara;
  ExecMusic(chara, nullptr, e);
  ASSERT_EQ(1u, asked.size());
  EXPECT_EQ(4u, asked[0].first);
  EXPECT_EQ(0, asked[0].second);
  EXPECT_EQ(0, modeSeen);  // the command's loop flag while the request is served
  EXPECT_EQ(1, g_gameRecord.nStageMusicMode);
  SetServiceHandler(WM_GAME_BGM, nullptr);
}

}  // namespace
