// The per-pixel effect routines: lens, colour level, translucent copy, mosaic
// and blur. The colour level and the translucent copy draw one textured quad
// when the accelerated destination is a render target; everything else reads
// and writes locked pixels, skipping positions outside either surface one by one.
#include <algorithm>
#include <cmath>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define K4_EFFECT_AVX2 1
#define K4_AVX2 __attribute__((target("avx2")))
#endif

#include "base/log.h"
#include "base/sjis.h"
#include "gfx/dd_effect.h"
#include "gfx/dd_effect_view.h"

namespace k4 {

namespace {

// 0-255 channels of a 16-bit software value and back (truncating both ways).
struct cRGB {
  uint32_t r = 0, g = 0, b = 0;
};
inline cRGB Split(const PIXELFORMATINFO& f, uint32_t px) { return {ChanR(px, f), ChanG(px, f), ChanB(px, f)}; }
inline uint32_t Join(const PIXELFORMATINFO& f, uint32_t r, uint32_t g, uint32_t b) {
  return (r << f.nShiftR) | (g << f.nShiftG) | (b << f.nShiftB);
}
inline cRGB To8(const PIXELFORMATINFO& f, const cRGB& c) {
  return {k4::To8(c.r, f.dwMaxR), k4::To8(c.g, f.dwMaxG), k4::To8(c.b, f.dwMaxB)};
}
inline uint32_t From8(const PIXELFORMATINFO& f, const cRGB& c) {
  return Join(f, k4::From8(c.r, f.dwMaxR), k4::From8(c.g, f.dwMaxG), k4::From8(c.b, f.dwMaxB));
}

// A software 32-bit write keeps the destination's fourth byte.
inline uint32_t Keep4th(uint32_t dstPx, uint32_t rgb) { return (dstPx & 0xFF000000u) | (rgb & 0xFFFFFFu); }

// Whether the quad form can be used: accelerated, the (redirected) destination a
// render target, the source no system-memory texture.
bool QuadPossible(DDSURFACEDATA* dst, DDSURFACEDATA* src) {
  if (!IsAccel() || !dst || !src) return false;
  DDSURFACEDATA* d = RedirectDst(dst);
  DDSURFACEDATA* s = src->lpMirrorSrc ? src->lpMirrorSrc : src;
  return d->lpDT && d->lpDT->bRenderTarget && d->lpDT->nTex && s->lpDT && s->lpDT->nTex &&
         s->lpDT->dwMemType != DTMEMORYTYPE_SYSTEM;
}

// The whole rectangle lies inside both surfaces and the source is read as it
// is: the 32-bit software loops below may skip the per-pixel tests.
bool Whole(const cPixView& s, int sx, int sy, const cPixView& d, int x, int y, int w, int h) {
  return s.mirrorW == 0 && s.mirrorH == 0 && sx >= 0 && sy >= 0 && sx + w <= s.w && sy + h <= s.h && x >= 0 &&
         y >= 0 && x + w <= d.w && y + h <= d.h && s.bytes == 4 && d.bytes == 4;
}
inline const uint32_t* Row32(const cPixView& v, int x, int y) {
  return reinterpret_cast<const uint32_t*>(v.base + static_cast<size_t>(y) * v.pitch) + x;
}
inline uint32_t* Row32(cPixView& v, int x, int y) {
  return reinterpret_cast<uint32_t*>(v.base + static_cast<size_t>(y) * v.pitch) + x;
}

// One quad with a draw state; the state goes back to its resting values.
void QuadWithState(DDSURFACEDATA* dst, int x, int y, int w, int h, DDSURFACEDATA* src, int sx, int sy, int keyed,
                   uint32_t color, int colorOp, int alphaOp) {
  DDSetDrawColor(color);
  DDSetColorOp(colorOp);
  DDSetAlphaOp(alphaOp);
  DDBlt(dst, x, y, w, h, src, sx, sy, w, h, keyed);
  DDResetDrawColor();
  DDResetColorOp();
  DDResetAlphaOp();
}

}  // namespace

// ---------------------------------------------------------------- wide vectors

namespace {
bool HasAvx2() {
#if defined(K4_EFFECT_AVX2)
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
#else
  return false;
#endif
}
bool g_wideVectors = true;
}  // namespace

bool EffectWideVectors() { return g_wideVectors && HasAvx2(); }
void SetEffectWideVectors(bool on) { g_wideVectors = on; }

// ---------------------------------------------------------------- lens

namespace {

// One row of the lens's displacement map. A source offset depends on the
// destination offset (i, j) only through a = |i|, b = |j| and their signs, so
// the row for b serves the destination rows −b and +b: for every a inside the
// disc's chord, the offset for +a and −a along x and for +b and −b along y
// (LensRowOffsets).
struct cLensRow {
  int end = 0;                                  // columns 0 … end − 1 are inside the disc
  unsigned stamp = 0;                           // the map it belongs to
  std::vector<int32_t> uPos, uNeg, vPos, vNeg;  // [a]

  void Build(int b, long long R2, int G, int depth, int maxA) {
    const long long left = R2 - static_cast<long long>(b) * b;
    end = 0;
    if (left < 0) return;
    // The chord: the largest a with a² + b² ≤ radius².
    long long c = static_cast<long long>(std::sqrt(static_cast<double>(left)));
    while (c * c > left) --c;
    while ((c + 1) * (c + 1) <= left) ++c;
    end = static_cast<int>(std::min<long long>(c, maxA)) + 1;
    const size_t n = static_cast<size_t>(end) + 1;
    if (uPos.size() < n) {
      uPos.resize(n);
      uNeg.resize(n);
      vPos.resize(n);
      vNeg.resize(n);
    }
    LensRowOffsets(b, G, depth, end, uPos.data(), uNeg.data(), vPos.data(), vNeg.data(), false);
  }
};

// Entries from..end − 1 of a lens row in doubles. (−x)·D/z is exactly
// −(x·D/z): one quotient serves both signs.
void LensRowPlain(int b, double G2, double D, int from, int end, int32_t* up, int32_t* un, int32_t* vp,
                  int32_t* vn) {
  const double bb = static_cast<double>(b) * b, bD = b * D;
  int a = from;
#if defined(__SSE2__)
  // Two columns at a time: the same operations on each value as below.
  const __m128d g2 = _mm_set1_pd(G2), vbb = _mm_set1_pd(bb), vD = _mm_set1_pd(D), vbD = _mm_set1_pd(bD);
  const __m128d half = _mm_set1_pd(0.5);
  for (; a + 1 < end; a += 2) {
    const __m128d va = _mm_set_pd(a + 1, a);
    const __m128d z = _mm_sqrt_pd(_mm_sub_pd(g2, _mm_add_pd(_mm_mul_pd(va, va), vbb)));
    const __m128d tu = _mm_div_pd(_mm_mul_pd(va, vD), z), tv = _mm_div_pd(vbD, z);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(up + a), _mm_cvttpd_epi32(_mm_add_pd(tu, half)));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(un + a), _mm_cvttpd_epi32(_mm_sub_pd(half, tu)));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(vp + a), _mm_cvttpd_epi32(_mm_add_pd(tv, half)));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(vn + a), _mm_cvttpd_epi32(_mm_sub_pd(half, tv)));
  }
#endif
  for (; a < end; ++a) {
    const double z = std::sqrt(G2 - (static_cast<double>(a) * a + bb));
    const double tu = a * D / z, tv = bD / z;
    up[a] = static_cast<int32_t>(tu + 0.5);
    un[a] = static_cast<int32_t>(-tu + 0.5);
    vp[a] = static_cast<int32_t>(tv + 0.5);
    vn[a] = static_cast<int32_t>(-tv + 0.5);
  }
}

#if defined(__SSE2__)
// Single precision, four columns at a time (eight with AVX2), for G ≤ 4096:
// then G², a², b², aD and bD are whole numbers below 2²⁴, exact in floats, and
// the quotient t = a·(D / √(G² − a² − b²)) is within 3.1·2⁻²⁴·t of the one in
// doubles (three roundings against two much finer ones). An offset is rounded
// from t as ⌊t + ½⌋ on the positive side and −max(⌊t + ½⌋ − 1, 0) on the
// negative one; both are taken from the float when the two ends of
// t ± (2⁻²⁰·t + 2⁻²⁰), each plus ½, truncate to the same whole number. That
// margin is over five times the float's error and also covers the roundings of
// the sums themselves, so the double quotient and its own sums with ½ fall on
// the same side of every boundary. The few others (and t not finite, or past
// 2³⁰) are made in doubles.
struct cLensQuick {
  // The rounded offset n of each lane, and all ones where it is sure.
  static __m128i Round(__m128 t, __m128i& n) {
    const __m128 e = _mm_add_ps(_mm_mul_ps(t, _mm_set1_ps(0x1p-20f)), _mm_set1_ps(0x1p-20f));
    const __m128 half = _mm_set1_ps(0.5f), hi = _mm_add_ps(t, e);
    n = _mm_cvttps_epi32(_mm_add_ps(_mm_sub_ps(t, e), half));
    const __m128i nHi = _mm_cvttps_epi32(_mm_add_ps(hi, half));
    const __m128 small = _mm_cmplt_ps(hi, _mm_set1_ps(0x1p30f));  // false for NaN and infinity
    return _mm_and_si128(_mm_cmpeq_epi32(n, nHi), _mm_castps_si128(small));
  }
  // −max(n − 1, 0), the offset on the negative side.
  static __m128i Negative(__m128i n) {
    return _mm_add_epi32(_mm_sub_epi32(_mm_set1_epi32(1), n), _mm_cmpeq_epi32(n, _mm_setzero_si128()));
  }
#if defined(K4_EFFECT_AVX2)
  // The same eight lanes at a time.
  K4_AVX2 static __m256i Round8(__m256 t, __m256i& n) {
    const __m256 e = _mm256_add_ps(_mm256_mul_ps(t, _mm256_set1_ps(0x1p-20f)), _mm256_set1_ps(0x1p-20f));
    const __m256 half = _mm256_set1_ps(0.5f), hi = _mm256_add_ps(t, e);
    n = _mm256_cvttps_epi32(_mm256_add_ps(_mm256_sub_ps(t, e), half));
    const __m256i nHi = _mm256_cvttps_epi32(_mm256_add_ps(hi, half));
    const __m256 small = _mm256_cmp_ps(hi, _mm256_set1_ps(0x1p30f), _CMP_LT_OQ);
    return _mm256_and_si256(_mm256_cmpeq_epi32(n, nHi), _mm256_castps_si256(small));
  }
  K4_AVX2 static __m256i Negative8(__m256i n) {
    return _mm256_add_epi32(_mm256_sub_epi32(_mm256_set1_epi32(1), n),
                            _mm256_cmpeq_epi32(n, _mm256_setzero_si256()));
  }
#endif
};

#if defined(K4_EFFECT_AVX2)
// Columns 0 … returned − 1 of the row, eight at a time (the rest are left).
K4_AVX2 int LensRowQuick8(int b, int G, int depth, int end, int32_t* up, int32_t* un, int32_t* vp, int32_t* vn) {
  const double G2 = static_cast<double>(G) * G, D = depth;
  const __m256 zb = _mm256_set1_ps(static_cast<float>(G * G - b * b));
  const __m256 vD = _mm256_set1_ps(static_cast<float>(depth)), vb = _mm256_set1_ps(static_cast<float>(b));
  const __m256 eight = _mm256_set1_ps(8.0f);
  __m256 va = _mm256_setr_ps(0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f);
  int a = 0;
  for (; a + 8 <= end; a += 8, va = _mm256_add_ps(va, eight)) {
    const __m256 q = _mm256_div_ps(vD, _mm256_sqrt_ps(_mm256_sub_ps(zb, _mm256_mul_ps(va, va))));
    __m256i nu, nv;
    const __m256i sure =
        _mm256_and_si256(cLensQuick::Round8(_mm256_mul_ps(va, q), nu), cLensQuick::Round8(_mm256_mul_ps(vb, q), nv));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(up + a), nu);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(un + a), cLensQuick::Negative8(nu));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(vp + a), nv);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(vn + a), cLensQuick::Negative8(nv));
    const int redo = _mm256_movemask_ps(_mm256_castsi256_ps(sure)) ^ 0xFF;
    if (redo != 0) {
      for (int k = 0; k < 8; ++k)
        if ((redo >> k) & 1) LensRowPlain(b, G2, D, a + k, a + k + 1, up, un, vp, vn);
    }
  }
  return a;
}
#endif

void LensRowQuick(int b, int G, int depth, int end, int32_t* up, int32_t* un, int32_t* vp, int32_t* vn) {
  int a = 0;
#if defined(K4_EFFECT_AVX2)
  if (EffectWideVectors()) a = LensRowQuick8(b, G, depth, end, up, un, vp, vn);
#endif
  const double G2 = static_cast<double>(G) * G, D = depth;
  const __m128 zb = _mm_set1_ps(static_cast<float>(G * G - b * b)), vD = _mm_set1_ps(static_cast<float>(depth));
  const __m128 vb = _mm_set1_ps(static_cast<float>(b)), four = _mm_set1_ps(4.0f);
  __m128 va = _mm_add_ps(_mm_set1_ps(static_cast<float>(a)), _mm_set_ps(3.0f, 2.0f, 1.0f, 0.0f));
  for (; a + 4 <= end; a += 4, va = _mm_add_ps(va, four)) {
    const __m128 q = _mm_div_ps(vD, _mm_sqrt_ps(_mm_sub_ps(zb, _mm_mul_ps(va, va))));
    __m128i nu, nv;
    const __m128i sure = _mm_and_si128(cLensQuick::Round(_mm_mul_ps(va, q), nu), cLensQuick::Round(_mm_mul_ps(vb, q), nv));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(up + a), nu);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(un + a), cLensQuick::Negative(nu));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(vp + a), nv);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(vn + a), cLensQuick::Negative(nv));
    const int redo = _mm_movemask_ps(_mm_castsi128_ps(sure)) ^ 0xF;
    if (redo != 0) {
      for (int k = 0; k < 4; ++k)
        if ((redo >> k) & 1) LensRowPlain(b, G2, D, a + k, a + k + 1, up, un, vp, vn);
    }
  }
  LensRowPlain(b, G2, D, a, end, up, un, vp, vn);
}
#endif

}  // namespace

void LensRowOffsets(int b, int G, int depth, int end, int32_t* up, int32_t* un, int32_t* vp, int32_t* vn,
                    bool plain) {
  const double G2 = static_cast<double>(G) * G, D = depth;
#if defined(__SSE2__)
  if (!plain && G <= 4096) LensRowQuick(b, G, depth, end, up, un, vp, vn);
  else LensRowPlain(b, G2, D, 0, end, up, un, vp, vn);
#else
  (void)plain;
  LensRowPlain(b, G2, D, 0, end, up, un, vp, vn);
#endif
  // Where z is 0 (a² + b² = G², at most one column) the offset is the position itself.
  const long long rest = static_cast<long long>(G) * G - static_cast<long long>(b) * b;
  if (rest < 0) return;
  long long f = static_cast<long long>(std::sqrt(static_cast<double>(rest)));
  while (f * f > rest) --f;
  while ((f + 1) * (f + 1) <= rest) ++f;
  if (f * f == rest && f < end) {
    up[f] = static_cast<int32_t>(f);
    un[f] = -static_cast<int32_t>(f);
    vp[f] = b;
    vn[f] = -b;
  }
}

namespace {

#if defined(K4_EFFECT_AVX2)
// A 32-bit run of the lens in one pass, eight destination pixels o[k] at a
// time: source position (scx + u[k], scy + v[k]), or u[−k], v[−k] with
// backwards, pixel number iy · rowPx + ix read where it lies inside the
// source; written unless off the source or transparent, keeping the fourth
// byte. Returns how many pixels it drew (the rest is left to the caller).
K4_AVX2 int LensRun8(const uint32_t* sp, uint32_t rowPx, int sw, int sh, int scx, int scy, uint32_t key,
                     const int32_t* u, const int32_t* v, bool backwards, uint32_t* o, int n) {
  const __m256i rev = _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0), zero = _mm256_setzero_si256();
  const __m256i sx = _mm256_set1_epi32(scx), sy = _mm256_set1_epi32(scy), w = _mm256_set1_epi32(sw);
  const __m256i h = _mm256_set1_epi32(sh), row = _mm256_set1_epi32(static_cast<int>(rowPx));
  const __m256i k8 = _mm256_set1_epi32(static_cast<int>(key)), high = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  int k = 0;
  for (; k + 8 <= n; k += 8) {
    __m256i du, dv;
    if (backwards) {
      du = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(u - k - 7)), rev);
      dv = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(v - k - 7)), rev);
    } else {
      du = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(u + k));
      dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(v + k));
    }
    const __m256i ix = _mm256_add_epi32(sx, du), iy = _mm256_add_epi32(sy, dv);
    const __m256i in = _mm256_and_si256(_mm256_andnot_si256(_mm256_cmpgt_epi32(zero, ix), _mm256_cmpgt_epi32(w, ix)),
                                        _mm256_andnot_si256(_mm256_cmpgt_epi32(zero, iy), _mm256_cmpgt_epi32(h, iy)));
    const __m256i at = _mm256_and_si256(_mm256_add_epi32(_mm256_mullo_epi32(iy, row), ix), in);
    const __m256i p = _mm256_i32gather_epi32(reinterpret_cast<const int*>(sp), at, 4);
    uint32_t* out = o + k;
    const __m256i q = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(out));
    const __m256i put = _mm256_andnot_si256(_mm256_cmpeq_epi32(p, k8), in);
    const __m256i px = _mm256_or_si256(_mm256_and_si256(q, high), _mm256_andnot_si256(high, p));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_blendv_epi8(q, px, put));
  }
  return k;
}
#endif

}  // namespace

bool DDLens(DDSURFACEDATA* dst, int cx, int cy, int radius, int depth, DDSURFACEDATA* src, int scx, int scy,
            int keyed, int clear) {
  if (radius < 0 || depth < 0) return false;
  const int G = static_cast<int>(std::sqrt(static_cast<double>(radius) * radius + static_cast<double>(depth) * depth));
  if (depth >= G) return false;
  cPixView s, d;
  if (!OpenEffectSource(src, s) || !OpenEffectDest(dst, d)) return false;
  const ePixPath path = EffectPixPath();
  const bool clearing = clear && path == PIX_ACC32;
  // Only the offsets that land inside the destination.
  const int j0 = std::max(-radius, -cy), j1 = std::min(radius, d.h - 1 - cy);
  const int i0 = std::max(-radius, -cx), i1 = std::min(radius, d.w - 1 - cx);
  if (j0 > j1 || i0 > i1) {
    CloseEffectDest(d);
    return true;
  }
  const int maxA = std::max(std::abs(i0), std::abs(i1));
  const long long R2 = static_cast<long long>(radius) * radius;
  // The rows made last are kept: a lens that holds its radius and depth over
  // frames reuses them.
  static thread_local std::vector<cLensRow> rows;
  static thread_local unsigned stamp = 0;
  static thread_local int madeRadius = -1, madeDepth = -1, madeMaxA = -1;
  if (radius != madeRadius || depth != madeDepth || maxA != madeMaxA) {
    ++stamp;
    madeRadius = radius;
    madeDepth = depth;
    madeMaxA = maxA;
  }
  const int maxB = std::max(-j0, j1);
  if (rows.size() < static_cast<size_t>(maxB) + 1) rows.resize(static_cast<size_t>(maxB) + 1);
  auto row = [&](int b) -> const cLensRow& {
    cLensRow& r = rows[static_cast<size_t>(b)];
    if (r.stamp != stamp) {
      r.Build(b, R2, G, depth, maxA);
      r.stamp = stamp;
    }
    return r;
  };
  static thread_local std::vector<uint32_t> at;        // source pixel of each column of a run
  static thread_local std::vector<uint32_t> off, pix;  // all ones off the source; the pixel read
  // The source's pixels are numbered by a 32-bit index in the 32-bit software
  // path; a run is read whole before it is written, so not into its own source.
  const bool fast = path == PIX_SOFT32 && s.mirrorW == 0 && s.mirrorH == 0 && s.bytes == 4 && d.bytes == 4 &&
                    s.pitch % 4 == 0 && s.buf->Size() / 4 < (1u << 31) && s.buf != d.buf;
  const uint32_t key = g_dd.trans.dwNative;
  [[maybe_unused]] const bool wide = EffectWideVectors();

  auto drawRow = [&](int j) {
    const cLensRow& map = row(std::abs(j));
    const int dy = cy + j;
    const int32_t* vRow = (j < 0 ? map.vNeg : map.vPos).data();
    // The disc's part of this row: |i| < end.
    const int lo = std::max(i0, -map.end + 1), hi = std::min(i1, map.end - 1);
    if (fast) {
      const uint32_t rowPx = static_cast<uint32_t>(s.pitch / 4);
      const int sw = s.w, sh = s.h;
      uint32_t* dp = Row32(d, 0, dy) + cx;  // cx + i lies inside the row
      const uint32_t* sp = reinterpret_cast<const uint32_t*>(s.base);
      // The two halves of the row, each in three passes: the source positions
      // of the run (0 and a mask where they fall off the source), the pixels
      // read there, and the run written. The transparent colour (always tested
      // in the software back end) leaves the destination as it is, as does a
      // position off the source.
      for (int half = 0; half < 2; ++half) {
        int from = half == 0 ? lo : std::max(lo, 0);
        const int to = half == 0 ? std::min(hi, -1) : hi;
        if (from > to) continue;
#if defined(K4_EFFECT_AVX2)
        if (wide) {  // the run in one pass, up to its last few pixels
          const bool back = half == 0;
          const int32_t* u = back ? map.uNeg.data() - from : map.uPos.data() + from;
          from += LensRun8(sp, rowPx, sw, sh, scx, scy, key, u, back ? vRow - from : vRow + from, back, dp + from,
                           to - from + 1);
          if (from > to) continue;
        }
#endif
        const int n = to - from + 1;
        if (at.size() < static_cast<size_t>(n)) {
          at.resize(static_cast<size_t>(n));
          off.resize(static_cast<size_t>(n));
          pix.resize(static_cast<size_t>(n));
        }
        uint32_t* A = at.data();
        uint32_t* O = off.data();
        uint32_t* X = pix.data();
        if (half == 0) {
          // Destination column from + k has a = −from − k: the rows read backwards.
          const int32_t* u = map.uNeg.data() - from;
          const int32_t* v = vRow - from;
          for (int k = 0; k < n; ++k) {
            const int ix = scx + u[-k], iy = scy + v[-k];
            const uint32_t in = static_cast<uint32_t>(static_cast<unsigned>(ix) < static_cast<unsigned>(sw)) &
                                static_cast<uint32_t>(static_cast<unsigned>(iy) < static_cast<unsigned>(sh));
            A[k] = (static_cast<uint32_t>(iy) * rowPx + static_cast<uint32_t>(ix)) & (0u - in);
            O[k] = in - 1u;
          }
        } else {
          const int32_t* u = map.uPos.data() + from;
          const int32_t* v = vRow + from;
          for (int k = 0; k < n; ++k) {
            const int ix = scx + u[k], iy = scy + v[k];
            const uint32_t in = static_cast<uint32_t>(static_cast<unsigned>(ix) < static_cast<unsigned>(sw)) &
                                static_cast<uint32_t>(static_cast<unsigned>(iy) < static_cast<unsigned>(sh));
            A[k] = (static_cast<uint32_t>(iy) * rowPx + static_cast<uint32_t>(ix)) & (0u - in);
            O[k] = in - 1u;
          }
        }
        for (int k = 0; k < n; ++k) X[k] = sp[A[k]];
        uint32_t* o = dp + from;
        for (int k = 0; k < n; ++k) {
          const uint32_t p = X[k], q = o[k];
          const uint32_t skip = O[k] | (0u - static_cast<uint32_t>(p == key));
          o[k] = (q & skip) | (((q & 0xFF000000u) | (p & 0xFFFFFFu)) & ~skip);
        }
      }
      return;
    }
    for (int i = i0; i <= i1; ++i) {
      const int dx = cx + i;
      if (i < lo || i > hi) {
        if (clearing) d.Set(dx, dy, 0);
        continue;
      }
      const int a = std::abs(i);
      const int px = scx + (i < 0 ? map.uNeg : map.uPos)[static_cast<size_t>(a)], py = scy + vRow[a];
      if (!s.Inside(px, py)) {
        if (clearing) d.Set(dx, dy, 0);
        continue;
      }
      uint32_t p = s.Raw(px, py);
      switch (path) {
        case PIX_ACC16:
          if (keyed && EffectTransparent(path, p)) continue;
          if (d.r5g6b5 || s.r5g6b5) p = Acc16Out(d, Acc16In(s, p));
          break;
        case PIX_ACC32:
          if ((p >> 24) == 0) {
            if (clearing) d.Set(dx, dy, 0);
            continue;
          }
          break;
        default:
          if (EffectTransparent(path, p)) continue;  // always tested in the software back end
          if (path == PIX_SOFT32) p = Keep4th(d.Get(dx, dy), p);
          break;
      }
      d.Set(dx, dy, p);
    }
  };

  // Top to bottom, as the rows read when the destination is its own source.
  for (int j = j0; j <= j1; ++j) drawRow(j);
  CloseEffectDest(d);
  return true;
}

// ---------------------------------------------------------------- colour level

namespace {

int QuadLevelWeight(int level) {
  switch (level) {
    case 1: return 128;
    case 2: return 80;
    case 3: return 48;
    case 4: return 16;
    default: return 0;
  }
}
int CpuLevelWeight(int level) {
  switch (level) {
    case 1: return 128;
    case 2: return 64;
    case 3: return 32;
    case 4: return 16;
    default: return 0;
  }
}

// Accelerated CPU: one channel toward c by the level's weight.
inline uint32_t LevelChannel(uint32_t ch, uint32_t c, int level, int w) {
  if (level == 1) return (ch + c) / 2;
  const double k = w / 255.0;
  return static_cast<uint32_t>(ch * k + c * (1.0 - k));
}

}  // namespace

bool DDChangeColorLevel(DDSURFACEDATA* dst, int x, int y, int w, int h, DDSURFACEDATA* src, int sx, int sy,
                        int keyed, const PALETTEENTRY* palette, const uint8_t* mixTable, int color, int level) {
  (void)mixTable;  // the current table is always used
  const ePixPath path = EffectPixPath();
  const bool accel = path == PIX_ACC16 || path == PIX_ACC32;
  if (accel ? level <= 0 : level == 0) return false;
  const PALETTEENTRY& pe = (palette ? palette : g_aPalette)[color & 255];
  const uint32_t C = (static_cast<uint32_t>(pe.peRed) << 16) | (static_cast<uint32_t>(pe.peGreen) << 8) | pe.peBlue;
  if (QuadPossible(dst, src)) {
    QuadWithState(dst, x, y, w, h, src, sx, sy, keyed, (static_cast<uint32_t>(QuadLevelWeight(level)) << 24) | C,
                  14, 2);
    return true;
  }
  cPixView s, d;
  if (!OpenEffectSource(src, s) || !OpenEffectDest(dst, d)) return false;
  const uint8_t* mix = path == PIX_SOFT8 ? DDEnsureMixTable() : nullptr;
  const PIXELFORMATINFO& f = EffectFormat(path);
  const int wgt = CpuLevelWeight(level);
  const int passes = std::max(level, 0);
  cRGB c8{pe.peRed, pe.peGreen, pe.peBlue};
  const cRGB cu{c8.r * f.dwMaxR / 255, c8.g * f.dwMaxG / 255, c8.b * f.dwMaxB / 255};
  if (path == PIX_SOFT32 && Whole(s, sx, sy, d, x, y, w, h)) {
    // k half-way steps toward c in one: ⌊(v + (2^k − 1)·c) / 2^k⌋, the same as k
    // truncated halvings. From 8 steps on the result no longer changes.
    const int k = std::min(passes, 8);
    const uint32_t kr = ((1u << k) - 1) * c8.r, kg = ((1u << k) - 1) * c8.g, kb = ((1u << k) - 1) * c8.b;
    const uint32_t key = keyed ? g_dd.trans.dwNative : 0, keyOn = keyed ? 1u : 0u;
    for (int j = 0; j < h; ++j) {
      const uint32_t* sp = Row32(s, sx, sy + j);
      uint32_t* dp = Row32(d, x, y + j);
      for (int i = 0; i < w; ++i) {
        const uint32_t p = sp[i], q = dp[i];
        const uint32_t r = (((p >> 16) & 255) + kr) >> k, g = (((p >> 8) & 255) + kg) >> k, b = ((p & 255) + kb) >> k;
        const uint32_t skip = keyOn & static_cast<uint32_t>(p == key);
        const uint32_t m = 0u - skip;  // all ones where the source pixel is transparent
        dp[i] = (q & m) | (((q & 0xFF000000u) | (r << 16) | (g << 8) | b) & ~m);
      }
    }
    CloseEffectDest(d);
    return true;
  }
  for (int j = 0; j < h; ++j) {
    for (int i = 0; i < w; ++i) {
      if (!s.Inside(sx + i, sy + j) || !d.Inside(x + i, y + j)) continue;
      uint32_t p = s.Raw(sx + i, sy + j);
      if (keyed && EffectTransparent(path, p)) continue;
      uint32_t out = p;
      switch (path) {
        case PIX_SOFT8:
          for (int k = 0; k < passes; ++k) out = mix[static_cast<size_t>((color & 255) + 256 * (out & 255))];
          break;
        case PIX_SOFT16: {
          cRGB v = To8(f, Split(f, p));
          for (int k = 0; k < passes; ++k) v = {(v.r + c8.r) / 2, (v.g + c8.g) / 2, (v.b + c8.b) / 2};
          out = From8(f, v);
          break;
        }
        case PIX_SOFT32: {
          cRGB v = Split(f, p);
          for (int k = 0; k < passes; ++k) v = {(v.r + c8.r) / 2, (v.g + c8.g) / 2, (v.b + c8.b) / 2};
          out = Keep4th(d.Get(x + i, y + j), Join(f, v.r, v.g, v.b));
          break;
        }
        case PIX_ACC16: {
          const cRGB v = Split(f, Acc16In(s, p));
          out = Acc16Out(d, Join(f, LevelChannel(v.r, cu.r, level, wgt), LevelChannel(v.g, cu.g, level, wgt),
                                 LevelChannel(v.b, cu.b, level, wgt)));
          break;
        }
        case PIX_ACC32: {
          const cRGB v = Split(f, p);
          out = 0xFF000000u | Join(f, LevelChannel(v.r, c8.r, level, wgt), LevelChannel(v.g, c8.g, level, wgt),
                                   LevelChannel(v.b, c8.b, level, wgt));
          break;
        }
      }
      d.Set(x + i, y + j, out);
    }
  }
  CloseEffectDest(d);
  return true;
}

// ---------------------------------------------------------------- translucent copy

bool DDTranslucent(DDSURFACEDATA* dst, int x, int y, int w, int h, DDSURFACEDATA* src, int sx, int sy, int keyed,
                   const uint8_t* mixTable, int transparency) {
  if (QuadPossible(dst, src)) {
    const uint32_t a = 255u - static_cast<uint32_t>(std::clamp(transparency, 0, 255));
    QuadWithState(dst, x, y, w, h, src, sx, sy, keyed, (a << 24) | 0xFFFFFFu, 4, 4);
    return true;
  }
  cPixView s, d;
  if (!OpenEffectSource(src, s) || !OpenEffectDest(dst, d)) return false;
  const ePixPath path = EffectPixPath();
  const uint8_t* mix = path == PIX_SOFT8 ? (mixTable ? mixTable : DDEnsureMixTable()) : nullptr;
  const PIXELFORMATINFO& f = EffectFormat(path);
  if (path == PIX_SOFT32 && Whole(s, sx, sy, d, x, y, w, h)) {
    const uint32_t key = g_dd.trans.dwNative, keyOn = keyed ? 1u : 0u;
    for (int j = 0; j < h; ++j) {
      const uint32_t* sp = Row32(s, sx, sy + j);
      uint32_t* dp = Row32(d, x, y + j);
      for (int i = 0; i < w; ++i) {
        const uint32_t p = sp[i], q = dp[i];
        // Half of each channel, truncated: (a + b) / 2 = a/2 + b/2 + (a & b & 1).
        const uint32_t half = ((p & 0xFEFEFEu) >> 1) + ((q & 0xFEFEFEu) >> 1) + (p & q & 0x010101u);
        // Over the transparent colour the source is copied as it is.
        const uint32_t over = 0u - static_cast<uint32_t>((q & 0xFFFFFFu) == (key & 0xFFFFFFu));
        const uint32_t rgb = (p & over) | (half & ~over);
        const uint32_t skip = 0u - (keyOn & static_cast<uint32_t>(p == key));
        dp[i] = (q & skip) | (((q & 0xFF000000u) | (rgb & 0xFFFFFFu)) & ~skip);
      }
    }
    CloseEffectDest(d);
    return true;
  }
  for (int j = 0; j < h; ++j) {
    for (int i = 0; i < w; ++i) {
      if (!s.Inside(sx + i, sy + j) || !d.Inside(x + i, y + j)) continue;
      const uint32_t p = s.Raw(sx + i, sy + j);
      if (keyed && EffectTransparent(path, p)) continue;
      const uint32_t q = d.Get(x + i, y + j);
      uint32_t out;
      switch (path) {
        case PIX_SOFT8:
          out = q == g_dd.trans.dwNative ? p : mix[static_cast<size_t>((p & 255) + 256 * (q & 255))];
          break;
        case PIX_SOFT16: {
          if (q == g_dd.trans.dwNative) {
            out = p;
            break;
          }
          const cRGB a = To8(f, Split(f, p)), b = To8(f, Split(f, q));
          out = From8(f, cRGB{(a.r + b.r) / 2, (a.g + b.g) / 2, (a.b + b.b) / 2});
          break;
        }
        case PIX_SOFT32: {
          if ((q & 0xFFFFFFu) == (g_dd.trans.dwNative & 0xFFFFFFu)) {
            out = Keep4th(q, p);
            break;
          }
          const cRGB a = Split(f, p), b = Split(f, q);
          out = Keep4th(q, Join(f, (a.r + b.r) / 2, (a.g + b.g) / 2, (a.b + b.b) / 2));
          break;
        }
        case PIX_ACC16: {
          const cRGB a = Split(f, Acc16In(s, p)), b = Split(f, Acc16In(d, q));
          out = Acc16Out(d, Join(f, (a.r + b.r) / 2, (a.g + b.g) / 2, (a.b + b.b) / 2));
          break;
        }
        default: {
          const cRGB a = Split(f, p), b = Split(f, q);
          out = 0xFF000000u | Join(f, (a.r + b.r) / 2, (a.g + b.g) / 2, (a.b + b.b) / 2);
          break;
        }
      }
      d.Set(x + i, y + j, out);
    }
  }
  CloseEffectDest(d);
  return true;
}

bool DDTranslucentHalf(DDSURFACEDATA* dst, int x, int y, int w, int h, DDSURFACEDATA* src, int sx, int sy,
                       int keyed, const uint8_t* mixTable) {
  return DDTranslucent(dst, x, y, w, h, src, sx, sy, keyed, mixTable, 128);
}

// ---------------------------------------------------------------- mosaic

bool DDMosaic(DDSURFACEDATA* dst, int x, int y, int w, int h, int block, DDSURFACEDATA* src, int sx, int sy,
              int keyed) {
  if (block <= 0 || w <= 0 || h <= 0) return false;
  cPixView s, d;
  if (!OpenEffectSource(src, s) || !OpenEffectDest(dst, d)) return false;
  const ePixPath path = EffectPixPath();
  const PIXELFORMATINFO& f = EffectFormat(path);
  const bool topLeft = path == PIX_SOFT8 || path == PIX_ACC16;
  if (path == PIX_SOFT32 && Whole(s, sx, sy, d, x, y, w, h) && s.buf != d.buf) {
    // A band of blocks at a time: the column sums of its rows, the block sums
    // from those, then every row of the band filled from one row of values.
    const uint32_t key = g_dd.trans.dwNative, keyOn = keyed ? 1u : 0u;
    static thread_local std::vector<uint32_t> cr, cg, cb, cn, value, keep;
    const size_t W = static_cast<size_t>(w);
    for (auto* v : {&cr, &cg, &cb, &cn, &value, &keep}) v->resize(W);
    for (int by = 0; by < h; by += block) {
      const int bh = std::min(block, h - by);
      std::fill(cr.begin(), cr.end(), 0u);
      std::fill(cg.begin(), cg.end(), 0u);
      std::fill(cb.begin(), cb.end(), 0u);
      std::fill(cn.begin(), cn.end(), 0u);
      uint32_t* r = cr.data();
      uint32_t* g = cg.data();
      uint32_t* b = cb.data();
      uint32_t* n = cn.data();
      for (int j = 0; j < bh; ++j) {
        const uint32_t* sp = Row32(s, sx, sy + by + j);
        for (int i = 0; i < w; ++i) {
          const uint32_t p = sp[i];
          const uint32_t use = 1u - (keyOn & static_cast<uint32_t>(p == key)), m = 0u - use;
          r[i] += (p >> 16) & 255 & m;
          g[i] += (p >> 8) & 255 & m;
          b[i] += p & 255 & m;
          n[i] += use;
        }
      }
      for (int bx = 0; bx < w; bx += block) {
        const int bw = std::min(block, w - bx);
        uint32_t sr = 0, sg = 0, sb = 0, sn = 0;
        for (int i = bx; i < bx + bw; ++i) {
          sr += r[i];
          sg += g[i];
          sb += b[i];
          sn += n[i];
        }
        uint32_t v = 0, k = 0;
        if (sn > 0) {
          v = ((sr / sn) << 16) | ((sg / sn) << 8) | (sb / sn);
          k = keyed && v == (key & 0xFFFFFFu) ? 0u : ~0u;
        }
        std::fill(value.begin() + bx, value.begin() + bx + bw, v);
        std::fill(keep.begin() + bx, keep.begin() + bx + bw, k);
      }
      const uint32_t* v = value.data();
      const uint32_t* k = keep.data();
      for (int j = 0; j < bh; ++j) {
        uint32_t* dp = Row32(d, x, y + by + j);
        for (int i = 0; i < w; ++i) dp[i] = (dp[i] & ~k[i]) | (((dp[i] & 0xFF000000u) | v[i]) & k[i]);
      }
    }
    CloseEffectDest(d);
    return true;
  }
  for (int by = 0; by < h; by += block) {
    const int bh = std::min(block, h - by);
    for (int bx = 0; bx < w; bx += block) {
      const int bw = std::min(block, w - bx);
      uint32_t value = 0;
      bool have = false;
      if (topLeft) {
        if (s.Inside(sx + bx, sy + by)) {
          const uint32_t p = s.Raw(sx + bx, sy + by);
          if (!(keyed && EffectTransparent(path, p))) {
            value = path == PIX_ACC16 ? Acc16Out(d, Acc16In(s, p)) : p;
            have = true;
          }
        }
      } else {
        uint64_t r = 0, g = 0, b = 0, n = 0;
        for (int j = 0; j < bh; ++j) {
          for (int i = 0; i < bw; ++i) {
            const int px = sx + bx + i, py = sy + by + j;
            if (!s.Inside(px, py)) continue;
            const uint32_t p = s.Raw(px, py);
            if (keyed && EffectTransparent(path, p)) continue;
            cRGB c = Split(f, p);
            if (path == PIX_SOFT16) c = To8(f, c);
            r += c.r;
            g += c.g;
            b += c.b;
            ++n;
          }
        }
        if (n > 0) {
          const cRGB avg{static_cast<uint32_t>(r / n), static_cast<uint32_t>(g / n), static_cast<uint32_t>(b / n)};
          if (path == PIX_SOFT16) value = From8(f, avg);
          else value = Join(f, avg.r, avg.g, avg.b) | (path == PIX_ACC32 ? 0xFF000000u : 0u);
          have = !(keyed && path != PIX_ACC32 && (value & 0xFFFFFFu) == (g_dd.trans.dwNative & 0xFFFFFFu));
        }
      }
      if (!have) continue;
      for (int j = 0; j < bh; ++j) {
        const int dy = y + by + j;
        for (int i = 0; i < bw; ++i) {
          const int dx = x + bx + i;
          if (!d.Inside(dx, dy)) continue;
          d.Set(dx, dy, path == PIX_SOFT32 ? Keep4th(d.Get(dx, dy), value) : value);
        }
      }
    }
  }
  CloseEffectDest(d);
  return true;
}

// ---------------------------------------------------------------- blur

namespace {

// The 32-bit software blur of a rectangle inside both surfaces, in planes of
// the three channel sums and the pixel count: running sums down the columns (a
// row enters the window at the bottom and leaves it at the top), then along
// each row from prefix sums of those (taken modulo 2³²: their differences are
// still the exact window sums). A window sum s ≤ 255·n with n < 65536 is below
// 2²⁴, and ⌊s / n⌋ is the truncated single-precision quotient: it is exact
// where s / n is a whole number and otherwise at least 1/n away from one, far
// more than its rounding error.
bool CanBlurPlanes(int rx, int ry) { return static_cast<long long>(rx) * ry <= 16000; }

template <bool Keyed>
void BlurPlanes32(const cPixView& s, int sx, int sy, cPixView& d, int x, int y, int w, int h, int rx, int ry) {
  const uint32_t key = g_dd.trans.dwNative;
  const size_t W = static_cast<size_t>(w);
  static thread_local std::vector<uint32_t> cr, cg, cb, cn, pr, pg, pb, pn;
  for (auto* v : {&cr, &cg, &cb, &cn}) v->assign(W, 0);
  for (auto* v : {&pr, &pg, &pb, &pn}) v->resize(W + 1);
  // Row j of the source enters or leaves the column sums.
  auto slide = [&](int j, bool enter) {
    const uint32_t* sp = Row32(s, sx, sy + j);
    uint32_t* R = cr.data();
    uint32_t* G = cg.data();
    uint32_t* B = cb.data();
    uint32_t* N = cn.data();
    const size_t n = W;
    const uint32_t sign = enter ? 0u : ~0u;  // (v ^ sign) − sign is v or −v
    for (size_t i = 0; i < n; ++i) {
      const uint32_t p = sp[i];
      const uint32_t use = Keyed ? static_cast<uint32_t>(p != key) : 1u, m = 0u - use;
      R[i] += ((((p >> 16) & 255) & m) ^ sign) - sign;
      G[i] += ((((p >> 8) & 255) & m) ^ sign) - sign;
      B[i] += (((p & 255) & m) ^ sign) - sign;
      N[i] += (use ^ sign) - sign;
    }
  };
  // The window of row j: rows j − ry … j + ry − 1 inside the rectangle.
  for (int j = 0; j < std::min(ry, h); ++j) slide(j, true);
  for (int j = 0; j < h; ++j) {
    uint32_t* PR = pr.data();
    uint32_t* PG = pg.data();
    uint32_t* PB = pb.data();
    uint32_t* PN = pn.data();
    PR[0] = PG[0] = PB[0] = PN[0] = 0;
    for (int i = 0; i < w; ++i) {
      PR[i + 1] = PR[i] + cr[static_cast<size_t>(i)];
      PG[i + 1] = PG[i] + cg[static_cast<size_t>(i)];
      PB[i + 1] = PB[i] + cb[static_cast<size_t>(i)];
      PN[i + 1] = PN[i] + cn[static_cast<size_t>(i)];
    }
    const uint32_t* sp = Row32(s, sx, sy + j);
    uint32_t* dp = Row32(d, x, y + j);
    // Columns i − rx … i + rx − 1 inside the rectangle: from column lo to hi.
    auto put = [&](int i, int lo, int hi) {
      const uint32_t n = PN[hi] - PN[lo], q = dp[i];
      // Left as it is: no pixel in the window, or a transparent one here.
      const uint32_t skip = 0u - (static_cast<uint32_t>(n == 0) | (Keyed ? static_cast<uint32_t>(sp[i] == key) : 0u));
      const float fn = static_cast<float>(static_cast<int32_t>(n + (n == 0)));
      const uint32_t r = static_cast<uint32_t>(static_cast<int32_t>(static_cast<float>(static_cast<int32_t>(PR[hi] - PR[lo])) / fn));
      const uint32_t g = static_cast<uint32_t>(static_cast<int32_t>(static_cast<float>(static_cast<int32_t>(PG[hi] - PG[lo])) / fn));
      const uint32_t b = static_cast<uint32_t>(static_cast<int32_t>(static_cast<float>(static_cast<int32_t>(PB[hi] - PB[lo])) / fn));
      dp[i] = (q & skip) | (((q & 0xFF000000u) | (r << 16) | (g << 8) | b) & ~skip);
    };
    const int inLo = std::min(rx, w), inHi = std::max(inLo, w - rx);
    for (int i = 0; i < inLo; ++i) put(i, 0, std::min(w, i + rx));
    for (int i = inLo; i < inHi; ++i) put(i, i - rx, i + rx);
    for (int i = inHi; i < w; ++i) put(i, std::max(0, i - rx), w);
    if (j + ry < h) slide(j + ry, true);
    if (j - ry >= 0) slide(j - ry, false);
  }
}

#if defined(__SSE2__)
// The same blur with SSE2, exact to the pixel. Each column's sums are one
// vector of four 32-bit lanes (blue, green, red and, keyed, the pixel count),
// so that one addition moves all of them. For every row:
//  - Slide: the column sums take in the row entering the window at the bottom
//    and give back the one leaving at the top (in one pass: their difference,
//    taken in 16-bit lanes), and the same pass adds them up along the row into
//    prefix sums P(m), the sum of columns 0 … m − 1.
//  - Put: a pixel's window sum is P(hi) − P(lo). The prefix row is stored
//    padded, entry k holding P(k − rx) with k − rx clamped to 0 … w, so that
//    it is pre[i + 2rx] − pre[i] for every column i, the edges included. Each
//    channel's quotient is the truncated product with the reciprocal of the
//    count (BlurReciprocal, exact up to its limit) or, for wider windows, the
//    truncated single-precision quotient of the plain routine above.
// Unkeyed, every pixel counts: a window's count is the product of its rows and
// columns inside the rectangle, and each column of a row gets its reciprocal
// (or count) from a row of them, made again only when the number of rows
// changes; the fourth lane sums whatever the pixels' fourth bytes hold and is
// not used. Keyed, the fourth lane counts the pixels that are not transparent,
// 16 for each (the table's stride in bytes), and picks the reciprocal itself.
// rx here is at most w: a wider window reaches both edges from every column.
struct cBlurVec {
  __m128i key, zero = _mm_setzero_si128();
};
struct alignas(16) cBlurLanes {
  float v[4];
};
constexpr int kBlurCountUnit = static_cast<int>(sizeof(cBlurLanes));  // keyed: a pixel in the count lane

// Four pixels in 16-bit lanes, pixels 0–1 in lo and 2–3 in hi. Keyed: (blue,
// green, red, 16), a transparent one all zero (not summed, not counted).
template <bool Keyed>
inline void BlurWiden(const cBlurVec& k, __m128i p, __m128i& lo, __m128i& hi) {
  if (Keyed) {
    const __m128i q = _mm_or_si128(_mm_and_si128(p, _mm_set1_epi32(0x00FFFFFF)), _mm_set1_epi32(kBlurCountUnit << 24));
    p = _mm_andnot_si128(_mm_cmpeq_epi32(p, k.key), q);
  }
  lo = _mm_unpacklo_epi8(p, k.zero);
  hi = _mm_unpackhi_epi8(p, k.zero);
}

// The slide and the prefix sums of one row (see above). in / out: the rows
// entering and leaving, when Enter / Leave. col[w], pre[] as described.
// Narrow: windows of at most 256 rows, whose column sums (at most 255 · 256)
// fit 16-bit lanes: col holds them in 8 bytes per column, which halves the
// work of keeping them.
template <bool Keyed, bool Narrow, bool Enter, bool Leave>
void BlurSlide(const cBlurVec& k, const uint32_t* in, const uint32_t* out, __m128i* col, __m128i* pre, int w) {
  const cBlurVec kk = k;  // held in registers: the stores below may alias anything
  // The difference of four pixels in 16-bit lanes (−255 … 255): pixels 0–1 in lo, 2–3 in hi.
  auto change = [&kk](__m128i pin, __m128i pout, __m128i& lo, __m128i& hi) {
    lo = kk.zero;
    hi = kk.zero;
    if (Enter) BlurWiden<Keyed>(kk, pin, lo, hi);
    if (Leave) {
      __m128i olo, ohi;
      BlurWiden<Keyed>(kk, pout, olo, ohi);
      lo = _mm_sub_epi16(lo, olo);
      hi = _mm_sub_epi16(hi, ohi);
    }
  };
  // 16-bit lanes 0–3 / 4–7 as 32-bit lanes, with or without sign.
  auto low32 = [&kk](__m128i v) {
    return Narrow ? _mm_unpacklo_epi16(v, kk.zero) : _mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16);
  };
  auto high32 = [&kk](__m128i v) {
    return Narrow ? _mm_unpackhi_epi16(v, kk.zero) : _mm_srai_epi32(_mm_unpackhi_epi16(v, v), 16);
  };
  __m128i run = kk.zero, lo, hi;
  // Column c's sums are v: the prefix sum runs on.
  auto sum = [&](int c, __m128i v) {
    run = _mm_add_epi32(run, v);
    pre[c + 1] = run;
  };
  // Column c takes its change dc (32-bit lanes).
  auto add = [&](int c, __m128i dc) {
    const __m128i v = _mm_add_epi32(col[c], dc);
    col[c] = v;
    sum(c, v);
  };
  char* const col16 = reinterpret_cast<char*>(col);  // Narrow: column c at byte 8c
  auto at16 = [col16](int c) { return reinterpret_cast<__m128i*>(col16 + 8 * static_cast<ptrdiff_t>(c)); };
  int i = 0;
  for (; i + 4 <= w; i += 4) {
    change(Enter ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i)) : kk.zero,
           Leave ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(out + i)) : kk.zero, lo, hi);
    if (Narrow) {  // columns i, i + 1 and i + 2, i + 3: one aligned vector each
      const __m128i a = _mm_add_epi16(*at16(i), lo), b = _mm_add_epi16(*at16(i + 2), hi);
      *at16(i) = a;
      *at16(i + 2) = b;
      sum(i, low32(a));
      sum(i + 1, high32(a));
      sum(i + 2, low32(b));
      sum(i + 3, high32(b));
    } else {
      add(i, low32(lo));
      add(i + 1, high32(lo));
      add(i + 2, low32(hi));
      add(i + 3, high32(hi));
    }
  }
  for (; i < w; ++i) {  // the last columns one by one
    change(Enter ? _mm_cvtsi32_si128(static_cast<int>(in[i])) : kk.zero,
           Leave ? _mm_cvtsi32_si128(static_cast<int>(out[i])) : kk.zero, lo, hi);
    if (Narrow) {
      const __m128i a = _mm_add_epi16(_mm_loadl_epi64(at16(i)), lo);
      _mm_storel_epi64(at16(i), a);
      sum(i, low32(a));
    } else {
      add(i, low32(lo));
    }
  }
}

template <bool Keyed, bool Narrow>
void BlurSlideRow(const cBlurVec& k, const uint32_t* in, const uint32_t* out, __m128i* col, __m128i* pre, int w) {
  if (in && out) BlurSlide<Keyed, Narrow, true, true>(k, in, out, col, pre, w);
  else if (in) BlurSlide<Keyed, Narrow, true, false>(k, in, out, col, pre, w);
  else if (out) BlurSlide<Keyed, Narrow, false, true>(k, in, out, col, pre, w);
  else BlurSlide<Keyed, Narrow, false, false>(k, in, out, col, pre, w);
}

// Four pixels of the blur from their window sums pre[i + 2rx] − pre[i]; sp and
// dp their source and destination pixels. Unkeyed, per[c] is the reciprocal
// (or, dividing, the count) of column i + c; keyed, rcp the table by count
// (lanes 0–2). A keyed window always holds its own pixel: one without pixels
// is that of a transparent pixel, left as it is anyway.
template <bool Keyed, bool Divide>
inline __m128i BlurPut4(cBlurVec k, const __m128i* pre, int twoRx, const __m128* per, const cBlurLanes* rcp,
                        __m128i sp, __m128i dp) {
  // One pixel's channel averages in lanes 0–2.
  auto average = [&](int c) {
    const __m128i sum = _mm_sub_epi32(pre[c + twoRx], pre[c]);
    const __m128 f = _mm_cvtepi32_ps(sum);
    if (!Keyed) return _mm_cvttps_epi32(Divide ? _mm_div_ps(f, per[c]) : _mm_mul_ps(f, per[c]));
    const uint32_t counted = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_shuffle_epi32(sum, 0xFF)));
    if (Divide) {
      const __m128 n = _mm_set1_ps(static_cast<float>(counted / kBlurCountUnit));
      return _mm_cvttps_epi32(_mm_div_ps(f, _mm_max_ps(n, _mm_set1_ps(1.0f))));
    }
    // The count lane is the table entry's byte offset.
    const auto* entry = reinterpret_cast<const cBlurLanes*>(reinterpret_cast<const char*>(rcp) + counted);
    return _mm_cvttps_epi32(_mm_mul_ps(f, _mm_load_ps(entry->v)));
  };
  const __m128i q = _mm_packus_epi16(_mm_packs_epi32(average(0), average(1)), _mm_packs_epi32(average(2), average(3)));
  const __m128i put = _mm_or_si128(_mm_and_si128(dp, _mm_set1_epi32(static_cast<int>(0xFF000000u))),
                                   _mm_and_si128(q, _mm_set1_epi32(0x00FFFFFF)));
  if (!Keyed) return put;
  const __m128i skip = _mm_cmpeq_epi32(sp, k.key);  // transparent here: left as it is
  return _mm_or_si128(_mm_and_si128(dp, skip), _mm_andnot_si128(skip, put));
}

#if defined(K4_EFFECT_AVX2)
// Two pixels' averages (columns c and c + 1) in one 256-bit vector, each lane
// computed as BlurPut4 computes it (no division: the window of at most
// kBlurReciprocalMaxCount pixels).
template <bool Keyed>
K4_AVX2 inline __m256i BlurQuotient2(__m256i sum, const __m128* per, const cBlurLanes* rcp) {
  __m256 r;
  if (Keyed) {  // the count lanes are the table entries' byte offsets
    const char* table = reinterpret_cast<const char*>(rcp);
    const auto n0 = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_shuffle_epi32(_mm256_castsi256_si128(sum), 0xFF)));
    const auto n1 = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_shuffle_epi32(_mm256_extracti128_si256(sum, 1), 0xFF)));
    r = _mm256_set_m128(_mm_load_ps(reinterpret_cast<const cBlurLanes*>(table + n1)->v),
                        _mm_load_ps(reinterpret_cast<const cBlurLanes*>(table + n0)->v));
  } else {
    r = _mm256_loadu_ps(reinterpret_cast<const float*>(per));
  }
  return _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(sum), r));
}
template <bool Keyed>
K4_AVX2 inline __m256i BlurAverage2(const __m128i* pre, int twoRx, const __m128* per, const cBlurLanes* rcp, int c) {
  const __m256i sum = _mm256_sub_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(pre + c + twoRx)),
                                       _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pre + c)));
  return BlurQuotient2<Keyed>(sum, per + c, rcp);
}

// Eight pixels' averages (four pairs of columns from BlurQuotient2) as eight
// pixels in order, written over o (keeping its fourth bytes) unless, keyed, the
// source pixel in sp is transparent.
template <bool Keyed>
K4_AVX2 inline __m256i BlurPut8(__m256i a01, __m256i a23, __m256i a45, __m256i a67, __m256i sp, __m256i o,
                                __m256i key) {
  // Pixels 0, 2, 4, 6 in the low half, the odd ones in the high half, then in order.
  const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7), high = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  const __m256i q = _mm256_permutevar8x32_epi32(
      _mm256_packus_epi16(_mm256_packs_epi32(a01, a23), _mm256_packs_epi32(a45, a67)), order);
  const __m256i put = _mm256_or_si256(_mm256_and_si256(o, high), _mm256_andnot_si256(high, q));
  if (!Keyed) return put;
  return _mm256_blendv_epi8(put, o, _mm256_cmpeq_epi32(sp, key));  // transparent here: left as it is
}

// The put of a row, eight pixels at a time; returns how many it drew.
template <bool Keyed>
K4_AVX2 int BlurPutWide(uint32_t key, const __m128i* pre, int twoRx, const __m128* per, const cBlurLanes* rcp,
                        const uint32_t* sp, uint32_t* dp, int w) {
  const __m256i k8 = _mm256_set1_epi32(static_cast<int>(key));
  int i = 0;
  for (; i + 8 <= w; i += 8) {
    const __m256i o = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dp + i));
    const __m256i put = BlurPut8<Keyed>(
        BlurAverage2<Keyed>(pre, twoRx, per, rcp, i), BlurAverage2<Keyed>(pre, twoRx, per, rcp, i + 2),
        BlurAverage2<Keyed>(pre, twoRx, per, rcp, i + 4), BlurAverage2<Keyed>(pre, twoRx, per, rcp, i + 6),
        Keyed ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sp + i)) : o, o, k8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dp + i), put);
  }
  return i;
}

// Eight pixels in 16-bit lanes as BlurWiden makes them: columns 0–3 in lo,
// 4–7 in hi (the 64-bit quarters put in the order the in-lane unpacking needs).
template <bool Keyed>
K4_AVX2 inline void BlurWiden8(__m256i key, __m256i p, __m256i& lo, __m256i& hi) {
  p = _mm256_permute4x64_epi64(p, _MM_SHUFFLE(3, 1, 2, 0));
  if (Keyed) {
    const __m256i q = _mm256_or_si256(_mm256_and_si256(p, _mm256_set1_epi32(0x00FFFFFF)),
                                      _mm256_set1_epi32(kBlurCountUnit << 24));
    p = _mm256_andnot_si256(_mm256_cmpeq_epi32(p, key), q);
  }
  lo = _mm256_unpacklo_epi8(p, _mm256_setzero_si256());
  hi = _mm256_unpackhi_epi8(p, _mm256_setzero_si256());
}

// Small windows: at most 16 columns and 257 pixels, whose sums (at most
// 255 · 257) fit 16-bit lanes. The column sums are kept in 16-bit lanes, 8
// bytes per column, in a row padded with zero columns (rx on the left, the
// rest on the right), and each window sum is the sum of its 2rx columns: no
// prefix sums. The averages are then made as above, from the same sums.
// The slide: the row entering and the row leaving (either may be null) over
// columns 0 … w − 1 of col; the last columns through copies padded with pixels
// that add nothing (the transparent colour keyed, else 0).
template <bool Keyed>
K4_AVX2 void BlurSlideSmall(uint32_t key, const uint32_t* in, const uint32_t* out, uint64_t* col, int w) {
  const __m256i k8 = _mm256_set1_epi32(static_cast<int>(key));
  alignas(32) uint32_t tin[8], tout[8];
  for (int i = 0; i < w; i += 8) {
    const uint32_t* pin = in ? in + i : nullptr;
    const uint32_t* pout = out ? out + i : nullptr;
    if (i + 8 > w) {
      const uint32_t pad = Keyed ? key : 0u;
      if (pin) {
        std::fill(tin, tin + 8, pad);
        std::copy(in + i, in + w, tin);
        pin = tin;
      }
      if (pout) {
        std::fill(tout, tout + 8, pad);
        std::copy(out + i, out + w, tout);
        pout = tout;
      }
    }
    __m256i lo = _mm256_setzero_si256(), hi = _mm256_setzero_si256();
    if (pin) BlurWiden8<Keyed>(k8, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pin)), lo, hi);
    if (pout) {
      __m256i olo, ohi;
      BlurWiden8<Keyed>(k8, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pout)), olo, ohi);
      lo = _mm256_sub_epi16(lo, olo);
      hi = _mm256_sub_epi16(hi, ohi);
    }
    auto* at = reinterpret_cast<__m256i*>(col + i);
    _mm256_storeu_si256(at, _mm256_add_epi16(_mm256_loadu_si256(at), lo));
    _mm256_storeu_si256(at + 1, _mm256_add_epi16(_mm256_loadu_si256(at + 1), hi));
  }
}

// The put of a row from those column sums (col: the padded row, column −rx
// first); the last pixels through copies. Rx: rx when fixed (the loop over the
// window's columns unrolled), else 0.
template <bool Keyed, int Rx>
K4_AVX2 void BlurPutSmall(uint32_t key, const uint64_t* col, int rx, const __m128* per, const cBlurLanes* rcp,
                          const uint32_t* sp, uint32_t* dp, int w) {
  const int twoRx = Rx > 0 ? 2 * Rx : 2 * rx;
  const __m256i k8 = _mm256_set1_epi32(static_cast<int>(key));
  alignas(32) uint32_t st[8], dt[8];
  for (int i = 0; i < w; i += 8) {
    __m256i s0 = _mm256_setzero_si256(), s1 = _mm256_setzero_si256();  // pixels i … i + 3, i + 4 … i + 7
    for (int t = 0; t < twoRx; ++t) {
      s0 = _mm256_add_epi16(s0, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(col + i + t)));
      s1 = _mm256_add_epi16(s1, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(col + i + 4 + t)));
    }
    const uint32_t* ps = sp + i;
    uint32_t* pd = dp + i;
    const bool tail = i + 8 > w;
    if (tail) {
      std::copy(sp + i, sp + w, st);
      std::copy(dp + i, dp + w, dt);
      ps = st;
      pd = dt;
    }
    const __m256i o = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pd));
    const __m256i sum01 = _mm256_cvtepu16_epi32(_mm256_castsi256_si128(s0));
    const __m256i sum23 = _mm256_cvtepu16_epi32(_mm256_extracti128_si256(s0, 1));
    const __m256i sum45 = _mm256_cvtepu16_epi32(_mm256_castsi256_si128(s1));
    const __m256i sum67 = _mm256_cvtepu16_epi32(_mm256_extracti128_si256(s1, 1));
    __m256i put;
    if (Keyed) {
      // The eight counts (lane 3 of each pixel, in units of kBlurCountUnit) in
      // the order of pixels 0, 4, 1, 5, 2, 6, 3, 7, and their reciprocals as
      // BlurReciprocal makes them: one division for eight pixels instead of
      // eight reads of the table. A count of 0 (a transparent pixel alone in
      // its window, or past the row: not written) is taken as 1.
      const __m256i n = _mm256_or_si256(_mm256_srli_epi64(s0, 48), _mm256_slli_epi64(_mm256_srli_epi64(s1, 48), 32));
      const __m256 count = _mm256_max_ps(_mm256_mul_ps(_mm256_cvtepi32_ps(n), _mm256_set1_ps(1.0f / kBlurCountUnit)),
                                         _mm256_set1_ps(1.0f));
      const __m256 r = _mm256_mul_ps(_mm256_div_ps(_mm256_set1_ps(1.0f), count), _mm256_set1_ps(1.0f + 0x1p-23f));
      const __m256 r01 = _mm256_permutevar8x32_ps(r, _mm256_setr_epi32(0, 0, 0, 0, 2, 2, 2, 2));
      const __m256 r23 = _mm256_permutevar8x32_ps(r, _mm256_setr_epi32(4, 4, 4, 4, 6, 6, 6, 6));
      const __m256 r45 = _mm256_permutevar8x32_ps(r, _mm256_setr_epi32(1, 1, 1, 1, 3, 3, 3, 3));
      const __m256 r67 = _mm256_permutevar8x32_ps(r, _mm256_setr_epi32(5, 5, 5, 5, 7, 7, 7, 7));
      put = BlurPut8<Keyed>(_mm256_cvttps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(sum01), r01)),
                            _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(sum23), r23)),
                            _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(sum45), r45)),
                            _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(sum67), r67)),
                            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(ps)), o, k8);
    } else {
      put = BlurPut8<Keyed>(BlurQuotient2<Keyed>(sum01, per + i, rcp), BlurQuotient2<Keyed>(sum23, per + i + 2, rcp),
                            BlurQuotient2<Keyed>(sum45, per + i + 4, rcp), BlurQuotient2<Keyed>(sum67, per + i + 6, rcp),
                            o, o, k8);
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(pd), put);
    if (tail) std::copy(dt, dt + (w - i), dp + i);
  }
}
#endif

template <bool Keyed, bool Divide>
void BlurVec32(const cPixView& s, int sx, int sy, cPixView& d, int x, int y, int w, int h, int rx, int ry) {
  cBlurVec k;
  k.key = _mm_set1_epi32(static_cast<int>(g_dd.trans.dwNative));
  [[maybe_unused]] const bool wide = EffectWideVectors();
  rx = std::min(rx, w);
  const size_t W = static_cast<size_t>(w), preLen = W + 2 * static_cast<size_t>(rx) + 4;
  static thread_local std::vector<cBlurLanes> colBuf, preBuf, perBuf;
  colBuf.assign(W, cBlurLanes{});
  preBuf.assign(preLen, cBlurLanes{});
  perBuf.resize(W + 8);
  __m128i* col = reinterpret_cast<__m128i*>(colBuf.data());  // __m128i may alias any type
  __m128i* pre = reinterpret_cast<__m128i*>(preBuf.data());
  // The reciprocals of the counts up to the widest window's, kept for later
  // calls: lanes 0–2 for the channels, 0 for the count.
  static thread_local std::vector<cBlurLanes> rcpBuf(1, cBlurLanes{});
  const int most = std::min(2 * rx, w) * std::min(2 * ry, h);
  if (!Divide && rcpBuf.size() <= static_cast<size_t>(most)) {
    for (int n = static_cast<int>(rcpBuf.size()); n <= most; ++n) {
      const float r = BlurReciprocal(static_cast<float>(n));
      rcpBuf.push_back(cBlurLanes{{r, r, r, 0.0f}});
    }
  }
  // Unkeyed: the row of per-column reciprocals (or counts) for windows of the given number of rows.
  int perRows = -1;
  auto makePer = [&](int rows) {
    perRows = rows;
    for (int i = 0; i < w + 8; ++i) {
      const int n = (std::min(w, i + rx) - std::max(0, i - rx)) * rows;
      // Past w: not used.
      const float v = i >= w ? 1.0f : Divide ? static_cast<float>(n) : rcpBuf[static_cast<size_t>(n)].v[0];
      perBuf[static_cast<size_t>(i)] = cBlurLanes{{v, v, v, 1.0f}};
    }
  };
  const bool narrow = std::min(2 * ry, h) <= 256;
  const uint32_t key = g_dd.trans.dwNative;
  // With wide vectors, a small window's column sums in 16-bit lanes, padded (BlurSlideSmall).
  const bool small = wide && !Divide && rx <= 8 && most <= 257;
  static thread_local std::vector<uint64_t> smallBuf;
  if (small) smallBuf.assign(W + 2 * static_cast<size_t>(rx) + 16, 0);
  // The row entering (j + ry) and the row leaving (j − ry) when row j + 1's window is made.
  auto slide = [&](int enter, int leave) {
    const uint32_t* in = enter < h ? Row32(s, sx, sy + enter) : nullptr;
    const uint32_t* out = leave >= 0 ? Row32(s, sx, sy + leave) : nullptr;
#if defined(K4_EFFECT_AVX2)
    if (small) {
      BlurSlideSmall<Keyed>(key, in, out, smallBuf.data() + rx, w);
      return;
    }
#endif
    __m128i* p = pre + rx;
    if (narrow) BlurSlideRow<Keyed, true>(k, in, out, col, p, w);
    else BlurSlideRow<Keyed, false>(k, in, out, col, p, w);
    std::fill(pre + rx + w + 1, pre + preLen, pre[rx + w]);
  };
  // Row 0's window: rows 0 … ry − 1.
  for (int j = 0; j < std::min(ry, h); ++j) slide(j, -1);
  const int twoRx = 2 * rx;
  const __m128* per = reinterpret_cast<const __m128*>(perBuf.data());
  const cBlurLanes* rcp = rcpBuf.data();
  for (int j = 0; j < h; ++j) {
    if (!Keyed) {
      const int rows = std::min(h, j + ry) - std::max(0, j - ry);
      if (rows != perRows) makePer(rows);
    }
    const uint32_t* sp = Row32(s, sx, sy + j);
    uint32_t* dp = Row32(d, x, y + j);
    int i = 0;
#if defined(K4_EFFECT_AVX2)
    if (small) {
      const uint64_t* c = smallBuf.data();
      switch (rx) {
        case 1: BlurPutSmall<Keyed, 1>(key, c, rx, per, rcp, sp, dp, w); break;
        case 2: BlurPutSmall<Keyed, 2>(key, c, rx, per, rcp, sp, dp, w); break;
        case 3: BlurPutSmall<Keyed, 3>(key, c, rx, per, rcp, sp, dp, w); break;
        default: BlurPutSmall<Keyed, 0>(key, c, rx, per, rcp, sp, dp, w); break;
      }
      i = w;
    } else if (!Divide && wide) {
      i = BlurPutWide<Keyed>(key, pre, twoRx, per, rcp, sp, dp, w);
    }
#endif
    for (; i + 4 <= w; i += 4) {
      const __m128i o = BlurPut4<Keyed, Divide>(k, pre + i, twoRx, per + i, rcp,
                                                _mm_loadu_si128(reinterpret_cast<const __m128i*>(sp + i)),
                                                _mm_loadu_si128(reinterpret_cast<const __m128i*>(dp + i)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dp + i), o);
    }
    if (i < w) {  // the last one to three pixels through a copy
      alignas(16) uint32_t st[4] = {}, dt[4] = {};
      std::copy(sp + i, sp + w, st);
      std::copy(dp + i, dp + w, dt);
      const __m128i o = BlurPut4<Keyed, Divide>(k, pre + i, twoRx, per + i, rcp,
                                                _mm_load_si128(reinterpret_cast<const __m128i*>(st)),
                                                _mm_load_si128(reinterpret_cast<const __m128i*>(dt)));
      _mm_store_si128(reinterpret_cast<__m128i*>(dt), o);
      std::copy(dt, dt + (w - i), dp + i);
    }
    if (j + 1 < h) slide(j + ry, j - ry);
  }
}
#endif

}  // namespace

bool DDBlur(DDSURFACEDATA* dst, int x, int y, int w, int h, int rx, int ry, DDSURFACEDATA* src, int sx, int sy,
            int keyed) {
  if (rx <= 0 || ry <= 0 || w <= 0 || h <= 0) return false;
  const ePixPath path = EffectPixPath();
  if (path == PIX_SOFT8) {
    static bool reported = false;  // once per run: the effect asks for it on every frame
    if (!reported) ReportLog("%s", SJ("8ビットぼかしは不可能！"));
    reported = true;
    return false;
  }
  cPixView s, d;
  if (!OpenEffectSource(src, s) || !OpenEffectDest(dst, d)) return false;
  if (path == PIX_SOFT32 && Whole(s, sx, sy, d, x, y, w, h) && s.buf != d.buf && CanBlurPlanes(rx, ry)) {
#if defined(__SSE2__)
    // The widest window's pixel count decides whether the reciprocal is exact.
    const long long most = static_cast<long long>(std::min(2 * rx, w)) * std::min(2 * ry, h);
    const bool divide = most > kBlurReciprocalMaxCount;
    if (keyed) divide ? BlurVec32<true, true>(s, sx, sy, d, x, y, w, h, rx, ry)
                      : BlurVec32<true, false>(s, sx, sy, d, x, y, w, h, rx, ry);
    else divide ? BlurVec32<false, true>(s, sx, sy, d, x, y, w, h, rx, ry)
                : BlurVec32<false, false>(s, sx, sy, d, x, y, w, h, rx, ry);
#else
    if (keyed) BlurPlanes32<true>(s, sx, sy, d, x, y, w, h, rx, ry);
    else BlurPlanes32<false>(s, sx, sy, d, x, y, w, h, rx, ry);
#endif
    CloseEffectDest(d);
    return true;
  }
  const PIXELFORMATINFO& f = EffectFormat(path);
  // Window sums in two passes: along the rows (columns −rx … rx − 1 inside the
  // region), then prefix sums down the columns of those (rows −ry … ry − 1).
  static thread_local std::vector<int32_t> sr, sg, sb, sn;
  const size_t area = static_cast<size_t>(w) * static_cast<size_t>(h);
  sr.assign(area, 0);
  sg.assign(area, 0);
  sb.assign(area, 0);
  sn.assign(area, 0);
  std::vector<int32_t> pr(static_cast<size_t>(w) + 1), pg(pr.size()), pb(pr.size()), pn(pr.size());
  for (int j = 0; j < h; ++j) {
    for (int i = 0; i < w; ++i) {
      int32_t r = 0, g = 0, b = 0, n = 0;
      if (s.Inside(sx + i, sy + j)) {
        uint32_t p = s.Raw(sx + i, sy + j);
        if (!(keyed && EffectTransparent(path, p))) {
          if (path == PIX_ACC16) p = Acc16In(s, p);
          r = static_cast<int32_t>(ChanR(p, f));
          g = static_cast<int32_t>(ChanG(p, f));
          b = static_cast<int32_t>(ChanB(p, f));
          n = 1;
        }
      }
      const size_t k = static_cast<size_t>(i);
      pr[k + 1] = pr[k] + r;
      pg[k + 1] = pg[k] + g;
      pb[k + 1] = pb[k] + b;
      pn[k + 1] = pn[k] + n;
    }
    const size_t row = static_cast<size_t>(j) * static_cast<size_t>(w);
    for (int i = 0; i < w; ++i) {
      const size_t lo = static_cast<size_t>(std::max(0, i - rx)), hi = static_cast<size_t>(std::min(w, i + rx));
      const size_t at = row + static_cast<size_t>(i);
      sr[at] = pr[hi] - pr[lo];
      sg[at] = pg[hi] - pg[lo];
      sb[at] = pb[hi] - pb[lo];
      sn[at] = pn[hi] - pn[lo];
    }
  }
  // Column prefix sums in place: entry (i, j) holds the rows 0 … j.
  for (int j = 1; j < h; ++j) {
    const size_t row = static_cast<size_t>(j) * static_cast<size_t>(w), prev = row - static_cast<size_t>(w);
    for (int i = 0; i < w; ++i) {
      sr[row + static_cast<size_t>(i)] += sr[prev + static_cast<size_t>(i)];
      sg[row + static_cast<size_t>(i)] += sg[prev + static_cast<size_t>(i)];
      sb[row + static_cast<size_t>(i)] += sb[prev + static_cast<size_t>(i)];
      sn[row + static_cast<size_t>(i)] += sn[prev + static_cast<size_t>(i)];
    }
  }
  for (int j = 0; j < h; ++j) {
    const int hiRow = std::min(h, j + ry) - 1, loRow = std::max(0, j - ry) - 1;
    const size_t hiAt = static_cast<size_t>(hiRow) * static_cast<size_t>(w);
    const size_t loAt = loRow >= 0 ? static_cast<size_t>(loRow) * static_cast<size_t>(w) : 0;
    for (int i = 0; i < w; ++i) {
      if (!s.Inside(sx + i, sy + j) || !d.Inside(x + i, y + j)) continue;
      const uint32_t p = s.Raw(sx + i, sy + j);
      if (keyed && EffectTransparent(path, p)) continue;
      const size_t ii = static_cast<size_t>(i);
      auto sum = [&](const std::vector<int32_t>& v) { return v[hiAt + ii] - (loRow >= 0 ? v[loAt + ii] : 0); };
      const int32_t n = sum(sn);
      if (n <= 0) continue;
      const uint32_t r = static_cast<uint32_t>(sum(sr) / n), g = static_cast<uint32_t>(sum(sg) / n),
                     b = static_cast<uint32_t>(sum(sb) / n);
      uint32_t out = Join(f, r, g, b);
      switch (path) {
        case PIX_ACC16: out = Acc16Out(d, out); break;
        case PIX_ACC32: out |= 0xFF000000u; break;
        case PIX_SOFT32: out = Keep4th(d.Get(x + i, y + j), out); break;
        default: break;
      }
      d.Set(x + i, y + j, out);
    }
  }
  CloseEffectDest(d);
  return true;
}

}  // namespace k4
