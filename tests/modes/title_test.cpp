// The title scene on the software back end: the visible entries, the menu
// window in picture and text mode, the choices and the story slot list.
#include <gtest/gtest.h>

#include "base/scene.h"
#include "base/shell.h"
#include "base/sjis.h"
#include "gfx/surface_table.h"
#include "base/winmsg.h"
#include "gfx/dd.h"
#include "gfx/font_game.h"
#include "gfx/gfx_fixture.h"
#include "input/input_devices.h"
#include "data/game_record.h"
#include "modes/menu_cursor.h"
#include "data/system_settings.h"
#include "modes/title.h"

using namespace k4;
using namespace k4test;

namespace {

TEST(TitleMenu, VisibleEntriesAndWindowSize) {
  std::array<bool, TITLE_ENTRIES> on{};
  EXPECT_EQ(std::vector<int>{0}, TitleVisibleEntries(on));  // none enabled: the first entry
  on[5] = on[6] = true;
  EXPECT_EQ((std::vector<int>{5, 6}), TitleVisibleEntries(on));
  int w = 0, h = 0;
  // Both modes take 32 pixels a row plus 2 for the height: 7 rows give 226 and 2 rows give 66. The
  // width is the picture's 256 + 32 = 288 in picture mode, and 32 * 6 + 34 = 226 in text mode.
  TitleMenuSize(true, 256, 0, 7, &w, &h);
  EXPECT_EQ(288, w);
  EXPECT_EQ(226, h);
  TitleMenuSize(false, 0, 6, 2, &w, &h);
  EXPECT_EQ(32 * 6 + 34, w);
  EXPECT_EQ(66, h);
}

// Runs a real cSceneTitle frame by frame against small generated pictures. Menu switches, the last
// choice and the game record are globals that a test sets before Enter; afterwards it feeds input
// through Frame and reads the scene, the manager or the back buffer. Each picture has its own
// palette colours, so a single pixel tells what was drawn there.
class TitleScene : public cGfxTest {
 protected:
  void SetUp() override {
    cGfxTest::SetUp();
    Write("bmp/Title.bmp", MakeBmp(640, 480, 8, TestColors(), [](int, int) { return 3u; }));
    Write("bmp/GameMode.bmp", MakeBmp(128, 224, 8, TestColors(), [](int, int y) { return 100u + static_cast<uint32_t>(y / 32); }));
    Write("bmp/Accessory.bmp", MakeBmp(256, 192, 8, TestColors(), [](int, int) { return 50u; }));
    Write("bmp/Window.bmp", MakeBmp(640, 480, 8, TestColors(), [](int, int) { return 20u; }));
    ResetSystemSettings();
    ResetGameRecord();
    ResetSurfaceTable();
    // The order matters: Start receives the descriptors that these calls fill in and link.
    BuildSurfaceTable();
    LinkMirrorSources();
    Start(false, 32, g_aSurface.data(), g_aSurfaceDesc.data(), NUMBERED_SURFACE_COUNT);
    g_SceneManager = cSceneManager{};
    g_SceneManager.nFadeStep = 90;  // the fades end at once
    g_MenuCursor.Reset();
    ResetInput();
  }
  void TearDown() override {
    // Destroyed before the surfaces it draws with are released.
    scene.reset();
    DDReleaseArray(g_aSurface.data(), NUMBERED_SURFACE_COUNT);
    ResetSurfaceTable();
    ResetSystemSettings();
    g_SceneManager = cSceneManager{};
    ResetShell();
    cGfxTest::TearDown();
  }
  // Runs frames with the given menu input (direction bits, buttons) on each.
  void Frame(uint16_t dirs = 0, uint16_t buttons = 0) {
    Player1Input().dirFlags = dirs;
    Player1Input().buttons = buttons;
    scene->Update();
  }
  void Enter() {
    scene = std::make_unique<cSceneTitle>();
    Frame();  // begin and the fade
    // Stops as soon as the menu state is reached; the limit turns a stuck fade into a failed check
    // rather than an endless loop.
    for (int i = 0; i < 3 && scene->nState == cSceneTitle::STATE_FADEIN; ++i) Frame();
    ASSERT_EQ(cSceneTitle::STATE_MENU, scene->nState);
  }
  // Switches everything off first, so the result does not depend on the defaults or on an earlier
  // call.
  void Only(std::initializer_list<int> entries) {
    for (int i = 0; i < TITLE_ENTRIES; ++i) g_systemSettings.vTitleMenu[i].bEnabled = 0;
    for (int e : entries) g_systemSettings.vTitleMenu[e].bEnabled = 1;
  }
  uint32_t Pixel(int x, int y) { return DDGetPixelRGB(DDBackBuffer(), x, y); }
  std::unique_ptr<cSceneTitle> scene;
};

TEST_F(TitleScene, PictureMenuIsCentredOn288) {
  g_systemSettings.bTitleMenuPicture = 1;
  for (auto entries : {std::initializer_list<int>{0, 1}, std::initializer_list<int>{0, 1, 2, 3, 4, 5, 6}}) {
    Only(entries);
    Enter();
    // The strips are 128 wide, so centring on 288 puts the left edge at 288 - 64 = 224, however
    // many entries are visible.
    EXPECT_EQ(288 - 64, scene->menuX);
    // Row i of the window shows the strip of the i-th visible entry.
    const int last = static_cast<int>(scene->visible.size()) - 1;
    // Draws the menu once more before the pixels are read, since Enter returns on the frame that
    // reaches the menu state.
    Frame();
    // With two entries, last is 1: the pixel at y = 240 + 32 + 5 = 277 must have colour 101. With
    // seven it is y = 437 and colour 106. One row further down the background has to show.
    EXPECT_EQ(TestColors()[static_cast<size_t>(100 + scene->visible.back())], Pixel(scene->menuX + 40, 240 + 32 * last + 5));
    EXPECT_EQ(TestColors()[3], Pixel(scene->menuX + 40, 240 + 32 * (last + 1) + 5));  // the background below
  }
}

TEST_F(TitleScene, OnlyOptionsAndQuitVisibleFirstOpensOptions) {
  Only({5, 6});
  Enter();
  EXPECT_EQ((std::vector<int>{5, 6}), scene->visible);
  Frame(0, 1);
  EXPECT_EQ(SCENE_OPTIONS, g_SceneManager.nNextScene);
  // The choice is stored as the entry number 5, not as row 0, so it stays meaningful when other
  // entries are switched on or off.
  EXPECT_EQ(5, g_SceneManager.nTitleChoice);
  EXPECT_EQ(cSceneTitle::STATE_LEAVE, scene->nState);
}

TEST_F(TitleScene, CursorReturnsToTheLastChoiceAndWraps) {
  g_SceneManager.nTitleChoice = 4;
  Enter();
  EXPECT_EQ(4, scene->cursor);
  // Rows are 32 pixels apart starting at 240, which puts entry 4 at 368 when all seven are
  // visible.
  EXPECT_EQ(240 + 32 * 4, g_MenuCursor.Top().y);
  Frame(CURSOR_DOWN);
  Frame(CURSOR_DOWN);
  Frame(CURSOR_DOWN);
  EXPECT_EQ(0, scene->cursor);  // 7 entries: 4 → 5 → 6 → 0
  // A choice that is no longer visible puts the cursor on the first entry.
  scene.reset();
  Only({0, 6});
  g_SceneManager.nTitleChoice = 4;
  Enter();
  EXPECT_EQ(0, scene->cursor);
}

TEST_F(TitleScene, NewGameResetsTheRecordAndGoesToTheMap) {
  g_gameRecord.nTotalScore = 500;
  // Index 0 is the play mode a new story starts in. Of the 5 lives one is already in play, which
  // leaves nLives at 4 while nLivesAtStart keeps the 5.
  g_systemSettings.vInitialLives[0] = 5;
  g_systemSettings.vInfiniteLives[0] = 0;
  Enter();
  Frame(0, 1);
  EXPECT_EQ(SCENE_WORLDMAP, g_SceneManager.nNextScene);
  EXPECT_EQ(0, g_SceneManager.nPlayMode);
  EXPECT_EQ(0, g_gameRecord.nTotalScore);
  EXPECT_EQ(5, g_gameRecord.nLivesAtStart);
  EXPECT_EQ(4, g_gameRecord.nLives);
  // Slots count from 0, so -1 means that the new game is not tied to any slot.
  EXPECT_EQ(-1, g_gameRecord.nSaveSlot);
  // Guards the two index accesses that follow.
  ASSERT_GT(g_gameRecord.vClearFlags.size(), 1);
  EXPECT_EQ(1, g_gameRecord.vClearFlags[0]);
  EXPECT_EQ(0, g_gameRecord.vClearFlags[1]);
}

TEST_F(TitleScene, FreePlayWithoutAFileStaysInTheMenu) {
  Only({3, 6});
  Enter();
  Frame(0, 1);  // no stage-file service: the choice counts as cancelled
  EXPECT_EQ(cSceneTitle::STATE_MENU, scene->nState);
  // The play mode is set before the file is chosen, so it stays at 2 even though the choice was
  // cancelled.
  EXPECT_EQ(2, g_SceneManager.nPlayMode);
}

TEST_F(TitleScene, EmptySlotBuzzesAndCancelReturnsToTheMenu) {
  Only({1});
  Enter();
  Frame(0, 1);
  ASSERT_EQ(cSceneTitle::STATE_SLOTLIST, scene->nState);
  // The slot list puts its own cursor on top of the menu's; cancelling removes it again, so the
  // depth goes from 2 back to 1.
  EXPECT_EQ(2, g_MenuCursor.Depth());
  for (const cSlotSummary& s : scene->slots.slots) EXPECT_FALSE(s.used);
  Frame(0, 1);  // an empty slot
  EXPECT_EQ(cSceneTitle::STATE_SLOTLIST, scene->nState);
  // Shows that the list still takes input after the refused confirm.
  Frame(CURSOR_DOWN);
  EXPECT_EQ(1, scene->slotIndex);
  Frame(0, 2);
  EXPECT_EQ(cSceneTitle::STATE_MENU, scene->nState);
  EXPECT_EQ(1, g_MenuCursor.Depth());
}

}  // namespace
