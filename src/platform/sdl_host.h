// The SDL window and event pump, standing in for the Windows window and its
// message loop.
#pragma once
#include <SDL.h>

#include <functional>

#include "base/host.h"

namespace k4 {

// The main window (created on the main thread), or nullptr.
SDL_Window* PlatformWindow();

// Starts SDL video and events; headless runs use the offscreen video driver and
// dummy audio. False when no video driver can start at all.
bool PlatformStartup(bool headless);
// Creates the main window hidden, 640×480 client, centred, with an OpenGL surface when possible.
bool PlatformCreateMainWindow();
void PlatformShutdown();

// Windows virtual-key number of an SDL key (0 when it has none).
int VirtualKeyFromScancode(SDL_Scancode sc);

// Extra event handlers (game controllers, screenshots) installed by the engines.
extern std::function<void(const SDL_Event&)> g_pfnExtraEvent;
extern std::function<void()> g_pfnScreenshotKey;  // F12

class cSdlHost : public cHost {
 public:
  explicit cSdlHost(bool headless) : m_bHeadless(headless) {}
  void PumpEvents() override;
  void WaitEvents(uint32_t ms) override;
  int MessageBox(const char* text, const char* caption, uint32_t style) override;
  void SetWindowTitle(const char* sjisTitle) override;
  void ShowMainWindow(int showCommand) override;
  void DestroyMainWindow() override;
  void ToggleFullscreen() override;
  bool IsFullscreen() override;
  void NotifyEditor(uint32_t dwData, uint32_t value) override;
  bool IsHeadless() override { return m_bHeadless; }
  int DesktopBpp() override;
  bool GetWindowPlacement(cWindowBox& box) override;
  void SetWindowPlacement(const cWindowBox& box, bool resize) override;
  bool DesktopArea(int& x, int& y, int& w, int& h) override;

 private:
  bool m_bHeadless;
};

}  // namespace k4

namespace k4 {
// Lets the report log describe the display from SDL and the GL driver.
void InstallDisplayReport();
}  // namespace k4
