// The transparent colour, the palette, copying BMPs into surfaces, mirrors and fades.
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/log.h"
#include "base/sjis.h"
#include "gfx/dd_internal.h"

namespace k4 {

namespace {
constexpr double kPi = 3.14159265358979323846;
uint32_t RGBOf(const PALETTEENTRY& e) {
  return (static_cast<uint32_t>(e.peRed) << 16) | (static_cast<uint32_t>(e.peGreen) << 8) | e.peBlue;
}
}  // namespace

// ---------------------------------------------------------------- transparent colour

void DDSetTransmit(uint8_t r, uint8_t g, uint8_t b) {
  cTransmit& t = g_dd.trans;
  const cEngineInfo& in = g_dd.info;
  if (IsAccel()) {
    t.r = r; t.g = g; t.b = b;
    ReportLog("SetTrans lpDTCon->rgbTransmit.rgbtRed = %d,lpDTCon->rgbTransmit.rgbtGreen = %d,"
              "lpDTCon->rgbTransmit.rgbtBlue = %d", r, g, b);
    t.dwBackClear = 0xFF000000u | (static_cast<uint32_t>(r) << 16) | (static_cast<uint32_t>(g) << 8) | b;
    t.dwTexClear = 0;
    if (in.nBpp == 16) {
      t.wTransmit16 = static_cast<uint16_t>(PackRGB(kFmtA1R5G5B5, r, g, b, 255));
    } else {
      t.dwNative = 0;
    }
    return;
  }
  if (in.nBpp == 16) {
    t.dwNative = PackRGB(in.pfTex, r, g, b);
    t.r16 = r; t.g16 = g; t.b16 = b;
    ReportLog("%s", SJ("※16bit色で　DDSetTransmit(BYTE cbRed,BYTE cbGreen,BYTE cbBlue)　は未対応！"));
    const PIXELFORMATINFO& f = in.pfTex;
    ReportLog("Tr %d RGB32(%d,%d,%d) -> RGB16(%d,%d,%d)", static_cast<int>(t.dwNative), r, g, b,
              static_cast<int>(To8(ChanR(t.dwNative, f), f.dwMaxR)), static_cast<int>(To8(ChanG(t.dwNative, f), f.dwMaxG)),
              static_cast<int>(To8(ChanB(t.dwNative, f), f.dwMaxB)));
  } else if (in.nBpp == 32) {
    t.dwNative = (static_cast<uint32_t>(r) << 16) | (static_cast<uint32_t>(g) << 8) | b;
    t.r = r; t.g = g; t.b = b;
  }
}

bool DDSetTransmit(const char* szPalettePath) {
  cBmpImage bmp;
  if (!BmpLoadFile(GfxResolvePath(szPalettePath), &bmp)) {
    ReportLog(SJ("%s 作成失敗！"), szPalettePath ? szPalettePath : "");
    return false;
  }
  cTransmit& t = g_dd.trans;
  const cEngineInfo& in = g_dd.info;
  const uint32_t rgb = bmp.RGBAt(0, 0);
  const uint8_t r = static_cast<uint8_t>(rgb >> 16), g = static_cast<uint8_t>(rgb >> 8), b = static_cast<uint8_t>(rgb);
  // The triple used where 16-bit modes need the colour as red, green, blue: the
  // palette picture's top-left colour (an 8-bit picture's entry 0 in the accelerated back end).
  t.r16 = r; t.g16 = g; t.b16 = b;
  if (IsAccel()) {
    if (in.nBpp == 16) {
      const uint32_t px = PackRGB(in.pfTex, r, g, b, 255);
      t.dwNative = px;
      if (bmp.IsIndexed() && !bmp.aColors.empty()) {
        const uint32_t e = bmp.aColors[0];
        t.r16 = static_cast<uint8_t>(e >> 16); t.g16 = static_cast<uint8_t>(e >> 8); t.b16 = static_cast<uint8_t>(e);
      }
      const PIXELFORMATINFO& f = in.pfTex;
      DDSetTransmit(static_cast<uint8_t>(To8(ChanR(px, f), f.dwMaxR)), static_cast<uint8_t>(To8(ChanG(px, f), f.dwMaxG)),
                    static_cast<uint8_t>(To8(ChanB(px, f), f.dwMaxB)));
      ReportLog("SetTrans(filename) lpDTCon->wTransmit_16 = (%x)", t.wTransmit16);
    } else {
      DDSetTransmit(r, g, b);
    }
    return true;
  }
  if (in.nBpp == 8) {
    t.dwNative = bmp.IsIndexed() ? bmp.IndexAt(0, 0) : 0;
  } else if (in.nBpp == 16) {
    t.dwNative = PackRGB(in.pfTex, r, g, b);
  } else {
    t.dwNative = rgb;
  }
  t.r = r; t.g = g; t.b = b;
  return true;
}

// ---------------------------------------------------------------- palette

uint32_t DDPalToRGB16(const PALETTEENTRY& e) {
  if (IsAccel()) {
    ReportLog("%s", SJ("DDPalToRGB16はDirect3Dでは未対応"));
    return 0;
  }
  const PIXELFORMATINFO& f = g_dd.info.nBpp == 16 ? g_dd.info.pfTex : kFmtR5G6B5;
  return ((e.peRed & f.dwMaxR) << f.nShiftR) | ((e.peGreen & f.dwMaxG) << f.nShiftG) | ((e.peBlue & f.dwMaxB) << f.nShiftB);
}

void DDSetDisplayPalette(const PALETTEENTRY* lpPal, int first, int last) {
  first = std::max(first, 0);
  last = std::min(last, 255);
  for (int i = first; i <= last; ++i) g_aDisplayPalette[i] = lpPal[i];
}

bool DDSetPalette_UnPal(PALETTEENTRY* lpPal, DDSURFACEDATA* lpSD) {
  if (!lpSD || lpSD->nWidth < 16 || lpSD->nHeight < 24) {
    ReportLog("DDSetPalette_UnPal Lock Err");
    return false;
  }
  const cEngineInfo& in = g_dd.info;
  for (int i = 0; i < 256; ++i) {
    const int x = i % 16, y = 8 + i / 16;
    const uint32_t px = DDGetPixel(lpSD, x, y);
    PALETTEENTRY& e = lpPal[i];
    if (IsAccel()) {
      const PIXELFORMATINFO& f = in.pfTex;
      if (in.nBpp == 16) {
        if (!ChanA(px, f)) continue;
        e.peRed = static_cast<uint8_t>(To8(ChanR(px, f), f.dwMaxR));
        e.peGreen = static_cast<uint8_t>(To8(ChanG(px, f), f.dwMaxG));
        e.peBlue = static_cast<uint8_t>(To8(ChanB(px, f), f.dwMaxB));
      } else {
        if ((px >> 24) == 0) continue;
        e.peRed = static_cast<uint8_t>(px >> 16); e.peGreen = static_cast<uint8_t>(px >> 8); e.peBlue = static_cast<uint8_t>(px);
      }
    } else if (in.nBpp == 16) {
      const PIXELFORMATINFO& f = in.pfTex;
      e.peRed = static_cast<uint8_t>(ChanR(px, f));
      e.peGreen = static_cast<uint8_t>(ChanG(px, f));
      e.peBlue = static_cast<uint8_t>(ChanB(px, f));
    } else if (in.nBpp == 8) {
      e = g_aDisplayPalette[px & 255];
    } else {
      e.peRed = static_cast<uint8_t>(px >> 16); e.peGreen = static_cast<uint8_t>(px >> 8); e.peBlue = static_cast<uint8_t>(px);
    }
  }
  return true;
}

bool DDLoadPaletteFromFile(PALETTEENTRY* lpPal, const char* szPath) {
  cBmpImage bmp;
  std::string why;
  if (!BmpLoadFile(GfxResolvePath(szPath), &bmp, &why)) return false;
  const cEngineInfo& in = g_dd.info;
  bool ok = true;
  if (bmp.IsIndexed() && (IsAccel() || in.nBpp == 8)) {
    for (int i = 0; i < 256; ++i) {
      const uint32_t c = static_cast<size_t>(i) < bmp.aColors.size() ? bmp.aColors[static_cast<size_t>(i)] : 0;
      PALETTEENTRY& e = lpPal[i];
      e.peRed = static_cast<uint8_t>(c >> 16); e.peGreen = static_cast<uint8_t>(c >> 8); e.peBlue = static_cast<uint8_t>(c);
      e.peFlags = IsAccel() ? 255 : ((i < 10 || i >= 246) ? PC_EXPLICIT : PC_RESERVED);
    }
    if (!IsAccel()) DDSetDisplayPalette(lpPal, 0, 255);
  } else {
    if (bmp.nWidth < 16 || bmp.nHeight < 24) {
      ReportLog("DDLoadPaletteFromFile Err %s (%d,%d)", szPath, bmp.nWidth, bmp.nHeight);
      return false;
    }
    DDSURFACEDATA tmp;
    ok = DDCreateSurfaceFromFile(&tmp, szPath, 0, in.nBpp, 1, DTMEMORYTYPE_SYSTEM, nullptr, 0, 0, 0) == 0 &&
         DDSetPalette_UnPal(lpPal, &tmp);
    DDReleaseSurface(&tmp);
  }
  if (ok && lpPal == g_aPalette) std::copy(g_aPalette, g_aPalette + 256, g_aWorkPalette);
  return ok;
}

void DDRotatePalette(PALETTEENTRY* lpPal, int first, int last, int shift, int direction, const PALETTEENTRY* lpSrc) {
  PALETTEENTRY src[256];
  std::copy(lpSrc, lpSrc + 256, src);
  std::copy(src, src + 256, lpPal);
  first = std::max(first, 0);
  last = std::min(last, 255);
  const int n = last - first + 1;
  if (n <= 0) return;
  const int s = ((shift % n) + n) % n;
  for (int k = 0; k < n; ++k) {
    const int to = direction == 0 ? (k + s) % n : (k - s + n) % n;
    lpPal[first + to] = src[first + k];
  }
}

void DDBlendPalette(PALETTEENTRY* lpPal, int first, int last, int w, uint8_t r, uint8_t g, uint8_t b,
                    const PALETTEENTRY* lpSrc) {
  first = std::max(first, 0);
  last = std::min(last, 255);
  w = std::clamp(w, 0, 256);
  for (int i = first; i <= last; ++i) {
    const PALETTEENTRY s = lpSrc[i];
    PALETTEENTRY& e = lpPal[i];
    e.peRed = static_cast<uint8_t>((r * (256 - w) + s.peRed * w) >> 8);
    e.peGreen = static_cast<uint8_t>((g * (256 - w) + s.peGreen * w) >> 8);
    e.peBlue = static_cast<uint8_t>((b * (256 - w) + s.peBlue * w) >> 8);
    e.peFlags = PC_RESERVED;
  }
}

// ---------------------------------------------------------------- images

bool CopyBitmap(DDSURFACEDATA* lpSD, const cBmpImage& bmp, const char* szName, int /*nBpp*/, int bPaletteMap,
                int nMirrorWidth, int nMirrorHeight) {
  if (!lpSD || !lpSD->lpDDS) return false;
  cPixelBuf& buf = lpSD->lpDDS->buf;
  if (buf.w != bmp.nWidth || buf.h != bmp.nHeight) {
    ReportLog("CopyBitmap Err %s Surface(%d,%d) Bmp(%d,%d)", szName ? szName : "", buf.w, buf.h, bmp.nWidth, bmp.nHeight);
    return false;
  }
  const cEngineInfo& in = g_dd.info;
  const cTransmit& t = g_dd.trans;
  const uint32_t keyRGB = (static_cast<uint32_t>(t.r16) << 16) | (static_cast<uint32_t>(t.g16) << 8) | t.b16;
  const PIXELFORMATINFO& f = in.pfTex;
  auto native = [&](int x, int y) -> uint32_t {
    if (buf.bytes == 1) {
      if (bmp.IsIndexed()) return bmp.IndexAt(x, y);
      const uint32_t c = bmp.RGBAt(x, y);
      int best = 0;
      long bestD = -1;
      for (int i = 0; i < 256; ++i) {  // the nearest display colour
        const long dr = static_cast<long>(g_aDisplayPalette[i].peRed) - static_cast<long>((c >> 16) & 255);
        const long dg = static_cast<long>(g_aDisplayPalette[i].peGreen) - static_cast<long>((c >> 8) & 255);
        const long db = static_cast<long>(g_aDisplayPalette[i].peBlue) - static_cast<long>(c & 255);
        const long d = dr * dr + dg * dg + db * db;
        if (bestD < 0 || d < bestD) { bestD = d; best = i; }
      }
      return static_cast<uint32_t>(best);
    }
    const uint32_t c = bmp.RGBAt(x, y);
    if (buf.bytes == 2) {
      const uint32_t v = PackRGB(f, (c >> 16) & 255, (c >> 8) & 255, c & 255);
      if (bmp.IsIndexed()) return v;
      if (c == keyRGB) return t.dwNative;
      if (v == t.dwNative) {  // an opaque colour must not turn transparent
        const uint32_t bl = ChanB(v, f);
        const uint32_t nb = bl == f.dwMaxB ? bl - 1 : bl + 1;
        return (v & ~(f.dwMaxB << f.nShiftB)) | (nb << f.nShiftB);
      }
      return v;
    }
    return c;
  };
  const int W = bmp.nWidth, H = bmp.nHeight;
  for (int y = 0; y < H; ++y) {
    const int dy = nMirrorHeight > 0 ? nMirrorHeight * (y / nMirrorHeight + 1) - (y % nMirrorHeight) - 1 : y;
    if (dy >= H) continue;
    for (int x = 0; x < W; ++x) {
      const int dx = nMirrorWidth > 0 ? nMirrorWidth * (x / nMirrorWidth + 1) - (x % nMirrorWidth) - 1 : x;
      if (dx >= W) continue;
      buf.Set(dx, dy, native(x, y));
    }
  }
  if (bPaletteMap) DDBuildPaletteMap(lpSD);
  return true;
}

bool CreateMirror(DDSURFACEDATA* dst, DDSURFACEDATA* src, int nCellWidth, bool bVirtual) {
  if (!IsAccel() || nCellWidth <= 0 || bVirtual) return true;
  if (!dst || !src || !dst->lpDT || !src->lpDT) return false;
  DDBltColorRGB(dst, 0, 0, dst->nWidth, dst->nHeight, DTClearValue(dst));
  const int cells = src->nWidth / nCellWidth;
  for (int k = 0; k < cells; ++k)
    DDBlt(dst, k * nCellWidth, 0, nCellWidth, dst->nHeight, src, k * nCellWidth + nCellWidth, 0, -nCellWidth,
          src->nHeight, 1);
  return true;
}

bool DDBuildPaletteMap(DDSURFACEDATA* lpSD) {
  if (!lpSD) return false;
  if (lpSD->lpDDS) {
    DDSURFACE* d = lpSD->lpDDS;
    const cPixelBuf& b = d->buf;
    d->aPalMap.assign(static_cast<size_t>(b.w) * static_cast<size_t>(b.h), 0);
    uint32_t key[256];
    for (int i = 0; i < 256; ++i) key[i] = b.bytes == 2 ? DDPalToRGB16(g_aPalette[i]) : RGBOf(g_aPalette[i]);
    for (int y = 0; y < b.h; ++y)
      for (int x = 0; x < b.w; ++x) {
        uint32_t v = b.Get(x, y);
        if (b.bytes == 1) {
          d->aPalMap[static_cast<size_t>(y) * static_cast<size_t>(b.w) + static_cast<size_t>(x)] = static_cast<uint8_t>(v);
          continue;
        }
        if (b.bytes == 4) v &= 0xFFFFFFu;
        for (int i = 0; i < 256; ++i)
          if (key[i] == v) {
            d->aPalMap[static_cast<size_t>(y) * static_cast<size_t>(b.w) + static_cast<size_t>(x)] = static_cast<uint8_t>(i);
            break;
          }
      }
    return true;
  }
  if (lpSD->lpDT) {
    DTSURFACEDATA* dt = lpSD->lpDT;
    if (!DTReadSys(lpSD)) return false;
    const cPixelBuf& b = dt->sys;
    const PIXELFORMATINFO& f = DTFormat(lpSD);
    dt->aPalMap.assign(static_cast<size_t>(b.w) * static_cast<size_t>(b.h), 0);
    for (int y = 0; y < b.h; ++y)
      for (int x = 0; x < b.w; ++x) {
        const uint32_t v = b.Get(x, y);
        if (b.bytes == 2 && dt->bColorKey && v == 0) continue;
        const uint32_t rgb = b.bytes == 4 ? (v & 0xFFFFFFu) : (ToARGB(f, v) & 0xFFFFFFu);
        for (int i = 0; i < 256; ++i)
          if (RGBOf(g_aPalette[i]) == rgb) {
            dt->aPalMap[static_cast<size_t>(y) * static_cast<size_t>(b.w) + static_cast<size_t>(x)] = static_cast<uint8_t>(i);
            break;
          }
      }
    return true;
  }
  return false;
}

// ---------------------------------------------------------------- fades

void DDFade_UnPal(DDSURFACEDATA* dst, int w, uint8_t r, uint8_t g, uint8_t b, DDSURFACEDATA* saved) {
  if (IsAccel()) {
    ReportLog("%s", SJ("D3DではDDFade_UnPalは未対応"));
    return;
  }
  if (!dst || !saved || !dst->lpDDS || !saved->lpDDS) return;
  cPixelBuf& d = dst->lpDDS->buf;
  const cPixelBuf& s = saved->lpDDS->buf;
  if (d.bytes < 2) return;
  const int W = std::min(d.w, s.w), H = std::min(d.h, s.h);
  const uint32_t iw = static_cast<uint32_t>(256 - w), uw = static_cast<uint32_t>(w);
  const PIXELFORMATINFO& f = g_dd.info.pfTex;
  for (int y = 0; y < H; ++y) {
    if (d.bytes == 4) {
      uint32_t* dp = reinterpret_cast<uint32_t*>(d.Row(y));
      const uint32_t* sp = reinterpret_cast<const uint32_t*>(s.Row(y));
      for (int x = 0; x < W; ++x) {
        const uint32_t p = sp[x];
        const uint32_t nr = (r * iw + ((p >> 16) & 255) * uw) >> 8;
        const uint32_t ng = (g * iw + ((p >> 8) & 255) * uw) >> 8;
        const uint32_t nb = (b * iw + (p & 255) * uw) >> 8;
        dp[x] = (nr << 16) | (ng << 8) | nb;
      }
    } else {
      for (int x = 0; x < W; ++x) {
        const uint32_t p = s.Get(x, y);
        const uint32_t nr = (r * iw + To8(ChanR(p, f), f.dwMaxR) * uw) >> 8;
        const uint32_t ng = (g * iw + To8(ChanG(p, f), f.dwMaxG) * uw) >> 8;
        const uint32_t nb = (b * iw + To8(ChanB(p, f), f.dwMaxB) * uw) >> 8;
        d.Set(x, y, PackRGBRound(f, nr, ng, nb));
      }
    }
  }
}

void DDFadeDraw(double theta, bool bFirst, PALETTEENTRY* lpWork, int first, int last, uint8_t r, uint8_t g,
                uint8_t b, const PALETTEENTRY* lpSrc) {
  if (!g_dd.info.bStarted) return;
  const double s = std::sin(theta * kPi / 180.0);
  if (IsAccel()) {
    DDSURFACEDATA* bb = RedirectDst(&g_dd.sdBack);
    if (g_dd.bBatch) DDFlushBatch();
    const uint32_t alpha = static_cast<uint32_t>(255 - static_cast<int>(s * 255.0)) & 255;
    cQuad q;
    q.x = 0; q.y = 0; q.w = bb->nWidth; q.h = bb->nHeight;
    q.color = alpha << 24;
    q.colorOp = 3;
    q.alphaOp = 3;
    Dev()->Draw(bb->lpDT->nTex, q);
    return;
  }
  const int w = static_cast<int>(s * 256.0);
  if (g_dd.info.nBpp == 8) {
    if (!lpWork || !lpSrc) return;
    DDBlendPalette(lpWork, first, last, w, r, g, b, lpSrc);
    DDSetDisplayPalette(lpWork, first, last);
    return;
  }
  if (bFirst) DDBltFast(&g_dd.sdWork, 0, 0, g_dd.info.nWidth, g_dd.info.nHeight, &g_dd.sdBack, 0, 0, 0);
  DDFade_UnPal(&g_dd.sdBack, w, r, g, b, &g_dd.sdWork);
}

bool DDFadeOut(PALETTEENTRY* lpWork, int first, int last, uint8_t r, uint8_t g, uint8_t b, double step,
               const PALETTEENTRY* lpSrc, bool bSkip) {
  double& a = g_dd.dFadeOut;
  if (bSkip) a = 0.0;
  DDFadeDraw(a, a == 90.0, lpWork, first, last, r, g, b, lpSrc);
  if (a > 0.0) {
    a = std::max(0.0, a - step);
    return false;
  }
  a = 90.0;
  return true;
}

bool DDFadeIn(PALETTEENTRY* lpWork, int first, int last, uint8_t r, uint8_t g, uint8_t b, double step,
              const PALETTEENTRY* lpSrc, bool bSkip) {
  double& a = g_dd.dFadeIn;
  if (bSkip) a = 90.0;
  DDFadeDraw(a, a == 0.0, lpWork, first, last, r, g, b, lpSrc);
  if (a < 90.0) {
    a = std::min(90.0, a + step);
    return false;
  }
  a = 0.0;
  return true;
}

void DDChangeColor(DDSURFACEDATA* dst, int x, int y, int nWidth, int nHeight, int nAlpha, uint8_t bRed,
                   uint8_t bGreen, uint8_t bBlue) {
  if (!IsAccel()) {
    ReportLog("%s", SJ("DDrawでは DDChangeColor(DDSURFACEDATA *lpDstSD,int x,int y,int nWidth,int nHeight,int nAlpha,"
                       "BYTE bRed,BYTE bGreen,BYTE bBlue) は未対応"));
    return;
  }
  if (!dst) return;
  const bool back = dst == &g_dd.sdBack;
  dst = RedirectDst(dst);
  if (!dst->lpDT || !dst->lpDT->bRenderTarget || !dst->lpDT->nTex) return;
  cQuad q;
  q.x = x; q.y = y; q.w = nWidth; q.h = nHeight;
  q.color = (static_cast<uint32_t>(255 - std::clamp(nAlpha, 0, 255)) << 24) | (static_cast<uint32_t>(bRed) << 16) |
            (static_cast<uint32_t>(bGreen) << 8) | bBlue;
  q.colorOp = 4;
  q.alphaOp = 4;
  int tmp = 0;
  if (!back) {
    // The surface's own picture, tinted: drawn from a copy (a target cannot sample itself).
    DTReadSys(dst);
    std::vector<uint32_t> px(static_cast<size_t>(dst->nSurfaceWidth) * static_cast<size_t>(dst->nSurfaceHeight));
    Dev()->ReadBack(dst->lpDT->nTex, px.data());
    tmp = Dev()->CreateTexture(dst->nSurfaceWidth, dst->nSurfaceHeight, false);
    Dev()->Upload(tmp, px.data());
    q.tex = tmp;
    q.sx = x; q.sy = y; q.sw = nWidth; q.sh = nHeight;
  }
  Dev()->Draw(dst->lpDT->nTex, q);
  if (tmp) Dev()->DestroyTexture(tmp);
}

// ---------------------------------------------------------------- PNG

bool GfxWritePng(const std::string& utf8Path, const uint32_t* xrgb, int w, int h) {
  FILE* f = std::fopen(utf8Path.c_str(), "wb");
  if (!f) {
    ReportLog("Screenshot Err %s", utf8Path.c_str());
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  std::vector<uint8_t> row(static_cast<size_t>(w) * 3);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    ReportLog("Screenshot Err %s", utf8Path.c_str());
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const uint32_t v = xrgb[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)];
      row[static_cast<size_t>(x) * 3] = static_cast<uint8_t>(v >> 16);
      row[static_cast<size_t>(x) * 3 + 1] = static_cast<uint8_t>(v >> 8);
      row[static_cast<size_t>(x) * 3 + 2] = static_cast<uint8_t>(v);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return std::fclose(f) == 0;
}

}  // namespace k4
