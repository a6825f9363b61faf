// "user_data\Window.dat": the window's last placement, saved when the window
// closes and restored at the next start (window modes only).
#pragma once

#include "data/window_placement.h"

namespace k4 {

// Moves a placement of the given size back onto the desktop area (x, y, w, h):
// a window that would stand partly or wholly off it is pushed inside; one
// larger than the area keeps its top-left corner on it.
void KeepOnDesktop(cWindowPlacement& p, int width, int height, int x, int y, int w, int h);

// Start-up, after the window is shown: only with WindowMode other than 0 and
// when the file loads. Resizes only with the accelerated back end in WindowMode 2.
bool RestoreWindowPlacement(const char* path);
// On close: only with WindowMode other than 0 and when the window is not minimised.
bool SaveWindowPlacement(const char* path);

// Lets the close sequence save the placement.
void InstallWindowPlacementSaver();

}  // namespace k4
