// Process-wide state of the shell and the messages between the game thread and
// the main thread (which owns the window).
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "base/msgqueue.h"
#include "base/winmsg.h"

namespace k4 {

struct cShellState {
  std::atomic<int> bEditorLaunch{0};
  std::atomic<int> bInitDone{0};
  std::atomic<int> bAppActive{1};
  std::atomic<int> bDialogDone{0};
  std::atomic<int> bDialogOk{0};
  std::atomic<int> bNameEntryDone{0};
  std::atomic<int> bWindowAlive{0};      // hWndMain != null
  std::atomic<int> bMainLoopRunning{0};  // the main thread serves requests
  std::atomic<int> nExitCode{0};         // wParam of the final WM_QUIT
  std::string szProjectDir;              // the project (working) folder, with a trailing '/'
};
extern cShellState g_shell;

// Back to the state at process start (tests).
void ResetShell();

// The main window's queue.
cMsgQueue& MainQueue();
// Posts to the main window; dropped when the window no longer exists.
void PostMessage(uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0);
// Asks the main thread to handle a message and waits for its result. On the
// main thread itself the message is handled at once. Gives up (result 0) when the
// main thread no longer serves requests or the calling thread is told to quit.
intptr_t SendMessage(uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0);
// Called every millisecond by a thread that waits in SendMessage, so that the
// main thread can take over what the waiting thread holds (the display).
extern void (*g_pfnWhileSendWaits)();
// Handles the requests other threads are waiting for (main thread).
void ServePendingSends();
bool IsMainThread();
void MarkMainThread();

// The window procedure of the main window (main thread).
intptr_t WindowProc(uint32_t message, uintptr_t wParam, intptr_t lParam);

// A service of the main thread for one of the WM_GAME_* requests, installed by
// the subsystem that owns it.
using ServiceHandler = std::function<intptr_t(uintptr_t wParam, intptr_t lParam)>;
void SetServiceHandler(uint32_t message, ServiceHandler handler);

// Keyboard state kept by the main thread, by Windows virtual-key number.
int16_t GetAsyncKeyState(int vk);
void SetKeyState(int vk, bool down);
void ClearKeyState();

}  // namespace k4
