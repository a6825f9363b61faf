// The world-map menu on the software back end: saving to a slot, the
// auto-save switch and its message without a slot, back to the title; and the
// title's "つづきから" loading what the menu saved.
#include <gtest/gtest.h>

#include <filesystem>

#include "base/scene.h"
#include "base/shell.h"
#include "data/game_record.h"
#include "data/save_files.h"
#include "data/system_settings.h"
#include "data/world_map_data.h"
#include "gfx/dd.h"
#include "gfx/gfx_fixture.h"
#include "gfx/surface_table.h"
#include "input/input_devices.h"
#include "modes/map_menu.h"
#include "modes/menu_cursor.h"
#include "modes/title.h"

using namespace k4;
using namespace k4test;

namespace {

class MapMenuScene : public cGfxTest {
 protected:
  void SetUp() override {
    cGfxTest::SetUp();
    for (const char* name : {"bmp/Window.bmp", "bmp/Symbol.bmp", "bmp/Accessory.bmp", "bmp/Title.bmp"})
      Write(name, MakeBmp(640, 480, 8, TestColors(), [](int, int) { return 20u; }));
    Write("bmp/GameMode.bmp", MakeBmp(128, 224, 8, TestColors(), [](int, int) { return 30u; }));
    ResetSystemSettings();
    ResetGameRecord();
    g_worldMap = cWorldMap();
    ResetSurfaceTable();
    BuildSurfaceTable();
    LinkMirrorSources();
    Start(false, 32, g_aSurface.data(), g_aSurfaceDesc.data(), NUMBERED_SURFACE_COUNT);
    g_SceneManager = cSceneManager{};
    g_SceneManager.nFadeStep = 90;
    g_MenuCursor.Reset();
    ResetInput();
  }
  void TearDown() override {
    scene.reset();
    DDReleaseArray(g_aSurface.data(), NUMBERED_SURFACE_COUNT);
    ResetSurfaceTable();
    ResetSystemSettings();
    g_SceneManager = cSceneManager{};
    ResetShell();
    cGfxTest::TearDown();
  }
  void Frame(uint16_t dirs = 0, uint16_t buttons = 0) {
    Player1Input().dirFlags = dirs;
    Player1Input().buttons = buttons;
    scene->Update();
  }
  void Enter() {
    scene = std::make_unique<cSceneMapMenu>();
    for (int i = 0; i < 4 && scene->nState != cSceneMapMenu::STATE_MENU; ++i) Frame();
    ASSERT_EQ(cSceneMapMenu::STATE_MENU, scene->nState);
  }
  // Cursor to the menu entry and confirm it.
  void Choose(int row) {
    for (int i = 0; i < row; ++i) Frame(CURSOR_DOWN);
    Frame(0, 1);
    Frame();  // the state's first frame
  }
  bool SlotFile(int n) {
    return std::filesystem::exists(dir / "user_data" / "story" / ("Story0" + std::to_string(n) + ".dat"));
  }
  std::unique_ptr<cSceneMapMenu> scene;
};

TEST_F(MapMenuScene, AutoSaveWithoutASlotSaysWhereToSaveFirst) {
  Enter();
  Choose(MAPMENU_AUTOSAVE);
  EXPECT_EQ(cSceneMapMenu::STATE_AUTOSAVE, scene->nState);
  EXPECT_TRUE(scene->messageOpen);
  EXPECT_EQ(g_systemSettings.Text(STXT_NO_SAVE_SLOT), SJ("保存先が不明です！一度は「セーブ」して下さい！"));
  Frame(0, 1);
  EXPECT_EQ(cSceneMapMenu::STATE_MENU, scene->nState);
  EXPECT_FALSE(scene->messageOpen);
  EXPECT_EQ(0, g_gameRecord.bAutoSave);
  EXPECT_EQ(1, g_MenuCursor.Depth());
  EXPECT_EQ(MAPMENU_AUTOSAVE, g_MenuCursor.Top().row);  // the menu remembers the entry
}

TEST_F(MapMenuScene, SaveThenAutoSaveWriteTheCurrentSlot) {
  g_gameRecord.nMapX = 11;
  Enter();
  Choose(MAPMENU_SAVE);
  ASSERT_EQ(cSceneMapMenu::STATE_SAVE, scene->nState);
  Frame(CURSOR_DOWN);  // slot 2
  Frame(0, 1);
  ASSERT_TRUE(scene->dialogOpen);
  Frame(0, 1);  // "セーブする"
  EXPECT_TRUE(SlotFile(2));
  EXPECT_EQ(1, g_gameRecord.nSaveSlot);
  EXPECT_TRUE(scene->slotList.Used(1));
  Frame(0, 2);  // out of the list
  EXPECT_EQ(cSceneMapMenu::STATE_MENU, scene->nState);
  EXPECT_EQ(1, g_MenuCursor.Depth());

  std::filesystem::remove(dir / "user_data" / "story" / "Story02.dat");
  Choose(MAPMENU_AUTOSAVE);
  ASSERT_TRUE(scene->dialogOpen);
  EXPECT_EQ(1, g_MenuCursor.Top().row);  // on the present setting: off
  Frame(CURSOR_UP);
  Frame(0, 1);  // "オートセーブＯＮ" saves at once
  EXPECT_EQ(1, g_gameRecord.bAutoSave);
  EXPECT_TRUE(SlotFile(2));
  EXPECT_EQ(cSceneMapMenu::STATE_MENU, scene->nState);
}

// A current slot further down the list: the list opens scrolled to it, paging
// moves by nine, and the slot under the cursor is the one written.
TEST_F(MapMenuScene, SaveListOpensOnTheCurrentSlotAndPages) {
  g_gameRecord.nSaveSlot = 20;
  Enter();
  Choose(MAPMENU_SAVE);
  ASSERT_EQ(cSceneMapMenu::STATE_SAVE, scene->nState);
  EXPECT_EQ(20, g_MenuCursor.Top().row);
  EXPECT_EQ(11, scene->slotList.scroll);
  EXPECT_EQ(160 + 16 * 9, g_MenuCursor.Top().y);
  Frame(CURSOR_RIGHT);  // a page down
  EXPECT_EQ(29, g_MenuCursor.Top().row);
  EXPECT_EQ(20, scene->slotList.scroll);
  Frame(0, 1);
  ASSERT_TRUE(scene->dialogOpen);
  Frame(0, 1);
  EXPECT_TRUE(std::filesystem::exists(dir / "user_data" / "story" / "Story30.dat"));
  EXPECT_EQ(29, g_gameRecord.nSaveSlot);
  EXPECT_EQ(29, g_MenuCursor.Top().row);  // back in the list on that slot
}

TEST_F(MapMenuScene, ToTitleAsksFirst) {
  Enter();
  Choose(MAPMENU_TITLE);
  ASSERT_TRUE(scene->dialogOpen);
  EXPECT_EQ(1, g_MenuCursor.Top().row);  // "やっぱりやめる"
  Frame(0, 1);
  EXPECT_EQ(cSceneMapMenu::STATE_MENU, scene->nState);
  Choose(0);  // the cursor stayed on "タイトルへ"
  Frame(CURSOR_UP);
  Frame(0, 1);
  EXPECT_EQ(SCENE_TITLE, g_SceneManager.nNextScene);
  EXPECT_EQ(cSceneMapMenu::STATE_LEAVE, scene->nState);
}

TEST_F(MapMenuScene, ContinueLoadsTheSavedSlot) {
  g_gameRecord.nMapX = 13;
  g_gameRecord.nTotalScore = 70;
  g_gameRecord.nSaveSlot = 0;
  Enter();
  Choose(MAPMENU_SAVE);
  Frame(0, 1);
  Frame(0, 1);
  ASSERT_TRUE(SlotFile(1));
  scene.reset();
  ResetGameRecord();
  g_MenuCursor.Reset();
  g_SceneManager.nTitleChoice = TITLE_CONTINUE;
  auto title = std::make_unique<cSceneTitle>();
  auto frame = [&](uint16_t d, uint16_t b) {
    Player1Input().dirFlags = d;
    Player1Input().buttons = b;
    title->Update();
  };
  for (int i = 0; i < 4 && title->nState != cSceneTitle::STATE_MENU; ++i) frame(0, 0);
  frame(0, 1);
  ASSERT_EQ(cSceneTitle::STATE_SLOTLIST, title->nState);
  EXPECT_TRUE(title->slots.Used(0));
  frame(0, 1);
  EXPECT_EQ(SCENE_WORLDMAP, g_SceneManager.nNextScene);
  EXPECT_EQ(13, g_gameRecord.nMapX);
  EXPECT_EQ(70, g_gameRecord.nTotalScore);
  EXPECT_EQ(0, g_gameRecord.nSaveSlot);
}

}  // namespace
