// Process entry, start-up and shut-down of the game, the game thread's loop and
// the main thread's message loop.
#pragma once
#include <cstdint>
#include <functional>

namespace k4 {

constexpr int SW_SHOW = 5;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWMAXIMIZED = 3;

// What the entry needs from the platform before the game can start.
struct cEntryServices {
  // Single-instance rule: true = go on, false = this copy must end (exit code 0).
  std::function<bool()> acquireSingleInstance;
  std::function<void()> releaseSingleInstance;
  // Creates the main window (hidden, 640×480 client, centred); false = failure.
  std::function<bool()> createMainWindow;
};

// The whole run: steps of the entry, the message loop, the shut-down. Returns
// the exit code: 1 when the start fails (with one line on stderr), 0 when this
// copy steps aside for the one already running, else the wParam of WM_QUIT.
int GameMain(const char* commandLine, int showCommand, const cEntryServices& services);

// Set by GameMain when a worker thread was still running at its end: the
// process must then end at once, without tearing down the display.
extern bool g_bThreadsLeftRunning;

bool InitGame(const char* commandLine, int showCommand);
void UnInitGame();
uint32_t GameLoop(void* argument);
// Main thread: pump, dispatch, serve requests until WM_QUIT; returns its wParam.
int MainLoop();

}  // namespace k4
