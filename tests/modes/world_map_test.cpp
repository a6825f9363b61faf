// The world map scene on the software back end, driven by key input frame by
// frame: walking by cell kind, stage points and the variant their conditions
// show (also from an older map file), entering a stage by stepping on it or by
// confirming, stepping back when it is not taken or was given up, the view
// following the hero, and the auto-save on the way back from a stage.
#include <gtest/gtest.h>

#include <filesystem>

#include "base/msgqueue.h"
#include "base/scene.h"
#include "base/shell.h"
#include "base/winmsg.h"
#include "data/game_record.h"
#include "data/save_files.h"
#include "data/stage.h"
#include "data/system_settings.h"
#include "data/world_map_data.h"
#include "gfx/dd.h"
#include "gfx/gfx_fixture.h"
#include "gfx/surface_table.h"
#include "input/input_devices.h"
#include "modes/menu_cursor.h"
#include "modes/world_map.h"

using namespace k4;
using namespace k4test;

namespace {

// Palette colours of the pictures: cell kind k is drawn in colour 60 + k; stage
// point picture row r in 100 + 2r (not cleared) and 101 + 2r (cleared).
constexpr uint32_t kChipColour = 60, kPointColour = 100, kFill = 16;

class WorldMapScene : public cGfxTest {
 protected:
  void SetUp() override {
    cGfxTest::SetUp();
    Write("bmp/WorldMapChip.bmp", MakeBmp(160, 64, 8, TestColors(), [](int x, int y) {
            return kChipColour + static_cast<uint32_t>(x / 32 + 5 * (y / 32));
          }));
    Write("bmp/WorldEvent.bmp", MakeBmp(64, 128, 8, TestColors(), [](int x, int y) {
            return kPointColour + static_cast<uint32_t>(2 * (y / 32) + x / 32);
          }));
    Write("bmp/WorldBack.bmp", MakeBmp(64, 64, 8, TestColors(), [](int, int) { return 9u; }));
    Write("bmp/Accessory.bmp", MakeBmp(256, 192, 8, TestColors(), [](int, int) { return 50u; }));
    Write("bmp/Window.bmp", MakeBmp(640, 480, 8, TestColors(), [](int, int) { return 20u; }));
    ResetSystemSettings();
    ResetGameRecord();
    g_worldMap = cWorldMap();
    ResetSurfaceTable();
    BuildSurfaceTable();
    LinkMirrorSources();
    Start(false, 32, g_aSurface.data(), g_aSurfaceDesc.data(), NUMBERED_SURFACE_COUNT);
    g_SceneManager = cSceneManager{};
    g_SceneManager.nFadeStep = 90;  // the fades end at once
    g_SceneManager.nPrevScene = SCENE_TITLE;
    g_shell.bWindowAlive = 1;  // messages are queued
    g_MenuCursor.Reset();
    ResetInput();
    Sounds();
    g_gameRecord.nMapX = g_worldMap.nStartX;
    g_gameRecord.nMapY = g_worldMap.nStartY;
  }
  void TearDown() override {
    scene.reset();
    DDReleaseArray(g_aSurface.data(), NUMBERED_SURFACE_COUNT);
    ResetSurfaceTable();
    ResetSystemSettings();
    g_worldMap = cWorldMap();
    ResetGameRecord();
    g_SceneManager = cSceneManager{};
    ResetShell();
    cGfxTest::TearDown();
  }
  void Frame(uint16_t dirs = 0, uint16_t buttons = 0) {
    Player1Input().dirFlags = dirs;
    Player1Input().buttons = buttons;
    scene->Update();
  }
  // Begins the scene and runs the fade; the state it reaches is the test's to check.
  void Enter() {
    scene = std::make_unique<cSceneWorldMap>();
    for (int i = 0; i < 4 && scene->nState <= cSceneWorldMap::STATE_FADEIN; ++i) Frame();
  }
  void EnterWalking() {
    Enter();
    ASSERT_EQ(cSceneWorldMap::STATE_WALK, scene->nState);
  }
  void SetCell(int x, int y, int kind) { g_worldMap.vCells[static_cast<size_t>(g_worldMap.CellIndex(x, y))] = kind; }
  static cPointVariant Stage(int stageNo, const char* file = "data\\stg4\\w.stg4") {
    cPointVariant v;
    v.nStageNo = stageNo;
    v.szStageFile = file;
    return v;
  }
  void AddPoint(int x, int y, std::initializer_list<cPointVariant> variants) {
    cMapPoint p;
    p.nX = x;
    p.nY = y;
    for (const cPointVariant& v : variants) p.vVariants.push_back(v);
    g_worldMap.vPoints.push_back(p);
  }
  // A playable stage file (a hero on a small map) as the newest revision of name.
  void WriteStage(const std::string& name) {
    cStageData d;
    d.nWidth = d.nHeight = 4;
    cCharaData hero;
    hero.nOperator = 0;
    hero.nMaxHP = 1;
    d.vCharas.push_back(hero);
    std::filesystem::create_directories(dir / "data" / "stg4");
    ASSERT_TRUE(d.SaveToFile((dir / "data" / "stg4" / (name + "_001")).c_str()));
  }
  std::vector<int> Sounds() {
    std::vector<int> out;
    MSG m;
    while (MainQueue().Peek(m))
      if (m.message == WM_GAME_PLAYSE) out.push_back(static_cast<int>(m.wParam));
    return out;
  }
  // Colour index of the screen cell (cx, cy), read in its top-left corner.
  uint32_t ScreenCell(int cx, int cy) {
    const uint32_t rgb = DDGetPixelRGB(DDBackBuffer(), cx * 32 + 2, cy * 32 + 2);
    const auto colours = TestColors();
    for (uint32_t i = 0; i < colours.size(); ++i)
      if (colours[i] == rgb) return i;
    return 0xFFFFFFFFu;
  }
  int HeroX() const { return g_gameRecord.nMapX; }
  int HeroY() const { return g_gameRecord.nMapY; }
  std::unique_ptr<cSceneWorldMap> scene;
};

TEST_F(WorldMapScene, NewStoryStartsOnTheStartCellWithTheViewAtTheOrigin) {
  EnterWalking();
  EXPECT_EQ(9, HeroX());
  EXPECT_EQ(7, HeroY());
  EXPECT_EQ(0, scene->viewX);
  EXPECT_EQ(0, scene->viewY);
  EXPECT_EQ(0, g_gameRecord.nMapFacing);
  EXPECT_EQ(kChipColour + 5, ScreenCell(0, 0));  // the default map: every cell of kind 5
  EXPECT_NE(std::string::npos, scene->LogFields().find("\"heroX\":9,\"heroY\":7"));
  EXPECT_NE(std::string::npos, scene->LogFields().find("\"viewX\":0,\"viewY\":0"));
}

// One frame per row: the keys held, where the hero ends and which way he faces.
TEST_F(WorldMapScene, WalkingByCellKindAndKeys) {
  // Cells of each kind around (9, 7): kinds 0-4 refuse the hero, 5-9 let him in.
  for (int kind = 0; kind < 10; ++kind) SetCell(kind, 3, kind);
  struct Step {
    uint16_t dirs;
    int x, y, facing;
    const char* why;
  };
  const Step steps[] = {
      {CURSOR_LEFT | CURSOR_UP, 8, 7, 2, "left and up: left only"},
      {CURSOR_RIGHT | CURSOR_DOWN, 9, 7, 3, "right and down: right only"},
      {CURSOR_UP | CURSOR_DOWN, 9, 6, 1, "up before down"},
      {CURSOR_DOWN, 9, 7, 0, "down"},
      {0, 9, 7, 0, "nothing held"},
  };
  EnterWalking();
  for (const Step& s : steps) {
    Frame(s.dirs);
    EXPECT_EQ(s.x, HeroX()) << s.why;
    EXPECT_EQ(s.y, HeroY()) << s.why;
    EXPECT_EQ(s.facing, g_gameRecord.nMapFacing) << s.why;
  }
  for (int kind = 0; kind < 10; ++kind) {
    g_gameRecord.nMapX = kind;
    g_gameRecord.nMapY = 4;
    Frame(CURSOR_UP);
    EXPECT_EQ(kind < 5 ? 4 : 3, HeroY()) << "kind " << kind;
    EXPECT_EQ(1, g_gameRecord.nMapFacing);
  }
  // The map's edge holds.
  g_gameRecord.nMapX = 0;
  g_gameRecord.nMapY = 14;
  Frame(CURSOR_LEFT);
  Frame(CURSOR_DOWN);
  EXPECT_EQ(0, HeroX());
  EXPECT_EQ(14, HeroY());
}

TEST_F(WorldMapScene, TheViewFollowsTheHero) {
  SetCell(0, 0, 6);
  SetCell(1, 0, 7);
  EnterWalking();
  EXPECT_EQ(kChipColour + 6, ScreenCell(0, 0));
  Frame(CURSOR_LEFT);  // view x -1: the first screen column lies outside the map
  EXPECT_EQ(-1, scene->viewX);
  EXPECT_EQ(kFill, ScreenCell(0, 0));
  EXPECT_EQ(kChipColour + 6, ScreenCell(1, 0));
  Frame(CURSOR_RIGHT);
  Frame(CURSOR_RIGHT);
  EXPECT_EQ(1, scene->viewX);
  EXPECT_EQ(kChipColour + 7, ScreenCell(0, 0));
  Frame(CURSOR_DOWN);
  EXPECT_EQ(1, scene->viewY);
  EXPECT_EQ(kChipColour + 5, ScreenCell(0, 0));
  EXPECT_NE(std::string::npos, scene->LogFields().find("\"viewX\":1,\"viewY\":1"));
}

// Which variant of a point shows, for conditions on a clear flag, a game
// variable and the total score, drawn on the map and found under the hero.
TEST_F(WorldMapScene, StagePointsShowTheirFirstVisibleVariant) {
  struct Case {
    const char* why;
    cPointVariant first;
    int flag, variable, score;
    int shown;  // the variant index shown, -1 none
  };
  cPointVariant needsFlag = Stage(2);
  needsFlag.nNeedsCleared = 3;
  cPointVariant multipleOf0 = Stage(2);
  multipleOf0.nVariable = 4;
  multipleOf0.nComparison = 6;
  cPointVariant notMultipleOf0 = multipleOf0;
  notMultipleOf0.nComparison = 7;
  cPointVariant atLeast5 = Stage(2);
  atLeast5.nVariable = 4;
  atLeast5.nValue = 5;
  atLeast5.nComparison = 2;
  cPointVariant rich = Stage(2);
  rich.nMinTotalScore = 1000;
  const Case cases[] = {
      {"flag not set: the second variant", needsFlag, 0, 0, 0, 1},
      {"flag set: the first", needsFlag, 1, 0, 0, 0},
      {"a multiple of 0: always", multipleOf0, 0, 7, 0, 0},
      {"not a multiple of 0: never", notMultipleOf0, 0, 7, 0, 1},
      {"variable 4 >= 5 fails", atLeast5, 0, 4, 0, 1},
      {"variable 4 >= 5 holds", atLeast5, 0, 5, 0, 0},
      {"total score below the minimum", rich, 0, 0, 999, 1},
      {"total score at the minimum", rich, 0, 0, 1000, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    g_worldMap = cWorldMap();
    ResetGameRecord();
    g_gameRecord.nMapX = 9;
    g_gameRecord.nMapY = 7;
    cPointVariant first = c.first;
    first.nPicture = 1;
    cPointVariant second = Stage(5);
    second.nPicture = 2;
    second.bConfirmOnly = 1;  // standing on it opens nothing
    AddPoint(10, 7, {first, second});
    g_gameRecord.vClearFlags[3] = c.flag;
    g_gameRecord.vVariables[4] = c.variable;
    g_gameRecord.nTotalScore = c.score;
    EnterWalking();
    EXPECT_EQ(kPointColour + 2 * (c.shown == 0 ? 1 : 2), ScreenCell(10, 7));
    Frame(CURSOR_RIGHT);
    EXPECT_EQ(10, HeroX());
    EXPECT_EQ(0, scene->spot.point);
    EXPECT_EQ(c.shown, scene->spot.variant);
  }
  // No variant visible: the point is absent, the ground decides.
  g_worldMap = cWorldMap();
  ResetGameRecord();
  g_gameRecord.nMapX = 9;
  g_gameRecord.nMapY = 7;
  AddPoint(10, 7, {needsFlag});
  SetCell(10, 7, 0);
  EnterWalking();
  EXPECT_EQ(kChipColour, ScreenCell(10, 7));
  Frame(CURSOR_RIGHT);
  EXPECT_EQ(9, HeroX());
  EXPECT_FALSE(scene->spot.Found());
}

TEST_F(WorldMapScene, PointsBlockOrOpenWhateverTheGroundAndShowWhenCleared) {
  cPointVariant wall = Stage(7);
  wall.nKind = 2;
  wall.nPicture = 3;
  AddPoint(8, 7, {wall});
  SetCell(10, 7, 0);  // impassable ground under a confirm-only stage
  cPointVariant stage = Stage(4);
  stage.bConfirmOnly = 1;
  AddPoint(10, 7, {stage});
  g_gameRecord.vClearFlags[4] = 1;
  EnterWalking();
  EXPECT_EQ(kPointColour + 6, ScreenCell(8, 7));
  EXPECT_EQ(kPointColour + 1, ScreenCell(10, 7));  // cleared: the second column
  Frame(CURSOR_LEFT);
  EXPECT_EQ(9, HeroX());
  Frame(CURSOR_RIGHT);
  EXPECT_EQ(10, HeroX());
  EXPECT_EQ(cSceneWorldMap::STATE_WALK, scene->nState);
  Frame(0, 1);  // cleared and not replayable: confirm opens nothing
  EXPECT_EQ(cSceneWorldMap::STATE_WALK, scene->nState);
}

// The stage points of an older map file, which has no minimum total score:
// read from version 208 the point shows, from the current version it waits for
// the score. The walking rules are the same for both.
TEST_F(WorldMapScene, AnOlderMapFileWalksAndShowsItsPoints) {
  for (uint32_t version : {208u, DATA_VERSION}) {
    SCOPED_TRACE(version);
    cWorldMap made;
    made.vCells[static_cast<size_t>(made.CellIndex(8, 7))] = 2;
    cMapPoint p;
    p.nX = 10;
    p.nY = 7;
    cPointVariant v = Stage(1);
    v.bConfirmOnly = 1;
    v.nMinTotalScore = 500;
    p.vVariants.push_back(v);
    made.vPoints.push_back(p);
    std::string bytes;
    {
      const uint32_t saved = g_dwDataVersion;
      g_dwDataVersion = version;
      bytes = made.WriteToBytes();
      g_dwDataVersion = saved;
    }
    g_worldMap = cWorldMap();
    std::string problem;
    ASSERT_TRUE(g_worldMap.ReadFromBytes(bytes, &problem)) << problem;
    ResetGameRecord();
    g_gameRecord.nMapX = 9;
    g_gameRecord.nMapY = 7;
    EnterWalking();
    Frame(CURSOR_LEFT | CURSOR_UP);
    EXPECT_EQ(9, HeroX());  // kind 2: refused, and no move up either
    EXPECT_EQ(7, HeroY());
    Frame(CURSOR_RIGHT);
    EXPECT_EQ(10, HeroX());
    EXPECT_EQ(version < 209, scene->spot.Found());
  }
}

TEST_F(WorldMapScene, SteppingOnAStageAsksAndCancelStepsBack) {
  WriteStage("w.stg4");
  AddPoint(10, 7, {Stage(3)});
  EnterWalking();
  Frame(CURSOR_RIGHT);
  ASSERT_EQ(cSceneWorldMap::STATE_ENTER, scene->nState);
  EXPECT_EQ((std::vector<int>{1}), Sounds());  // decide
  EXPECT_EQ(2, g_MenuCursor.Depth());
  EXPECT_EQ(1, g_MenuCursor.Top().row);  // on "やっぱりやめる"
  Frame(0, 2);                          // cancel
  EXPECT_EQ(cSceneWorldMap::STATE_WALK, scene->nState);
  EXPECT_EQ((std::vector<int>{2}), Sounds());
  EXPECT_EQ(1, g_MenuCursor.Depth());
  EXPECT_EQ(9, HeroX());  // back where he came from
  EXPECT_EQ(0, scene->viewX);

  // Again, and "やっぱりやめる" confirmed: the same.
  Frame(CURSOR_RIGHT);
  ASSERT_EQ(cSceneWorldMap::STATE_ENTER, scene->nState);
  Frame(0, 1);
  EXPECT_EQ(cSceneWorldMap::STATE_WALK, scene->nState);
  EXPECT_EQ(9, HeroX());

  // Again, "ステージに挑む": the stage is set up and the scene leaves for it.
  g_systemSettings.bStoryKeepLives = 0;
  g_systemSettings.vInitialLives[0] = 4;
  Frame(CURSOR_RIGHT);
  Frame(CURSOR_UP);
  EXPECT_EQ(0, g_MenuCursor.Top().row);
  Frame(0, 1);
  EXPECT_EQ(SCENE_STAGE, g_SceneManager.nNextScene);
  EXPECT_EQ(3, g_gameRecord.nStageNo);
  EXPECT_EQ(1, g_gameRecord.nPartNo);
  EXPECT_EQ(4, g_gameRecord.nLivesAtStart);
  EXPECT_EQ("data\\stg4\\w.", g_gameRecord.szStagePath);
  EXPECT_EQ(10, HeroX());
  EXPECT_EQ(9, g_gameRecord.nPrevMapX);
  for (int i = 0; i < 4 && g_SceneManager.nScene != SCENE_STAGE; ++i) Frame();  // the leaving fade
  EXPECT_EQ(SCENE_STAGE, g_SceneManager.nScene);
  EXPECT_EQ(SCENE_WORLDMAP, g_SceneManager.nPrevScene);
}

TEST_F(WorldMapScene, ConfirmOnlyAndReplayableStagesOpenWithTheButton) {
  WriteStage("w.stg4");
  cPointVariant once = Stage(3);
  once.bConfirmOnly = 1;
  AddPoint(10, 7, {once});
  cPointVariant again = Stage(4);
  again.bReplayable = 1;
  AddPoint(8, 7, {again});
  g_gameRecord.vClearFlags[4] = 1;
  EnterWalking();
  Frame(CURSOR_RIGHT);
  EXPECT_EQ(cSceneWorldMap::STATE_WALK, scene->nState);  // confirm only: stepping on opens nothing
  Frame(0, 1);
  ASSERT_EQ(cSceneWorldMap::STATE_ENTER, scene->nState);
  Frame(0, 2);
  EXPECT_EQ(10, HeroX());  // a confirm-only stage keeps the hero on it
  Frame(CURSOR_LEFT);
  Frame(CURSOR_LEFT);
  EXPECT_EQ(8, HeroX());
  EXPECT_EQ(cSceneWorldMap::STATE_WALK, scene->nState);  // cleared: nothing on stepping
  Frame(0, 1);                                           // replayable: confirm opens it
  ASSERT_EQ(cSceneWorldMap::STATE_ENTER, scene->nState);
  Frame(0, 2);
  EXPECT_EQ(8, HeroX());  // cleared: he stays
}

TEST_F(WorldMapScene, AStageFileThatCannotBeReadLeavesOnlyTheWayBack) {
  AddPoint(10, 7, {Stage(3, "data\\stg4\\missing.stg4")});
  EnterWalking();
  Frame(CURSOR_RIGHT);
  ASSERT_EQ(cSceneWorldMap::STATE_ENTER, scene->nState);
  EXPECT_TRUE(scene->enterFailed);
  ASSERT_FALSE(boxes.aText.empty());
  EXPECT_NE(std::string::npos, boxes.aText.back().find("missing.stg4"));
  Frame(CURSOR_UP);
  Frame(0, 1);  // "ステージに挑む" does nothing but close the question
  EXPECT_EQ(cSceneWorldMap::STATE_WALK, scene->nState);
  EXPECT_NE(SCENE_STAGE, g_SceneManager.nNextScene);
  EXPECT_EQ(9, HeroX());
}

// Coming back to the map: from a stage given up ("マップへ戻る") the hero is put
// back on the cell he came from unless the stage is cleared; standing on an open
// stage he is sent into it at once, except from the map menu.
TEST_F(WorldMapScene, ComingBackFromAStageOrTheMenu) {
  WriteStage("w.stg4");
  AddPoint(10, 7, {Stage(3)});
  struct Case {
    const char* why;
    int prevScene, back, cleared;
    int heroX, state;
  };
  const Case cases[] = {
      {"given up, not cleared: one step back", SCENE_STAGE, 1, 0, 9, cSceneWorldMap::STATE_WALK},
      {"given up after it was cleared: stays", SCENE_STAGE, 1, 1, 10, cSceneWorldMap::STATE_WALK},
      {"from the map menu: stays without entering", SCENE_WORLDMAP_MENU, 0, 0, 10, cSceneWorldMap::STATE_WALK},
      {"continued on an open stage: into it", SCENE_TITLE, 0, 0, 10, cSceneWorldMap::STATE_LEAVE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    g_SceneManager.nPrevScene = c.prevScene;
    g_SceneManager.nNextScene = SCENE_WORLDMAP;
    g_gameRecord.nMapX = 10;
    g_gameRecord.nPrevMapX = 9;
    g_gameRecord.nPrevMapY = 7;
    g_gameRecord.bBackFromStage = c.back;
    g_gameRecord.vClearFlags[3] = c.cleared;
    Enter();
    EXPECT_EQ(c.state, scene->nState);
    EXPECT_EQ(c.heroX, HeroX());
    EXPECT_EQ(0, g_gameRecord.bBackFromStage);
    if (c.state == cSceneWorldMap::STATE_LEAVE) {
      EXPECT_EQ(SCENE_STAGE, g_SceneManager.nNextScene);
      EXPECT_EQ(3, g_gameRecord.nStageNo);
    }
  }
}

TEST_F(WorldMapScene, AutoSaveAfterAStageWritesTheSlotWithTheHeroSteppedBack) {
  AddPoint(10, 7, {Stage(3)});
  cGameRecord& g = g_gameRecord;
  g.bAutoSave = 1;
  g.nSaveSlot = 2;
  g.nMapX = 10;
  g.nPrevMapX = 9;
  g.nPrevMapY = 7;
  g.bBackFromStage = 1;
  g.nTotalScore = 321;
  g_SceneManager.nPrevScene = SCENE_STAGE;
  EnterWalking();
  cGameRecord saved;
  ASSERT_TRUE(LoadGameRecordFile(StorySlotPath(2).c_str(), saved));
  EXPECT_EQ(9, saved.nMapX);
  EXPECT_EQ(321, saved.nTotalScore);
  EXPECT_EQ(1, saved.bAutoSave);

  // From the map menu nothing is written.
  std::filesystem::remove(dir / "user_data" / "story" / "Story03.dat");
  g_SceneManager.nPrevScene = SCENE_WORLDMAP_MENU;
  EnterWalking();
  EXPECT_FALSE(std::filesystem::exists(dir / "user_data" / "story" / "Story03.dat"));
}

TEST_F(WorldMapScene, CancelOpensTheMapMenu) {
  EnterWalking();
  Frame(0, 2);
  EXPECT_EQ((std::vector<int>{4}), Sounds());
  EXPECT_EQ(SCENE_WORLDMAP_MENU, g_SceneManager.nNextScene);
  for (int i = 0; i < 4 && g_SceneManager.nScene != SCENE_WORLDMAP_MENU; ++i) Frame();
  EXPECT_EQ(SCENE_WORLDMAP_MENU, g_SceneManager.nScene);
  EXPECT_EQ(SCENE_WORLDMAP, g_SceneManager.nPrevScene);
}

}  // namespace
