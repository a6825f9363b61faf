// Machine settings ("System.ini") as the program uses them after start-up.
// Reading and adjusting them is the configuration code's job; this is the record.
#pragma once
#include <string>

namespace k4 {

struct cConfig {
  int nDirect3D = 0;       // 1 accelerated back end, 0 software
  int nWindowMode = 1;     // 0 full screen
  int nBpp = 32;           // 8, 16, 32
  int nVSync = 1;
  int nD3DFontCache = 1;
  int nDDFontCache = 1;
  int nDDVideoStretch = 0;
  int nShowFps = 0;        // 0 off, 1 medium font at (495,463), 2 small font at (549,469)
  std::string szFreeStage; // stage file to open directly
  int nEnglish = 0;
  // Presentation pacing decided at start-up: copy the back buffer instead of flipping.
  int bCopyMode = 1;
};

extern cConfig g_config;
void ResetConfig();

// Run-time switches of this build (command line).
struct cRunOptions {
  bool bHeadless = false;     // no visible window; frames not paced
  long long nMaxFrames = 0;   // close after this many frames (0: never)
  std::string szProjectDir;   // project folder ("" = current folder)
  std::string szEditorNotify; // local socket of the editor, "" none
  bool bTestPlay = false;     // started by the editor for test play
  std::string szReplayFile;   // --replay FILE: play this replay at start (absolute path)
  std::string szPickFile;     // --pick FILE: the file chosen when a file dialog cannot be shown (absolute path)
};
extern cRunOptions g_run;

}  // namespace k4
