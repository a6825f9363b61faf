// "user_data\Window.dat": saved on close in window modes, restored at the next
// start, and kept on the desktop when the desktop got smaller.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/config_window.h"
#include "base/config.h"
#include "base/host.h"
#include "base/shell.h"

using namespace k4;

namespace {

// Checks how a window's place is saved, restored and fitted to the desktop. KeepOnDesktop is tried
// alone on plain numbers; the other tests run save and restore against a fake host, which hands
// out a box and takes one back. The window mode in g_config decides whether save and restore do
// anything, and together with nDirect3D whether the size is restored too. The file lies in a
// temporary project folder made anew for each test.
TEST(WindowPlacement, KeptOnTheDesktop) {
  struct Case {
    const char* name;
    int left, top, width, height;
    int dx, dy, dw, dh;
    int wantLeft, wantTop;
  } cases[] = {
      {"inside stays", 100, 50, 640, 480, 0, 0, 1920, 1080, 100, 50},
      {"right of a smaller desktop", 1500, 700, 640, 480, 0, 0, 1280, 1024, 640, 544},
      {"left and above", -300, -40, 640, 480, 0, 0, 1280, 1024, 0, 0},
      {"larger than the desktop", 10, 10, 2000, 1200, 0, 0, 1280, 1024, 0, 0},
      {"second screen to the left", -1500, 100, 640, 480, -1920, 0, 3840, 1080, -1500, 100},
      {"unknown desktop", 5000, 5000, 640, 480, 0, 0, 0, 0, 5000, 5000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cWindowPlacement p;
    p.nLeft = c.left;
    p.nTop = c.top;
    // For the smaller desktop, 1500 + 640 passes 1280, so left becomes 1280 - 640 = 640, and top
    // becomes 1024 - 480 = 544. The limits count from the desktop's own origin, so -1500 is fine
    // when it starts at -1920. A desktop of size 0 changes nothing.
    KeepOnDesktop(p, c.width, c.height, c.dx, c.dy, c.dw, c.dh);
    EXPECT_EQ(c.wantLeft, p.nLeft);
    EXPECT_EQ(c.wantTop, p.nTop);
  }
}

class FakeWindowHost : public cHost {
 public:
  bool GetWindowPlacement(cWindowBox& b) override { return b = box, true; }
  // Takes the size just when asked to, so that a test can tell from the box whether the restore
  // wanted a resize.
  void SetWindowPlacement(const cWindowBox& b, bool resize) override {
    box.nLeft = b.nLeft, box.nTop = b.nTop, box.bMaximized = b.bMaximized;
    if (resize) box.nWidth = b.nWidth, box.nHeight = b.nHeight;
    // Counted so that a restore that does nothing differs from one that sets the same box again.
    ++sets;
  }
  bool DesktopArea(int& x, int& y, int& w, int& h) override { return x = 0, y = 0, w = dw, h = dh, true; }
  cWindowBox box;
  int sets = 0, dw = 1920, dh = 1080;
};

class WindowFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() / ("k4win_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "user_data");
    g_shell.szProjectDir = dir.string() + "/";
    // The host is a member of the fixture, so TearDown has to unset it before the fixture goes
    // away.
    SetHost(&host);
    g_config = cConfig{};
  }
  void TearDown() override {
    SetHost(nullptr);
    ResetShell();
    ResetConfig();
    std::filesystem::remove_all(dir);
  }
  const char* kPath = "user_data\\Window.dat";
  std::filesystem::path dir;
  FakeWindowHost host;
};

TEST_F(WindowFile, SavedAndRestoredInWindowModesOnly) {
  g_config.nWindowMode = 0;
  host.box = {300, 200, 640, 480, false, false};
  EXPECT_FALSE(SaveWindowPlacement(kPath));  // full screen: nothing
  EXPECT_FALSE(std::filesystem::exists(dir / "user_data" / "Window.dat"));
  g_config.nWindowMode = 1;
  host.box.bMinimized = true;
  EXPECT_FALSE(SaveWindowPlacement(kPath));  // minimised: nothing
  host.box = {300, 200, 800, 600, true, false};
  ASSERT_TRUE(SaveWindowPlacement(kPath));
  cWindowPlacement stored;
  ASSERT_TRUE(stored.LoadFromFile(kPath));
  EXPECT_EQ(300, stored.nLeft);
  EXPECT_EQ(600, stored.nHeight);
  EXPECT_EQ(1, stored.bMaximized);

  // Next start: a fixed window keeps its size; the software back end never resizes.
  host.box = {0, 0, 640, 480, false, false};
  // The file says 800 x 600 and the window is 640 x 480, so a width still at 640 proves that just
  // the place was taken.
  ASSERT_TRUE(RestoreWindowPlacement(kPath));
  EXPECT_EQ(300, host.box.nLeft);
  EXPECT_EQ(200, host.box.nTop);
  EXPECT_EQ(640, host.box.nWidth);
  EXPECT_TRUE(host.box.bMaximized);
  // Accelerated with a sizing frame: the size too.
  g_config.nDirect3D = 1;
  g_config.nWindowMode = 2;
  ASSERT_TRUE(RestoreWindowPlacement(kPath));
  EXPECT_EQ(800, host.box.nWidth);
  EXPECT_EQ(600, host.box.nHeight);
  // A desktop that shrank keeps the window on it.
  host.dw = 1024;
  host.dh = 768;
  stored.nLeft = 900;
  stored.nTop = 700;
  stored.bMaximized = 0;
  ASSERT_TRUE(stored.SaveToFile(kPath));
  ASSERT_TRUE(RestoreWindowPlacement(kPath));
  // The limit uses the restored size, not the old one: 900 + 800 passes 1024, so left becomes 224,
  // and 700 + 600 passes 768, so top becomes 168.
  EXPECT_EQ(1024 - 800, host.box.nLeft);
  EXPECT_EQ(768 - 600, host.box.nTop);
  // Full screen restores nothing.
  g_config.nWindowMode = 0;
  const int sets = host.sets;
  EXPECT_FALSE(RestoreWindowPlacement(kPath));
  EXPECT_EQ(sets, host.sets);
}

TEST_F(WindowFile, MissingOrDamagedFileRestoresNothing) {
  g_config.nWindowMode = 1;
  EXPECT_FALSE(RestoreWindowPlacement(kPath));
  FILE* f = std::fopen((dir / "user_data" / "Window.dat").string().c_str(), "wb");
  std::fputs("not a record", f);
  std::fclose(f);
  EXPECT_FALSE(RestoreWindowPlacement(kPath));
  // Covers both failures above: neither the missing nor the damaged file may get as far as moving
  // the window.
  EXPECT_EQ(0, host.sets);
}

}  // namespace
