// The decisions before the display starts: colour depth, window and vertical
// sync with their error messages, the drawing back end with the Boot file and
// the start dialog, and the newest revision of a stage file.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "app/config_rules.h"
#include "app/start_dialog.h"
#include "base/shell.h"
#include "data/boot_settings.h"

using namespace k4;

namespace {

// Checks the choices made before a display exists, using plain settings and facts in place of real
// hardware. DecideDisplayMode gets the configuration and the desktop's facts, writes the settled
// depth and sync back into the configuration and returns the error and window flags.
// ChooseDrawingMode settles the back end from the Boot file or by a callback, which the start
// dialog can supply, and a presenter function plays the user in that dialog. The revision search
// takes its file lookup as a function, so it needs no disk. Each display row lists the inputs
// first and then the expected results.
struct DisplayCase {
  const char* name;
  int direct3D, windowMode, bpp, vsync;
  int desktop;
  bool fullColor;
  int d3dChoice, ddChoice;
  eDisplayError error;
  int bppAfter, vsyncAfter;
  bool window, sizing;
};

// A vsync of 2 is automatic and becomes 1 when accelerated and 0 in software; it is settled even
// for refused modes. A depth of 0 is automatic: a window takes the desktop's depth, while full
// screen follows the Direct3D or DirectDraw choice, where 0 means 32 bits, 1 means 16 and, for
// DirectDraw, 2 means 8. A full colour project turns that last one into 32.
TEST(DisplayMode, DepthWindowAndVerticalSync) {
  using E = eDisplayError;
  const DisplayCase cases[] = {
      // Bpp 24 is refused in every mode; in a window only the general text fits (24 is neither 16 nor 32).
      {"24 accelerated full screen", 1, 0, 24, 2, 32, false, 0, 2, E::Mode, 24, 1, false, false},
      {"24 software full screen", 0, 0, 24, 2, 32, false, 0, 2, E::Mode, 24, 0, false, false},
      {"24 accelerated window", 1, 1, 24, 2, 32, false, 0, 2, E::Mode, 24, 1, true, false},
      {"24 software window", 0, 1, 24, 2, 24, false, 0, 2, E::Mode, 24, 0, true, false},
      // 8 bits: only software full screen with a palette project.
      {"8 software window", 0, 1, 8, 2, 32, false, 0, 2, E::Mode, 8, 0, true, false},
      {"8 software full screen", 0, 0, 8, 2, 32, false, 0, 2, E::None, 8, 0, false, false},
      {"8 software full screen, full colour", 0, 0, 8, 2, 32, true, 0, 2, E::Mode, 8, 0, false, false},
      {"8 accelerated full screen", 1, 0, 8, 2, 32, false, 0, 2, E::Mode, 8, 1, false, false},
      // A window must have the desktop's depth.
      {"16 window on a 32-bit desktop", 0, 1, 16, 2, 32, false, 0, 2, E::WindowDepth, 16, 0, true, false},
      {"32 accelerated window on a 16-bit desktop", 1, 2, 32, 2, 16, false, 0, 2, E::WindowDepth, 32, 1, true, false},
      {"32 window on a 32-bit desktop", 0, 1, 32, 1, 32, false, 0, 2, E::None, 32, 0, true, false},
      // Automatic depth.
      {"auto window takes the desktop", 0, 1, 0, 2, 16, false, 0, 2, E::None, 16, 0, true, false},
      {"auto accelerated, choice 0", 1, 0, 0, 2, 32, false, 0, 2, E::None, 32, 1, false, false},
      {"auto accelerated, choice 1", 1, 0, 0, 2, 32, false, 1, 2, E::None, 16, 1, false, false},
      {"auto software, choice 2", 0, 0, 0, 2, 32, false, 0, 2, E::None, 8, 0, false, false},
      {"auto software, choice 2, full colour", 0, 0, 0, 2, 32, true, 0, 2, E::None, 32, 0, false, false},
      {"auto software, choice 1", 0, 0, 0, 2, 32, false, 0, 1, E::None, 16, 0, false, false},
      {"auto software, choice 0", 0, 0, 0, 2, 32, false, 0, 0, E::None, 32, 0, false, false},
      // Vertical sync and the sizing frame.
      {"software full screen keeps an explicit sync", 0, 0, 32, 1, 32, false, 0, 0, E::None, 32, 1, false, false},
      {"accelerated keeps sync off", 1, 1, 32, 0, 32, false, 0, 0, E::None, 32, 0, true, false},
      {"accelerated sizing window", 1, 2, 32, 2, 32, false, 0, 0, E::None, 32, 1, true, true},
      {"software window 2 has no sizing frame", 0, 2, 32, 2, 32, false, 0, 0, E::None, 32, 0, true, false},
  };
  for (const DisplayCase& c : cases) {
    SCOPED_TRACE(c.name);
    cConfig cfg;
    cfg.nDirect3D = c.direct3D;
    cfg.nWindowMode = c.windowMode;
    cfg.nBpp = c.bpp;
    cfg.nVSync = c.vsync;
    cDisplayFacts facts;
    facts.nDesktopBpp = c.desktop;
    facts.bFullColorProject = c.fullColor;
    facts.nD3DDepthChoice = c.d3dChoice;
    facts.nDDDepthChoice = c.ddChoice;
    // Changes cfg in place, so the depth and sync checks below read cfg and not the returned
    // decision.
    const cDisplayDecision d = DecideDisplayMode(cfg, facts);
    EXPECT_EQ(c.error, d.error);
    EXPECT_EQ(c.bppAfter, cfg.nBpp);
    EXPECT_EQ(c.vsyncAfter, cfg.nVSync);
    EXPECT_EQ(c.window, d.bWindow);
    // The sizing flag is compared only for accepted modes, so that column has no effect in rows
    // with an error.
    if (d.Ok()) {
      EXPECT_EQ(c.sizing, d.bSizingFrame);
    }
  }
}

// The same automatic sync gives 0 for software full screen in the table above; only the old system
// flag turns it into 1.
TEST(DisplayMode, OldSystemsSyncSoftwareFullScreen) {
  cConfig cfg;
  cfg.nDirect3D = 0;
  cfg.nWindowMode = 0;
  cfg.nBpp = 32;
  cfg.nVSync = 2;
  cDisplayFacts facts;
  facts.bOldSystem = true;
  EXPECT_TRUE(DecideDisplayMode(cfg, facts).Ok());
  EXPECT_EQ(1, cfg.nVSync);
}

TEST(DisplayMode, ErrorTexts) {
  EXPECT_STREQ("画面モードが不正です！\nSystem.iniと画面の設定を見直して下さい！", DisplayErrorText(eDisplayError::Mode));
  EXPECT_STREQ("画面モードが不正です！\nウインドウモードではSystem.iniの設定と画面の色の設定を合わせて下さい！",
               DisplayErrorText(eDisplayError::WindowDepth));
  // No error gives an empty string and not a null pointer.
  EXPECT_STREQ("", DisplayErrorText(eDisplayError::None));
}

class DrawingMode : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep parallel runs apart. Anything left under the same name is
    // removed first, so a stale Boot file cannot answer for a test.
    dir = std::filesystem::temp_directory_path() /
          ("k4boot_" + std::to_string(::getpid()) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "user_data");
    g_shell.szProjectDir = dir.string() + "/";
    boot = (dir / "user_data" / "Boot.dat").string();
  }
  void TearDown() override {
    // The presenter is global and would otherwise stay in place for the next test.
    SetStartDialogPresenter(nullptr);
    ResetShell();
    std::filesystem::remove_all(dir);
  }
  // Writes a real Boot file, so the tests go through the same loading path as the program.
  void StoreBoot(int mode, int doNotAsk) {
    cBootSettings b;
    b.nDrawingMode = mode;
    b.bDoNotAsk = doNotAsk;
    ASSERT_TRUE(b.SaveToFile(boot.c_str()));
  }
  std::filesystem::path dir;
  std::string boot;
};

TEST_F(DrawingMode, DoNotAskUsesTheStoredModeWithoutADialog) {
  StoreBoot(0, 1);
  cConfig cfg;
  cfg.nDirect3D = 2;
  int asked = 0;
  // The comma expression counts the call and then accepts. The stored 0 replaces the 2 in the
  // configuration, which is the value that leaves the choice open.
  EXPECT_TRUE(ChooseDrawingMode(cfg, boot.c_str(), [&](cBootSettings&) { return ++asked, true; }));
  EXPECT_EQ(0, asked);
  EXPECT_EQ(0, cfg.nDirect3D);
}

TEST_F(DrawingMode, AskingShowsTheDialogAndCancelEnds) {
  StoreBoot(0, 0);
  cConfig cfg;
  cfg.nDirect3D = 2;
  int asked = 0;
  // Returning false stands for a cancelled dialog and makes the whole choice fail.
  EXPECT_FALSE(ChooseDrawingMode(cfg, boot.c_str(), [&](cBootSettings& b) {
    ++asked;
    EXPECT_EQ(0, b.nDrawingMode);  // the dialog starts from the stored answer
    return false;
  }));
  EXPECT_EQ(1, asked);
  // An explicit back end never asks.
  for (int d3d : {0, 1}) {
    cfg.nDirect3D = d3d;
    EXPECT_TRUE(ChooseDrawingMode(cfg, boot.c_str(), [&](cBootSettings&) { return ++asked, false; }));
    EXPECT_EQ(d3d, cfg.nDirect3D);
  }
  EXPECT_EQ(1, asked);
}

// Both 2 and 3 leave the choice open. With no callback the stored mode is used even though "do not
// ask" is off, and without a usable file the answer is 1.
TEST_F(DrawingMode, NobodyToAskTakesTheStoredOrDefaultAnswer) {
  cConfig cfg;
  cfg.nDirect3D = 2;
  EXPECT_TRUE(ChooseDrawingMode(cfg, boot.c_str(), nullptr));  // no file: Direct3D
  EXPECT_EQ(1, cfg.nDirect3D);
  StoreBoot(0, 0);
  cfg.nDirect3D = 3;
  EXPECT_TRUE(ChooseDrawingMode(cfg, boot.c_str(), nullptr));
  EXPECT_EQ(0, cfg.nDirect3D);
  // A damaged Boot file counts as missing.
  { FILE* f = std::fopen(boot.c_str(), "wb"); std::fputs("garbage", f); std::fclose(f); }
  // Must be set again, since the previous call left 0 here, and an explicit 0 would be kept
  // without consulting the damaged file.
  cfg.nDirect3D = 2;
  EXPECT_TRUE(ChooseDrawingMode(cfg, boot.c_str(), nullptr));
  EXPECT_EQ(1, cfg.nDirect3D);
}

// The presenter runs inside RunStartDialog and operates the dialog as a user would. The first one
// changes both settings before cancelling, which shows that edits alone never reach the file.
TEST_F(DrawingMode, StartWritesTheBootFileCancelWritesNothing) {
  // Cancel: nothing written, the choice fails.
  SetStartDialogPresenter([](cStartDialog& d) {
    d.SelectDrawingMode(0);
    d.ToggleDoNotAsk();
    d.Cancel();
  });
  cBootSettings b;
  EXPECT_FALSE(RunStartDialog(b, boot.c_str(), false, "Game"));
  EXPECT_FALSE(std::filesystem::exists(boot));
  // Start with "do not ask" ticked and DirectDraw chosen.
  SetStartDialogPresenter([](cStartDialog& d) {
    EXPECT_STREQ("ゲーム開始", d.Texts().szStart);
    EXPECT_EQ("Game", d.Caption());
    d.SelectDrawingMode(0);
    d.ToggleDoNotAsk();
    EXPECT_TRUE(d.Start());
  });
  cConfig cfg;
  cfg.nDirect3D = 2;
  // Joins the two halves: the dialog fills in the answer and saves it, and ChooseDrawingMode then
  // copies the chosen mode into the configuration.
  EXPECT_TRUE(ChooseDrawingMode(cfg, boot.c_str(), [&](cBootSettings& answer) {
    return RunStartDialog(answer, boot.c_str(), false, "Game");
  }));
  EXPECT_EQ(0, cfg.nDirect3D);
  cBootSettings stored;
  ASSERT_TRUE(stored.LoadFromFile(boot.c_str()));
  EXPECT_EQ(0, stored.nDrawingMode);
  EXPECT_EQ(1, stored.bDoNotAsk);
  // The next start asks nobody.
  cfg.nDirect3D = 2;
  // The callback would cancel, so success here means that the saved "do not ask" was honoured.
  EXPECT_TRUE(ChooseDrawingMode(cfg, boot.c_str(), [](cBootSettings&) { return false; }));
  EXPECT_EQ(0, cfg.nDirect3D);
}

// The focus order is radio group, "do not ask", start, cancel, and then round to the group again.
// The radio buttons form a single stop, so two steps back from start reach the group and a third
// wraps to cancel.
TEST(StartDialog, KeysMoveTheFocusAndActivateControls) {
  cBootSettings b;
  cStartDialog d(b, "", true, "T");
  EXPECT_STREQ("Start", d.Texts().szStart);
  EXPECT_STREQ("Do not ask this dialog again", d.Texts().szDoNotAsk);
  EXPECT_STREQ("Configure the detail settings at \"System.ini\".", d.Texts().szNote);
  EXPECT_EQ(START_START, d.Focus());  // the default button
  d.FocusNext(-1);
  d.FocusNext(-1);
  EXPECT_EQ(START_DIRECT3D, d.Focus());  // the radio group, at the selected button
  d.FocusNext(-1);
  EXPECT_EQ(START_CANCEL, d.Focus());  // wraps
  d.FocusNext(1);
  d.FocusNext(1);
  EXPECT_EQ(START_DONOTASK, d.Focus());
  d.Activate();
  EXPECT_TRUE(d.DoNotAsk());
  d.FocusNext(1);
  d.Activate();  // start
  EXPECT_TRUE(d.Closed());
  EXPECT_TRUE(d.Accepted());
  // The tick made in the dialog is carried into the settings it hands back.
  EXPECT_EQ(1, d.Boot().bDoNotAsk);
}

// The highest number wins even with gaps: 001, 003 and 007 exist, so the search must not stop at
// the missing 002. Revision 000 counts as a revision, and a path that names 999 may still resolve
// to it.
TEST(NewestRevision, FindsTheHighestExistingRevision) {
  const std::set<std::string> files = {"data/stg4/a.stg4_001", "data/stg4/a.stg4_003", "data/stg4/a.stg4_007",
                                       "./x_002", "data/stg4/b.stg4_000"};
  // Stands in for the disk and matches whole path strings, so the spelling the search builds must
  // be exact.
  auto exists = [&](const std::string& p) { return files.count(p) != 0; };
  struct Case {
    const char* path;
    bool found;
    const char* result;
  } cases[] = {
      {"data/stg4/a.stg4_003", true, "data/stg4/a.stg4_007"},  // a named revision gives the newest
      {"data/stg4/a.stg4", true, "data/stg4/a.stg4_007"},
      {"data/stg4/a.txt", true, "data/stg4/a.stg4_007"},       // the extension is replaced
      {"data/stg4/b.stg4_999", true, "data/stg4/b.stg4_000"},
      {"./x", true, "./x_002"},                                // a dot of a folder is no extension
      {"data/stg4/c.stg4", false, "unchanged"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // A marker value: a failed search must leave the output untouched. For "./x" the result has
    // just the revision added, with no extension put in.
    std::string out = "unchanged";
    EXPECT_EQ(c.found, ResolveNewestRevision(&out, c.path, "stg4", exists));
    EXPECT_EQ(c.result, out);
  }
}

}  // namespace
