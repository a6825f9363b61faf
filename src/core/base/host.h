// What the game needs from the platform it runs on: the window, its events and
// the boxes that ask the player something. The SDL layer implements it; the core
// keeps a quiet stand-in (no window) for tests and tools.
#pragma once
#include <cstdint>
#include <string>

namespace k4 {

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
};

cHost& Host();
// Installs the platform's host; nullptr puts the quiet stand-in back.
void SetHost(cHost* host);

// Answer given to Yes/No questions when no person can be asked (headless runs).
// IDNO unless the command line chose otherwise.
extern int g_nHeadlessAnswer;

}  // namespace k4
