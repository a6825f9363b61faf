// Rectangle copies (plain, keyed, scaled, mirrored), fills and the batches.
#include <algorithm>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/log.h"
#include "gfx/dd_internal.h"

namespace k4 {

namespace {

// One copy job, clipped in place before a pixel loop runs over it. On a mirrored axis sx or sy is
// the exclusive high end of the source, so sx=56 with sw=-16 covers columns 40 to 55.
struct cRect {
  int x, y, w, h;        // destination
  int sx, sy, sw, sh;    // source (sw/sh negative: mirrored, running from sx/sy downwards)
};

// Clips an unscaled copy. False when nothing remains.
bool ClipUnscaled(cRect& r, int srcW, int srcH, int dstW, int dstH) {
  // The source cuts move the destination by the same amount, so each pixel keeps its partner:
  // sx=-3, x=10, w=8 becomes sx=0, x=13, w=5. The destination cuts further down do the reverse.
  if (r.sx < 0) { r.x -= r.sx; r.w += r.sx; r.sx = 0; }
  if (r.sy < 0) { r.y -= r.sy; r.h += r.sy; r.sy = 0; }
  r.w = std::min(r.w, srcW - r.sx);
  r.h = std::min(r.h, srcH - r.sy);
  if (r.x < 0) { r.sx -= r.x; r.w += r.x; r.x = 0; }
  if (r.y < 0) { r.sy -= r.y; r.h += r.y; r.y = 0; }
  r.w = std::min(r.w, dstW - r.x);
  r.h = std::min(r.h, dstH - r.y);
  // CopyRows reads just w and h, but DTBlt hands sw and sh on to the quad, so they must follow the
  // clipped size to stay 1:1.
  r.sw = r.w;
  r.sh = r.h;
  return r.w > 0 && r.h > 0;
}

// Clips one axis of a scaled copy: source [s, s+|sz|) with mirroring by sign,
// destination [d, d+dz). Returns false when empty.
bool ClipScaledAxis(int& d, int& dz, int& s, int& sz, int srcLimit, int dstLimit) {
  // A zero source length must stop here because the length divides further down. Mirroring is
  // expressed by the source sign alone; a negative destination size counts as empty.
  if (sz == 0 || dz <= 0) return false;
  const bool mirror = sz < 0;
  int lo = mirror ? s + sz : s;  // ordered start
  int len = mirror ? -sz : sz;
  // The requested length is kept so the destination can shrink in the same ratio as the source: if
  // 15 of 20 requested columns exist, dz=40 becomes 40*15/20=30.
  const int req = len;
  if (lo < 0) { len += lo; lo = 0; }
  if (lo + len > srcLimit) len = srcLimit - lo;
  if (len <= 0) return false;
  // Destination scaled by the part of the source that remained; the origin stays.
  dz = static_cast<int>(static_cast<int64_t>(dz) * len / req);
  if (dz <= 0) return false;
  // Destination left/top of the surface: cut and move the source proportionally.
  if (d < 0) {
    const int cut = -d;
    // Converts cut destination pixels to source pixels, in 64 bits so the product cannot overflow,
    // rounding down. With d=-10, dz=40, lo=0, len=20 the result is scut=5, leaving lo=5, len=15,
    // dz=30.
    const int scut = static_cast<int>(static_cast<int64_t>(cut) * len / dz);
    // Unmirrored, the left edge shows the low end of the source, so lo moves. Mirrored, it shows
    // the high end and shortening len is enough. The right-hand cut below swaps the two cases.
    if (!mirror) lo += scut;
    len -= scut;
    dz -= cut;
    d = 0;
  }
  if (d + dz > dstLimit) {
    const int cut = d + dz - dstLimit;
    const int scut = static_cast<int>(static_cast<int64_t>(cut) * len / dz);
    if (mirror) lo += scut;
    len -= scut;
    dz -= cut;
  }
  if (dz <= 0 || len <= 0) return false;
  // Returns to the signed convention: a mirrored axis starts at its exclusive high end and has a
  // negative length.
  s = mirror ? lo + len : lo;
  sz = mirror ? -len : len;
  return true;
}

// ---------------------------------------------------------------- software copies

template <typename T>
void CopyRows(cPixelBuf& d, const cPixelBuf& s, const cRect& r, bool keyed, uint32_t key) {
  // The key is narrowed to the pixel type, so at 8 and 16 bits just its low bits are compared. No
  // bounds are checked here: the rectangle must be clipped already and both buffers must hold
  // pixels of size T.
  const T k = static_cast<T>(key);
  for (int j = 0; j < r.h; ++j) {
    T* dp = reinterpret_cast<T*>(d.Row(r.y + j)) + r.x;
    const T* sp = reinterpret_cast<const T*>(s.Row(r.sy + j)) + r.sx;
    if (!keyed) {
      // Source and destination may be the same surface, so a row can overlap itself; memmove
      // allows that where memcpy does not.
      std::memmove(dp, sp, static_cast<size_t>(r.w) * sizeof(T));
      continue;
    }
    int i = 0;
#if defined(__SSE2__)
    // The mask m is all ones where a source pixel equals the key. Fully keyed blocks are skipped,
    // blocks without the key are stored whole, and mixed ones keep the destination under m. The
    // scalar loop finishes from i: with w=10, two blocks of four and two single pixels.
    if constexpr (sizeof(T) == 4) {
      const __m128i kv = _mm_set1_epi32(static_cast<int>(k));
      for (; i + 4 <= r.w; i += 4) {
        const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sp + i));
        const __m128i m = _mm_cmpeq_epi32(sv, kv);
        const int mask = _mm_movemask_epi8(m);
        if (mask == 0xFFFF) continue;
        if (mask == 0) {
          _mm_storeu_si128(reinterpret_cast<__m128i*>(dp + i), sv);
          continue;
        }
        const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dp + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dp + i), _mm_or_si128(_mm_and_si128(m, dv), _mm_andnot_si128(m, sv)));
      }
    } else if constexpr (sizeof(T) == 2) {
      // The same blend on eight 16-bit pixels at a time. A block without the key needs no branch
      // of its own, since a zero mask yields the source unchanged. 8-bit pixels have no vector
      // branch and use the scalar loop alone.
      const __m128i kv = _mm_set1_epi16(static_cast<short>(k));
      for (; i + 8 <= r.w; i += 8) {
        const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sp + i));
        const __m128i m = _mm_cmpeq_epi16(sv, kv);
        const int mask = _mm_movemask_epi8(m);
        if (mask == 0xFFFF) continue;
        const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dp + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dp + i), _mm_or_si128(_mm_and_si128(m, dv), _mm_andnot_si128(m, sv)));
      }
    }
#endif
    for (; i < r.w; ++i)
      if (sp[i] != k) dp[i] = sp[i];
  }
}

// Nearest-neighbour scaling of a rectangle that ClipScaledAxis has already cut on both axes, so w
// and h are positive and each computed source position lies inside the source.
template <typename T>
void StretchRows(cPixelBuf& d, const cPixelBuf& s, const cRect& r, bool keyed, uint32_t key) {
  const bool mx = r.sw < 0, my = r.sh < 0;
  const int sw = mx ? -r.sw : r.sw, sh = my ? -r.sh : r.sh;
  const int sx0 = mx ? r.sx + r.sw : r.sx, sy0 = my ? r.sy + r.sh : r.sy;
  const T k = static_cast<T>(key);
  // The source column of every destination column, worked out once per copy.
  thread_local std::vector<int> columns;
  // The table survives between calls on the same thread to save allocations. Its first r.w entries
  // are rewritten below, so nothing from an earlier copy is read.
  columns.resize(static_cast<size_t>(r.w));
  for (int i = 0; i < r.w; ++i) {
    // Rounding down with i < r.w keeps u below sw. Stretching sw=2 to w=4 gives u=0,0,1,1;
    // mirrored, the columns become sx0+1, sx0+1, sx0, sx0.
    const int u = static_cast<int>(static_cast<int64_t>(i) * sw / r.w);
    columns[static_cast<size_t>(i)] = mx ? sx0 + sw - 1 - u : sx0 + u;
  }
  const int* col = columns.data();
  for (int j = 0; j < r.h; ++j) {
    int v = static_cast<int>(static_cast<int64_t>(j) * sh / r.h);
    const int syy = my ? sy0 + sh - 1 - v : sy0 + v;
    const T* sp = reinterpret_cast<const T*>(s.Row(syy));
    T* dp = reinterpret_cast<T*>(d.Row(r.y + j)) + r.x;
    if (!keyed) {
      for (int i = 0; i < r.w; ++i) dp[i] = sp[col[i]];
      continue;
    }
    for (int i = 0; i < r.w; ++i) {
      const T px = sp[col[i]];
      if (px != k) dp[i] = px;
    }
  }
}

// Returns 0 for a missing surface; a copy that is clipped away completely still returns 1. Source
// rows are read with the destination's pixel size, so both buffers must share one, as they do when
// DDCreateSurface allocates them with g_dd.info.nBytes.
int SoftBlt(DDSURFACEDATA* dst, int x, int y, int w, int h, DDSURFACEDATA* src, int sx, int sy, int sw, int sh,
            int keyed) {
  if (!dst || !src || !dst->lpDDS || !src->lpDDS) return 0;
  cPixelBuf& d = dst->lpDDS->buf;
  const cPixelBuf& s = src->lpDDS->buf;
  // Asking for a keyed copy has an effect only if the source surface was created with a colour
  // key.
  const bool useKey = keyed && src->lpDDS->bColorKey;
  const uint32_t key = src->lpDDS->dwColorKey;
  cRect r{x, y, w, h, sx, sy, sw, sh};
  if (w == sw && h == sh && sw > 0 && sh > 0) {
    if (!ClipUnscaled(r, s.w, s.h, d.w, d.h)) return 1;
    switch (d.bytes) {
      case 1: CopyRows<uint8_t>(d, s, r, useKey, key); break;
      case 2: CopyRows<uint16_t>(d, s, r, useKey, key); break;
      default: CopyRows<uint32_t>(d, s, r, useKey, key); break;
    }
    return 1;
  }
  if (!ClipScaledAxis(r.x, r.w, r.sx, r.sw, s.w, d.w) || !ClipScaledAxis(r.y, r.h, r.sy, r.sh, s.h, d.h)) return 1;
  switch (d.bytes) {
    case 1: StretchRows<uint8_t>(d, s, r, useKey, key); break;
    case 2: StretchRows<uint16_t>(d, s, r, useKey, key); break;
    default: StretchRows<uint32_t>(d, s, r, useKey, key); break;
  }
  return 1;
}

// ---------------------------------------------------------------- accelerated copies

// Reflects a source rectangle of a surface drawn from its mirror source.
void ReflectMirror(const DDSURFACEDATA* s, int& sx, int& sy, int& sw, int& sh) {
  // The cell of width W is read backwards out of the real picture. With W=32, sx=40, sw=16 the
  // offset inside the cell is 8, so sx becomes 40+32-16=56 and sw becomes -16, which reads columns
  // 55 down to 40.
  if (s->nMirrorWidth > 0 && sw > 0) {
    const int W = s->nMirrorWidth;
    if (sw == W) sx += W;
    else if (sw < W) sx = sx + W - 2 * (sx % W);
    sw = -sw;
  }
  if (s->nMirrorHeight > 0 && sh > 0) {
    const int H = s->nMirrorHeight;
    if (sh == H) sy += H;
    else if (sh < H) sy = sy + H - 2 * (sy % H);
    sh = -sh;
  }
}

// A batched copy passes through here twice: DTBlt stores the finished quad, then DDFlushBatch
// calls again with bBatch off and it is drawn. Records hold surface pointers, so both surfaces
// must outlive the batch.
void QueueOrDraw(DDSURFACEDATA* dst, DDSURFACEDATA* src, const cQuad& q, int keyed) {
  if (g_dd.bBatch) {
    cBatchRecord rec;
    auto it = g_dd.mBatchKey.find(src);
    // Base of the texture plus a running number: a sort groups copies by texture and keeps call
    // order inside a group. Textures not announced through DDBatchTexture have base 0 and come
    // first. Groups stay apart while a batch holds fewer than 100000 copies.
    rec.key = (it == g_dd.mBatchKey.end() ? 0 : it->second) + g_dd.nBatchSeq++;
    rec.dst = dst;
    rec.src = src;
    rec.quad = q;
    rec.keyed = keyed;
    g_dd.aBatch.push_back(rec);
    return;
  }
  // An unkeyed copy from a keyed surface has to replace the whole rectangle, so the area is
  // cleared first and old pixels cannot show where the draw leaves something out.
  if (!keyed && src && src->lpDT && src->lpDT->bColorKey)
    Dev()->Clear(dst->lpDT->nTex, q.x, q.y, q.w, q.h, DTClearValue(dst));
  Dev()->Draw(dst->lpDT->nTex, q);
}

// CPU copy between accelerated surfaces (a destination that is no render target,
// or a source in system memory).
void DTCpuCopy(DDSURFACEDATA* dst, DDSURFACEDATA* src, const cRect& r, int keyed) {
  // The destination is read back as well, because DTWriteSys uploads the whole CPU copy; without
  // this, pixels outside the rectangle would revert to older content.
  if (!DTReadSys(src) || !DTReadSys(dst)) return;
  cPixelBuf& d = dst->lpDT->sys;
  const cPixelBuf& s = src->lpDT->sys;
  // Needed when one side is a full-screen 16-bit back buffer with six green bits and the other a
  // texture format with five; otherwise raw values are copied.
  const bool convert = g_dd.info.nBpp == 16 && &DTFormat(dst) != &DTFormat(src) &&
                       DTFormat(dst).dwMaxG != DTFormat(src).dwMaxG;
  const bool mx = r.sw < 0, my = r.sh < 0;
  const int sw = mx ? -r.sw : r.sw, sh = my ? -r.sh : r.sh;
  const int sx0 = mx ? r.sx + r.sw : r.sx, sy0 = my ? r.sy + r.sh : r.sy;
  for (int j = 0; j < r.h; ++j) {
    const int v = static_cast<int>(static_cast<int64_t>(j) * sh / r.h);
    const int syy = my ? sy0 + sh - 1 - v : sy0 + v;
    for (int i = 0; i < r.w; ++i) {
      const int u = static_cast<int>(static_cast<int64_t>(i) * sw / r.w);
      uint32_t px = s.Get(mx ? sx0 + sw - 1 - u : sx0 + u, syy);
      if (keyed) {
        if (s.bytes == 2 ? (px & 0xA000u) == 0 : (px >> 24) == 0) continue;
      }
      if (convert) px = FromARGB(DTFormat(dst), ToARGB(DTFormat(src), px));
      d.Set(r.x + i, r.y + j, px);
    }
  }
  DTWriteSys(dst);
}

int DTBlt(DDSURFACEDATA* dst, int x, int y, int w, int h, DDSURFACEDATA* src, int sx, int sy, int sw, int sh,
          int keyed) {
  if (!dst || !src) return 0;
  // Has to happen before clipping: the mirror sizes belong to the mirrored surface, while the clip
  // limits must come from the picture that is really read.
  if (src->lpMirrorSrc) {
    ReflectMirror(src, sx, sy, sw, sh);
    src = src->lpMirrorSrc;
  }
  dst = RedirectDst(dst);
  // Reads of the back buffer follow the same redirect as writes, so a copy sees what was drawn to
  // the virtual one. CopyVirtualToBack switches this off while it runs.
  if (src == &g_dd.sdBack && g_dd.bVirtualOn && !g_dd.bVirtualCopying && g_dd.sdVirBack.lpDT) src = &g_dd.sdVirBack;
  if (!dst->lpDT || !src->lpDT) return 0;
  cRect r{x, y, w, h, sx, sy, sw, sh};
  if (w == sw && h == sh && sw > 0 && sh > 0) {
    if (!ClipUnscaled(r, src->nWidth, src->nHeight, dst->nWidth, dst->nHeight)) return 1;
  } else {
    if (sw == 0 || sh == 0 || w <= 0 || h <= 0) return 1;
    if (!ClipScaledAxis(r.x, r.w, r.sx, r.sw, src->nWidth, dst->nWidth) ||
        !ClipScaledAxis(r.y, r.h, r.sy, r.sh, src->nHeight, dst->nHeight))
      return 1;
  }
  // The device can do the copy only if it can render into the destination and sample the source;
  // otherwise the CPU path below takes over.
  const bool quad = dst->lpDT->bRenderTarget && dst->lpDT->nTex && src->lpDT->dwMemType != DTMEMORYTYPE_SYSTEM &&
                    src->lpDT->nTex;
  if (quad) {
    if (src->lpDT->bRenderTarget) {
      // nothing to sync: the device copy is the current one
    } else {
      // The CPU copy may be newer than the texture, so it is uploaded before the quad samples it.
      DTSync(src);
    }
    cQuad q;
    q.x = r.x; q.y = r.y; q.w = r.w; q.h = r.h;
    q.tex = src->lpDT->nTex;
    q.sx = r.sx; q.sy = r.sy; q.sw = r.sw; q.sh = r.sh;
    // The draw state is captured in the quad now, which lets DDBltState reset it straight
    // afterwards even if the quad is merely queued.
    q.color = g_dd.dwDrawColor;
    q.colorOp = g_dd.nColorOp;
    q.alphaOp = g_dd.nAlphaOp;
    QueueOrDraw(dst, src, q, keyed);
    return 1;
  }
  // Queued quads must land before the CPU copy reads or changes the same surfaces. The flush also
  // ends batch mode, so later copies draw directly until the next DDBeginBatch.
  if (g_dd.bBatch) DDFlushBatch();
  DTCpuCopy(dst, src, r, keyed);
  return 1;
}

}  // namespace

int DDBltFast(DDSURFACEDATA* dst, int x, int y, int w, int h, DDSURFACEDATA* src, int sx, int sy, int keyed) {
  if (!g_dd.info.bStarted) return 0;
  if (IsAccel()) return DTBlt(dst, x, y, w, h, src, sx, sy, w, h, keyed);
  if (w <= 0 || h <= 0) return 1;
  return SoftBlt(dst, x, y, w, h, src, sx, sy, w, h, keyed);
}

int DDBlt(DDSURFACEDATA* dst, int x, int y, int w, int h, DDSURFACEDATA* src, int sx, int sy, int sw, int sh,
          int keyed) {
  if (!g_dd.info.bStarted) return 0;
  if (IsAccel()) return DTBlt(dst, x, y, w, h, src, sx, sy, sw, sh, keyed);
  if (sw == 0 || sh == 0 || w <= 0 || h <= 0) return 1;
  return SoftBlt(dst, x, y, w, h, src, sx, sy, sw, sh, keyed);
}

// The software back end ignores colour and operation. On the accelerated one the state goes back
// to the defaults afterwards, not to whatever the caller had set before.
int DDBltState(DDSURFACEDATA* dst, int x, int y, int w, int h, DDSURFACEDATA* src, int sx, int sy, int sw, int sh,
               int keyed, uint32_t color, int colorOp) {
  if (!IsAccel()) return DDBlt(dst, x, y, w, h, src, sx, sy, sw, sh, keyed);
  DDSetDrawColor(color);
  DDSetColorOp(colorOp);
  const int r = DDBlt(dst, x, y, w, h, src, sx, sy, sw, sh, keyed);
  DDResetDrawColor();
  DDResetColorOp();
  return r;
}

int DDBltFastState(DDSURFACEDATA* dst, int x, int y, int w, int h, DDSURFACEDATA* src, int sx, int sy, int keyed,
                   uint32_t color, int colorOp) {
  return DDBltState(dst, x, y, w, h, src, sx, sy, w, h, keyed, color, colorOp);
}

// ---------------------------------------------------------------- fills

uint32_t PalNumToRGB(uint32_t n) {
  if (IsAccel()) {
    if (n > 255) {
      ReportLog("PalNumToRGB(DWORD dwPalNum) Err dwPalNum = %u", n);
      n = 0;
    }
    // Index 0 stands for the transparent clear value here rather than for palette entry 0; other
    // indices give opaque ARGB.
    if (n == 0) return g_dd.trans.dwTexClear;
    const PALETTEENTRY& e = g_aPalette[n];
    return 0xFF000000u | (static_cast<uint32_t>(e.peRed) << 16) | (static_cast<uint32_t>(e.peGreen) << 8) | e.peBlue;
  }
  const cEngineInfo& in = g_dd.info;
  // At 8 bits the pixel is the palette index itself, so no colour is looked up.
  if (in.nBpp == 8) return n & 255;
  const PALETTEENTRY& e = g_aPalette[n & 255];
  if (in.nBpp == 16) {
    const PIXELFORMATINFO& f = in.pfTex;
    return ((e.peRed & f.dwMaxR) << f.nShiftR) | ((e.peGreen & f.dwMaxG) << f.nShiftG) |
           ((e.peBlue & f.dwMaxB) << f.nShiftB);
  }
  return (static_cast<uint32_t>(e.peRed) << 16) | (static_cast<uint32_t>(e.peGreen) << 8) | e.peBlue;
}

// Takes a value already in the surface's own pixel format and clips by corners; an empty or
// outside rectangle does nothing.
void SoftFill(DDSURFACE* d, int x, int y, int w, int h, uint32_t value) {
  cPixelBuf& b = d->buf;
  const int x0 = std::max(x, 0), y0 = std::max(y, 0);
  const int x1 = std::min(x + w, b.w), y1 = std::min(y + h, b.h);
  if (x0 >= x1 || y0 >= y1) return;
  for (int j = y0; j < y1; ++j) {
    uint8_t* row = b.Row(j);
    switch (b.bytes) {
      case 1: std::memset(row + x0, static_cast<int>(value & 255), static_cast<size_t>(x1 - x0)); break;
      case 2: std::fill(reinterpret_cast<uint16_t*>(row) + x0, reinterpret_cast<uint16_t*>(row) + x1, static_cast<uint16_t>(value)); break;
      default: std::fill(reinterpret_cast<uint32_t*>(row) + x0, reinterpret_cast<uint32_t*>(row) + x1, value); break;
    }
  }
}

namespace {
void DTFill(DDSURFACEDATA* dst, int x, int y, int w, int h, uint32_t argb) {
  dst = RedirectDst(dst);
  if (!dst || !dst->lpDT) return;
  const int x0 = std::max(x, 0), y0 = std::max(y, 0);
  const int x1 = std::min(x + w, dst->nWidth), y1 = std::min(y + h, dst->nHeight);
  if (x0 >= x1 || y0 >= y1) return;
  DTSURFACEDATA* dt = dst->lpDT;
  if (dt->bRenderTarget && dt->nTex) {
    // Copies queued earlier have to be drawn before the fill, or they would end up on top of it.
    if (g_dd.bBatch) DDFlushBatch();
    // Filling a keyed surface with the transparent value goes through a device clear at once, even
    // while a fill batch is open.
    if (dt->bColorKey && argb == g_dd.trans.dwTexClear) {
      Dev()->Clear(dt->nTex, x0, y0, x1 - x0, y1 - y0, argb);
      return;
    }
    if (g_dd.bFillBatch) {
      // The record stores the redirected surface and the clipped rectangle, so DDFlushFillBatch
      // can draw without repeating either step.
      g_dd.aFillBatch.push_back(cFillRecord{dst, x0, y0, x1 - x0, y1 - y0, argb});
      return;
    }
    cQuad q;
    q.x = x0; q.y = y0; q.w = x1 - x0; q.h = y1 - y0;
    q.tex = 0;
    q.color = argb;
    q.colorOp = 3;
    q.alphaOp = 3;
    Dev()->Draw(dt->nTex, q);
    return;
  }
  // Without a device target the fill goes into the CPU copy: 32-bit pixels take the ARGB value as
  // it is, smaller ones need conversion.
  const uint32_t v = dt->sys.bytes == 4 ? argb : FromARGB(DTFormat(dst), argb);
  for (int j = y0; j < y1; ++j)
    for (int i = x0; i < x1; ++i) dt->sys.Set(i, j, v);
  DTWriteSys(dst);
}
}  // namespace

// The meaning of dwColor depends on the back end: ARGB when accelerated, the raw native pixel
// value in software. PalNumToRGB returns the matching kind for each.
void DDBltColorRGB(DDSURFACEDATA* dst, int x, int y, int w, int h, uint32_t dwColor) {
  if (!g_dd.info.bStarted || !dst) return;
  if (IsAccel()) {
    DTFill(dst, x, y, w, h, dwColor);
    return;
  }
  if (dst->lpDDS) SoftFill(dst->lpDDS, x, y, w, h, dwColor);
}

void DDBltColor(DDSURFACEDATA* dst, int x, int y, int w, int h, uint32_t dwPalNum) {
  if (!g_dd.info.bStarted || !dst) return;
  DDBltColorRGB(dst, x, y, w, h, PalNumToRGB(dwPalNum));
}

void DDClear(DDSURFACEDATA* dst, uint32_t dwPalNum) {
  if (!dst) return;
  DDBltColor(dst, 0, 0, dst->nWidth, dst->nHeight, dwPalNum);
}

// ---------------------------------------------------------------- batches

void DDBeginBatch(bool bSort) {
  if (!IsAccel()) return;
  g_dd.bBatch = true;
  g_dd.bBatchSort = bSort;
  // Copies still queued from an earlier batch are dropped, not drawn. The keys are cleared too, so
  // DDBatchTexture has to be called after this.
  g_dd.aBatch.clear();
  g_dd.mBatchKey.clear();
  g_dd.nBatchSeq = 0;
  g_dd.nNextBatchKey = 100000;
}

void DDBatchTexture(DDSURFACEDATA* src) {
  if (!IsAccel() || !src) return;
  // DTBlt queues a mirrored surface under its source picture, so the key must be stored under that
  // pointer to be found.
  if (src->lpMirrorSrc) src = src->lpMirrorSrc;
  if (g_dd.mBatchKey.count(src)) return;
  g_dd.mBatchKey[src] = g_dd.nNextBatchKey;
  g_dd.nNextBatchKey += 100000;
}

void DDFlushBatch() {
  if (!IsAccel()) return;
  // Must be off before the loop below, otherwise QueueOrDraw would queue each record again instead
  // of drawing it.
  g_dd.bBatch = false;
  std::vector<cBatchRecord> q;
  q.swap(g_dd.aBatch);
  if (q.empty()) return;
  if (g_dd.bBatchSort)
    std::stable_sort(q.begin(), q.end(), [](const cBatchRecord& a, const cBatchRecord& b) { return a.key < b.key; });
  for (const cBatchRecord& r : q) QueueOrDraw(r.dst, r.src, r.quad, r.keyed);
}

void DDBeginFillBatch() {
  if (!IsAccel()) return;
  g_dd.bFillBatch = true;
  g_dd.aFillBatch.clear();
}

// Draws the fills in call order. The surface in a record is used without a check, so it must not
// be released while the batch is open.
void DDFlushFillBatch() {
  if (!IsAccel()) return;
  g_dd.bFillBatch = false;
  std::vector<cFillRecord> q;
  q.swap(g_dd.aFillBatch);
  for (const cFillRecord& f : q) {
    cQuad quad;
    quad.x = f.x; quad.y = f.y; quad.w = f.w; quad.h = f.h;
    quad.color = f.color;
    quad.colorOp = 3;
    quad.alphaOp = 1;
    Dev()->Draw(f.dst->lpDT->nTex, quad);
  }
}

}  // namespace k4
