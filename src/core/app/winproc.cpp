// The window procedure of the main window: the close sequence, activation,
// keys, and the services the game thread asks for.
#include "base/config.h"
#include "app/game.h"
#include "base/frame_hooks.h"
#include "base/host.h"
#include "base/log.h"
#include "base/shell.h"
#include "base/sjis.h"
#include "base/thread.h"

namespace k4 {

// Dispatches the main window's messages and carries out the closing sequence. Escape posts
// WM_CLOSE. While the pause thread is running, closing only asks that thread to quit; otherwise it
// stops the music and the threads, runs WM_DESTROY by direct call and then removes the host
// window. WM_DESTROY clears bWindowAlive, so a later WM_CLOSE does nothing, and queues WM_QUIT for
// the main loop. Messages without a case go to CallServiceHandler.
bool CallServiceHandler(uint32_t message, uintptr_t wParam, intptr_t lParam, intptr_t& result);

namespace {

void OnClose() {
  if (g_config.nWindowMode != 0 && g_shell.bInitDone && g_pfnSaveWindowPlacement) g_pfnSaveWindowPlacement();
  if (thPause.IsRunning() && !thPause.HasEnded()) {
    // The stage ends its waiting loop first; the game thread closes the window later.
    Trace("WM_CLOSE thPause.m_hThread");
    if (g_pfnStageQuit) g_pfnStageQuit();
    thPause.PostThreadMessage(WM_QUIT);
    return;
  }
  Trace("%s", SJ("WM_CLOSE 成功！"));
  if (g_pfnBgmStop) g_pfnBgmStop();
  thLoad.Exit();
  thPause.Exit();
  thRanking.Exit();
  Trace("thPause.Exit()");
  // The game thread goes last, after the load, pause and ranking threads have been told to exit.
  thGame.Exit();
  Trace("thGame.Exit()");
  // Called directly rather than posted, so bWindowAlive is already 0 when the host window goes.
  WindowProc(WM_DESTROY, 0, 0);
  Host().DestroyMainWindow();
}

void OnDestroy() {
  Trace("WM_DESTROY");
  g_shell.bWindowAlive = 0;
  if (g_shell.bEditorLaunch) Host().NotifyEditor(0, 1);
  MainQueue().Post(WM_QUIT, 0, 0);  // PostQuitMessage(0)
}

}  // namespace

intptr_t WindowProc(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  switch (message) {
    case WM_CREATE:
      return 0;
    case WM_CLOSE:
      if (g_shell.bWindowAlive) OnClose();
      return 0;
    case WM_DESTROY:
      OnDestroy();
      return 0;
    case WM_ACTIVATEAPP:
      g_shell.bAppActive = static_cast<int>(wParam);
      return 0;
    case WM_KEYDOWN:
      SetKeyState(static_cast<int>(wParam), true);
      if (static_cast<int>(wParam) == VK_ESCAPE) PostMessage(WM_CLOSE);
      return 0;
    case WM_KEYUP:
      SetKeyState(static_cast<int>(wParam), false);
      return 0;
    case WM_K4_TOGGLE_FULLSCREEN:
      Host().ToggleFullscreen();
      return 0;
    default:
      break;
  }
  intptr_t result = 0;
  // The handler's result counts only when it returns true; otherwise the message yields 0.
  if (CallServiceHandler(message, wParam, lParam, result)) return result;
  return 0;
}

}  // namespace k4
