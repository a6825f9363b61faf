// Dialogs drawn by the player inside its own window (see ui/dialog.h).
#pragma once
#include <cstdint>

namespace k4 {

// Main thread, after the window exists: installs the runner of ui::RunModal,
// the request other threads use, and the hand-over of the display.
void InstallInWindowDialogs();
void UninstallInWindowDialogs();

// A message box in the window from any thread: IDOK, IDYES or IDNO, or -1 when
// the window cannot show it (no window, no main loop to ask, the display busy).
int InWindowMessageBox(const char* text, const char* caption, uint32_t style);

}  // namespace k4
