// The challenge list on the software back end: the challenges listed, scrolling
// and paging with the selection of each challenge's stage path, the start of a
// challenge and the refusal of a missing one, the remembered position, the
// ranking window switch and the way back.
#include <gtest/gtest.h>

#include <filesystem>

#include "base/msgqueue.h"
#include "base/scene.h"
#include "base/shell.h"
#include "base/winmsg.h"
#include "data/game_record.h"
#include "data/stage.h"
#include "data/system_settings.h"
#include "gfx/dd.h"
#include "gfx/gfx_fixture.h"
#include "gfx/surface_table.h"
#include "input/input_devices.h"
#include "modes/challenge.h"
#include "modes/menu_cursor.h"

using namespace k4;
using namespace k4test;

namespace {

// Fixture that drives one cSceneChallenge by hand. The state under test is mostly global
// (settings, game record, scene manager, message queue), so a test sets its project values first,
// then calls Enter, then steps with Frame.
class ChallengeList : public cGfxTest {
 protected:
  void SetUp() override {
    cGfxTest::SetUp();
    Write("bmp/Accessory.bmp", MakeBmp(256, 192, 8, TestColors(), [](int, int) { return 50u; }));
    Write("bmp/Window.bmp", MakeBmp(640, 480, 8, TestColors(), [](int, int) { return 20u; }));
    ResetSystemSettings();
    ResetGameRecord();
    ResetSurfaceTable();
    BuildSurfaceTable();
    LinkMirrorSources();
    Start(false, 32, g_aSurface.data(), g_aSurfaceDesc.data(), NUMBERED_SURFACE_COUNT);
    g_SceneManager = cSceneManager{};
    // A big step keeps the fade-in short; Enter allows it at most four updates.
    g_SceneManager.nFadeStep = 90;
    g_SceneManager.nPlayMode = 1;
    g_shell.bWindowAlive = 1;  // messages are queued
    g_MenuCursor.Reset();
    ResetInput();
    MSG m;
    // The queue outlives a test, so messages left in it would otherwise turn up in the first
    // Sounds call.
    while (MainQueue().Peek(m)) {
    }
  }
  void TearDown() override {
    // The scene goes first, while the surfaces and globals it was working with still exist.
    scene.reset();
    DDReleaseArray(g_aSurface.data(), NUMBERED_SURFACE_COUNT);
    ResetSurfaceTable();
    ResetSystemSettings();
    g_SceneManager = cSceneManager{};
    ResetShell();
    cGfxTest::TearDown();
  }
  // Both input fields are overwritten on each call, so Frame() releases everything. Equal calls in
  // a row each count as a new press: ten Frame(CURSOR_DOWN) calls move ten rows.
  void Frame(uint16_t dirs = 0, uint16_t buttons = 0) {
    Player1Input().dirFlags = dirs;
    Player1Input().buttons = buttons;
    scene->Update();
  }
  // The ASSERT only returns from Enter itself; the calling test carries on after a failure.
  void Enter() {
    scene = std::make_unique<cSceneChallenge>();
    Frame();
    for (int i = 0; i < 3 && scene->nState == cSceneChallenge::STATE_FADEIN; ++i) Frame();
    ASSERT_EQ(cSceneChallenge::STATE_LIST, scene->nState);
  }
  // Saves a minimal 4 x 4 stage with just a hero as part 1 of the challenge; number 2 gives
  // c02-1.stg4_001.
  void WriteChallenge(int number) {
    cStageData d;
    d.nWidth = d.nHeight = 4;
    cCharaData hero;
    hero.nOperator = 0;
    hero.nMaxHP = 1;
    d.vCharas.push_back(hero);
    char name[32];
    std::snprintf(name, sizeof name, "data/stg4/c%02d-1.stg4_001", number);
    std::filesystem::create_directories(dir / "data" / "stg4");
    ASSERT_TRUE(d.SaveToFile((dir / name).c_str()));
  }
  // Empties the whole queue and returns the sound numbers in order, dropping other messages.
  // Called for its side effect, it discards earlier sounds so that the next check sees only its
  // own.
  std::vector<int> Sounds() {
    std::vector<int> out;
    MSG m;
    while (MainQueue().Peek(m))
      if (m.message == WM_GAME_PLAYSE) out.push_back(static_cast<int>(m.wParam));
    return out;
  }
  std::unique_ptr<cSceneChallenge> scene;
};

TEST_F(ChallengeList, ListedChallengesFollowTheProject) {
  g_systemSettings.nChallengeCount = 12;
  g_systemSettings.bAllChallengesOpen = 1;
  g_gameRecord.nChallengeOpen = 3;
  EXPECT_EQ(ChallengesListed(), 12);
  g_systemSettings.bAllChallengesOpen = 0;
  EXPECT_EQ(ChallengesListed(), 3);
  // More open challenges than the project has: 50 is cut to 12.
  g_gameRecord.nChallengeOpen = 50;
  EXPECT_EQ(ChallengesListed(), 12);
  EXPECT_EQ(ChallengeFile(7), "data\\stg4\\c07-1.stg4");
}

TEST_F(ChallengeList, ScrollsPagesAndSelectsEachChallengesStage) {
  g_systemSettings.nChallengeCount = 30;
  Enter();
  EXPECT_EQ(scene->count, 30);
  // The path ends at the dot, without the part number that ChallengeFile includes.
  EXPECT_EQ(g_gameRecord.szStagePath, "data\\stg4\\c01.");
  EXPECT_EQ(g_gameRecord.bMultiPart, 1);
  // Ten rows are visible. The cursor counts from 0, so the tenth press goes from row 9 to 10,
  // scrolls top to 1 and leaves the cursor on the window's last line, 9 pitches down.
  for (int i = 0; i < 10; ++i) Frame(CURSOR_DOWN);
  EXPECT_EQ(scene->cursor, 10);
  EXPECT_EQ(scene->top, 1);
  EXPECT_EQ(g_gameRecord.szStagePath, "data\\stg4\\c11.");
  EXPECT_EQ(g_MenuCursor.Top().y, CHALLENGE_LIST_Y + CHALLENGE_PITCH * 9);
  Frame(CURSOR_RIGHT);  // a page down
  EXPECT_EQ(scene->cursor, 19);
  Frame(CURSOR_RIGHT);
  // Pages move by nine: 19 + 9 + 9 would be 37, so the cursor is held at 29 and top at 30 - 10 =
  // 20.
  Frame(CURSOR_RIGHT);  // the last page: the last challenge
  EXPECT_EQ(scene->cursor, 29);
  EXPECT_EQ(scene->top, 20);
  EXPECT_EQ(g_gameRecord.szStagePath, "data\\stg4\\c30.");
  Frame(CURSOR_DOWN);  // the list does not wrap
  EXPECT_EQ(scene->cursor, 29);
}

TEST_F(ChallengeList, StartsAChallengeOrRefusesAMissingOneAndRemembersThePlace) {
  g_systemSettings.nChallengeCount = 5;
  g_systemSettings.vInfiniteLives[1] = 0;
  g_systemSettings.vInitialLives[1] = 4;
  // Only challenge 2 gets a file, which makes challenge 1 the missing one.
  WriteChallenge(2);
  Enter();
  Sounds();
  Frame(0, 1);  // challenge 1 has no file: the buzzer, the list stays
  EXPECT_EQ(Sounds(), std::vector<int>{3});
  EXPECT_EQ(scene->nState, cSceneChallenge::STATE_LIST);
  Frame(CURSOR_DOWN);
  Frame(0, 1);
  EXPECT_EQ(scene->nState, cSceneChallenge::STATE_LEAVE);
  EXPECT_EQ(g_SceneManager.nNextScene, SCENE_STAGE);
  const cGameRecord& g = g_gameRecord;
  EXPECT_EQ(g.szStagePath, "data\\stg4\\c02.");
  EXPECT_EQ(g.nStageNo, 2);
  EXPECT_EQ(g.nPartNo, 1);
  EXPECT_EQ(g.nLivesAtStart, 4);
  // One life is taken off at the start: 4 - 1 = 3.
  EXPECT_EQ(g.nLives, 3);
  // Back in the list, the cursor is where the challenge was started.
  scene.reset();
  // This is a new scene object, so the position must come from state kept outside the scene; row 1
  // is challenge 2.
  Enter();
  EXPECT_EQ(scene->cursor, 1);
  EXPECT_EQ(g_gameRecord.szStagePath, "data\\stg4\\c02.");
}

TEST_F(ChallengeList, RankingWindowSwitchAndTheWayBack) {
  g_systemSettings.nChallengeCount = 5;
  g_SceneManager.bRankingOn = 1;
  g_gameRecord.bRankingVisible = 0;
  Enter();
  Sounds();
  Frame(0, 4);
  EXPECT_EQ(g_gameRecord.bRankingVisible, 1);
  EXPECT_EQ(Sounds(), std::vector<int>{6});
  Frame(0, 4);
  EXPECT_EQ(g_gameRecord.bRankingVisible, 0);
  // Without rankings the third button only hides the window.
  g_SceneManager.bRankingOn = 0;
  // Shown beforehand, so that the press has a window to hide.
  g_gameRecord.bRankingVisible = 1;
  Frame(0, 4);
  EXPECT_EQ(g_gameRecord.bRankingVisible, 0);
  Sounds();
  Frame(0, 2);
  EXPECT_EQ(Sounds(), std::vector<int>{2});
  EXPECT_EQ(g_SceneManager.nNextScene, SCENE_TITLE);
}

}  // namespace
