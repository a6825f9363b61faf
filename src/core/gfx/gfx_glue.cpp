/*
 * Connects the program to the drawing engine: it starts the engine from g_config, routes the frame
 * hooks to DD calls and collects switches and screenshot requests. Switches are parsed into g_over
 * and reach g_config in GfxApplyCommandLineOverrides, which has to run before GfxStartGraphics
 * reads the values. Pending screenshots sit in g_shots and g_bShotKey; they turn frame capture on,
 * keep the present hook working while presenting is off, and are served by
 * GfxScreenshotAfterFrame.
 */
#include "gfx/gfx_glue.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "base/config.h"
#include "base/frame_hooks.h"
#include "base/log.h"
#include "gfx/surface_table.h"
#include "gfx/dd.h"

namespace k4 {

namespace {

// -1 means the switch was not given, so that 0 stays a real choice (software, full screen).
struct cOverrides {
  int nDirect3D = -1, nWindowMode = -1, nBpp = -1;
};
cOverrides g_over;
// Ordered by frame number; a multimap because one frame may be wanted under several file names.
std::multimap<long long, std::string> g_shots;
bool g_bShotKey = false;
bool g_bPresenting = true;
int g_nShotNumber = 0;

// Has to run after each change to g_shots or g_bShotKey, or the capture setting no longer matches
// the pending requests.
void UpdateCapture() { GfxSetCaptureFrames(!g_shots.empty() || g_bShotKey); }

std::string NumberedShotPath() {
  std::string dir = ReportPath();
  const size_t slash = dir.find_last_of('/');
  dir = slash == std::string::npos ? std::string() : dir.substr(0, slash + 1);
  // Names already on disk are skipped: with 001 and 002 present, the first result is
  // Screenshot003.png. The counter goes on from there at the next call.
  for (;;) {
    char name[64];
    std::snprintf(name, sizeof name, "Screenshot%03d.png", ++g_nShotNumber);
    struct stat st;
    if (stat((dir + name).c_str(), &st) != 0 || g_nShotNumber > 9999) return dir + name;
  }
}

}  // namespace

bool GfxStartGraphics(bool bAccelerated) {
  const bool ok = DDInit(bAccelerated, nullptr, 640, 480, g_config.nBpp, g_config.nVSync != 0, g_config.nWindowMode != 0,
                         1, 60, false, g_aSurface.data(), g_aSurfaceDesc.data(), NUMBERED_SURFACE_COUNT);
  if (ok) GfxInstallFrameHooks();
  return ok;
}

void GfxReleaseGraphics() { DDRelease(); }

void GfxDetachThread() { GfxDevice()->Detach(); }

bool GfxLoadPalette() { return DDLoadPaletteFromFile(g_aPalette, g_aSurfaceDesc[0].szFileName); }

bool GfxSetTransparentColor(bool bExplicit, unsigned char r, unsigned char g, unsigned char b) {
  const int bpp = DDInfo().nBpp;
  // Outside 16 bits an explicit colour needs no palette file. At 8 bits on the software back end
  // no colour is set and the call still succeeds.
  if (bExplicit && bpp != 16) {
    if (bpp != 8 || DDInfo().bAccelerated) DDSetTransmit(r, g, b);
    return true;
  }
  if (!DDSetTransmit(g_aSurfaceDesc[0].szFileName)) return false;
  // The explicit colour is set last so that it replaces the one taken from the file.
  if (bExplicit) DDSetTransmit(r, g, b);
  return true;
}

bool GfxLoadStartupSurfaces() { return DDLoadSurfaces(g_aSurface.data(), SurfaceGroup(eSurfaceGroup::Startup)); }

void GfxInstallFrameHooks() {
  g_frameHooks.present = [](int nFrameRate) {
    // A skipped frame is reported as a success. A request for a later frame is enough to keep
    // presenting on until it is served.
    if (!g_bPresenting && g_shots.empty() && !g_bShotKey) return true;
    return DDPresent(nFrameRate);
  };
  g_frameHooks.fadeDraw = [](bool /*fadeIn*/, double theta, bool first, const cFadeArgs& a) {
    // Null palettes in the arguments stand for the program's working palette and loaded palette.
    auto* work = a.palette ? static_cast<PALETTEENTRY*>(a.palette) : g_aWorkPalette;
    auto* src = a.target ? static_cast<const PALETTEENTRY*>(a.target) : g_aPalette;
    DDFadeDraw(theta, first, work, a.nFirst, a.nLast, a.r, a.g, a.b, src);
  };
  g_frameHooks.lostSurfaceCheck = [] { return DDInfo().bAccelerated ? true : DDRestore(); };
  g_frameHooks.clearToColor16 = [] { DDClear(DDBackBuffer(), 16); };
}

int GfxParseOption(int argc, char** argv, int i) {
  const char* a = argv[i];
  if (!std::strcmp(a, "--software")) { g_over.nDirect3D = 0; return 1; }
  if (!std::strcmp(a, "--accelerated")) { g_over.nDirect3D = 1; return 1; }
  if (!std::strcmp(a, "--window")) { g_over.nWindowMode = 1; return 1; }
  if (!std::strcmp(a, "--fullscreen")) { g_over.nWindowMode = 0; return 1; }
  if (!std::strcmp(a, "--bpp")) {
    const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
    if (!v || (std::strcmp(v, "8") && std::strcmp(v, "16") && std::strcmp(v, "32"))) {
      std::fprintf(stderr, "--bpp takes 8, 16 or 32\n");
      return -1;
    }
    g_over.nBpp = std::atoi(v);
    return 2;
  }
  if (!std::strcmp(a, "--screenshot")) {
    const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
    const char* colon = v ? std::strchr(v, ':') : nullptr;
    char* end = nullptr;
    const long long frame = v ? std::strtoll(v, &end, 10) : -1;
    // The number must end at the first colon, and later colons belong to the path: 12:C:/a.png is
    // frame 12 and C:/a.png, while 12x:a.png is refused.
    if (!v || !colon || end != colon || frame < 0 || colon[1] == 0) {
      std::fprintf(stderr, "--screenshot takes FRAME:PATH (a frame number from 0 and a file name)\n");
      return -1;
    }
    GfxAddScreenshot(frame, colon + 1);
    return 2;
  }
  return 0;
}

void GfxApplyCommandLineOverrides() {
  if (g_over.nDirect3D >= 0) g_config.nDirect3D = g_over.nDirect3D;
  if (g_over.nWindowMode >= 0) g_config.nWindowMode = g_over.nWindowMode;
  if (g_over.nBpp >= 0) g_config.nBpp = g_over.nBpp;
}

void GfxSetPresenting(bool on) { g_bPresenting = on; }
bool GfxPresenting() { return g_bPresenting; }

int GfxCommandLineBackEnd() { return g_over.nDirect3D; }
// Stored as if it came from a switch, so a later GfxApplyCommandLineOverrides carries it into
// g_config.
void GfxChooseBackEnd(bool accelerated) { g_over.nDirect3D = accelerated ? 1 : 0; }

void GfxAddScreenshot(long long frame, const std::string& utf8Path) {
  g_shots.emplace(frame, utf8Path);
  UpdateCapture();
}

void GfxRequestScreenshot() {
  g_bShotKey = true;
  UpdateCapture();
}

void GfxScreenshotAfterFrame(long long frameNo) {
  auto range = g_shots.equal_range(frameNo);
  const bool any = range.first != range.second || g_bShotKey;
  if (!any) {
    // Frames already past can no longer be taken.
    while (!g_shots.empty() && g_shots.begin()->first < frameNo) g_shots.erase(g_shots.begin());
    UpdateCapture();
    return;
  }
  std::vector<uint32_t> px;
  int w = 0, h = 0;
  const bool have = GfxLastFrame(&px, &w, &h);
  for (auto it = range.first; it != range.second; ++it) {
    if (!have || !GfxWritePng(it->second, px.data(), w, h)) ReportLog("Screenshot Err %s", it->second.c_str());
  }
  g_shots.erase(range.first, range.second);
  if (g_bShotKey) {
    // The key request is used up even when no frame was available, so it is not tried again on the
    // next one.
    g_bShotKey = false;
    if (have) {
      const std::string path = NumberedShotPath();
      if (GfxWritePng(path, px.data(), w, h)) ReportLog("Screenshot %s", path.c_str());
    }
  }
  while (!g_shots.empty() && g_shots.begin()->first < frameNo) g_shots.erase(g_shots.begin());
  UpdateCapture();
}

void GfxResetScreenshots() {
  g_shots.clear();
  g_bShotKey = false;
  g_over = cOverrides{};
  UpdateCapture();
}

}  // namespace k4
