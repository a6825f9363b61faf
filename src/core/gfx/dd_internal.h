// Engine state shared by the graphics engine's source files.
#pragma once
#include <map>
#include <memory>
#include <vector>

#include "gfx/dd.h"

namespace k4 {

struct cBatchRecord {
  uint64_t key = 0;
  DDSURFACEDATA* dst = nullptr;
  DDSURFACEDATA* src = nullptr;
  cQuad quad;
  int keyed = 0;
};
struct cFillRecord {
  DDSURFACEDATA* dst = nullptr;
  int x = 0, y = 0, w = 0, h = 0;
  uint32_t color = 0;
};

struct cEngine {
  cEngineInfo info;
  bool bUseRefresh = false;
  int nRefresh = 60, nBackCount = 1;
  DDSURFACEDATA* lpSurfaces = nullptr;
  const DDSURFACEDESCRIPTOR* lpDesc = nullptr;
  int nCount = 0;

  DDSURFACEDATA sdBack, sdVirBack, sdWork;
  cTransmit trans;

  // accelerated
  bool bVirtualOn = false, bVirtualCopying = false;
  DDSURFACEDATA* lpResting = nullptr;
  bool bInScene = false;
  uint32_t dwDrawColor = 0xFFFFFFFFu;
  int nColorOp = 4, nAlphaOp = 2;
  int nOrdinal = 0;
  std::vector<DDSURFACEDATA*> aRegistry;
  bool bBatch = false, bBatchSort = false;
  std::map<const DDSURFACEDATA*, uint64_t> mBatchKey;
  uint64_t nBatchSeq = 0, nNextBatchKey = 100000;
  std::vector<cBatchRecord> aBatch;
  bool bFillBatch = false;
  std::vector<cFillRecord> aFillBatch;

  // fades (angle per routine, degrees)
  double dFadeOut = 90.0, dFadeIn = 0.0;

  // presentation
  std::vector<uint32_t> aFrame;  // software frame as 0x00RRGGBB
  bool bCapture = false;
  std::vector<uint32_t> aCaptured;
  int nCapturedW = 0, nCapturedH = 0;
};

extern cEngine g_dd;
cDisplayDevice* Dev();

inline bool IsAccel() { return g_dd.info.bStarted && g_dd.info.bAccelerated; }
bool IsBackBufferName(const DDSURFACEDATA* s);
// Format of an accelerated surface's CPU pixels.
const PIXELFORMATINFO& DTFormat(const DDSURFACEDATA* s);
// Accelerated CPU access: makes sys current (reading a render target back).
bool DTReadSys(DDSURFACEDATA* s);
// Accelerated: sends sys to the device (render targets at once, others marked).
void DTWriteSys(DDSURFACEDATA* s);
// Accelerated: uploads a texture whose CPU copy changed.
void DTSync(DDSURFACEDATA* s);
// The transparent clear value of an accelerated destination.
uint32_t DTClearValue(const DDSURFACEDATA* s);
// Software: the native value of a colour given as 8-bit channels.
uint32_t SoftNative(uint8_t r, uint8_t g, uint8_t b);
// Software: a native value as 0x00RRGGBB.
uint32_t SoftRGB(uint32_t native);
void SoftFill(DDSURFACE* d, int x, int y, int w, int h, uint32_t value);
// Surface pointer after the redirections (mirror source, virtual back buffer).
DDSURFACEDATA* RedirectDst(DDSURFACEDATA* s);

}  // namespace k4
