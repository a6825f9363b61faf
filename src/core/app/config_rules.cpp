/*
 * Turns the stored settings and the facts about the screen into a display mode, and finds the
 * newest numbered file. ChooseDrawingMode has to run before DecideDisplayMode, which takes any
 * non-zero nDirect3D as accelerated and would not tell an unanswered 2 from a 1.
 */
#include "app/config_rules.h"

#include <cstdio>

namespace k4 {

// Works in place: changes to nVSync and nBpp stay in the settings even when the mode is refused.
cDisplayDecision DecideDisplayMode(cConfig& c, const cDisplayFacts& facts) {
  cDisplayDecision d;
  const bool accelerated = c.nDirect3D != 0;
  // 1. Window flag and vertical sync.
  if (accelerated) {
    d.bWindow = c.nWindowMode != 0;
    if (c.nVSync == 2) c.nVSync = 1;
  } else if (c.nWindowMode != 0) {
    d.bWindow = true;
    c.nVSync = 0;  // no vertical sync in a software window
  } else {
    d.bWindow = false;
    if (c.nVSync == 2) c.nVSync = facts.bOldSystem ? 1 : 0;
  }
  // 2. The automatic colour depth.
  if (c.nBpp == 0) {
    if (d.bWindow) {
      // A window always takes the desktop's depth here, so it passes the comparison below; a
      // 24-bit desktop is still refused, as 24 is not a supported depth.
      c.nBpp = facts.nDesktopBpp;
    } else if (accelerated) {
      c.nBpp = facts.nD3DDepthChoice == 1 ? 16 : 32;
    } else if (facts.nDDDepthChoice == 1) {
      c.nBpp = 16;
    } else if (facts.nDDDepthChoice == 2) {
      c.nBpp = facts.bFullColorProject ? 32 : 8;
    } else {
      c.nBpp = 32;
    }
  }
  // 3. Checks.
  const int bpp = c.nBpp;
  const bool deep = bpp == 16 || bpp == 32;
  bool ok = true;
  if (accelerated || facts.bFullColorProject)
    ok = deep;
  else
    ok = deep || (bpp == 8 && !d.bWindow);
  if (ok && d.bWindow && bpp != facts.nDesktopBpp) ok = false;
  if (!ok) {
    // A 16-bit window on a 32-bit desktop gives WindowDepth, while an 8-bit window gives Mode,
    // since matching the desktop would not help it.
    d.error = (d.bWindow && deep) ? eDisplayError::WindowDepth : eDisplayError::Mode;
    return d;
  }
  // 4. The sizing frame.
  d.bSizingFrame = accelerated && c.nWindowMode == 2;
  return d;
}

const char* DisplayErrorText(eDisplayError error) {
  switch (error) {
    case eDisplayError::WindowDepth:
      return "画面モードが不正です！\nウインドウモードではSystem.iniの設定と画面の色の設定を合わせて下さい！";
    case eDisplayError::Mode: return "画面モードが不正です！\nSystem.iniと画面の設定を見直して下さい！";
    case eDisplayError::None: break;
  }
  return "";
}

bool ChooseDrawingMode(cConfig& config, const char* bootPath, const StartDialogFn& dialog) {
  if (config.nDirect3D < 2) return true;
  cBootSettings boot;
  // A failed load is replaced by fresh defaults, so nothing partly read is used. A null or empty
  // path keeps the defaults as well.
  if (bootPath && *bootPath && !boot.LoadFromFile(bootPath)) boot = cBootSettings{};
  // Cancelling returns before nDirect3D is changed.
  if (boot.bDoNotAsk == 0 && dialog && !dialog(boot)) return false;
  config.nDirect3D = boot.nDrawingMode == 1 ? 1 : 0;
  return true;
}

bool ResolveNewestRevision(std::string* destination, const std::string& path, const std::string& extension,
                           const std::function<bool(const std::string&)>& exists) {
  std::string base = path;
  // Only a "." of the file name counts, not one of a folder ("./data/x").
  const size_t slash = base.find_last_of("/\\");
  // With extension "stg4", "a/b.txt" becomes "a/b.stg4", while "./data/x" keeps its name because
  // its dot lies before the last slash.
  const size_t dot = base.rfind('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
    base = base.substr(0, dot + 1) + extension;
  // Counting down makes the first hit the newest. Revision 42 is tried as "_042".
  for (int revision = 999; revision >= 0; --revision) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "_%d%d%d", revision / 100, revision / 10 % 10, revision % 10);
    const std::string candidate = base + suffix;
    if (exists && exists(candidate)) {
      if (destination) *destination = candidate;
      return true;
    }
  }
  return false;
}

}  // namespace k4
