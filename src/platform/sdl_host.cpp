/*
 * Runs the game's side of SDL: startup and shutdown, the one main window, and cSdlHost, which
 * offers them to the game in Windows terms. PumpEvents drains SDL's queue, posts the matching
 * window messages and passes every event on to g_pfnExtraEvent. The window methods share
 * g_pWindow, which is null before PlatformCreateMainWindow and after PlatformShutdown, so they
 * check it first. PlatformStartup has to come before the window is created.
 */
#include "platform/sdl_host.h"

#include <algorithm>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "base/config.h"
#include "app/game.h"
#include "base/log.h"
#include "base/shell.h"
#include "base/sjis.h"
#include "base/thread_end.h"
#include "platform/dialog_sdl.h"
#include "platform/single_instance.h"

namespace k4 {

// Called from PumpEvents after the host's own handling, also for events the host ignores. May be
// empty.
std::function<void(const SDL_Event&)> g_pfnExtraEvent;
std::function<void()> g_pfnScreenshotKey;

namespace {
SDL_Window* g_pWindow = nullptr;
}

SDL_Window* PlatformWindow() { return g_pWindow; }

bool PlatformStartup(bool headless) {
  if (headless) {
    // SDL picks its drivers during initialisation, so these must be set before SDL_Init; the 1
    // replaces a value already in the environment.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
  }
  // Without this hint SDL turns SIGINT and SIGTERM into its own quit event; here PumpEvents asks
  // TakeCloseSignal instead.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // A full-screen window stays up when another window takes the focus.
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    std::fprintf(stderr, "SDL could not start: %s\n", SDL_GetError());
    return false;
  }
  // The result is not checked: startup goes on without game controllers.
  SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
  // SDL keeps per-thread storage (error text, current GL context) on any thread that calls
  // it, and frees it only on threads it made: ours free it as they end.
  SetThreadEndHook([] { SDL_TLSCleanup(); });
  return true;
}

int InitialWindowScale() {
  // Twice the picture when that fits on the screen with room for the frame and
  // the desktop's panels; the picture scales with the window afterwards.
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return 1;
  // Needs 1344 by 1024 usable pixels: 1920 by 1040 gives 2, 1366 by 728 gives 1.
  return usable.w >= 2 * 640 + 64 && usable.h >= 2 * 480 + 64 ? 2 : 1;
}

// The window starts hidden and appears only with ShowMainWindow.
bool PlatformCreateMainWindow() {
  const Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  const int scale = InitialWindowScale();
  const int w = 640 * scale, h = 480 * scale;
  g_pWindow = SDL_CreateWindow("", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags | SDL_WINDOW_OPENGL);
  // Second try without OpenGL, so that a system lacking it still gets a window.
  if (!g_pWindow) g_pWindow = SDL_CreateWindow("", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
  if (!g_pWindow) {
    ReportLog("SDL_CreateWindow: %s", SDL_GetError());
    return false;
  }
  SDL_SetWindowMinimumSize(g_pWindow, 320, 240);
  return true;
}

// The window must go before SDL_Quit; clearing the pointer lets the null checks elsewhere keep
// working.
void PlatformShutdown() {
  if (g_pWindow) SDL_DestroyWindow(g_pWindow);
  g_pWindow = nullptr;
  SDL_Quit();
}

// Maps by scancode, that is by the key's place on the board and not by the letter the user's
// layout gives it. Returns 0 for a key without a mapping, which PumpEvents then drops.
int VirtualKeyFromScancode(SDL_Scancode sc) {
  if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return 'A' + (sc - SDL_SCANCODE_A);
  // SDL numbers the digit keys 1 to 9 and then 0, so 0 needs its own line; the keypad is the same.
  // Keypad 7 gives 0x61 + 6 = 0x67.
  if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) return '1' + (sc - SDL_SCANCODE_1);
  if (sc == SDL_SCANCODE_0) return '0';
  if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12) return 0x70 + (sc - SDL_SCANCODE_F1);
  if (sc >= SDL_SCANCODE_KP_1 && sc <= SDL_SCANCODE_KP_9) return 0x61 + (sc - SDL_SCANCODE_KP_1);
  switch (sc) {
    case SDL_SCANCODE_KP_0: return 0x60;
    case SDL_SCANCODE_KP_MULTIPLY: return 0x6A;
    case SDL_SCANCODE_KP_PLUS: return 0x6B;
    case SDL_SCANCODE_KP_MINUS: return 0x6D;
    case SDL_SCANCODE_KP_PERIOD: return 0x6E;
    case SDL_SCANCODE_KP_DIVIDE: return 0x6F;
    case SDL_SCANCODE_KP_ENTER: return 0x0D;
    case SDL_SCANCODE_BACKSPACE: return 0x08;
    case SDL_SCANCODE_TAB: return 0x09;
    case SDL_SCANCODE_RETURN: return 0x0D;
    // Left and right modifiers share one code, so the game cannot tell them apart.
    case SDL_SCANCODE_LSHIFT: case SDL_SCANCODE_RSHIFT: return 0x10;
    case SDL_SCANCODE_LCTRL: case SDL_SCANCODE_RCTRL: return 0x11;
    case SDL_SCANCODE_LALT: case SDL_SCANCODE_RALT: return 0x12;
    case SDL_SCANCODE_PAUSE: return 0x13;
    case SDL_SCANCODE_CAPSLOCK: return 0x14;
    case SDL_SCANCODE_ESCAPE: return 0x1B;
    case SDL_SCANCODE_SPACE: return 0x20;
    case SDL_SCANCODE_PAGEUP: return 0x21;
    case SDL_SCANCODE_PAGEDOWN: return 0x22;
    case SDL_SCANCODE_END: return 0x23;
    case SDL_SCANCODE_HOME: return 0x24;
    case SDL_SCANCODE_LEFT: return 0x25;
    case SDL_SCANCODE_UP: return 0x26;
    case SDL_SCANCODE_RIGHT: return 0x27;
    case SDL_SCANCODE_DOWN: return 0x28;
    case SDL_SCANCODE_INSERT: return 0x2D;
    case SDL_SCANCODE_DELETE: return 0x2E;
    case SDL_SCANCODE_SEMICOLON: return 0xBA;
    case SDL_SCANCODE_EQUALS: return 0xBB;
    case SDL_SCANCODE_COMMA: return 0xBC;
    case SDL_SCANCODE_MINUS: return 0xBD;
    case SDL_SCANCODE_PERIOD: return 0xBE;
    case SDL_SCANCODE_SLASH: return 0xBF;
    case SDL_SCANCODE_GRAVE: return 0xC0;
    case SDL_SCANCODE_LEFTBRACKET: return 0xDB;
    case SDL_SCANCODE_BACKSLASH: return 0xDC;
    case SDL_SCANCODE_RIGHTBRACKET: return 0xDD;
    case SDL_SCANCODE_APOSTROPHE: return 0xDE;
    default: return 0;
  }
}

void cSdlHost::PumpEvents() {
  // A close signal takes the same path as the window's close button.
  if (TakeCloseSignal()) PostMessage(WM_CLOSE);
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_QUIT:
        PostMessage(WM_CLOSE);
        break;
      case SDL_WINDOWEVENT:
        switch (e.window.event) {
          case SDL_WINDOWEVENT_CLOSE: PostMessage(WM_CLOSE); break;
          case SDL_WINDOWEVENT_FOCUS_GAINED:
            // Headless runs ignore focus changes, so the game is not told that it became active or
            // inactive.
            if (!m_bHeadless) PostMessage(WM_ACTIVATEAPP, 1);
            break;
          case SDL_WINDOWEVENT_FOCUS_LOST:
            if (!m_bHeadless) PostMessage(WM_ACTIVATEAPP, 0);
            break;
          case SDL_WINDOWEVENT_MOVED: PostMessage(WM_MOVE); break;
          // Width in the low 16 bits, height above: 640 by 480 becomes 0x01E00280.
          case SDL_WINDOWEVENT_SIZE_CHANGED: PostMessage(WM_SIZE, 0, (e.window.data2 << 16) | (e.window.data1 & 0xFFFF)); break;
          case SDL_WINDOWEVENT_EXPOSED: PostMessage(WM_PAINT); break;
          default: break;
        }
        break;
      case SDL_KEYDOWN: {
        const SDL_Scancode sc = e.key.keysym.scancode;
        // Alt+Enter is used up here and posts no WM_KEYDOWN, though the release still posts
        // WM_KEYUP. Ignoring repeats stops a held key from flipping the mode back and forth.
        if ((sc == SDL_SCANCODE_RETURN || sc == SDL_SCANCODE_KP_ENTER) && (e.key.keysym.mod & KMOD_ALT)) {
          if (!e.key.repeat) ToggleFullscreen();
          break;
        }
        // F12 also goes on to the game as an ordinary key below.
        if (sc == SDL_SCANCODE_F12 && !e.key.repeat && g_pfnScreenshotKey) g_pfnScreenshotKey();
        const int vk = VirtualKeyFromScancode(sc);
        if (vk) PostMessage(WM_KEYDOWN, static_cast<uintptr_t>(vk));
        break;
      }
      case SDL_KEYUP: {
        const int vk = VirtualKeyFromScancode(e.key.keysym.scancode);
        if (vk) PostMessage(WM_KEYUP, static_cast<uintptr_t>(vk));
        break;
      }
      default:
        break;
    }
    if (g_pfnExtraEvent) g_pfnExtraEvent(e);
  }
}

void cSdlHost::WaitEvents(uint32_t ms) {
  // Wakes on a platform event; posted messages are seen at the next pass.
  SDL_WaitEventTimeout(nullptr, static_cast<int>(ms));
}

// Tries three ways in turn: a box inside the game's window, the platform's own box, and the base
// class. A negative answer from the first means going on to the next.
int cSdlHost::MessageBox(const char* text, const char* caption, uint32_t style) {
  if (m_bHeadless) return cHost::MessageBox(text, caption, style);
  // Inside the game's window whenever it exists (full screen too).
  if (g_pWindow) {
    const int answer = InWindowMessageBox(text, caption, style);
    if (answer >= 0) return answer;
  }
  // The platform's box only from the main thread; the log is the last resort.
  if (!IsMainThread()) return cHost::MessageBox(text, caption, style);
  // Kept in locals because data holds only pointers into these strings, which must live until the
  // box closes.
  const std::string utfText = SjisToUtf8(text ? text : "");
  const std::string utfCaption = SjisToUtf8(caption ? caption : "");
  // The low four bits select the button set; any set other than yes/no gets a single OK.
  const bool yesNo = (style & 0xF) == MB_YESNO;
  SDL_MessageBoxButtonData buttons[2];
  int count = 0;
  if (yesNo) {
    buttons[0] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, IDYES, "Yes"};
    buttons[1] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDNO, "No"};
    count = 2;
  } else {
    // With one button, Enter and Escape both answer IDOK.
    buttons[0] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDOK, "OK"};
    count = 1;
  }
  SDL_MessageBoxData data{};
  data.flags = (style & MB_ICONERROR) ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION;
  // A hidden window is not used as the parent.
  data.window = g_pWindow && (SDL_GetWindowFlags(g_pWindow) & SDL_WINDOW_SHOWN) ? g_pWindow : nullptr;
  data.title = utfCaption.c_str();
  data.message = utfText.c_str();
  data.numbuttons = count;
  data.buttons = buttons;
  // Stays negative when the box closes without a button, which is handled like a failure.
  int pressed = -1;
  if (SDL_ShowMessageBox(&data, &pressed) != 0 || pressed < 0) {
    // No way to ask: log it and take the choice that changes nothing.
    return cHost::MessageBox(text, caption, style);
  }
  return pressed;
}

void cSdlHost::SetWindowTitle(const char* sjisTitle) {
  if (g_pWindow) SDL_SetWindowTitle(g_pWindow, SjisToUtf8(sjisTitle ? sjisTitle : "").c_str());
}

void cSdlHost::ShowMainWindow(int showCommand) {
  if (!g_pWindow) return;
  SDL_ShowWindow(g_pWindow);
  // Maximised only after it is shown; raising comes last to bring it to the front.
  if (showCommand == SW_SHOWMAXIMIZED) SDL_MaximizeWindow(g_pWindow);
  SDL_RaiseWindow(g_pWindow);
}

int cSdlHost::DesktopBpp() {
  SDL_DisplayMode mode;
  // SDL gives a negative index on failure; the first display then serves.
  const int display = g_pWindow ? std::max(0, SDL_GetWindowDisplayIndex(g_pWindow)) : 0;
  if (SDL_GetDesktopDisplayMode(display, &mode) != 0) return 32;
  const int bits = static_cast<int>(SDL_BITSPERPIXEL(mode.format));
  // 24-bit true colour is kept in 32-bit pixels; 15-bit counts as 16.
  if (bits >= 24) return 32;
  if (bits >= 15) return 16;
  // Lower depths pass through, so 8 stays 8; an unknown depth of 0 counts as 32.
  return bits > 0 ? bits : 32;
}

bool cSdlHost::GetWindowPlacement(cWindowBox& box) {
  // On false, box is left as it was.
  if (!g_pWindow) return false;
  const uint32_t flags = SDL_GetWindowFlags(g_pWindow);
  SDL_GetWindowPosition(g_pWindow, &box.nLeft, &box.nTop);
  SDL_GetWindowSize(g_pWindow, &box.nWidth, &box.nHeight);
  box.bMaximized = (flags & SDL_WINDOW_MAXIMIZED) != 0;
  box.bMinimized = (flags & SDL_WINDOW_MINIMIZED) != 0;
  return true;
}

void cSdlHost::SetWindowPlacement(const cWindowBox& box, bool resize) {
  if (!g_pWindow) return;
  SDL_SetWindowPosition(g_pWindow, box.nLeft, box.nTop);
  // The position is applied even without resize; a size of zero or less is skipped. Maximising
  // comes last, after the plain position and size are set.
  if (resize && box.nWidth > 0 && box.nHeight > 0) SDL_SetWindowSize(g_pWindow, box.nWidth, box.nHeight);
  if (box.bMaximized) SDL_MaximizeWindow(g_pWindow);
}

bool cSdlHost::DesktopArea(int& x, int& y, int& w, int& h) {
  // The bounding box of every screen's usable area.
  const int n = SDL_GetNumVideoDisplays();
  bool any = false;
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  for (int i = 0; i < n; ++i) {
    SDL_Rect r;
    if (SDL_GetDisplayUsableBounds(i, &r) != 0 || r.w <= 0 || r.h <= 0) continue;
    // The first usable screen seeds the box, because starting from 0, 0 would wrongly include the
    // origin. Screens of 1920 by 1080 at 0, 0 and 1280 by 1024 at 1920, 0 give 3200 by 1080.
    if (!any) {
      x0 = r.x, y0 = r.y, x1 = r.x + r.w, y1 = r.y + r.h;
      any = true;
    } else {
      x0 = std::min(x0, r.x), y0 = std::min(y0, r.y);
      x1 = std::max(x1, r.x + r.w), y1 = std::max(y1, r.y + r.h);
    }
  }
  // With no usable screen the outputs stay untouched.
  if (!any) return false;
  x = x0, y = y0, w = x1 - x0, h = y1 - y0;
  return true;
}

// Only hides the window; the pointer stays valid until PlatformShutdown destroys it.
void cSdlHost::DestroyMainWindow() {
  if (g_pWindow) SDL_HideWindow(g_pWindow);
}

void cSdlHost::ToggleFullscreen() {
  if (!g_pWindow) return;
  // The desktop kind of full screen keeps the screen's resolution and scales the window to it.
  SDL_SetWindowFullscreen(g_pWindow, IsFullscreen() ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

bool cSdlHost::IsFullscreen() {
  return g_pWindow && (SDL_GetWindowFlags(g_pWindow) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP));
}

void cSdlHost::NotifyEditor(uint32_t dwData, uint32_t value) {
  // The editor listens on a local datagram socket: 4 bytes dwData, 4 bytes payload, little-endian.
  if (g_run.szEditorNotify.empty()) return;
  int fd = socket(AF_UNIX, SOCK_DGRAM, 0);
  if (fd < 0) return;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // Copies one byte less than the field holds; the zeroed struct supplies the terminator.
  std::strncpy(addr.sun_path, g_run.szEditorNotify.c_str(), sizeof addr.sun_path - 1);
  unsigned char msg[8];
  for (int i = 0; i < 4; ++i) {
    // Shifting fixes the byte order on any processor: 0x01020304 is sent as 04 03 02 01.
    msg[i] = static_cast<unsigned char>(dwData >> (8 * i));
    msg[4 + i] = static_cast<unsigned char>(value >> (8 * i));
  }
  // Never waits, and the result is ignored: if the editor is absent or its queue is full, the
  // message is lost and the game carries on.
  sendto(fd, msg, sizeof msg, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  close(fd);
}

}  // namespace k4
