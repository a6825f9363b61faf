// The description of the machine and of the display written to the report log.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace k4 {

// What the graphics engine tells of the display (filled by the back end).
struct cDisplayReport {
  bool bFullscreen = false;
  int nBpp = 32;
  bool bAccelerated = false;
  double dVramTotalMB = 0.0, dVramFreeMB = 0.0;  // software back end
  unsigned nRefreshRate = 0;
  // Accelerated back end.
  std::string szApiVersion;   // the graphics library's version text
  int nTextureMemMB = 0;
  struct cDevice {
    std::string szChip, szMemory, szDriver, szDDI;
    int aDriverVersion[4] = {0, 0, 0, 0};
    int nTexMaxW = 0, nTexMaxH = 0;
    int nBlendStages = 0, nSimultaneousTextures = 0;
  };
  std::vector<cDevice> aDevice;
  std::vector<std::string> aCapLines;  // capability names that are set
  bool bDDAccel = false, b3DAccel = false, bAGP = false;
};

// Installed by the graphics back end.
extern std::function<bool(cDisplayReport& out)> g_pfnQueryDisplay;

bool ReportMachine();
bool ReportDisplay(int verbose);
// Monitor refresh rate from the display query (0 when unknown).
int DisplayRefreshRate();
// Leading number of the first device's DDI text; 99999 when missing.
int GetDDIVersion();
std::string GetOSText(int* major, int* minor);
bool IsOSAtLeast(int major, int minor);
uint64_t GetCPUClock();

// The lines of the machine section (for tests), each ending with "\n".
std::string MachineSectionText();
std::string DisplaySectionText(const cDisplayReport& r, int verbose);

}  // namespace k4
