// What the game needs from the platform it runs on: the window, its events and
// the boxes that ask the player something. The SDL layer implements it; the core
// keeps a quiet stand-in (no window) for tests and tools.
#pragma once
#include <cstdint>
#include <string>

namespace k4 {

// Where the window stands: position and size in screen pixels, and whether
// it is maximised or minimised.
struct cWindowBox {
  int nLeft = 0, nTop = 0, nWidth = 0, nHeight = 0;
  bool bMaximized = false, bMinimized = false;
};

class cHost {
 public:
  virtual ~cHost() = default;
  // Turns waiting platform events into messages for the main window (main thread).
  virtual void PumpEvents() {}
  // Blocks the main thread until a platform event or a posted message arrives, or ms pass.
  virtual void WaitEvents(uint32_t ms);
  // Shows a message box; texts are CP932. Returns IDOK, IDYES or IDNO.
  // Without a screen the answer is the choice that changes nothing (OK, No).
  virtual int MessageBox(const char* text, const char* caption, uint32_t style);
  virtual void SetWindowTitle(const char* /*sjisTitle*/) {}
  virtual void ShowMainWindow(int /*showCommand*/) {}
  virtual void DestroyMainWindow() {}
  virtual void ToggleFullscreen() {}
  virtual bool IsFullscreen() { return false; }
  // Tells the editor that started us for test play (dwData 1 started, 0 ended).
  virtual void NotifyEditor(uint32_t /*dwData*/, uint32_t /*value*/) {}
  virtual bool IsHeadless() { return true; }
  // Bits per pixel of the screen the window is on (true colour counts as 32).
  virtual int DesktopBpp() { return 32; }
  // The window's placement in screen coordinates; false when there is no window.
  virtual bool GetWindowPlacement(cWindowBox& /*box*/) { return false; }
  virtual void SetWindowPlacement(const cWindowBox& /*box*/, bool /*resize*/) {}
  // The part of the desktop windows may use (all screens together); false when unknown.
  virtual bool DesktopArea(int& /*x*/, int& /*y*/, int& /*w*/, int& /*h*/) { return false; }
};

cHost& Host();
// Installs the platform's host; nullptr puts the quiet stand-in back.
void SetHost(cHost* host);

// Answer given to Yes/No questions when no person can be asked (headless runs).
// IDNO unless the command line chose otherwise.
extern int g_nHeadlessAnswer;

}  // namespace k4
