// The decisions taken before the display starts: the drawing back end (with
// the start dialog's answer in "user_data\Boot.dat"), window or full screen,
// colour depth and vertical sync, and the newest revision of a stage file.
#pragma once
#include <functional>
#include <string>

#include "base/config.h"
#include "data/boot_settings.h"

namespace k4 {

// What the display decision needs to know besides the settings.
struct cDisplayFacts {
  int nDesktopBpp = 32;         // colour depth of the screen the window is on
  bool bFullColorProject = false;
  int nD3DDepthChoice = 0;      // the project's full-screen depth: 0 -> 32, 1 -> 16
  int nDDDepthChoice = 2;       // 0 -> 32, 1 -> 16, 2 -> 8 (32 for a full-colour project)
  bool bOldSystem = false;      // automatic vertical sync is on in software full screen
};

enum class eDisplayError { None, WindowDepth, Mode };

struct cDisplayDecision {
  eDisplayError error = eDisplayError::None;
  bool bWindow = false;       // a window (not full screen)
  bool bSizingFrame = false;  // the window can be resized (accelerated, WindowMode 2)
  bool Ok() const { return error == eDisplayError::None; }
};

// Settles the window flag, the colour depth (written back into nBpp when it
// was automatic) and vertical sync of the settings, and checks the mode.
cDisplayDecision DecideDisplayMode(cConfig& config, const cDisplayFacts& facts);
// The message of a refused mode, UTF-8 (shown converted to CP932).
const char* DisplayErrorText(eDisplayError error);

// The start dialog: shows the Boot answer and returns true on "start" (the
// dialog has then written the Boot file) or false on "cancel".
using StartDialogFn = std::function<bool(cBootSettings& boot)>;

// Only when nDirect3D is 2 or more: the Boot file (its defaults when it does
// not load), the dialog unless the file says not to ask, then nDirect3D from
// the drawing mode. Without a dialog (nullptr) the stored or default answer is
// used. False when the dialog was cancelled.
bool ChooseDrawingMode(cConfig& config, const char* bootPath, const StartDialogFn& dialog);

// The newest existing revision of a stage file: the text after the file
// name's last "." becomes "stg4", then "<path>_999" … "<path>_000" are tried
// with exists(). The first that exists goes to *destination; false (and
// *destination untouched) when none does.
bool ResolveNewestRevision(std::string* destination, const std::string& path, const std::string& extension,
                           const std::function<bool(const std::string&)>& exists);

}  // namespace k4
