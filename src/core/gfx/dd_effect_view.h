// Locked pixels of one surface as the effect routines see them: the buffer after
// the redirections, its logical size, the pixel path of the engine and the
// transparent test. Shared by the effect routines' source files only.
#pragma once
#include <cstdint>

#include "gfx/dd_internal.h"

namespace k4 {

// The pixel paths of the CPU routines.
enum ePixPath : int { PIX_SOFT8 = 0, PIX_SOFT16, PIX_SOFT32, PIX_ACC16, PIX_ACC32 };

struct cPixView {
  DDSURFACEDATA* sd = nullptr;  // the surface actually read or written
  cPixelBuf* buf = nullptr;
  int w = 0, h = 0;             // logical size: positions outside are skipped one by one
  int mirrorW = 0, mirrorH = 0; // cells reflected when reading through a mirror source (accelerated)
  bool r5g6b5 = false;          // the accelerated 16-bit back buffer of the full-screen mode
  uint8_t* base = nullptr;      // the buffer's first row
  size_t pitch = 0;
  int bytes = 4;
  bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h; }
  // A pixel by position (inside the buffer), without reflection.
  uint32_t Get(int x, int y) const {
    const uint8_t* p = base + static_cast<size_t>(y) * pitch + static_cast<size_t>(x) * static_cast<size_t>(bytes);
    if (bytes == 4) return *reinterpret_cast<const uint32_t*>(p);
    if (bytes == 2) return *reinterpret_cast<const uint16_t*>(p);
    return *p;
  }
  void Set(int x, int y, uint32_t v) {
    uint8_t* p = base + static_cast<size_t>(y) * pitch + static_cast<size_t>(x) * static_cast<size_t>(bytes);
    if (bytes == 4) *reinterpret_cast<uint32_t*>(p) = v;
    else if (bytes == 2) *reinterpret_cast<uint16_t*>(p) = static_cast<uint16_t>(v);
    else *p = static_cast<uint8_t>(v);
  }
  // A source pixel, reflected when read through a mirror source.
  uint32_t Raw(int x, int y) const {
    if (mirrorW > 0) x = (x / mirrorW) * mirrorW + (mirrorW - 1 - x % mirrorW);
    if (mirrorH > 0) y = (y / mirrorH) * mirrorH + (mirrorH - 1 - y % mirrorH);
    return Get(x, y);
  }
  void Bind() {
    base = buf->Data();
    pitch = static_cast<size_t>(buf->pitch);
    bytes = buf->bytes;
  }
};

ePixPath EffectPixPath();
// Whether the effect routines use the processor's 256-bit vectors (AVX2): where
// it has them, unless turned off (the tests compare both forms).
bool EffectWideVectors();
void SetEffectWideVectors(bool on);
// Opens a source (mirror source and virtual back buffer followed, read back
// when it is a render target). False when there is nothing to read.
bool OpenEffectSource(DDSURFACEDATA* src, cPixView& v);
// Opens a destination (redirected, read back). False when there is nothing to write.
bool OpenEffectDest(DDSURFACEDATA* dst, cPixView& v);
// Sends the written pixels of an accelerated destination back to the device.
void CloseEffectDest(cPixView& v);

// Transparent source pixel: software the native transparent value; accelerated
// 16 bits (px & 0xA000) = 0, 32 bits alpha 0.
inline bool EffectTransparent(ePixPath p, uint32_t px) {
  switch (p) {
    case PIX_ACC16: return (px & 0xA000u) == 0;
    case PIX_ACC32: return (px >> 24) == 0;
    default: return px == g_dd.trans.dwNative;
  }
}

// The blur's average of a window of n pixels (n ≥ 1) whose channel sum is s ≤
// 255·n: ⌊s / n⌋ is the truncated single-precision product s · BlurReciprocal(n)
// for every n up to kBlurReciprocalMaxCount (above it the blur divides). The
// product grows with s, so it is exact for all s once it is at both ends of
// every run of sums with one quotient, qn and qn + n − 1; the effects test
// checks those for each n. The vector form computes the same two roundings.
constexpr int kBlurReciprocalMaxCount = 19200;
inline float BlurReciprocal(float n) { return 1.0f / n * (1.0f + 0x1p-23f); }

// Row b ≥ 0 of the lens's displacement map for the sphere of radius G over the
// depth D (G > D ≥ 0, a² + b² ≤ G² for every column a < end): with z =
// √(G² − a² − b²) and t = a·D / z, the source offset along x for +a is t rounded
// half up, for −a the truncation of ½ − t; along y the same of b·D / z. Where z
// is 0 the offset is the position itself. Made in doubles, or (plain false)
// mostly in floats where that provably gives the same whole numbers.
void LensRowOffsets(int b, int G, int depth, int end, int32_t* up, int32_t* un, int32_t* vp, int32_t* vn,
                    bool plain);

// The format the channel arithmetic of a path works in.
const PIXELFORMATINFO& EffectFormat(ePixPath p);
// A source pixel of the accelerated 16-bit path in A1R5G5B5 (a back buffer in
// R5G6B5 converted).
inline uint32_t Acc16In(const cPixView& v, uint32_t px) {
  if (!v.r5g6b5) return px;
  return 0x8000u | (((px >> 11) & 31u) << 10) | ((((px >> 5) & 63u) >> 1) << 5) | (px & 31u);
}
// A computed A1R5G5B5 value for an accelerated 16-bit destination: the alpha
// bit set, or the channels placed in R5G6B5 (green doubled) for the back buffer.
inline uint32_t Acc16Out(const cPixView& v, uint32_t px) {
  if (!v.r5g6b5) return px | 0x8000u;
  return (((px >> 10) & 31u) << 11) | ((((px >> 5) & 31u) * 2u) << 5) | (px & 31u);
}

}  // namespace k4
