// The options scene: its rows, editing with wrapping, cancel, the palette and
// volume applied at once, the music switch and Option.dat written on leaving.
#include <gtest/gtest.h>

#include <filesystem>

#include "audio/bgm.h"
#include "audio/sound.h"
#include "base/scene.h"
#include "base/shell.h"
#include "base/sjis.h"
#include "base/winmsg.h"
#include "data/option_settings.h"
#include "data/project.h"
#include "data/system_settings.h"
#include "gfx/dd.h"
#include "gfx/gfx_fixture.h"
#include "gfx/surface_table.h"
#include "input/input_devices.h"
#include "modes/menu_cursor.h"
#include "modes/options.h"

using namespace k4;
using namespace k4test;

namespace {

TEST(OptionRows, VisibleEntriesFieldsAndValueTexts) {
  std::array<bool, OPTION_ENTRIES> on{};
  // With nothing enabled the list still holds entry 0, so the menu never ends up without a row.
  EXPECT_EQ(std::vector<int>{0}, OptionVisibleEntries(on));
  on[1] = on[5] = true;
  EXPECT_EQ((std::vector<int>{1, 5}), OptionVisibleEntries(on));

  // The ranking mode texts are looked up in g_systemSettings, so the expected name below needs the
  // default settings.
  ResetSystemSettings();
  cOptionSettings o;
  struct Case {
    int entry;
    // Points into o itself, so the test checks which field an entry edits, not just its value.
    // Entries without a number to step have nullptr and a maximum of 0.
    int32_t* field;
    int max;
    std::string text;
  } cases[] = {
      {OPTION_PALETTE, &o.nPaletteVariant, 23, "0"},
      {OPTION_MUSIC, &o.bMusicOn, 1, "ON"},
      {OPTION_VOLUME, &o.nSeVolume, 10, "7"},
      {OPTION_RANKING_MODE, &o.nRankingMode, 3, Utf8ToSjis("手動登録（登録名入力）")},
      {OPTION_RANKING_NAME, nullptr, 0, "aaa"},
      {OPTION_BACK, nullptr, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    // Starts at -1 so that an expected 0 shows OptionField sets the maximum even when it returns
    // nullptr.
    int max = -1;
    EXPECT_EQ(c.field, OptionField(o, c.entry, &max));
    EXPECT_EQ(c.max, max);
    EXPECT_EQ(c.text, OptionValueText(o, c.entry));
  }
  o.bMusicOn = 0;
  EXPECT_EQ("OFF", OptionValueText(o, OPTION_MUSIC));
  g_systemSettings.vRankingModeNames[3] = "";
  o.nRankingMode = 3;
  EXPECT_EQ("", OptionValueText(o, OPTION_RANKING_MODE));  // an empty name shows nothing
  // This test has no fixture to clean up after it, so the emptied name must be put back here.
  ResetSystemSettings();
}

// A step past either end lands on the other one: 0 - 1 gives 23 and 23 + 1 gives 0. With the range
// 0 to 1 a step either way is therefore a toggle, while 4 + 1 inside 0 to 10 is plainly 5.
TEST(OptionRows, ValuesWrap) {
  EXPECT_EQ(23, OptionStep(0, -1, 0, 23));
  EXPECT_EQ(0, OptionStep(23, 1, 0, 23));
  EXPECT_EQ(1, OptionStep(0, -1, 0, 1));
  EXPECT_EQ(5, OptionStep(4, 1, 0, 10));
}

// Clamping takes the nearest end and does not wrap as editing does: 40 becomes 23 and -2 becomes
// 0. The result tells whether anything had to change, so a second call on the repaired values
// returns false.
TEST(OptionFile, DamagedValuesComeBackInRange) {
  cOptionSettings o;
  o.nPaletteVariant = 40;
  o.bMusicOn = -2;
  o.nSeVolume = 11;
  o.nRankingMode = 7;
  EXPECT_TRUE(ClampOptionSettings(o));
  EXPECT_EQ(23, o.nPaletteVariant);
  EXPECT_EQ(0, o.bMusicOn);
  EXPECT_EQ(10, o.nSeVolume);
  EXPECT_EQ(3, o.nRankingMode);
  EXPECT_FALSE(ClampOptionSettings(o));
}

// Drives a real cSceneOption one Update at a time. A test first prepares the global settings, then
// calls Enter to reach the menu, OpenRow and Frame to edit, and LeaveScene to run out the leaving
// fade. The scene, the menu cursor, the scene manager and g_optionSettings are shared through
// globals, so SetUp and TearDown both reset them.
class OptionScene : public cGfxTest {
 protected:
  void SetUp() override {
    cGfxTest::SetUp();
    Write("bmp/Accessory.bmp", MakeBmp(256, 192, 8, TestColors(), [](int x, int) { return x < 80 ? 50u : 60u; }));
    Write("bmp/Window.bmp", MakeBmp(640, 480, 8, TestColors(), [](int, int) { return 20u; }));
    // Leaving the scene writes Option.dat into this folder.
    std::filesystem::create_directories(dir / "user_data");
    ResetSystemSettings();
    ResetSurfaceTable();
    // Start is handed the surface descriptors, so the table has to be built and its mirror sources
    // linked before that call.
    BuildSurfaceTable();
    LinkMirrorSources();
    Start(false, 32, g_aSurface.data(), g_aSurfaceDesc.data(), NUMBERED_SURFACE_COUNT);
    g_SceneManager = cSceneManager{};
    g_SceneManager.nFadeStep = 90;
    // Enter creates the scene directly, without the manager switching to it, so the current scene
    // number is set by hand. LeaveScene watches this number.
    g_SceneManager.nScene = SCENE_OPTIONS;
    g_MenuCursor.Reset();
    ResetInput();
    g_optionSettings = cOptionSettings{};
  }
  void TearDown() override {
    // The scene goes first, while the surfaces and globals it works with still exist.
    scene.reset();
    // Stops a player started by the music test, so that none carries over into the next test.
    BGM_Release();
    DDReleaseArray(g_aSurface.data(), NUMBERED_SURFACE_COUNT);
    ResetSurfaceTable();
    ResetSystemSettings();
    g_optionSettings = cOptionSettings{};
    g_SceneManager = cSceneManager{};
    ResetShell();
    cGfxTest::TearDown();
  }
  // Both inputs are overwritten each time, so a plain Frame() means that nothing is held. Button
  // value 1 confirms and 2 cancels.
  void Frame(uint16_t dirs = 0, uint16_t buttons = 0) {
    Player1Input().dirFlags = dirs;
    Player1Input().buttons = buttons;
    scene->Update();
  }
  void Enter() {
    scene = std::make_unique<cSceneOption>();
    Frame();
    // The bound makes a fade that never ends fail the check below instead of hanging the test.
    for (int i = 0; i < 3 && scene->nState == cSceneOption::STATE_FADEIN; ++i) Frame();
    ASSERT_EQ(cSceneOption::STATE_MENU, scene->nState);
    Frame();  // the menu's first frame
  }
  // Moves the row cursor to a visible row and confirms it.
  void OpenRow(int row) {
    while (g_MenuCursor.Top().row != row) Frame(CURSOR_DOWN);
    // Confirms in a frame of its own with no direction held, so the cursor stays on the row just
    // reached.
    Frame(0, 1);
  }
  // Expects that leaving has already been triggered; it only feeds idle frames, at most 10, until
  // the manager switches scenes.
  void LeaveScene() {
    for (int i = 0; i < 10 && g_SceneManager.nScene == SCENE_OPTIONS; ++i) Frame();
    ASSERT_EQ(SCENE_TITLE, g_SceneManager.nScene);
  }
  std::unique_ptr<cSceneOption> scene;
};

TEST_F(OptionScene, SixRowsEachEditingItsPositionsField) {
  Enter();
  ASSERT_EQ((std::vector<int>{0, 1, 2, 3, 4, 5}), scene->visible);
  // The row labelled "BGM" (position 0) edits the palette variant, "SE" the music switch …
  struct Case {
    int row;
    int32_t* field;
    int32_t after;  // one step up from the default
  } cases[] = {
      {0, &g_optionSettings.nPaletteVariant, 1},
      {1, &g_optionSettings.bMusicOn, 0},  // 1 + 1 wraps to 0
      {2, &g_optionSettings.nSeVolume, 8},
      {3, &g_optionSettings.nRankingMode, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    OpenRow(c.row);
    // Substep 2 is editing a value, substep 1 is choosing a row.
    ASSERT_EQ(2, scene->nSubStep);
    EXPECT_EQ(c.row, scene->nEditEntry);
    Frame(CURSOR_UP);
    EXPECT_EQ(c.after, *c.field);
    Frame(0, 1);  // confirm keeps it
    EXPECT_EQ(1, scene->nSubStep);
    EXPECT_EQ(c.after, *c.field);
    EXPECT_EQ(c.row, g_MenuCursor.Top().row);  // the row cursor stays
  }
  // The sixth row goes back to the title.
  OpenRow(5);
  // Confirming only starts the leaving: the target is in nNextScene, while nScene changes later,
  // after the fade.
  EXPECT_EQ(cSceneOption::STATE_LEAVE, scene->nState);
  EXPECT_EQ(SCENE_TITLE, g_SceneManager.nNextScene);
}

TEST_F(OptionScene, DownOnZeroGivesTheMaximumAndUpOnItZero) {
  // Volume and music default to 7 and 1, so they are zeroed to let all four rows start from 0.
  g_optionSettings.nSeVolume = 0;
  g_optionSettings.bMusicOn = 0;
  Enter();
  struct Case {
    int row;
    int32_t* field;
    int max;
  } cases[] = {{0, &g_optionSettings.nPaletteVariant, 23},
               {1, &g_optionSettings.bMusicOn, 1},
               {2, &g_optionSettings.nSeVolume, 10},
               {3, &g_optionSettings.nRankingMode, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    OpenRow(c.row);
    Frame(CURSOR_DOWN);
    EXPECT_EQ(c.max, *c.field);
    Frame(CURSOR_UP);
    EXPECT_EQ(0, *c.field);
    // Ends the edit; otherwise the Down presses of the next OpenRow would change this value
    // instead of moving the row cursor.
    Frame(0, 1);
  }
}

TEST_F(OptionScene, CancelRestoresTheOldValue) {
  Enter();
  OpenRow(2);
  for (int i = 0; i < 4; ++i) Frame(CURSOR_DOWN);
  // Editing writes straight into g_optionSettings, which is why 7 - 4 = 3 is visible before any
  // confirm. Cancel therefore has to bring back the value held when the edit was opened.
  EXPECT_EQ(3, g_optionSettings.nSeVolume);
  Frame(0, 2);
  EXPECT_EQ(7, g_optionSettings.nSeVolume);
  EXPECT_EQ(1, scene->nSubStep);
  EXPECT_EQ(cSceneOption::STATE_MENU, scene->nState);  // cancel inside an edit stays in the menu
  // Cancel in the menu leaves for the title.
  Frame(0, 2);
  EXPECT_EQ(cSceneOption::STATE_LEAVE, scene->nState);
}

TEST_F(OptionScene, DisabledEntriesAreNotShown) {
  // Has to come before Enter, because the scene's visible list is checked right after it.
  for (int i = 0; i < OPTION_ENTRIES; ++i) g_systemSettings.vOptionMenu[i].bEnabled = (i == 2 || i == 5);
  Enter();
  ASSERT_EQ((std::vector<int>{2, 5}), scene->visible);
  // Rows count visible entries only, so row 0 here is entry 2, the volume.
  OpenRow(0);
  EXPECT_EQ(OPTION_VOLUME, scene->nEditEntry);
  Frame(0, 1);
  Frame(CURSOR_DOWN);
  EXPECT_EQ(1, g_MenuCursor.Top().row);
  Frame(CURSOR_DOWN);
  EXPECT_EQ(0, g_MenuCursor.Top().row);  // wraps
}

TEST_F(OptionScene, LeavingSavesOptionDat) {
  g_optionSettings.szRankingName = "KES";
  Enter();
  OpenRow(2);
  Frame(CURSOR_DOWN);
  Frame(CURSOR_DOWN);
  Frame(0, 1);
  // The cursor still stands on row 2, so it gets to row 0 by going down through 3, 4 and 5 and
  // wrapping.
  OpenRow(0);
  Frame(CURSOR_DOWN);  // 0 → 23
  Frame(0, 1);
  Frame(0, 2);
  LeaveScene();
  EXPECT_EQ(SCENE_OPTIONS, g_SceneManager.nPrevScene);
  // Wipes the values in memory, so the ones checked below can only come from the file.
  g_optionSettings = cOptionSettings{};
  ASSERT_TRUE(LoadOptions(paths::kOption));
  EXPECT_EQ(5, g_optionSettings.nSeVolume);
  EXPECT_EQ(23, g_optionSettings.nPaletteVariant);
  EXPECT_EQ("KES", g_optionSettings.szRankingName);
}

TEST_F(OptionScene, MusicOffReleasesThePlayerUntilTurnedOnAgain) {
  ASSERT_TRUE(BGM_Init(1, g_szDefaultOggNames, g_szDefaultMidiNames, kMusicNumbers));
  Enter();
  OpenRow(1);
  Frame(CURSOR_UP);  // ON → OFF
  Frame(0, 1);
  EXPECT_TRUE(BGM_IsStarted());  // only leaving applies the switch
  Frame(0, 2);
  LeaveScene();
  EXPECT_FALSE(BGM_IsStarted());

  // Back in the options: nothing changes while music stays off.
  g_SceneManager.nScene = SCENE_OPTIONS;
  Enter();
  Frame(0, 2);
  LeaveScene();
  EXPECT_FALSE(BGM_IsStarted());

  // LeaveScene ended with the title as current scene, so the number is set back before each new
  // visit.
  g_SceneManager.nScene = SCENE_OPTIONS;
  Enter();
  OpenRow(1);
  Frame(CURSOR_UP);  // OFF → ON
  Frame(0, 1);
  Frame(0, 2);
  LeaveScene();
  // The test calls BGM_Init only once, at the top; this restart comes from leaving with the switch
  // on.
  EXPECT_TRUE(BGM_IsStarted());
}

TEST_F(OptionScene, DamagedOptionFileKeepsTheDefaults) {
  Write("user_data/Option.dat", {1, 2, 3, 4, 5});
  g_optionSettings.nSeVolume = 7;
  // A file of five bytes is refused as a whole, and the settings in memory stay as they were.
  EXPECT_FALSE(LoadOptions(paths::kOption));
  EXPECT_EQ(7, g_optionSettings.nSeVolume);
  EXPECT_EQ("aaa", g_optionSettings.szRankingName);
}

}  // namespace

TEST_F(OptionScene, FixedNameRowEditsTheNameThroughTheNameEntry) {
  g_optionSettings.szRankingName = "KES";
  std::string offered;
  bool confirm = true;
  // The scene passes the address of the name in wParam. Returning 1 accepts what was written
  // there, and 0 means the dialog was closed without accepting.
  SetServiceHandler(WM_GAME_NAMEENTRY, [&](uintptr_t wParam, intptr_t) -> intptr_t {
    auto* name = reinterpret_cast<std::string*>(wParam);
    if (!name) return 0;
    offered = *name;
    if (!confirm) return 0;
    *name = "ZYX";
    return 1;
  });
  Enter();
  OpenRow(4);
  EXPECT_EQ("KES", offered);  // the dialog starts on the current name
  EXPECT_EQ("ZYX", g_optionSettings.szRankingName);
  confirm = false;  // closed without "OK": the name stays
  Frame();
  OpenRow(4);
  EXPECT_EQ("ZYX", offered);
  EXPECT_EQ("ZYX", g_optionSettings.szRankingName);
  // The handler captures locals of this test by reference, so it must be removed before they go
  // out of scope.
  SetServiceHandler(WM_GAME_NAMEENTRY, nullptr);
}
