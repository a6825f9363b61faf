// What SDL and the GL driver tell of the display, for the report log.
#include <SDL.h>

#include <cstring>
#include <string>

#include "base/config.h"
#include "diag/system_report.h"
#include "platform/sdl_host.h"

namespace k4 {
namespace {

// The values are written out because no GL header is included here.
constexpr unsigned kGL_VENDOR = 0x1F00, kGL_RENDERER = 0x1F01, kGL_VERSION = 0x1F02;
constexpr unsigned kGL_MAX_TEXTURE_SIZE = 0x0D33, kGL_MAX_TEXTURE_UNITS = 0x84E2;

// Fills in what can be found out and returns true even when the GL part is missing. The settings
// come from the configuration, the rest from SDL and the driver.
bool QueryDisplay(cDisplayReport& r) {
  r.bFullscreen = g_config.nWindowMode == 0;
  r.nBpp = g_config.nBpp;
  r.bAccelerated = g_config.nDirect3D != 0;
  SDL_DisplayMode mode{};
  const int display = PlatformWindow() ? SDL_GetWindowDisplayIndex(PlatformWindow()) : 0;
  // A failed window lookup is negative and falls back to display 0. SDL gives 0 for an unknown
  // refresh rate, which leaves the report's own value in place.
  if (SDL_GetCurrentDisplayMode(display < 0 ? 0 : display, &mode) == 0 && mode.refresh_rate > 0)
    r.nRefreshRate = static_cast<unsigned>(mode.refresh_rate);
  // GL can be asked only on a thread where a context is current; elsewhere the report ends with
  // the general part.
  if (!r.bAccelerated || !SDL_GL_GetCurrentContext()) return true;
  // The GL driver, under the labels of the device section.
  using GetString = const unsigned char* (*)(unsigned);
  using GetIntegerv = void (*)(unsigned, int*);
  // Fetched through SDL, so this code needs no direct link to the GL library.
  auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  auto getIntegerv = reinterpret_cast<GetIntegerv>(SDL_GL_GetProcAddress("glGetIntegerv"));
  if (!getString || !getIntegerv) return true;
  auto str = [&](unsigned name) {
    // glGetString may return null, which would be invalid for std::string.
    const unsigned char* s = getString(name);
    return s ? std::string(reinterpret_cast<const char*>(s)) : std::string();
  };
  r.szApiVersion = "OpenGL " + str(kGL_VERSION);
  cDisplayReport::cDevice d;
  d.szChip = str(kGL_RENDERER);
  d.szDriver = str(kGL_VENDOR);
  d.szMemory = "n/a";
  d.szDDI = str(kGL_VERSION);
  int maxTex = 0, units = 0;
  getIntegerv(kGL_MAX_TEXTURE_SIZE, &maxTex);
  getIntegerv(kGL_MAX_TEXTURE_UNITS, &units);
  d.nTexMaxW = d.nTexMaxH = maxTex;
  d.nBlendStages = d.nSimultaneousTextures = units;
  r.aDevice.push_back(d);
  r.b3DAccel = true;
  r.bDDAccel = true;
  return true;
}

}  // namespace

void InstallDisplayReport() { g_pfnQueryDisplay = QueryDisplay; }

}  // namespace k4
