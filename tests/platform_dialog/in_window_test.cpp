// Questions and error boxes inside the game's window: SDL events in (keys,
// mouse), the answer out, the picture on the window, from the main thread and
// from a worker thread that asks the main thread.
#include <gtest/gtest.h>
#include <SDL.h>

#include <atomic>
#include <thread>

#include "base/host.h"
#include "gfx/dd.h"
#include "gfx/gfx_glue.h"
#include "gfx/gfx_fixture.h"
#include "base/shell.h"
#include "base/winmsg.h"
#include "platform/dialog_sdl.h"
#include "platform/gfx_platform.h"
#include "platform/sdl_host.h"
#include "ui/message_box.h"

namespace k4 {
namespace {

void PushKey(SDL_Scancode sc) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.scancode = sc;
  SDL_PushEvent(&e);
  e.type = SDL_KEYUP;
  SDL_PushEvent(&e);
}

void PushClick(int x, int y) {
  SDL_Event e{};
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.x = x;
  e.button.y = y;
  e.button.clicks = 1;
  SDL_PushEvent(&e);
  e.type = SDL_MOUSEBUTTONUP;
  SDL_PushEvent(&e);
}

class InWindowDialog : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(PlatformStartup(false));
    ASSERT_TRUE(PlatformCreateMainWindow());
    GfxInstallPlatform(PlatformWindow());
  }
  static void TearDownTestSuite() {
    UninstallInWindowDialogs();
    GfxUninstallPlatform();
    PlatformShutdown();
  }
  void SetUp() override {
    ResetShell();
    MarkMainThread();
    InstallInWindowDialogs();
    g_nHeadlessAnswer = IDYES;  // what the log fallback would answer: never the dialog's answer here
    SetHost(&m_host);
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  }
  void TearDown() override {
    SetHost(nullptr);
    g_nHeadlessAnswer = IDNO;
  }

  cSdlHost m_host{false};
};

TEST_F(InWindowDialog, KeysAnswerOnTheMainThreadAndTheBoxIsOnTheWindow) {
  struct Case {
    std::vector<SDL_Scancode> keys;
    uint32_t style;
    int answer;
  };
  const std::vector<Case> cases = {
      {{SDL_SCANCODE_RETURN}, MB_YESNO, IDYES},
      {{SDL_SCANCODE_RIGHT, SDL_SCANCODE_RETURN}, MB_YESNO, IDNO},
      {{SDL_SCANCODE_ESCAPE}, MB_YESNO, IDNO},
      {{SDL_SCANCODE_KP_ENTER}, MB_OK | MB_ICONERROR, IDOK},
  };
  for (const Case& c : cases) {
    g_nHeadlessAnswer = c.answer == IDYES ? IDNO : IDYES;  // the fallback would answer otherwise
    for (SDL_Scancode sc : c.keys) PushKey(sc);
    EXPECT_EQ(Host().MessageBox("question", "caption", c.style), c.answer);
  }
  // The last picture shown is the dialog: its border at the box's corner.
  auto d = ui::MakeMessageDialog("question", "caption", MB_OK);
  ui::cUiFont font(16);
  d->Layout(font, 640, 480);
  int wx = 0, wy = 0;
  SDL_Surface* ws = SDL_GetWindowSurface(PlatformWindow());
  ASSERT_NE(ws, nullptr);
  ASSERT_EQ(ws->w, 640);  // the test display is too small for twice the picture
  wx = d->Bounds().x;
  wy = d->Bounds().y;
  SDL_LockSurface(ws);
  const uint32_t raw = *reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(ws->pixels) + wy * ws->pitch + wx * 4);
  SDL_UnlockSurface(ws);
  uint8_t r, g, b;
  SDL_GetRGB(raw, ws->format, &r, &g, &b);
  EXPECT_EQ((uint32_t(r) << 16) | (uint32_t(g) << 8) | b, ui::Theme().border);
}

TEST_F(InWindowDialog, MouseClickOnAButton) {
  auto d = ui::MakeMessageDialog("question", "caption", MB_YESNO);
  ui::cUiFont font(16);
  d->Layout(font, 640, 480);
  const ui::cRect no = d->ButtonRect(1);
  PushClick(no.x + no.w / 2, no.y + no.h / 2);
  EXPECT_EQ(Host().MessageBox("question", "caption", MB_YESNO), IDNO);
}

TEST_F(InWindowDialog, WorkerThreadsAskTheMainThread) {
  g_shell.bWindowAlive = 1;
  g_shell.bMainLoopRunning = 1;
  PushKey(SDL_SCANCODE_TAB);
  PushKey(SDL_SCANCODE_SPACE);  // Tab moved to No
  std::atomic<int> answer{-1};
  std::thread worker([&] { answer = Host().MessageBox("from the game thread", "caption", MB_YESNO); });
  for (int i = 0; i < 5000 && answer == -1; ++i) {
    ServePendingSends();
    SDL_Delay(1);
  }
  worker.join();
  EXPECT_EQ(answer, IDNO);
}

TEST_F(InWindowDialog, WithoutAMainLoopAWorkerFallsBackToTheLog) {
  g_shell.bWindowAlive = 1;
  g_shell.bMainLoopRunning = 0;
  std::atomic<int> answer{-1};
  std::thread worker([&] { answer = Host().MessageBox("nobody serves", "caption", MB_YESNO); });
  worker.join();
  EXPECT_EQ(answer, IDYES);
}

// The accelerated display belongs to the game thread: while it waits for its
// question, the main thread takes the GL context, shows the dialog, and gives it
// back; the game thread then draws on.
class InWindowDialogGl : public k4test::cGfxTest {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(PlatformStartup(false));
    ASSERT_TRUE(PlatformCreateMainWindow());
  }
  static void TearDownTestSuite() { PlatformShutdown(); }
  void SetUp() override {
    cGfxTest::SetUp();
    if (!GfxOpenGLAvailable(PlatformWindow())) GTEST_SKIP() << "no OpenGL here";
    ResetShell();
    MarkMainThread();
    GfxInstallPlatform(PlatformWindow());
    InstallInWindowDialogs();
    SetHost(&m_host);
    g_shell.bWindowAlive = 1;
    g_shell.bMainLoopRunning = 1;
    g_nHeadlessAnswer = IDYES;
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  }
  void TearDown() override {
    cGfxTest::TearDown();
    GfxUninstallPlatform();
    UninstallInWindowDialogs();
    g_nHeadlessAnswer = IDNO;
  }
  cSdlHost m_host{false};
};

TEST_F(InWindowDialogGl, GameThreadQuestionOverTheAcceleratedDisplay) {
  std::atomic<bool> started{false}, done{false}, drewAfter{false};
  std::atomic<int> answer{-1};
  std::thread game([&] {
    started = DDInit(true, nullptr, 640, 480, 32, false, true, 1, 60, false, nullptr, nullptr, 0);
    if (started) {
      DDClear(DDBackBuffer(), 9);
      DDPresent(60);
      answer = Host().MessageBox("over the game", "caption", MB_YESNO);
      DDClear(DDBackBuffer(), 7);
      drewAfter = DDPresent(60);
      GfxDetachThread();
    }
    done = true;
  });
  PushKey(SDL_SCANCODE_RIGHT);
  PushKey(SDL_SCANCODE_RETURN);
  for (int i = 0; i < 20000 && !done; ++i) {
    ServePendingSends();
    SDL_Delay(1);
  }
  game.join();
  ASSERT_TRUE(started);
  EXPECT_EQ(answer, IDNO);
  EXPECT_TRUE(drewAfter);
}

}  // namespace
}  // namespace k4
