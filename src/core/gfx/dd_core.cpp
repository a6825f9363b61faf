// Surface store, the two back ends' set-up, presentation and restore.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <set>
#include <string>

// Pages of its own for a large pixel buffer where the system has them; the checked build
// (address sanitizer) keeps every buffer on its heap, which watches the buffer's edges.
#if (defined(__unix__) || defined(__APPLE__)) && !defined(__SANITIZE_ADDRESS__)
#include <sys/mman.h>
// PixelMemAllocate and PixelMemFree both branch on this switch and must agree, since mapped pages
// and heap blocks are released differently.
#define K4_PIXEL_PAGES 1
#else
#define K4_PIXEL_PAGES 0
#endif

#include "base/clock.h"
#include "base/config.h"
#include "base/frame_timer.h"
#include "base/host.h"
#include "base/log.h"
#include "base/sjis.h"
#include "gfx/dd_internal.h"

namespace k4 {

// The one engine state shared by the drawing, batch and set-up code. DDInit and DDRelease replace
// its content as a whole, while the addresses of its built-in surfaces stay the same.
cEngine g_dd;
// Colours that PalNumToRGB looks up for fills.
PALETTEENTRY g_aPalette[256];
// The palette that DDRestore applies again after a loss at 8 bits.
PALETTEENTRY g_aWorkPalette[256];
// Turns 8-bit pixels into RGB in SoftRGB, and so decides the colours that DDPresent shows.
PALETTEENTRY g_aDisplayPalette[256];

namespace {
cCpuDevice g_cpuDevice;
// Null means that no device was installed; GfxDevice then falls back to the CPU device, so Dev()
// never returns null.
cDisplayDevice* g_device = nullptr;
// Set by DDTestLoseSurfaces and consumed by DDRestore. It lies outside g_dd, so DDInit has to
// reset it separately.
bool g_bPrimaryLost = false;

// A null text becomes an empty name, and anything beyond 259 characters is cut off with the
// terminator kept.
void SetName(char (&dst)[260], const char* text) { std::snprintf(dst, sizeof dst, "%s", text ? text : ""); }

// 640 gives 1024, 512 stays 512, and zero or less gives 1. The cap at 2^30 keeps the shift from
// overflowing an int.
int NextPow2(int v) {
  int p = 1;
  while (p < v && p < (1 << 30)) p <<= 1;
  return p;
}
}  // namespace

// ---------------------------------------------------------------- pixel buffers

namespace {
// From this size on a pixel buffer gets pages of its own from the system (zero, and not
// resident until written); smaller ones come zeroed from the heap.
constexpr size_t kPixelPagesFrom = 64 * 1024;
}  // namespace

// Both branches hand out zeroed memory, which cPixelBuf relies on to skip clearing. Failure throws
// bad_alloc instead of returning null.
void* PixelMemAllocate(size_t bytes) {
#if K4_PIXEL_PAGES
  if (bytes >= kPixelPagesFrom) {
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    return p;
  }
#endif
  // calloc may return null for zero bytes, which would look like a failure, so at least one byte
  // is requested.
  void* p = std::calloc(bytes ? bytes : 1, 1);
  if (!p) throw std::bad_alloc();
  return p;
}

// bytes must be the size given to PixelMemAllocate: it decides between munmap and free, and a
// different value could pick the wrong one.
void PixelMemFree(void* p, size_t bytes) noexcept {
  if (!p) return;
#if K4_PIXEL_PAGES
  if (bytes >= kPixelPagesFrom) {
    munmap(p, bytes);
    return;
  }
#else
  (void)bytes;
#endif
  std::free(p);
}

// Negative sizes become 0. Rows are packed without padding, so pitch is exactly w*bytes; WriteFill
// depends on this when it treats the buffer as one run of pixels.
void cPixelBuf::Alloc(int width, int height, int bytesPerPixel) {
  w = std::max(width, 0);
  h = std::max(height, 0);
  bytes = bytesPerPixel;
  pitch = w * bytes;
  // A fill still pending from the previous content must be forgotten, or it would later be written
  // over the new block.
  m_bFillPending = false;
  // A fresh block rather than the old one cleared: its bytes are zero without a write.
  decltype(m_data)().swap(m_data);
  m_data.resize(static_cast<size_t>(pitch) * static_cast<size_t>(h));
}

// Records the fill instead of writing it, so a surface that is never touched costs no memory
// writes. The flag has to be set after Alloc, which clears it.
void cPixelBuf::AllocFilled(int width, int height, int bytesPerPixel, uint32_t value) {
  Alloc(width, height, bytesPerPixel);
  m_dwFill = value;
  m_bFillPending = value != 0 && !m_data.empty();  // zero is there already
}

// Carries out the fill recorded by AllocFilled; the flag is cleared first, so it happens once. At
// 8 bits the low byte is used, at 16 bits the low half.
void cPixelBuf::WriteFill() const {
  m_bFillPending = false;
  uint8_t* p = m_data.data();
  const size_t n = m_data.size() / static_cast<size_t>(bytes);
  switch (bytes) {
    case 1: std::memset(p, static_cast<int>(m_dwFill & 255), n); break;
    case 2: {
      const uint16_t v = static_cast<uint16_t>(m_dwFill);
      for (size_t i = 0; i < n; ++i) std::memcpy(p + i * 2, &v, 2);
      break;
    }
    default:
      for (size_t i = 0; i < n; ++i) std::memcpy(p + i * 4, &m_dwFill, 4);
      break;
  }
}

// Returns the raw pixel widened to 32 bits, with no colour conversion. Coordinates are not
// checked, so callers test them first, as DDGetPixel does.
uint32_t cPixelBuf::Get(int x, int y) const {
  const uint8_t* p = Row(y) + static_cast<size_t>(x) * static_cast<size_t>(bytes);
  switch (bytes) {
    case 1: return *p;
    case 2: { uint16_t v; std::memcpy(&v, p, 2); return v; }
    default: { uint32_t v; std::memcpy(&v, p, 4); return v; }
  }
}

// Stores the low bits of v that fit the pixel size. As with Get, x and y must lie inside the
// buffer.
void cPixelBuf::Set(int x, int y, uint32_t v) {
  uint8_t* p = Row(y) + static_cast<size_t>(x) * static_cast<size_t>(bytes);
  switch (bytes) {
    case 1: *p = static_cast<uint8_t>(v); break;
    case 2: { const uint16_t s = static_cast<uint16_t>(v); std::memcpy(p, &s, 2); break; }
    default: std::memcpy(p, &v, 4); break;
  }
}

// ---------------------------------------------------------------- device

void GfxSetDevice(cDisplayDevice* device) { g_device = device; }
cDisplayDevice* GfxDevice() { return g_device ? g_device : &g_cpuDevice; }
cDisplayDevice* Dev() { return GfxDevice(); }

const cEngineInfo& DDInfo() { return g_dd.info; }
const cTransmit& DDTransmit() { return g_dd.trans; }
DDSURFACEDATA* DDBackBuffer() { return &g_dd.sdBack; }
DDSURFACEDATA* DDVirBackBuffer() { return &g_dd.sdVirBack; }
DDSURFACEDATA* DDWorkSurface() { return &g_dd.sdWork; }

bool IsBackBufferName(const DDSURFACEDATA* s) { return s == &g_dd.sdBack || s == &g_dd.sdVirBack; }

// Only the real back buffer has its own format; the virtual one is an ordinary texture. The two
// formats differ at 16 bits in full screen, which is the case DTCpuCopy converts.
const PIXELFORMATINFO& DTFormat(const DDSURFACEDATA* s) {
  return s == &g_dd.sdBack ? g_dd.info.pfBack : g_dd.info.pfTex;
}

// The transparent clear value applies to keyed surfaces alone. Both back buffers and unkeyed
// surfaces get the back buffer's value.
uint32_t DTClearValue(const DDSURFACEDATA* s) {
  if (IsBackBufferName(s) || !s->lpDT || !s->lpDT->bColorKey) return g_dd.trans.dwBackClear;
  return g_dd.trans.dwTexClear;
}

namespace {
// Expands the CPU copy to tightly packed 32-bit ARGB for upload. It covers the whole texture size,
// including any padding around the picture.
void SysToARGB(const DDSURFACEDATA* s, std::vector<uint32_t>& out) {
  const cPixelBuf& b = s->lpDT->sys;
  out.resize(static_cast<size_t>(b.w) * static_cast<size_t>(b.h));
  const PIXELFORMATINFO& f = DTFormat(s);
  const bool is32 = b.bytes == 4;
  for (int y = 0; y < b.h; ++y)
    for (int x = 0; x < b.w; ++x) {
      const uint32_t v = b.Get(x, y);
      // At 32 bits the back buffer gets full alpha forced in; textures keep theirs, because it
      // marks their transparent pixels.
      out[static_cast<size_t>(y) * static_cast<size_t>(b.w) + static_cast<size_t>(x)] =
          is32 ? (s == &g_dd.sdBack ? (v | 0xFF000000u) : v) : ToARGB(f, v);
    }
}
}  // namespace

// Brings the CPU copy up to date. For a render target the device holds the current picture and all
// of it is read back; in the other cases sys is already current and nothing is done.
bool DTReadSys(DDSURFACEDATA* s) {
  DTSURFACEDATA* dt = s->lpDT;
  if (!dt) return false;
  if (!dt->bRenderTarget || !dt->nTex) return true;
  std::vector<uint32_t> tmp(static_cast<size_t>(dt->sys.w) * static_cast<size_t>(dt->sys.h));
  Dev()->ReadBack(dt->nTex, tmp.data());
  const PIXELFORMATINFO& f = DTFormat(s);
  for (int y = 0; y < dt->sys.h; ++y)
    for (int x = 0; x < dt->sys.w; ++x) {
      const uint32_t v = tmp[static_cast<size_t>(y) * static_cast<size_t>(dt->sys.w) + static_cast<size_t>(x)];
      dt->sys.Set(x, y, dt->sys.bytes == 4 ? v : FromARGB(f, v));
    }
  return true;
}

// Uploads the CPU copy if it has changed since the last upload. Without a device texture the dirty
// flag stays set.
void DTSync(DDSURFACEDATA* s) {
  DTSURFACEDATA* dt = s->lpDT;
  if (!dt || !dt->bDirty || !dt->nTex) return;
  std::vector<uint32_t> tmp;
  SysToARGB(s, tmp);
  Dev()->Upload(dt->nTex, tmp.data());
  dt->bDirty = false;
}

// A render target is uploaded at once, because the next DTReadSys would overwrite sys from the
// device and lose the change. Other textures wait until DTBlt is about to draw from them.
void DTWriteSys(DDSURFACEDATA* s) {
  if (!s->lpDT) return;
  s->lpDT->bDirty = true;
  if (s->lpDT->bRenderTarget) DTSync(s);
}

// Finds the surface that really receives the pixels: first a mirrored surface goes to its source,
// then the back buffer to the virtual one. bVirtualCopying suspends the second step while the
// virtual picture is copied to the real back buffer.
DDSURFACEDATA* RedirectDst(DDSURFACEDATA* s) {
  if (!s) return s;
  if (s->lpMirrorSrc) s = s->lpMirrorSrc;
  if (s == &g_dd.sdBack && g_dd.bVirtualOn && !g_dd.bVirtualCopying && g_dd.sdVirBack.lpDT) s = &g_dd.sdVirBack;
  return s;
}

// ---------------------------------------------------------------- software helpers

uint32_t SoftNative(uint8_t r, uint8_t g, uint8_t b) {
  const cEngineInfo& in = g_dd.info;
  if (in.nBpp == 16) return PackRGB(in.pfTex, r, g, b);
  return (static_cast<uint32_t>(r) << 16) | (static_cast<uint32_t>(g) << 8) | b;
}

// Turns a native software pixel into 0x00RRGGBB. At 8 bits the result depends on the display
// palette of the moment, so the same pixel can give another colour later.
uint32_t SoftRGB(uint32_t v) {
  const cEngineInfo& in = g_dd.info;
  if (in.nBpp == 8) {
    const PALETTEENTRY& e = g_aDisplayPalette[v & 255];
    return (static_cast<uint32_t>(e.peRed) << 16) | (static_cast<uint32_t>(e.peGreen) << 8) | e.peBlue;
  }
  if (in.nBpp == 16) return ToARGB(in.pfTex, v) & 0xFFFFFFu;
  return v & 0xFFFFFFu;
}

// Returns the raw pixel, or 0 outside the surface or without one. On a render target each call
// reads back the whole surface, so use DDReadPixelsRGB for more than a few pixels.
uint32_t DDGetPixel(DDSURFACEDATA* s, int x, int y) {
  if (!s) return 0;
  if (s->lpDDS) {
    const cPixelBuf& b = s->lpDDS->buf;
    return (x >= 0 && y >= 0 && x < b.w && y < b.h) ? b.Get(x, y) : 0;
  }
  if (s->lpDT) {
    if (!DTReadSys(s)) return 0;
    const cPixelBuf& b = s->lpDT->sys;
    return (x >= 0 && y >= 0 && x < b.w && y < b.h) ? b.Get(x, y) : 0;
  }
  return 0;
}

uint32_t DDGetPixelRGB(DDSURFACEDATA* s, int x, int y) {
  const uint32_t v = DDGetPixel(s, x, y);
  if (s && s->lpDDS) return SoftRGB(v);
  if (s && s->lpDT) {
    if (s->lpDT->sys.bytes == 4) return v & 0xFFFFFFu;
    return ToARGB(DTFormat(s), v) & 0xFFFFFFu;
  }
  return 0;
}

bool DDReadPixelsRGB(DDSURFACEDATA* s, std::vector<uint32_t>* out) {
  if (!s || (!s->lpDDS && !s->lpDT)) return false;
  if (s->lpDT && !DTReadSys(s)) return false;
  const cPixelBuf& b = s->lpDDS ? s->lpDDS->buf : s->lpDT->sys;
  // An accelerated buffer may be larger than its picture after size adjustment; taking the smaller
  // size leaves the padding out of the result.
  const int w = std::min(s->nWidth, b.w), h = std::min(s->nHeight, b.h);
  out->assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t v = b.Get(x, y);
      uint32_t rgb;
      if (s->lpDDS) rgb = SoftRGB(v);
      else rgb = b.bytes == 4 ? (v & 0xFFFFFFu) : (ToARGB(DTFormat(s), v) & 0xFFFFFFu);
      (*out)[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] = rgb;
    }
  return true;
}

// ---------------------------------------------------------------- set-up

namespace {

// Overwrites lpDDS without releasing it, so the surface must be empty, as the built-in ones are
// after DDInit has reset g_dd.
bool CreateSoftSurface(DDSURFACEDATA* sd, int w, int h, const char* type) {
  sd->lpDDS = new DDSURFACE;
  sd->lpDDS->buf.Alloc(w, h, g_dd.info.nBytes);
  SetName(sd->szSurfaceType, type);
  sd->nWidth = sd->nSurfaceWidth = w;
  sd->nHeight = sd->nSurfaceHeight = h;
  return true;
}

void InitDisplayPalette(bool window) {
  for (int i = 0; i < 256; ++i) {
    PALETTEENTRY& e = g_aDisplayPalette[i];
    e.peRed = static_cast<uint8_t>(i);
    e.peGreen = static_cast<uint8_t>(i);
    e.peBlue = i == 0 ? 255 : 0;
    e.peFlags = PC_RESERVED;
    // In a window the first and last ten entries belong to the system. With PC_EXPLICIT, Windows
    // reads the low word of an entry as a hardware palette index, so red=i and green=0 together
    // name entry i itself.
    if (window && (i < 10 || i >= 246)) {
      e.peGreen = 0;
      e.peFlags = PC_EXPLICIT;
    }
  }
}

bool SoftwareSetup() {
  const cEngineInfo& in = g_dd.info;
  static const char* const kWord[] = {"", "CREATEEX_ERR", "SETCOOPLEVEL_ERR", "SETDISPLAYMODE_ERR", "CREATESURFACE_ERR"};
  // The depth is checked before any surface exists, so a refusal leaves no pixel buffers to
  // release.
  if (in.nBpp != 8 && in.nBpp != 16 && in.nBpp != 32) {
    ReportLog("SetDisplayMode Err");
    ReportLog("%s", kWord[3]);
    return false;
  }
  CreateSoftSurface(&g_dd.sdBack, in.nWidth, in.nHeight, "BackBuffer");
  CreateSoftSurface(&g_dd.sdWork, in.nWidth, in.nHeight, "WorkSD");
  g_dd.sdWork.dwMemoryType = 1;
  InitDisplayPalette(in.bWindowMode);
  return true;
}

// Chooses formats, starts the device, then creates the three built-in surfaces. A failure part-way
// returns false and leaves the pieces for DDInit, which calls DDRelease.
bool AcceleratedSetup() {
  cEngineInfo& in = g_dd.info;
  if (in.nBpp == 16) {
    in.pfTex = kFmtA1R5G5B5;
    // A window uses the texture format for the back buffer too; in full screen it has no alpha bit
    // and six bits of green.
    in.pfBack = in.bWindowMode ? kFmtA1R5G5B5 : kFmtR5G6B5;
  } else if (in.nBpp == 32) {
    in.pfTex = kFmtA8R8G8B8;
    in.pfBack = kFmtA8R8G8B8;
  } else {
    return false;
  }
  if (!Dev()->Begin(in.nWidth, in.nHeight, in.bVSync)) {
    ReportLog("%s", SJ("ビデオカードがDirectX9をサポートしていません！"));
    return false;
  }
  // These three values are the defaults that the DDReset functions restore, so both places must
  // change together.
  g_dd.dwDrawColor = 0xFFFFFFFFu;
  g_dd.nColorOp = 4;
  g_dd.nAlphaOp = 2;
  ReportLog("Device HAL-HARD");
  ReportLog("%s", in.nBpp == 32 ? "X8R8G8B8" : (in.bWindowMode ? "A1R5G5B5" : "R5G6B5"));
  // The back buffer.
  DDSURFACEDATA& bb = g_dd.sdBack;
  // The back buffer is built by hand, not through DDCreateSurface, and so stays out of the
  // registry; DDRestoreSurface handles it on its own.
  bb.lpDT = new DTSURFACEDATA;
  bb.lpDT->bRenderTarget = 1;
  bb.lpDT->nOrdinal = ++g_dd.nOrdinal;
  bb.lpDT->nTex = Dev()->CreateTexture(in.nWidth, in.nHeight, true);
  if (!bb.lpDT->nTex) {
    ReportLog("Back CreateVertexBuffer Err %x", 0u);
    return false;
  }
  bb.lpDT->sys.Alloc(in.nWidth, in.nHeight, in.nBytes);
  SetName(bb.szSurfaceType, "BackBuffer");
  bb.nWidth = bb.nSurfaceWidth = in.nWidth;
  bb.nHeight = bb.nSurfaceHeight = in.nHeight;
  Dev()->Clear(bb.lpDT->nTex, 0, 0, in.nWidth, in.nHeight, 0xFF000000u);
  g_dd.bVirtualOn = false;
  g_dd.lpResting = &g_dd.sdBack;
  // DDCreateSurface refuses to work unless bStarted is set, which is why DDInit sets it before the
  // set-up runs.
  if (!DDCreateSurface(&g_dd.sdVirBack, in.nWidth, in.nHeight, 0, 0, DTMEMORYTYPE_VIDEO_RT) ||
      !DDCreateSurface(&g_dd.sdWork, in.nWidth, in.nHeight, 0, 0, DTMEMORYTYPE_VIDEO_RT))
    return false;
  // The names come last because DDCreateSurface writes its own default name.
  SetName(g_dd.sdVirBack.szSurfaceType, "VirBackBuffer");
  SetName(g_dd.sdWork.szSurfaceType, "WorkSD");
  return true;
}

}  // namespace

// Starts or restarts the engine. lpSurfaces and lpDesc are kept as pointers and not copied, so
// both arrays must stay alive until DDRelease, which also releases what the surfaces hold.
bool DDInit(bool bAccelerated, void* /*hWnd*/, int nWidth, int nHeight, int nBpp, bool bVSync, bool bWindowMode,
            int nBackBufferCount, int nRefreshRate, bool bUseRefreshRate, DDSURFACEDATA* lpSurfaces,
            const DDSURFACEDESCRIPTOR* lpDesc, int nCount) {
  ReportLog("VSync : %d", bVSync ? 1 : 0);
  // Must precede the reset of g_dd, which would otherwise lose the pointers to the old surfaces
  // and textures.
  if (g_dd.info.bStarted) DDRelease();
  g_dd = cEngine{};
  cEngineInfo& in = g_dd.info;
  in.bAccelerated = bAccelerated;
  in.nWidth = nWidth;
  in.nHeight = nHeight;
  in.nBpp = nBpp;
  in.nBytes = nBpp == 8 ? 1 : nBpp == 16 ? 2 : 4;
  in.bWindowMode = bWindowMode;
  in.bVSync = bVSync;
  g_dd.nBackCount = nBackBufferCount;
  g_dd.nRefresh = nRefreshRate;
  g_dd.bUseRefresh = bUseRefreshRate;
  g_dd.lpSurfaces = lpSurfaces;
  g_dd.lpDesc = lpDesc;
  g_dd.nCount = nCount;
  if (nWidth <= 0 || nHeight <= 0 || nWidth > 8192 || nHeight > 8192) return false;
  // Started while the set-up runs: the operations it uses check the back end.
  in.bStarted = true;
  bool ok;
  if (bAccelerated) {
    ok = AcceleratedSetup();
  } else {
    if (nBpp == 16) in.pfTex = kFmtR5G6B5;
    if (nBpp == 32) in.pfTex = PIXELFORMATINFO{16, 8, 0, 0, 255, 255, 255, 0};
    in.pfBack = in.pfTex;
    ok = SoftwareSetup();
  }
  if (!ok) {
    // Copes with a half-finished set-up, since releasing a surface that was never created does
    // nothing.
    DDRelease();
    return false;
  }
  g_bPrimaryLost = false;
  g_bEngineStarted = true;
  // While the engine runs, full-screen message boxes are routed to DDMesBox; DDRelease removes the
  // hook again.
  g_pfnFullscreenBox = [](const char* text, const char* caption, uint32_t style) -> int {
    DDMesBox(text, caption, style);
    return 1;
  };
  return true;
}

// Surfaces go first, while the device can still destroy their textures, and the device ends after
// them. The reset of g_dd must follow, as the lines above still read its pointers and flags.
void DDRelease() {
  if (g_dd.lpSurfaces) DDReleaseArray(g_dd.lpSurfaces, g_dd.nCount);
  DDReleaseSurface(&g_dd.sdVirBack);
  DDReleaseSurface(&g_dd.sdWork);
  DDReleaseSurface(&g_dd.sdBack);
  if (g_dd.info.bStarted && g_dd.info.bAccelerated) Dev()->End();
  const bool captured = g_dd.bCapture;
  g_dd = cEngine{};
  g_dd.bCapture = captured;
  g_bEngineStarted = false;
  g_pfnFullscreenBox = nullptr;
}

// ---------------------------------------------------------------- texture sizes

bool DDCheckTextureSize(int nWidth, int nHeight) {
  const int max = Dev()->MaxTextureSize();
  bool ok = true;
  if (nWidth > max) {
    ReportLog(SJ("このビデオカードでは横幅%dを超える画像はサポートされていません！"), max);
    ok = false;
  }
  if (nHeight > max) {
    ReportLog(SJ("このビデオカードでは縦幅%dを超える画像はサポートされていません！"), max);
    ok = false;
  }
  return ok;
}

// Squaring after the rounding keeps the sides powers of two: with both demands 640x480 becomes
// 1024x512 and then 1024x1024.
void DDAdjustTextureSize(int* pWidth, int* pHeight) {
  if (Dev()->NeedPow2()) {
    *pWidth = NextPow2(*pWidth);
    *pHeight = NextPow2(*pHeight);
  }
  if (Dev()->NeedSquare()) *pWidth = *pHeight = std::max(*pWidth, *pHeight);
}

// ---------------------------------------------------------------- surfaces

namespace {

// Keeps one entry for each surface, in order of creation; DDRestoreSurface rebuilds them in that
// order.
void Register(DDSURFACEDATA* s) {
  if (std::find(g_dd.aRegistry.begin(), g_dd.aRegistry.end(), s) == g_dd.aRegistry.end()) g_dd.aRegistry.push_back(s);
}

// Creates the device texture (or the CPU copy alone) of an accelerated surface.
bool DTCreateTexture(DDSURFACEDATA* s, int w, int h, uint32_t memType, bool restoring, const char* what) {
  DTSURFACEDATA* dt = s->lpDT;
  int aw = w, ah = h;
  DDAdjustTextureSize(&aw, &ah);
  if (!DDCheckTextureSize(aw, ah))
    ReportLog(SJ("上記の理由でテクスチャの描画が失敗する可能性があります。(%s)"), what);
  // The two video types are treated alike here: both become a render target.
  if (memType == DTMEMORYTYPE_VIDEO_NORT) memType = DTMEMORYTYPE_VIDEO_RT;
  dt->nTex = 0;
  if (memType == DTMEMORYTYPE_VIDEO_RT) {
    dt->nTex = Dev()->CreateTexture(aw, ah, true);
    if (!dt->nTex) {
      ReportLog(SJ("VRAM不足のためシステムメモリにテクスチャを作成します。(%s)"), what);
      // Lack of video memory is not an error. The surface falls back to its CPU copy, and DTBlt
      // then takes the CPU path for it.
      memType = DTMEMORYTYPE_SYSTEM;
    }
  }
  // While restoring, the old CPU copy and the recorded memory type are kept, so the next restore
  // tries for video memory again.
  if (memType == DTMEMORYTYPE_SYSTEM && restoring) return true;
  dt->dwMemType = memType;
  dt->bRenderTarget = dt->nTex ? 1 : 0;
  // sys has the adjusted texture size, not the picture size, because DTSync uploads it as one
  // whole texture.
  dt->sys.Alloc(aw, ah, g_dd.info.nBytes);
  s->nSurfaceWidth = aw;
  s->nSurfaceHeight = ah;
  return true;
}

}  // namespace

// Creates a blank surface on the back end in use. With bRestoring the existing record is reused
// and its names, key setting and ordinal survive; otherwise whatever the surface held is released
// first. Failure returns false.
bool DDCreateSurface(DDSURFACEDATA* lpSD, int nWidth, int nHeight, int bColorKey, uint32_t dwMemTypeDD,
                     uint32_t dwMemTypeDT, DDSURFACEDATA* lpMirrorSrc, bool bRestoring) {
  if (!lpSD || !g_dd.info.bStarted) return false;
  if (nWidth <= 0 || nHeight <= 0 || nWidth > 16384 || nHeight > 16384) {
    ReportLog(dwMemTypeDD ? "CreateSurface System Err" : "CreateSurface Video -> System Err");
    return false;
  }
  if (!IsAccel()) {
    if (!bRestoring) DDReleaseSurface(lpSD);
    // While restoring, the old record is kept and just its buffer is replaced.
    if (!lpSD->lpDDS) lpSD->lpDDS = new DDSURFACE;
    DDSURFACE* d = lpSD->lpDDS;
    // Filled with palette colour 0 when its pixels are first reached (pages never drawn stay unused).
    d->buf.AllocFilled(nWidth, nHeight, g_dd.info.nBytes, PalNumToRGB(0));
    d->bColorKey = bColorKey != 0;
    d->dwColorKey = g_dd.trans.dwNative;
    d->bReportsLost = false;
    SetName(lpSD->szSurfaceType, "OffScreen");
    SetName(lpSD->szFileName, "E");
    lpSD->nWidth = lpSD->nSurfaceWidth = nWidth;
    lpSD->nHeight = lpSD->nSurfaceHeight = nHeight;
    lpSD->dwMemoryType = dwMemTypeDD ? 1 : 0;
    lpSD->lpMirrorSrc = lpMirrorSrc ? lpMirrorSrc : lpSD->lpMirrorSrc;
    return true;
  }
  if (!bRestoring) {
    DDReleaseSurface(lpSD);
    lpSD->lpDT = new DTSURFACEDATA;
    SetName(lpSD->szSurfaceType, "OffScreen");
    SetName(lpSD->szFileName, "E");
    lpSD->lpDT->dwMemType = dwMemTypeDT;
    lpSD->lpDT->bColorKey = bColorKey;
    lpSD->lpDT->nOrdinal = ++g_dd.nOrdinal;
    if (lpMirrorSrc) lpSD->lpMirrorSrc = lpMirrorSrc;
  }
  if (!DTCreateTexture(lpSD, nWidth, nHeight, dwMemTypeDT, bRestoring, SJ("空"))) return false;
  // nWidth and nHeight keep the requested size, which DTBlt uses as its clip limits; nSurfaceWidth
  // and nSurfaceHeight hold the possibly larger texture size.
  lpSD->nWidth = nWidth;
  lpSD->nHeight = nHeight;
  if (lpSD->lpDT->nTex) {
    Dev()->Clear(lpSD->lpDT->nTex, 0, 0, lpSD->nSurfaceWidth, lpSD->nSurfaceHeight, g_dd.trans.dwBackClear);
  }
  // A surface that is being restored already has its registry entry.
  if (!bRestoring) Register(lpSD);
  return true;
}

namespace {
// A picture that cannot be read is reported once per run, in the same words on
// both back ends (a stage start asks again for every missing picture).
void LogMissingPicture(const char* path) {
  static std::set<std::string> s_logged;
  if (!path[0] || !s_logged.insert(path).second) return;
  ReportLog("LoadImage Err %s", path);
}
}  // namespace

// Returns 0 on success, 4 if the surface cannot be created or the engine is not started, 8 if the
// picture cannot be read or copied, and 1 if building the mirror fails.
int DDCreateSurfaceFromFile(DDSURFACEDATA* lpSD, const char* szPath, int bColorKey, int nBpp, uint32_t dwMemTypeDD,
                            uint32_t dwMemTypeDT, DDSURFACEDATA* lpMirrorSrc, int bPaletteMap, int nMirrorWidth,
                            int nMirrorHeight, bool bRestoring) {
  if (!lpSD || !g_dd.info.bStarted) return 4;
  const char* path = szPath ? szPath : "";
  cBmpImage bmp;
  std::string why;
  const bool loaded = path[0] && BmpLoadFile(GfxResolvePath(path), &bmp, &why);
  if (!IsAccel()) {
    if (!loaded) {
      LogMissingPicture(path);
      return 8;
    }
    if (!DDCreateSurface(lpSD, bmp.nWidth, bmp.nHeight, bColorKey, dwMemTypeDD, 0, lpMirrorSrc, bRestoring)) return 4;
    if (!CopyBitmap(lpSD, bmp, path, nBpp, 0, nMirrorWidth, nMirrorHeight)) return 8;
    SetName(lpSD->szSurfaceType, "OffScreenFromFile");
    SetName(lpSD->szFileName, path);
  } else {
    // The record and names are set before the load result is looked at, so a failed load leaves an
    // lpDT behind. DDLoadSurfaces releases the surface in that case.
    if (!bRestoring) {
      DDReleaseSurface(lpSD);
      lpSD->lpDT = new DTSURFACEDATA;
      SetName(lpSD->szSurfaceType, "OffScreenFromFile");
      SetName(lpSD->szFileName, path);
      lpSD->lpDT->dwMemType = dwMemTypeDT;
      lpSD->lpDT->bColorKey = bColorKey;
      if (!lpMirrorSrc) lpSD->lpDT->nOrdinal = ++g_dd.nOrdinal;
    }
    if (!loaded) {
      LogMissingPicture(path);
      return 8;
    }
    lpSD->nWidth = bmp.nWidth;
    lpSD->nHeight = bmp.nHeight;
    // A mirrored surface owns no texture or pixels: it stores sizes and a link, and DTBlt draws it
    // reversed from the source. The source need not be loaded yet, since just its address is kept.
    if (lpMirrorSrc) {
      lpSD->nSurfaceWidth = bmp.nWidth;
      lpSD->nSurfaceHeight = bmp.nHeight;
      lpSD->lpMirrorSrc = lpMirrorSrc;
    } else {
      if (dwMemTypeDT == DTMEMORYTYPE_VIDEO_NORT)
        ReportLog("%s", SJ("DDCreateSurfaceFromFile Err DTMEMORYTYPE_VIDEO_NORTの指定は未対応です。"
                           "DTMEMORYTYPE_VIDEO_RTでテクスチャを作成します。"));
      // Textures from files are not render targets: the content lives in sys and
      // is uploaded to a plain device texture.
      DTSURFACEDATA* dt = lpSD->lpDT;
      int aw = bmp.nWidth, ah = bmp.nHeight;
      DDAdjustTextureSize(&aw, &ah);
      if (!DDCheckTextureSize(aw, ah))
        ReportLog(SJ("上記の理由でテクスチャの描画が失敗する可能性があります。(%s)"), path);
      if (dt->nTex) Dev()->DestroyTexture(dt->nTex);
      dt->nTex = 0;
      dt->bRenderTarget = 0;
      // A system-memory surface gets no device texture, and neither does one whose texture
      // creation fails; both then live in sys alone.
      if (dwMemTypeDT != DTMEMORYTYPE_SYSTEM) {
        dt->nTex = Dev()->CreateTexture(aw, ah, false);
        if (!dt->nTex) {
          ReportLog(SJ("VRAM不足のためシステムメモリにテクスチャを作成します。(%s)"), path);
          dt->dwMemType = DTMEMORYTYPE_SYSTEM;
        }
      }
      dt->sys.Alloc(aw, ah, g_dd.info.nBytes);
      lpSD->nSurfaceWidth = aw;
      lpSD->nSurfaceHeight = ah;
      const cTransmit& t = g_dd.trans;
      // The colour key as 0xRRGGBB, the form that RGBAt is compared with below. 16-bit mode has
      // its own set of key components.
      const uint32_t key = g_dd.info.nBpp == 16 ? (static_cast<uint32_t>(t.r16) << 16) | (t.g16 << 8) | t.b16
                                                 : (static_cast<uint32_t>(t.r) << 16) | (t.g << 8) | t.b;
      const PIXELFORMATINFO& f = g_dd.info.pfTex;
      for (int y = 0; y < bmp.nHeight; ++y)
        for (int x = 0; x < bmp.nWidth; ++x) {
          const uint32_t rgb = bmp.RGBAt(x, y);
          // Keyed pixels become 0, fully transparent, and others get full alpha: 0x123456 becomes
          // 0xFF123456. Padding beyond the picture stays zero from Alloc.
          const uint32_t argb = (bColorKey && rgb == key) ? 0u : (rgb | 0xFF000000u);
          dt->sys.Set(x, y, dt->sys.bytes == 4 ? argb : FromARGB(f, argb));
        }
      // DTSync uploads only dirty surfaces, so the flag has to be set first.
      dt->bDirty = true;
      DTSync(lpSD);
      if (nMirrorWidth > 0 || nMirrorHeight > 0) {
        // The picture is loaded a second time, unmirrored and in system memory, as the source for
        // CreateMirror. Passing mirror sizes of 0 stops this call from recursing again, and the
        // temporary surface is released whether or not the mirror succeeds.
        DDSURFACEDATA tmp;
        int r = DDCreateSurfaceFromFile(&tmp, path, bColorKey, nBpp, dwMemTypeDD, DTMEMORYTYPE_SYSTEM, nullptr, 0, 0, 0,
                                        false);
        const bool ok = r == 0 && CreateMirror(lpSD, &tmp, nMirrorWidth, false);
        DDReleaseSurface(&tmp);
        if (!ok) {
          ReportLog("CreateMirror Err");
          return 1;
        }
      }
      if (!bRestoring) Register(lpSD);
    }
  }
  lpSD->nMirrorWidth = nMirrorWidth;
  lpSD->nMirrorHeight = nMirrorHeight;
  lpSD->dwMemoryType = dwMemTypeDD ? 1 : 0;
  // A palette map is built only on request, above 8 bits, for a surface with pixels of its own;
  // otherwise an old map is cleared so it cannot describe the wrong picture.
  if (bPaletteMap && g_dd.info.nBpp != 8 && !lpSD->lpMirrorSrc) {
    DDBuildPaletteMap(lpSD);
  } else {
    if (lpSD->lpDDS) lpSD->lpDDS->aPalMap.clear();
    if (lpSD->lpDT) lpSD->lpDT->aPalMap.clear();
  }
  return 0;
}

// Frees pixels and texture and clears both pointers, so a second call does nothing. Sizes, names
// and the mirror link keep their values.
void DDReleaseSurface(DDSURFACEDATA* lpSD) {
  if (!lpSD) return;
  if (lpSD->lpDT) {
    const int ord = lpSD->lpDT->nOrdinal;
    auto& reg = g_dd.aRegistry;
    // Entries with the same ordinal go as well as the surface itself, so that none is left
    // referring to the record deleted below.
    reg.erase(std::remove_if(reg.begin(), reg.end(),
                             [&](DDSURFACEDATA* s) { return s == lpSD || (ord && s->lpDT && s->lpDT->nOrdinal == ord); }),
              reg.end());
    if (lpSD->lpDT->nTex) Dev()->DestroyTexture(lpSD->lpDT->nTex);
    delete lpSD->lpDT;
    lpSD->lpDT = nullptr;
  }
  delete lpSD->lpDDS;
  lpSD->lpDDS = nullptr;
}

void DDReleaseArray(DDSURFACEDATA* lpSurfaces, int nCount) {
  for (int i = 0; i < nCount; ++i) DDReleaseSurface(&lpSurfaces[i]);
}

bool DDLoadSurfaces(DDSURFACEDATA* lpSurfaces, const std::vector<int>& indices) {
  return DDLoadSurfaces(lpSurfaces, indices.data(), static_cast<int>(indices.size()));
}

// Reloads the listed entries from their descriptors. A bad index is logged and skipped, and a
// failed optional entry is left empty. Any other failure shows an error and returns false at once,
// with the entries loaded so far kept.
bool DDLoadSurfaces(DDSURFACEDATA* lpSurfaces, const int* pIndex, int nCount) {
  if (!lpSurfaces || !g_dd.lpDesc || !g_dd.info.bStarted) return false;
  for (int k = 0; k < nCount; ++k) {
    const int i = pIndex[k];
    if (i < 0 || i >= g_dd.nCount) {
      ReportLog("DDLoadSurfaces Err index %d", i);
      continue;
    }
    const DDSURFACEDESCRIPTOR& d = g_dd.lpDesc[i];
    DDSURFACEDATA* sd = &lpSurfaces[i];
    DDReleaseSurface(sd);
    DDSURFACEDATA* mirror =
        (d.nMirrorSource >= 0 && d.nMirrorSource < g_dd.nCount) ? &lpSurfaces[d.nMirrorSource] : nullptr;
    // "E" is the name DDCreateSurface gives to a blank surface, so it means there is no file to
    // load.
    const bool empty = d.szFileName[0] == 0 || std::strcmp(d.szFileName, "E") == 0;
    if (!empty) {
      const int r = DDCreateSurfaceFromFile(sd, d.szFileName, d.bColorKey, g_dd.info.nBpp, d.dwMemoryTypeDD,
                                            d.dwMemoryTypeDT, mirror, d.bPaletteMap, d.nMirrorWidth, d.nMirrorHeight);
      if (r != 0) {
        DDReleaseSurface(sd);
        if (d.bOptional) continue;
        ErrorBoxF(SJ("%s の読み込みに失敗！"), d.szFileName);
        return false;
      }
    } else {
      if (d.nWidth <= 0 || d.nHeight <= 0) continue;  // a replaced name left empty: no picture
      if (!DDCreateSurface(sd, d.nWidth, d.nHeight, d.bColorKey, d.dwMemoryTypeDD, d.dwMemoryTypeDT, mirror)) {
        DDReleaseSurface(sd);
        if (d.bOptional) continue;
        OutOfMemory();
        return false;
      }
    }
    if (mirror) sd->lpMirrorSrc = mirror;
  }
  return true;
}

// ---------------------------------------------------------------- surface lists

cSurfaceList::~cSurfaceList() { DDListReleaseAll(*this); }

// The list owns the surfaces it returns. aSurface and aParam run in parallel, with index i in both
// describing the same surface, so they must grow and shrink together.
DDSURFACEDATA* DDListAdd(cSurfaceList& list, const cSurfaceParam& p) {
  auto* sd = new DDSURFACEDATA;
  if (!DDCreateSurface(sd, p.nWidth, p.nHeight, p.bColorKey, p.dwMemTypeDD, p.dwMemTypeDT)) {
    DDReleaseSurface(sd);
    delete sd;
    return nullptr;
  }
  list.aSurface.push_back(sd);
  list.aParam.push_back(p);
  return sd;
}

// Deletes the surface itself, so the caller's pointer is dead afterwards. A pointer that is not in
// the list is ignored.
void DDListRemove(cSurfaceList& list, DDSURFACEDATA* lpSD) {
  for (size_t i = 0; i < list.aSurface.size(); ++i) {
    if (list.aSurface[i] == lpSD) {
      DDReleaseSurface(lpSD);
      delete lpSD;
      list.aSurface.erase(list.aSurface.begin() + static_cast<long>(i));
      list.aParam.erase(list.aParam.begin() + static_cast<long>(i));
      return;
    }
  }
}

void DDListReleaseAll(cSurfaceList& list) {
  for (DDSURFACEDATA* sd : list.aSurface) {
    DDReleaseSurface(sd);
    delete sd;
  }
  list.aSurface.clear();
  list.aParam.clear();
}

// ---------------------------------------------------------------- draw state, targets

void DDSetDrawColor(uint32_t argb) { g_dd.dwDrawColor = argb; }
void DDResetDrawColor() { g_dd.dwDrawColor = 0xFFFFFFFFu; }
void DDSetColorOp(int op) { g_dd.nColorOp = op; }
void DDResetColorOp() { g_dd.nColorOp = 4; }
void DDSetAlphaOp(int op) { g_dd.nAlphaOp = op; }
void DDResetAlphaOp() { g_dd.nAlphaOp = 2; }

bool DDBeginScene() {
  if (!IsAccel()) return false;
  g_dd.bInScene = true;
  return true;
}
void DDEndScene() { g_dd.bInScene = false; }

// The target is redirected like a drawing destination, so asking for the back buffer may select
// the virtual one. Surfaces that the device cannot render into are refused.
bool DDSetRenderTarget(DDSURFACEDATA* lpSD) {
  if (!IsAccel() || !lpSD) return false;
  DDSURFACEDATA* s = RedirectDst(lpSD);
  if (!s->lpDT || !s->lpDT->bRenderTarget) return false;
  g_dd.lpResting = s;
  return true;
}

namespace {
void CopyVirtualToBack() {
  if (!g_dd.sdVirBack.lpDT || !g_dd.sdVirBack.lpDT->nTex) return;
  // Switches off the redirects in RedirectDst and DTBlt; without it the destination would turn
  // into the virtual buffer and the picture would be copied onto itself.
  g_dd.bVirtualCopying = true;
  const int savedAlpha = g_dd.nAlphaOp;
  // The alpha operation is changed just for this copy and put back afterwards, so the caller's
  // draw state survives.
  g_dd.nAlphaOp = 1;
  DDBltFast(&g_dd.sdBack, 0, 0, g_dd.info.nWidth, g_dd.info.nHeight, &g_dd.sdVirBack, 0, 0, 0);
  g_dd.nAlphaOp = savedAlpha;
  g_dd.bVirtualCopying = false;
}
}  // namespace

void DDSetVirtualBackBuffer(bool bOn) {
  if (!IsAccel()) return;
  // The picture so far is carried over before the switch, so drawing continues on the same image
  // in the real back buffer.
  if (g_dd.bVirtualOn && !bOn) CopyVirtualToBack();
  g_dd.bVirtualOn = bOn;
  g_dd.lpResting = bOn ? &g_dd.sdBack : &g_dd.sdVirBack;
}

// ---------------------------------------------------------------- presentation

void GfxSetCaptureFrames(bool bOn) { g_dd.bCapture = bOn; }

// Hands out the frame saved by the last DDPresent with capture on. If there is none it returns
// false and leaves the outputs untouched.
bool GfxLastFrame(std::vector<uint32_t>* pixels, int* w, int* h) {
  if (g_dd.aCaptured.empty()) return false;
  *pixels = g_dd.aCaptured;
  *w = g_dd.nCapturedW;
  *h = g_dd.nCapturedH;
  return true;
}

// Shows the finished frame. False comes only from a device that fails to present; an engine that
// is not started counts as success.
bool DDPresent(int nFrameRate) {
  if (!g_dd.info.bStarted) return true;
  const int W = g_dd.info.nWidth, H = g_dd.info.nHeight;
  if (IsAccel()) {
    // The frame schedule keeps the game at its frame rate even where the swap
    // does not wait for the display (no vertical sync, a faster monitor, a
    // display server without a refresh); headless runs go as fast as they can.
    if (!g_run.bHeadless)
      while (!FrameWaitScheduled(nFrameRate)) Sleep(1);
    // Queued copies, then queued fills, have to reach their target before the virtual buffer is
    // copied, and that copy must come before the capture and the present, or the frame would lack
    // them.
    if (g_dd.bBatch) DDFlushBatch();
    if (g_dd.bFillBatch) DDFlushFillBatch();
    if (g_dd.bVirtualOn) CopyVirtualToBack();
    if (g_dd.bCapture) {
      std::vector<uint32_t> tmp(static_cast<size_t>(W) * static_cast<size_t>(H));
      Dev()->ReadBack(g_dd.sdBack.lpDT->nTex, tmp.data());
      // Drops alpha so that captured frames have the same 0x00RRGGBB form on both back ends.
      for (uint32_t& v : tmp) v &= 0xFFFFFFu;
      g_dd.aCaptured = std::move(tmp);
      g_dd.nCapturedW = W;
      g_dd.nCapturedH = H;
    }
    g_dd.bInScene = false;
    if (!Dev()->PresentTarget(g_dd.sdBack.lpDT->nTex)) return false;
    return true;
  }
  const cPixelBuf& b = g_dd.sdBack.lpDDS->buf;
  // The software frame is converted to 32-bit RGB whatever the screen depth, since PresentFrame is
  // handed that one format.
  g_dd.aFrame.resize(static_cast<size_t>(W) * static_cast<size_t>(H));
  for (int y = 0; y < H; ++y) {
    uint32_t* out = &g_dd.aFrame[static_cast<size_t>(y) * static_cast<size_t>(W)];
    if (b.bytes == 4) {
      const uint32_t* in = reinterpret_cast<const uint32_t*>(b.Row(y));
      for (int x = 0; x < W; ++x) out[x] = in[x] & 0xFFFFFFu;
    } else {
      for (int x = 0; x < W; ++x) out[x] = SoftRGB(b.Get(x, y));
    }
  }
  Dev()->PresentFrame(g_dd.aFrame.data(), W, H);
  if (g_dd.bCapture) {
    g_dd.aCaptured = g_dd.aFrame;
    g_dd.nCapturedW = W;
    g_dd.nCapturedH = H;
  }
  return true;
}

// ---------------------------------------------------------------- restore

bool DDRestoreSurface() {
  if (!IsAccel()) {
    ReportLog("%s", SJ("DDではDDRestoreSurfaceは未対応"));
    return false;
  }
  ReportLog("Restore In");
  for (DDSURFACEDATA* s : g_dd.aRegistry) {
    // Surfaces in system memory have nothing to rebuild and keep their pixels.
    if (s->lpDT && s->lpDT->dwMemType != DTMEMORYTYPE_SYSTEM && s->lpDT->nTex) {
      Dev()->DestroyTexture(s->lpDT->nTex);
      s->lpDT->nTex = 0;
    }
  }
  if (g_dd.sdBack.lpDT && g_dd.sdBack.lpDT->nTex) {
    Dev()->DestroyTexture(g_dd.sdBack.lpDT->nTex);
    g_dd.sdBack.lpDT->nTex = 0;
  }
  if (!Dev()->CanReset()) {
    ReportLog("%s", SJ("復旧失敗…リセット可能な状態ではありません…"));
    return false;
  }
  if (!Dev()->Reset()) return false;
  // The back buffer is not in the registry, so it is created separately. Its content is not
  // brought back.
  g_dd.sdBack.lpDT->nTex = Dev()->CreateTexture(g_dd.info.nWidth, g_dd.info.nHeight, true);
  if (!g_dd.sdBack.lpDT->nTex) return false;
  int i = 0;
  for (DDSURFACEDATA* s : g_dd.aRegistry) {
    ReportLog("i = %d lpSD->szSurfaceType = %s lpSD->szFileName = %s Size = (%d,%d)", i++, s->szSurfaceType,
              s->szFileName, s->nWidth, s->nHeight);
    if (!s->lpDT || s->lpDT->dwMemType == DTMEMORYTYPE_SYSTEM) continue;
    // A real file name means the picture can be read again; an empty name or "E" marks a surface
    // that was drawn at run time.
    const bool fromFile = s->szFileName[0] && std::strcmp(s->szFileName, "E") != 0;
    bool ok;
    if (fromFile) {
      ok = DDCreateSurfaceFromFile(s, s->szFileName, s->lpDT->bColorKey, g_dd.info.nBpp, s->dwMemoryType,
                                   s->lpDT->dwMemType, nullptr, 0, s->nMirrorWidth, s->nMirrorHeight, true) == 0;
    } else {
      ok = DDCreateSurface(s, s->nWidth, s->nHeight, s->lpDT->bColorKey, s->dwMemoryType, s->lpDT->dwMemType, nullptr,
                           true);
      // The surface exists again but is blank, so the flag tells its owner to redraw it.
      if (ok) s->bLost = 1;
    }
    if (!ok) ReportLog("Err");
  }
  ReportLog("Restore Out");
  return true;
}

// Simulates a lost display on the software back end. The 0xCD pattern destroys the pixels of video
// surfaces, so anything not restored properly becomes visible; system-memory surfaces are spared.
void DDTestLoseSurfaces() {
  g_bPrimaryLost = true;
  auto lose = [](DDSURFACEDATA* s) {
    if (s && s->lpDDS && s->dwMemoryType == 0) {
      s->lpDDS->bReportsLost = true;
      std::memset(s->lpDDS->buf.Data(), 0xCD, s->lpDDS->buf.Size());
    }
  };
  lose(&g_dd.sdBack);
  for (int i = 0; i < g_dd.nCount && g_dd.lpSurfaces; ++i) lose(&g_dd.lpSurfaces[i]);
}

// Counterpart of DDRestoreSurface for the software back end. It covers the surfaces in lpSurfaces
// and not those held in lists. A file that cannot be reread makes the result false, but the others
// are still restored.
bool DDRestore() {
  if (IsAccel()) {
    ReportLog("%s", SJ("D3DではDDRestoreは未対応"));
    return false;
  }
  if (!g_dd.info.bStarted) return false;
  if (!g_bPrimaryLost) return true;
  g_bPrimaryLost = false;
  // Just the flag is cleared: the back buffer's pixels are left for the next frame to draw.
  if (g_dd.sdBack.lpDDS) g_dd.sdBack.lpDDS->bReportsLost = false;
  bool ok = true;
  for (int i = 0; i < g_dd.nCount && g_dd.lpSurfaces; ++i) {
    DDSURFACEDATA* s = &g_dd.lpSurfaces[i];
    if (!s->lpDDS || !s->lpDDS->bReportsLost) continue;
    s->lpDDS->bReportsLost = false;
    const bool fromFile = s->szFileName[0] && std::strcmp(s->szFileName, "E") != 0;
    if (fromFile && s->dwMemoryType == 0) {
      cBmpImage bmp;
      // The buffer itself still exists, so the picture is read into it again without creating the
      // surface anew. A palette map is requested if the surface had one.
      if (!BmpLoadFile(GfxResolvePath(s->szFileName), &bmp) ||
          !CopyBitmap(s, bmp, s->szFileName, g_dd.info.nBpp, !s->lpDDS->aPalMap.empty(), s->nMirrorWidth,
                      s->nMirrorHeight))
        ok = false;
    } else {
      // No file can supply the pixels, so the owner is told to redraw them.
      s->bLost = 1;
    }
  }
  if (g_dd.info.nBpp == 8) DDSetDisplayPalette(g_aWorkPalette, 0, 255);
  return ok;
}

// ---------------------------------------------------------------- CPU access and boxes

bool DDLock(DDSURFACEDATA* lpSD, void** ppBits, int* pPitch) {
  if (IsAccel()) {
    ReportLog("%s", SJ("D3DではDDLockは未対応"));
    return false;
  }
  if (!lpSD || !lpSD->lpDDS) return false;
  lpSD->lpDDS->bLocked = true;
  *ppBits = lpSD->lpDDS->buf.Data();
  *pPitch = lpSD->lpDDS->buf.pitch;
  return true;
}

void DDUnlock(DDSURFACEDATA* lpSD) {
  if (lpSD && lpSD->lpDDS) lpSD->lpDDS->bLocked = false;
}

bool DDMesBox(const char* text, const char* caption, uint32_t style) {
  Host().MessageBox(text, caption, style);
  return true;
}

// Reports real figures on the software back end alone; accelerated or not started, both are 0.
void DDGetVideoMemory(uint32_t* pFreeMB, uint32_t* pTotalMB) {
  if (!g_dd.info.bStarted || g_dd.info.bAccelerated) {
    *pFreeMB = *pTotalMB = 0;
    return;
  }
  // Video memory is CPU memory here: a fixed budget less what video surfaces use.
  const uint64_t total = 256ull * 1048576ull;
  uint64_t used = 0;
  for (int i = 0; i < g_dd.nCount && g_dd.lpSurfaces; ++i) {
    const DDSURFACEDATA& s = g_dd.lpSurfaces[i];
    if (s.lpDDS && s.dwMemoryType == 0) used += s.lpDDS->buf.Size();
  }
  // The back buffer is not part of lpSurfaces and is added separately. If a 640x480 buffer at 16
  // bits is the only use, 614400 bytes come off 256 MB and the free amount rounds down to 255.
  if (g_dd.sdBack.lpDDS) used += g_dd.sdBack.lpDDS->buf.Size();
  *pTotalMB = static_cast<uint32_t>(total / 1048576ull);
  *pFreeMB = static_cast<uint32_t>((used > total ? 0 : total - used) / 1048576ull);
}

}  // namespace k4
