#include "app/game.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/clock.h"
#include "base/config.h"
#include "base/host.h"
#include "app/init_steps.h"
#include "base/log.h"
#include "base/scene.h"
#include "base/shell.h"
#include "base/sjis.h"
#include "base/thread.h"
#include "diag/system_report.h"
#include "gfx/gfx_glue.h"
#include "stage/state_log.h"

namespace k4 {

bool g_bThreadsLeftRunning = false;

namespace {
// A start that fails ends with this code (a second copy that steps aside ends with 0).
constexpr int kStartFailed = 1;
}  // namespace

int GameMain(const char* commandLine, int showCommand, const cEntryServices& services) {
  g_bThreadsLeftRunning = false;
  // 1. The two log channels.
  TraceConfigure("EC_Game.txt", false);
  if (!ReportCreate("Report_Game.txt")) {
    std::fprintf(stderr, "kestrel4: cannot write the report log Report_Game.txt in %s\n",
                 g_shell.szProjectDir.empty() ? "the current folder" : g_shell.szProjectDir.c_str());
    return kStartFailed;
  }
  // 2.
  ReportLog("App : ver %s", K4_VERSION_TEXT);
  ReportMachine();
  // 3.
  g_shell.bEditorLaunch = (showCommand == SW_SHOW) ? 1 : 0;
  // 4. Single instance.
  if (services.acquireSingleInstance && !services.acquireSingleInstance()) return 0;
  auto release = [&] {
    if (services.releaseSingleInstance) services.releaseSingleInstance();
  };
  // 5–8. The main window.
  if (services.createMainWindow && !services.createMainWindow()) {
    ErrorBox(SJ("ウインドウが生成出来ません！"));
    std::fprintf(stderr, "kestrel4: the window could not be created\n");
    release();
    return kStartFailed;
  }
  g_shell.bWindowAlive = 1;
  MarkMainThread();
  WindowProc(WM_CREATE, 0, 0);
  // 9.
  if (g_shell.bEditorLaunch) Host().NotifyEditor(1, 1);
  // 10.
  if (!InitGame(commandLine, showCommand)) {
    UnInitGame();
    if (g_shell.bEditorLaunch) Host().NotifyEditor(0, 0);
    g_shell.bWindowAlive = 0;
    Host().DestroyMainWindow();
    release();
    // The player chose to stop in the start dialog: nothing failed.
    if (StartWasCancelled()) return 0;
    // One line for whoever started us: what failed, in the words of its box or log line.
    const std::string reason = SjisToUtf8(LastFailureText());
    std::fprintf(stderr, "kestrel4: the game could not start in %s: %s (see Report_Game.txt)\n",
                 g_shell.szProjectDir.c_str(), reason.empty() ? "start-up failed" : reason.c_str());
    return kStartFailed;
  }
  // 11.
  g_shell.bInitDone = 1;
  g_shell.bMainLoopRunning = 1;
  GfxDetachThread();  // the game thread draws from now on
  if (!thGame.Start([](void* a) { return GameLoop(a); })) {
    g_shell.bMainLoopRunning = 0;
    UnInitGame();
    release();
    std::fprintf(stderr, "kestrel4: the game thread could not be started\n");
    return kStartFailed;
  }
  thGame.PostThreadMessage(WM_APP);
  // 12.
  const int exitCode = MainLoop();
  // A thread that missed Exit's polls (a slow frame on a busy machine) still
  // draws and plays: nothing it uses may go before it has ended.
  if (!cThread::WaitForAbandoned(10000)) {
    ReportLog("Exit : a thread did not end; the program ends without releasing the engines");
    g_bThreadsLeftRunning = true;
    release();
    return exitCode;
  }
  UnInitGame();
  Trace("%s", SJ("UnInitGame後"));
  release();
  Trace("%s", SJ("ReleaseMutex後"));
  return exitCode;
}

int MainLoop() {
  g_shell.bMainLoopRunning = 1;
  for (;;) {
    Host().PumpEvents();
    ServePendingSends();
    MSG msg;
    if (MainQueue().Peek(msg)) {
      if (msg.message == WM_QUIT) {
        g_shell.bMainLoopRunning = 0;
        g_shell.nExitCode = static_cast<int>(msg.wParam);
        ServePendingSends();
        return static_cast<int>(msg.wParam);
      }
      WindowProc(msg.message, msg.wParam, msg.lParam);
      // Every waiting message is handled before the next pause: a game thread
      // running unpaced (headless) posts faster than one message a millisecond.
      continue;
    } else if (!g_shell.bAppActive) {
      Host().WaitEvents(50);
    }
    Sleep(1);
  }
}

uint32_t GameLoop(void* /*argument*/) {
  bool framesDone = false;
  for (;;) {
    MSG msg;
    if (cThread::PeekThreadMessage(msg)) {
      if (msg.message == WM_QUIT) {
        Trace("GameLoop WM_QUIT!");
        return 1;
      }
      continue;
    }
    if (!g_shell.bAppActive || framesDone) {
      Sleep(1);
      continue;
    }
    const long long frameNo = g_SceneManager.nFrameCount;
    const int sceneRun = g_SceneManager.nScene;
    if (!Frame()) {
      PostMessage(WM_CLOSE);
      return 1;
    }
    // The stage writes its own lines; every other scene gets one here.
    if (sceneRun != SCENE_STAGE && sceneRun >= 0 && sceneRun < SCENE_COUNT)
      StateLogSceneFrame(sceneRun, g_SceneManager.apScene[static_cast<size_t>(sceneRun)]);
    GfxScreenshotAfterFrame(frameNo);
    if (g_run.nMaxFrames > 0 && g_SceneManager.nFrameCount >= g_run.nMaxFrames) {
      framesDone = true;
      PostMessage(WM_CLOSE);
    }
  }
}

}  // namespace k4
