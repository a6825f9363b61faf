// The surface record every picture of the program is kept in, and the descriptor
// that says how a numbered surface is created.
#pragma once
#include <cstdint>

namespace k4 {

struct DTSURFACEDATA;  // accelerated back end's per-surface data
struct DDSURFACE;      // software back end's per-surface data

enum : uint32_t {
  DTMEMORYTYPE_VIDEO_RT = 0,
  DTMEMORYTYPE_SYSTEM = 1,
  DTMEMORYTYPE_VIDEO_NORT = 2,
};

// Value type; callers embed it in arrays and lists, zeroed before first use.
struct DDSURFACEDATA {
  DTSURFACEDATA* lpDT = nullptr;  // owned, accelerated back end only
  DDSURFACE* lpDDS = nullptr;     // owned, software back end only
  char szSurfaceType[260] = {};   // "OffScreen", "OffScreenFromFile", "BackBuffer", "VirBackBuffer", "WorkSD"
  int32_t nWidth = 0, nHeight = 0;                // logical size
  int32_t nSurfaceWidth = 0, nSurfaceHeight = 0;  // allocated size
  char szFileName[260] = {};  // BMP path; "E" for an empty surface; "" when never created
  uint32_t dwMemoryType = 0;  // software back end: 0 video, 1 system
  int32_t nMirrorWidth = 0, nMirrorHeight = 0;
  DDSURFACEDATA* lpMirrorSrc = nullptr;  // not owned
  int32_t bLost = 0;
};

// How one numbered surface is created.
struct DDSURFACEDESCRIPTOR {
  char szFileName[260] = {};  // relative to the project folder; "E" = empty surface
  int32_t bColorKey = 0;
  uint32_t dwMemoryTypeDD = 0;  // software back end: 0 video, 1 system
  uint32_t dwMemoryTypeDT = 0;  // accelerated back end: DTMEMORYTYPE_*
  int32_t nMirrorSource = -1;   // index of the entry this one is drawn from, -1 none
  int32_t bPaletteMap = 0;
  int32_t bOptional = 0;        // a failed load is not fatal
  int32_t nMirrorWidth = 0;
  int32_t nMirrorHeight = 0;
  int32_t nWidth = 0, nHeight = 0;  // empty surfaces only
};

}  // namespace k4
