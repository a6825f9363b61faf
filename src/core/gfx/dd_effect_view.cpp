// Opening surfaces for the effect routines, and the 8-bit mixing table.
#include <cstdio>
#include <vector>

#include "base/log.h"
#include "base/sjis.h"
#include "gfx/dd_effect.h"
#include "gfx/dd_effect_view.h"

namespace k4 {

namespace {
std::vector<uint8_t> g_mixTable;

// The surface read in place of src: its mirror source (reflected) and, for the
// back buffer, the virtual one while it is on.
DDSURFACEDATA* ReadTarget(DDSURFACEDATA* s, int& mirrorW, int& mirrorH) {
  mirrorW = mirrorH = 0;
  if (s->lpMirrorSrc && !s->lpDDS && !s->lpDT) {
    mirrorW = s->nMirrorWidth;
    mirrorH = s->nMirrorHeight;
    s = s->lpMirrorSrc;
  } else if (s->lpMirrorSrc && IsAccel()) {
    mirrorW = s->nMirrorWidth;
    mirrorH = s->nMirrorHeight;
    s = s->lpMirrorSrc;
  }
  if (IsAccel() && s == &g_dd.sdBack && g_dd.bVirtualOn && !g_dd.bVirtualCopying && g_dd.sdVirBack.lpDT)
    s = &g_dd.sdVirBack;
  return s;
}
}  // namespace

ePixPath EffectPixPath() {
  const cEngineInfo& in = g_dd.info;
  if (in.bAccelerated) return in.nBpp == 16 ? PIX_ACC16 : PIX_ACC32;
  if (in.nBpp == 8) return PIX_SOFT8;
  return in.nBpp == 16 ? PIX_SOFT16 : PIX_SOFT32;
}

const PIXELFORMATINFO& EffectFormat(ePixPath p) {
  static const PIXELFORMATINFO k8{16, 8, 0, 0, 255, 255, 255, 0};
  switch (p) {
    case PIX_ACC16: return kFmtA1R5G5B5;
    case PIX_SOFT16: return g_dd.info.pfTex;
    default: return k8;
  }
}

bool OpenEffectSource(DDSURFACEDATA* src, cPixView& v) {
  if (!g_dd.info.bStarted || !src) return false;
  const int lw = src->nWidth, lh = src->nHeight;
  DDSURFACEDATA* s = ReadTarget(src, v.mirrorW, v.mirrorH);
  v.sd = s;
  if (s->lpDDS) {
    v.buf = &s->lpDDS->buf;
  } else if (s->lpDT) {
    if (!DTReadSys(s)) return false;
    v.buf = &s->lpDT->sys;
    v.r5g6b5 = DTFormat(s).dwMaxG == 63;
  } else {
    return false;
  }
  v.w = std::min(lw, v.buf->w);
  v.h = std::min(lh, v.buf->h);
  v.Bind();
  return v.w > 0 && v.h > 0;
}

bool OpenEffectDest(DDSURFACEDATA* dst, cPixView& v) {
  if (!g_dd.info.bStarted || !dst) return false;
  DDSURFACEDATA* d = RedirectDst(dst);
  if (IsAccel() && g_dd.bBatch) DDFlushBatch();
  v.sd = d;
  if (d->lpDDS) {
    v.buf = &d->lpDDS->buf;
  } else if (d->lpDT) {
    if (!DTReadSys(d)) return false;
    v.buf = &d->lpDT->sys;
    v.r5g6b5 = DTFormat(d).dwMaxG == 63;
  } else {
    return false;
  }
  v.w = std::min(d->nWidth, v.buf->w);
  v.h = std::min(d->nHeight, v.buf->h);
  v.Bind();
  return v.w > 0 && v.h > 0;
}

void CloseEffectDest(cPixView& v) {
  if (v.sd && v.sd->lpDT) DTWriteSys(v.sd);
}

bool DDEffectTransparent(DDSURFACEDATA* src, uint32_t px) {
  (void)src;
  return EffectTransparent(EffectPixPath(), px);
}

// ---------------------------------------------------------------- mixing table

const uint8_t* DDMixTable() { return g_mixTable.size() == MIX_TABLE_SIZE ? g_mixTable.data() : nullptr; }

bool DDLoadMixTable(int variant) {
  char rel[64];
  std::snprintf(rel, sizeof rel, "bmp\\hbt\\hbt%02d.dat", variant);
  const std::string path = GfxResolvePath(rel);
  FILE* f = std::fopen(path.c_str(), "rb");
  std::vector<uint8_t> t(MIX_TABLE_SIZE);
  const size_t got = f ? std::fread(t.data(), 1, t.size(), f) : 0;
  if (f) std::fclose(f);
  if (got != t.size()) {
    ReportLog("%s", (std::string(rel) + SJ(" 読み込み失敗！")).c_str());
    return false;
  }
  g_mixTable = std::move(t);
  return true;
}

void DDBuildMixTable() {
  std::vector<uint8_t> t(MIX_TABLE_SIZE);
  for (int a = 0; a < 256; ++a) {
    for (int b = a; b < 256; ++b) {
      const int r = (g_aPalette[a].peRed + g_aPalette[b].peRed) / 2;
      const int g = (g_aPalette[a].peGreen + g_aPalette[b].peGreen) / 2;
      const int bl = (g_aPalette[a].peBlue + g_aPalette[b].peBlue) / 2;
      int best = 1, bestD = 1 << 30;
      for (int k = 1; k < 256; ++k) {
        const int dr = g_aPalette[k].peRed - r, dg = g_aPalette[k].peGreen - g, db = g_aPalette[k].peBlue - bl;
        const int dist = dr * dr + dg * dg + db * db;
        if (dist < bestD) {
          bestD = dist;
          best = k;
          if (dist == 0) break;
        }
      }
      t[static_cast<size_t>(a + 256 * b)] = static_cast<uint8_t>(best);
      t[static_cast<size_t>(b + 256 * a)] = static_cast<uint8_t>(best);
    }
  }
  g_mixTable = std::move(t);
}

const uint8_t* DDEnsureMixTable() {
  if (DDMixTable()) return DDMixTable();
  // The first palette variant's table when the project has one, else one made here.
  FILE* f = std::fopen(GfxResolvePath("bmp\\hbt\\hbt00.dat").c_str(), "rb");
  if (f) std::fclose(f);
  if (!f || !DDLoadMixTable(0)) DDBuildMixTable();
  return DDMixTable();
}

}  // namespace k4
