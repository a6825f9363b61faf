// Message numbers of the main window and the thread queues. The numbers are the
// ones the game has always used; the platform layer turns its own events into them.
#pragma once
#include <cstdint>

namespace k4 {

constexpr uint32_t WM_CREATE = 0x0001;
constexpr uint32_t WM_DESTROY = 0x0002;
constexpr uint32_t WM_MOVE = 0x0003;
constexpr uint32_t WM_SIZE = 0x0005;
constexpr uint32_t WM_PAINT = 0x000F;
constexpr uint32_t WM_CLOSE = 0x0010;
constexpr uint32_t WM_QUIT = 0x0012;
constexpr uint32_t WM_ACTIVATEAPP = 0x001C;
constexpr uint32_t WM_KEYDOWN = 0x0100;
constexpr uint32_t WM_KEYUP = 0x0101;
constexpr uint32_t WM_USER = 0x0400;
constexpr uint32_t WM_APP = 0x8000;

// Services the game thread asks of the main thread (synchronous requests).
constexpr uint32_t WM_GAME_NAMEENTRY = WM_USER + 1;
constexpr uint32_t WM_GAME_LOADSTAGE = WM_USER + 2;
constexpr uint32_t WM_GAME_LOADREPLAY = WM_USER + 3;
constexpr uint32_t WM_GAME_SAVEREPLAY = WM_USER + 4;
constexpr uint32_t WM_GAME_PLAYSE = WM_USER + 5;
constexpr uint32_t WM_GAME_BGM = WM_USER + 6;
constexpr uint32_t WM_GAME_RESTORE = WM_USER + 100;

// Private requests of the platform layer (not part of the game's numbering).
constexpr uint32_t WM_K4_TOGGLE_FULLSCREEN = WM_APP + 0x100;

constexpr int VK_ESCAPE = 27;

// Message box styles and answers.
constexpr uint32_t MB_OK = 0x0;
constexpr uint32_t MB_YESNO = 0x4;
constexpr uint32_t MB_ICONERROR = 0x10;
constexpr uint32_t MB_ICONQUESTION = 0x20;
constexpr int IDOK = 1;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

struct MSG {
  uint32_t message = 0;
  uintptr_t wParam = 0;
  intptr_t lParam = 0;
};

}  // namespace k4
