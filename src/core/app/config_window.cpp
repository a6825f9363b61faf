/*
 * Carries the window's position and size between runs through a placement file. Restoring reads
 * the file, fits the position to the desktop and hands it to the host; saving takes the host's
 * current box. Both do nothing in full screen.
 */
#include "app/config_window.h"

#include <algorithm>

#include "base/config.h"
#include "base/frame_hooks.h"
#include "base/host.h"
#include "data/project.h"

namespace k4 {

void KeepOnDesktop(cWindowPlacement& p, int width, int height, int x, int y, int w, int h) {
  if (w <= 0 || h <= 0) return;
  // The sums are 64-bit so that extreme stored coordinates cannot overflow.
  const long long right = static_cast<long long>(x) + w, bottom = static_cast<long long>(y) + h;
  long long left = p.nLeft, top = p.nTop;
  if (left + width > right) left = right - width;
  if (top + height > bottom) top = bottom - height;
  // The left and top edges are applied last and win when the window is larger than the desktop. At
  // x 0 and w 1920, a 640 wide window at 1800 moves to 1280; a 2000 wide one goes to 0.
  left = std::max<long long>(left, x);
  top = std::max<long long>(top, y);
  p.nLeft = static_cast<int32_t>(left);
  p.nTop = static_cast<int32_t>(top);
}

bool RestoreWindowPlacement(const char* path) {
  if (g_config.nWindowMode == 0) return false;
  cWindowPlacement p;
  if (!p.LoadFromFile(path)) return false;
  cWindowBox now;
  if (!Host().GetWindowPlacement(now)) return false;
  // The stored size counts only for a resizable window; otherwise the current size is kept and
  // used for the fitting.
  const bool resize = g_config.nDirect3D != 0 && g_config.nWindowMode == 2 && p.nWidth > 0 && p.nHeight > 0;
  const int width = resize ? p.nWidth : now.nWidth, height = resize ? p.nHeight : now.nHeight;
  int dx = 0, dy = 0, dw = 0, dh = 0;
  if (Host().DesktopArea(dx, dy, dw, dh)) KeepOnDesktop(p, width, height, dx, dy, dw, dh);
  cWindowBox box;
  box.nLeft = p.nLeft;
  box.nTop = p.nTop;
  box.nWidth = width;
  box.nHeight = height;
  box.bMaximized = p.bMaximized == 1;
  Host().SetWindowPlacement(box, resize);
  return true;
}

bool SaveWindowPlacement(const char* path) {
  if (g_config.nWindowMode == 0) return false;
  cWindowBox now;
  // A minimized window is not saved, so the earlier file stays as it was.
  if (!Host().GetWindowPlacement(now) || now.bMinimized) return false;
  cWindowPlacement p;
  p.nLeft = now.nLeft;
  p.nTop = now.nTop;
  p.nWidth = now.nWidth;
  p.nHeight = now.nHeight;
  p.bMaximized = now.bMaximized ? 1 : 0;
  return p.SaveToFile(path) != 0;
}

void InstallWindowPlacementSaver() {
  g_pfnSaveWindowPlacement = [] { SaveWindowPlacement(paths::kWindow); };
}

}  // namespace k4
