// The graphics engine: surfaces over two interchangeable back ends (software:
// CPU surfaces in the display's pixel format; accelerated: textures and textured
// quads on a cDisplayDevice), blits, fills, batches, the transparent colour, the
// palette, image loading and fades. All operations are free functions over one
// global engine state and run on the drawing thread.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "gfx/bmp.h"
#include "gfx/device.h"
#include "gfx/pixfmt.h"
#include "gfx/surface.h"

namespace k4 {

struct PALETTEENTRY {
  uint8_t peRed = 0, peGreen = 0, peBlue = 0, peFlags = 0;
};
constexpr uint8_t PC_RESERVED = 1;
constexpr uint8_t PC_EXPLICIT = 2;

// Memory of pixel buffers. A fresh block reads as zero bytes without having been written
// (large blocks are pages mapped from the system, which take no memory until touched), and
// making an element writes nothing: a new surface is written once, by its first fill, and one
// whose fill is zero costs address space only until it is drawn.
void* PixelMemAllocate(size_t bytes);
void PixelMemFree(void* p, size_t bytes) noexcept;
template <class T>
struct cPixelAllocator {
  using value_type = T;
  cPixelAllocator() = default;
  template <class U>
  cPixelAllocator(const cPixelAllocator<U>&) noexcept {}
  T* allocate(size_t n) { return static_cast<T*>(PixelMemAllocate(n * sizeof(T))); }
  void deallocate(T* p, size_t n) noexcept { PixelMemFree(p, n * sizeof(T)); }
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;  // left as allocated (zero in a fresh block)
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(static_cast<Args&&>(args)...);
  }
  template <class U>
  bool operator==(const cPixelAllocator<U>&) const noexcept { return true; }
};

// Pixels of one surface in CPU memory: 1, 2 or 4 bytes per pixel. Alloc gives a buffer of
// zero bytes; AllocFilled one whose every pixel reads as a value, written when its bytes are
// first reached (through Data, Row, Get or Set): a surface that is never drawn, read or locked
// keeps only address space.
struct cPixelBuf {
  int w = 0, h = 0, bytes = 0, pitch = 0;  // pitch in bytes
  void Alloc(int width, int height, int bytesPerPixel);
  void AllocFilled(int width, int height, int bytesPerPixel, uint32_t value);
  uint8_t* Data() {
    Realize();
    return m_data.data();
  }
  const uint8_t* Data() const {
    Realize();
    return m_data.data();
  }
  size_t Size() const { return m_data.size(); }
  bool FillPending() const { return m_bFillPending; }
  uint8_t* Row(int y) { return Data() + static_cast<size_t>(y) * static_cast<size_t>(pitch); }
  const uint8_t* Row(int y) const { return Data() + static_cast<size_t>(y) * static_cast<size_t>(pitch); }
  uint32_t Get(int x, int y) const;
  void Set(int x, int y, uint32_t v);

 private:
  void Realize() const {
    if (m_bFillPending) WriteFill();
  }
  void WriteFill() const;
  // The bytes stay what the surface holds for its user; only the pending fill is written late.
  mutable std::vector<uint8_t, cPixelAllocator<uint8_t>> m_data;
  mutable bool m_bFillPending = false;
  uint32_t m_dwFill = 0;
};

// Software back end's surface.
struct DDSURFACE {
  cPixelBuf buf;
  bool bColorKey = false;
  uint32_t dwColorKey = 0;        // source colour key, native value
  std::vector<uint8_t> aPalMap;   // palette-index map (one byte per pixel, stride = pitch in pixels)
  bool bReportsLost = false;      // the surface's memory was lost (display change)
  bool bLocked = false;
};

// Accelerated back end's surface.
struct DTSURFACEDATA {
  int nOrdinal = 0;
  int nTex = 0;                   // device texture, 0 none
  cPixelBuf sys;                  // texture content (managed/system textures) or shadow (render targets)
  bool bDirty = false;            // sys is newer than the device texture
  uint32_t dwMemType = DTMEMORYTYPE_VIDEO_RT;
  int bColorKey = 0;
  int bRenderTarget = 0;
  std::vector<uint8_t> aPalMap;
};

// ---- surface store and back ends ----
bool DDInit(bool bAccelerated, void* hWnd, int nWidth, int nHeight, int nBpp, bool bVSync, bool bWindowMode,
            int nBackBufferCount, int nRefreshRate, bool bUseRefreshRate, DDSURFACEDATA* lpSurfaces,
            const DDSURFACEDESCRIPTOR* lpDesc, int nCount);
void DDRelease();
bool DDCreateSurface(DDSURFACEDATA* lpSD, int nWidth, int nHeight, int bColorKey, uint32_t dwMemTypeDD,
                     uint32_t dwMemTypeDT, DDSURFACEDATA* lpMirrorSrc = nullptr, bool bRestoring = false);
int DDCreateSurfaceFromFile(DDSURFACEDATA* lpSD, const char* szPath, int bColorKey, int nBpp, uint32_t dwMemTypeDD,
                            uint32_t dwMemTypeDT, DDSURFACEDATA* lpMirrorSrc, int bPaletteMap, int nMirrorWidth,
                            int nMirrorHeight, bool bRestoring = false);
void DDReleaseSurface(DDSURFACEDATA* lpSD);
bool DDLoadSurfaces(DDSURFACEDATA* lpSurfaces, const int* pIndex, int nCount);
bool DDLoadSurfaces(DDSURFACEDATA* lpSurfaces, const std::vector<int>& indices);

// Surface lists: a list of records plus a parallel list of how each was made.
struct cSurfaceParam {
  int nWidth = 0, nHeight = 0, bColorKey = 0;
  uint32_t dwMemTypeDD = 1, dwMemTypeDT = DTMEMORYTYPE_VIDEO_RT;
};
struct cSurfaceList {
  std::vector<DDSURFACEDATA*> aSurface;
  std::vector<cSurfaceParam> aParam;
  ~cSurfaceList();
};
DDSURFACEDATA* DDListAdd(cSurfaceList& list, const cSurfaceParam& param);
void DDListRemove(cSurfaceList& list, DDSURFACEDATA* lpSD);
void DDListReleaseAll(cSurfaceList& list);
void DDReleaseArray(DDSURFACEDATA* lpSurfaces, int nCount);

void DDSetVirtualBackBuffer(bool bOn);
bool DDBeginScene();
void DDEndScene();
bool DDSetRenderTarget(DDSURFACEDATA* lpSD);
void DDSetDrawColor(uint32_t argb);
void DDResetDrawColor();
void DDSetColorOp(int op);
void DDResetColorOp();
void DDSetAlphaOp(int op);
void DDResetAlphaOp();
bool DDPresent(int nFrameRate);
bool DDRestoreSurface();
bool DDRestore();
bool DDLock(DDSURFACEDATA* lpSD, void** ppBits, int* pPitch);
void DDUnlock(DDSURFACEDATA* lpSD);
bool DDMesBox(const char* text, const char* caption, uint32_t style);
void DDGetVideoMemory(uint32_t* pFreeMB, uint32_t* pTotalMB);
bool DDCheckTextureSize(int nWidth, int nHeight);
void DDAdjustTextureSize(int* pWidth, int* pHeight);

// ---- blits, fills and batches ----
int DDBltFast(DDSURFACEDATA* dst, int x, int y, int w, int h, DDSURFACEDATA* src, int sx, int sy, int keyed);
int DDBlt(DDSURFACEDATA* dst, int x, int y, int w, int h, DDSURFACEDATA* src, int sx, int sy, int sw, int sh,
          int keyed);
// The copy with a draw state (modulation colour, colour operation) for one draw.
int DDBltState(DDSURFACEDATA* dst, int x, int y, int w, int h, DDSURFACEDATA* src, int sx, int sy, int sw, int sh,
               int keyed, uint32_t color, int colorOp);
int DDBltFastState(DDSURFACEDATA* dst, int x, int y, int w, int h, DDSURFACEDATA* src, int sx, int sy, int keyed,
                   uint32_t color, int colorOp);
void DDBltColor(DDSURFACEDATA* dst, int x, int y, int w, int h, uint32_t dwPalNum);
void DDClear(DDSURFACEDATA* dst, uint32_t dwPalNum);
void DDBltColorRGB(DDSURFACEDATA* dst, int x, int y, int w, int h, uint32_t dwColor);
uint32_t PalNumToRGB(uint32_t dwPalNum);
void DDBeginBatch(bool bSort);
void DDBatchTexture(DDSURFACEDATA* src);
void DDFlushBatch();
void DDBeginFillBatch();
void DDFlushFillBatch();

// ---- colour key, palette, image loading, fades ----
bool DDSetTransmit(const char* szPalettePath);
void DDSetTransmit(uint8_t r, uint8_t g, uint8_t b);
bool DDLoadPaletteFromFile(PALETTEENTRY* lpPal, const char* szPath);
bool DDSetPalette_UnPal(PALETTEENTRY* lpPal, DDSURFACEDATA* lpSD);
uint32_t DDPalToRGB16(const PALETTEENTRY& e);
void DDRotatePalette(PALETTEENTRY* lpPal, int first, int last, int shift, int direction, const PALETTEENTRY* lpSrc);
void DDBlendPalette(PALETTEENTRY* lpPal, int first, int last, int w, uint8_t r, uint8_t g, uint8_t b,
                    const PALETTEENTRY* lpSrc);
// Writes entries first..last of a table to the display palette (8 bits per pixel).
void DDSetDisplayPalette(const PALETTEENTRY* lpPal, int first, int last);
bool CopyBitmap(DDSURFACEDATA* lpSD, const cBmpImage& bmp, const char* szName, int nBpp, int bPaletteMap,
                int nMirrorWidth, int nMirrorHeight);
bool CreateMirror(DDSURFACEDATA* dst, DDSURFACEDATA* src, int nCellWidth, bool bVirtual);
bool DDBuildPaletteMap(DDSURFACEDATA* lpSD);
bool DDFadeOut(PALETTEENTRY* lpWork, int first, int last, uint8_t r, uint8_t g, uint8_t b, double step,
               const PALETTEENTRY* lpSrc, bool bSkip);
bool DDFadeIn(PALETTEENTRY* lpWork, int first, int last, uint8_t r, uint8_t g, uint8_t b, double step,
              const PALETTEENTRY* lpSrc, bool bSkip);
// Draws one fade step at angle theta (degrees); bFirst = the first call of this fade.
void DDFadeDraw(double theta, bool bFirst, PALETTEENTRY* lpWork, int first, int last, uint8_t r, uint8_t g,
                uint8_t b, const PALETTEENTRY* lpSrc);
void DDFade_UnPal(DDSURFACEDATA* dst, int w, uint8_t r, uint8_t g, uint8_t b, DDSURFACEDATA* saved);
void DDChangeColor(DDSURFACEDATA* dst, int x, int y, int nWidth, int nHeight, int nAlpha, uint8_t bRed,
                   uint8_t bGreen, uint8_t bBlue);

// ---- engine state that other parts of the program read ----
extern PALETTEENTRY g_aPalette[256];      // loaded palette
extern PALETTEENTRY g_aWorkPalette[256];  // working copy for rotations and fades
extern PALETTEENTRY g_aDisplayPalette[256];  // what the 8-bit display shows

struct cTransmit {
  uint8_t r = 0, g = 0, b = 0;         // rgbTransmit
  uint8_t r16 = 0, g16 = 0, b16 = 0;   // the triple used at 16 bits
  uint32_t dwNative = 0;               // native surface value
  uint32_t dwBackClear = 0xFF000000u;  // opaque ARGB of the colour (accelerated)
  uint32_t dwTexClear = 0;             // fully transparent
  uint16_t wTransmit16 = 0;
};

struct cEngineInfo {
  bool bStarted = false;
  bool bAccelerated = false;
  int nWidth = 640, nHeight = 480, nBpp = 32, nBytes = 4;
  bool bWindowMode = true, bVSync = true;
  PIXELFORMATINFO pfBack, pfTex;
};
const cEngineInfo& DDInfo();
const cTransmit& DDTransmit();
DDSURFACEDATA* DDBackBuffer();      // "BackBuffer"
DDSURFACEDATA* DDVirBackBuffer();   // "VirBackBuffer" (accelerated)
DDSURFACEDATA* DDWorkSurface();     // "WorkSD" (accelerated) or the system-memory work surface (software)
// Reads a surface's pixel (native value of its format) and its colour as 0x00RRGGBB (tests, effects).
uint32_t DDGetPixel(DDSURFACEDATA* lpSD, int x, int y);
uint32_t DDGetPixelRGB(DDSURFACEDATA* lpSD, int x, int y);
// The whole surface (logical size) as 0x00RRGGBB, read once.
bool DDReadPixelsRGB(DDSURFACEDATA* lpSD, std::vector<uint32_t>* out);

// The display device: installed by the platform; without one a cCpuDevice is used.
void GfxSetDevice(cDisplayDevice* device);
cDisplayDevice* GfxDevice();
// The last presented frame as 0x00RRGGBB (kept while captures are wanted).
void GfxSetCaptureFrames(bool bOn);
bool GfxLastFrame(std::vector<uint32_t>* pixels, int* w, int* h);
// Writes 0x00RRGGBB pixels as an RGB PNG; false with a report line on failure.
bool GfxWritePng(const std::string& utf8Path, const uint32_t* xrgb, int w, int h);

// Test hooks: pretend the display lost the surfaces (software back end).
void DDTestLoseSurfaces();

}  // namespace k4
