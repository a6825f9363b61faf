// The start dialog on the dialog toolkit: keys, pad (as keys) and mouse reach
// the drawing mode, the check box and the two buttons; start writes the Boot
// file and cancel writes nothing.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/start_dialog.h"
#include "base/shell.h"
#include "ui/dialog.h"
#include "ui/widgets.h"

using namespace k4;

namespace {

class StartDialogView : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() / ("k4startview_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "user_data");
    g_shell.szProjectDir = dir.string() + "/";
  }
  void TearDown() override {
    ResetShell();
    std::filesystem::remove_all(dir);
  }
  bool BootExists() { return std::filesystem::exists(dir / "user_data" / "Boot.dat"); }
  const char* kBoot = "user_data\\Boot.dat";
  std::filesystem::path dir;
};

TEST_F(StartDialogView, KeysChooseTickAndStart) {
  cStartDialog d(cBootSettings{}, kBoot, false, "Game");
  cStartDialogView v = MakeStartDialogView(d);
  ui::cDialog& dlg = *v.pDialog;
  using ui::cEvent;
  using ui::eKey;
  dlg.Handle(cEvent::Key(eKey::Up));     // from the start button to the check box
  dlg.Handle(cEvent::Key(eKey::Space));  // ticked
  dlg.Handle(cEvent::Key(eKey::Up));     // the drawing modes
  dlg.Handle(cEvent::Key(eKey::Right));  // DirectDraw
  EXPECT_EQ(0, d.DrawingMode());
  dlg.Handle(cEvent::Key(eKey::Enter));  // the default button
  ASSERT_TRUE(dlg.Done());
  FinishStartDialogView(v, d);
  EXPECT_TRUE(d.Accepted());
  cBootSettings stored;
  ASSERT_TRUE(stored.LoadFromFile(kBoot));
  EXPECT_EQ(0, stored.nDrawingMode);
  EXPECT_EQ(1, stored.bDoNotAsk);
}

TEST_F(StartDialogView, EscapeAndTheCancelButtonWriteNothing) {
  for (int way = 0; way < 3; ++way) {
    SCOPED_TRACE(way);
    cStartDialog d(cBootSettings{}, kBoot, true, "Game");
    cStartDialogView v = MakeStartDialogView(d);
    ui::cDialog& dlg = *v.pDialog;
    if (way == 0) {
      dlg.Handle(ui::cEvent::Key(ui::eKey::Escape));
    } else if (way == 1) {
      dlg.Handle(ui::cEvent::CloseRequest());
    } else {
      ui::cUiFont font;
      dlg.Layout(font, 640, 480);
      const ui::cRect r = dlg.ButtonRect(1);
      dlg.Handle(ui::cEvent::Mouse(ui::cEvent::eType::MouseDown, r.x + 2, r.y + 2));
      dlg.Handle(ui::cEvent::Mouse(ui::cEvent::eType::MouseUp, r.x + 2, r.y + 2));
    }
    ASSERT_TRUE(dlg.Done());
    FinishStartDialogView(v, d);
    EXPECT_TRUE(d.Closed());
    EXPECT_FALSE(d.Accepted());
    EXPECT_FALSE(BootExists());
  }
}

TEST_F(StartDialogView, MouseOnTheSecondRadioButton) {
  cBootSettings boot;
  cStartDialog d(boot, kBoot, false, "Game");
  cStartDialogView v = MakeStartDialogView(d);
  ui::cUiFont font;
  v.pDialog->Layout(font, 640, 480);
  ui::cCanvas canvas(640, 480);
  v.pDialog->Draw(canvas, font);
  // The group is the first widget: its right half is DirectDraw.
  const ui::cRect& b = v.pDialog->Bounds();
  const int x = b.x + b.w * 3 / 4, y = b.y + 50;
  v.pDialog->Handle(ui::cEvent::Mouse(ui::cEvent::eType::MouseDown, x, y));
  v.pDialog->Handle(ui::cEvent::Mouse(ui::cEvent::eType::MouseUp, x, y));
  EXPECT_EQ(0, d.DrawingMode());
}

}  // namespace
