// The geometric effect routines. Waves, splits, the burst and the circle are
// many small copies drawn inside one sprite batch; the turn is one scaled copy;
// the rotation maps every destination pixel back into the image in 10-bit fixed
// point over the turned image's bounding box.
#include <algorithm>
#include <cmath>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "gfx/dd_effect.h"
#include "gfx/dd_effect_view.h"

namespace k4 {

namespace {
constexpr double kRad = 3.14159265358979323846 / 180.0;

// A batch for the copies of one routine (accelerated back end; nothing in software).
struct cBatchScope {
  cBatchScope() { DDBeginBatch(false); }
  ~cBatchScope() { DDFlushBatch(); }
};
// Narrows the columns lo … hi − 1 to those t where a0 + t·step lies in
// [from, to) (a line in fixed point against a range of it).
void NarrowToRun(int a0, int step, int from, int to, int& lo, int& hi) {
  // ⌊a / b⌋ and ⌈a / b⌉ for b > 0.
  auto floorDiv = [](long long a, long long b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };
  auto ceilDiv = [](long long a, long long b) { return a >= 0 ? (a + b - 1) / b : -((-a) / b); };
  long long first, last;  // the run's ends, inclusive
  if (step > 0) {
    first = ceilDiv(static_cast<long long>(from) - a0, step);
    last = floorDiv(static_cast<long long>(to) - 1 - a0, step);
  } else if (step < 0) {
    first = ceilDiv(static_cast<long long>(a0) - (to - 1), -static_cast<long long>(step));
    last = floorDiv(static_cast<long long>(a0) - from, -static_cast<long long>(step));
  } else {
    if (a0 >= from && a0 < to) return;
    hi = lo;
    return;
  }
  lo = static_cast<int>(std::max<long long>(lo, first));
  hi = static_cast<int>(std::min<long long>(hi, last + 1));
}
}  // namespace

bool DDWave(DDSURFACEDATA* dst, int x, int y, int w, int h, int waves, double amplitude, int phase, int coarseness,
            int vertical, DDSURFACEDATA* src, int sx, int sy, int keyed) {
  if (coarseness <= 0 || w <= 0 || h <= 0) return false;
  cBatchScope batch;
  const int length = vertical ? w : h;
  const double stepSum = coarseness * 360.0 / length;
  double sum = 0;
  for (int at = 0; at < length; at += coarseness) {
    sum += stepSum;
    const int n = std::min(coarseness, length - at);
    const int off = static_cast<int>(amplitude * std::sin(waves * (phase + sum) * kRad));
    if (vertical) DDBltFast(dst, x + at, y + off, n, h, src, sx + at, sy, keyed);
    else DDBltFast(dst, x + off, y + at, w, n, src, sx, sy + at, keyed);
  }
  return true;
}

bool DDSplit(DDSURFACEDATA* dst, int x, int y, int w, int h, int strip, int offset, int vertical,
             DDSURFACEDATA* src, int sx, int sy, int keyed) {
  if (strip <= 0) return DDBltFast(dst, x, y, w, h, src, sx, sy, keyed) != 0;
  cBatchScope batch;
  if (!vertical) {
    for (int k = 0; k < h / strip; ++k) {
      const int dx = (k & 1) ? -offset : offset;
      DDBltFast(dst, x + dx, y + k * strip, w, strip, src, sx, sy + k * strip, keyed);
    }
  } else {
    for (int k = 0; k < w / strip; ++k) {
      const int dy = (k & 1) ? -offset : offset;
      DDBltFast(dst, x + k * strip, y + dy, strip, h, src, sx + k * strip, sy, keyed);
    }
  }
  return true;
}

bool DDBurst(DDSURFACEDATA* dst, int x, int y, int w, int h, int spread, DDSURFACEDATA* src, int sx, int sy,
             int keyed) {
  const int hw = w / 2, hh = h / 2;
  if (hw <= 0 || hh <= 0) return false;
  cBatchScope batch;
  const int g = spread;
  DDBltFast(dst, x - g, y - g, hw, hh, src, sx, sy, keyed);
  DDBltFast(dst, x + w / 2 + g, y - g, hw, hh, src, sx + hw, sy, keyed);
  DDBltFast(dst, x - g, y + h / 2 + g, hw, hh, src, sx, sy + hh, keyed);
  DDBltFast(dst, x + w / 2 + g, y + h / 2 + g, hw, hh, src, sx + hw, sy + hh, keyed);
  return true;
}

bool DDTurn(DDSURFACEDATA* dst, int x, int y, int w, int h, DDSURFACEDATA* front, int fx, int fy,
            DDSURFACEDATA* back, int bx, int by, int srcW, int srcH, int keyed, int turn, int vertical) {
  if (vertical != 0 && vertical != 1) return false;
  const int size = vertical ? h : w;
  const int u = size / 2;
  // An image too narrow to turn is drawn as it is.
  if (u < 1) return DDBlt(dst, x, y, w, h, front, fx, fy, srcW, srcH, keyed) != 0;
  const int r = std::max(turn, 0);
  const int v = ((r / u) % 2 == 0) ? r % u : u - (r % u) - 1;
  const bool backSide = ((r + u) / size) % 2 == 1;
  DDSURFACEDATA* side = backSide ? back : front;
  const int ssx = backSide ? bx : fx, ssy = backSide ? by : fy;
  if (vertical) return DDBlt(dst, x, y + v, w, h - 2 * v, side, ssx, ssy, srcW, srcH, keyed) != 0;
  return DDBlt(dst, x + v, y, w - 2 * v, h, side, ssx, ssy, srcW, srcH, keyed) != 0;
}

bool DDRotate(DDSURFACEDATA* dst, int cx, int cy, int w, int h, int px, int py, int angle, DDSURFACEDATA* src,
              int sx, int sy, int keyed) {
  if (w <= 0 || h <= 0) return false;
  cPixView s, d;
  if (!OpenEffectSource(src, s) || !OpenEffectDest(dst, d)) return false;
  const ePixPath path = EffectPixPath();
  const int sn = static_cast<int>(std::sin(angle * kRad) * 1024), cs = static_cast<int>(std::cos(angle * kRad) * 1024);
  const int sn2 = static_cast<int>(std::sin(-angle * kRad) * 1024),
            cs2 = static_cast<int>(std::cos(-angle * kRad) * 1024);
  int minX = 1 << 30, maxX = -(1 << 30), minY = 1 << 30, maxY = -(1 << 30);
  const int corners[4][2] = {{0, 0}, {w - 1, 0}, {0, h - 1}, {w - 1, h - 1}};
  for (const auto& c : corners) {
    const int X = c[0] - px, Y = c[1] - py;
    const int rx = (X * cs - Y * sn) >> 10, ry = (X * sn + Y * cs) >> 10;
    minX = std::min(minX, rx);
    maxX = std::max(maxX, rx);
    minY = std::min(minY, ry);
    maxY = std::max(maxY, ry);
  }
  // The image positions that can be read: inside both the image and the source.
  const int ixLo = std::max(0, -sx), ixHi = std::min(w, s.w - sx);
  const int iyLo = std::max(0, -sy), iyHi = std::min(h, s.h - sy);
  const bool fast = path == PIX_SOFT32 && s.mirrorW == 0 && s.mirrorH == 0 && s.bytes == 4 && d.bytes == 4 &&
                    s.pitch % 4 == 0 && s.buf != d.buf && s.buf->Size() / 4 < (1u << 31);
  const uint32_t key = g_dd.trans.dwNative;
  const int dxFirst = std::max(minX - 2, -cx), dxEnd = std::min(maxX + 2, d.w - cx);
  if (fast && ixHi > ixLo && iyHi > iyLo && dxEnd > dxFirst) {
    // Along a destination row both image coordinates grow by a constant
    // fixed-point step (the same 10-bit values as below, added up instead of
    // multiplied), so the columns whose image position can be read are one
    // run, found from the two lines once per row: the loop over it tests
    // nothing but the transparent colour. Strips of 64 columns, each from top
    // to bottom: a row of a turned image crosses many image rows, and the rows
    // of one strip read the same few lines of them again.
    constexpr int kStrip = 64;
    uint32_t pix[kStrip];
    const uint32_t* base = reinterpret_cast<const uint32_t*>(s.base);
    const size_t rowPx = static_cast<size_t>(s.pitch / 4);
    const int dyFirst = std::max(minY - 2, -cy), dyEnd = std::min(maxY + 2, d.h - cy);
    // Source column of destination column dx in row dy: sx + px + ((ax0 + dx·cs2)
    // >> 10) with ax0 = −dy·sn2, or (bx0 + dx·cs2) >> 10 with the whole offset
    // put into the fixed point; the row alike. Each row's run, from the lines.
    static thread_local std::vector<int> runLo, runHi;
    runLo.resize(static_cast<size_t>(std::max(0, dyEnd - dyFirst)));
    runHi.resize(runLo.size());
    auto bx0 = [&](int dy) { return -dy * sn2 + (sx + px) * 1024; };
    auto by0 = [&](int dy) { return dy * cs2 + (sy + py) * 1024; };
    for (int dy = dyFirst; dy < dyEnd; ++dy) {
      int lo = dxFirst, hi = dxEnd;
      NarrowToRun(bx0(dy), cs2, (sx + ixLo) * 1024, (sx + ixHi) * 1024, lo, hi);
      NarrowToRun(by0(dy), sn2, (sy + iyLo) * 1024, (sy + iyHi) * 1024, lo, hi);
      runLo[static_cast<size_t>(dy - dyFirst)] = lo;
      runHi[static_cast<size_t>(dy - dyFirst)] = hi;
    }
    for (int dx0 = dxFirst; dx0 < dxEnd; dx0 += kStrip) {
      const int dx1 = std::min(dx0 + kStrip, dxEnd);
      for (int dy = dyFirst; dy < dyEnd; ++dy) {
        const int lo = std::max(dx0, runLo[static_cast<size_t>(dy - dyFirst)]);
        const int hi = std::min(dx1, runHi[static_cast<size_t>(dy - dyFirst)]);
        if (lo >= hi) continue;
        uint32_t* dp = reinterpret_cast<uint32_t*>(d.base + static_cast<size_t>(cy + dy) * d.pitch) + cx;
        // Inside the run both are positive: unsigned from here.
        uint32_t bx = static_cast<uint32_t>(bx0(dy) + lo * cs2), by = static_cast<uint32_t>(by0(dy) + lo * sn2);
        const uint32_t stepX = static_cast<uint32_t>(cs2), stepY = static_cast<uint32_t>(sn2);
        // Keyed, the run's pixels are read first and then written where they are
        // not transparent (a loop the compiler turns into vector selects).
        uint32_t* to = keyed ? pix : dp + lo;
        int n = hi - lo, k = 0;
#if defined(__SSE2__)
        // Four columns at a time: their positions in one vector each for x and
        // y, the pixel numbers y · rowPx + x from 32-bit products (below 2³¹
        // here), the pixels read one by one.
        const __m128i vStepX = _mm_set1_epi32(4 * cs2), vStepY = _mm_set1_epi32(4 * sn2);
        const __m128i vRow = _mm_set1_epi32(static_cast<int>(rowPx));
        auto four = [](uint32_t v, uint32_t step) {
          return _mm_setr_epi32(static_cast<int>(v), static_cast<int>(v + step), static_cast<int>(v + 2 * step),
                                static_cast<int>(v + 3 * step));
        };
        __m128i vx = four(bx, stepX), vy = four(by, stepY);
        alignas(16) uint32_t at4[4];
        for (; k + 4 <= n; k += 4) {
          const __m128i iy = _mm_srli_epi32(vy, 10), ix = _mm_srli_epi32(vx, 10);
          const __m128i even = _mm_mul_epu32(iy, vRow), odd = _mm_mul_epu32(_mm_srli_epi64(iy, 32), vRow);
          const __m128i rowAt = _mm_unpacklo_epi32(_mm_shuffle_epi32(even, 0x08), _mm_shuffle_epi32(odd, 0x08));
          _mm_store_si128(reinterpret_cast<__m128i*>(at4), _mm_add_epi32(rowAt, ix));
          to[k] = base[at4[0]];
          to[k + 1] = base[at4[1]];
          to[k + 2] = base[at4[2]];
          to[k + 3] = base[at4[3]];
          vx = _mm_add_epi32(vx, vStepX);
          vy = _mm_add_epi32(vy, vStepY);
        }
        bx += static_cast<uint32_t>(k) * stepX;
        by += static_cast<uint32_t>(k) * stepY;
#endif
        for (; k < n; ++k, bx += stepX, by += stepY) to[k] = base[(by >> 10) * rowPx + (bx >> 10)];
        if (keyed) {
          uint32_t* o = dp + lo;
          for (k = 0; k < n; ++k) o[k] = pix[k] == key ? o[k] : pix[k];
        }
      }
    }
    CloseEffectDest(d);
    return true;
  }
  for (int dy = minY - 2; dy < maxY + 2; ++dy) {
    const int ty = cy + dy;
    if (ty < 0 || ty >= d.h) continue;
    const int dx0 = std::max(minX - 2, -cx), dx1 = std::min(maxX + 2, d.w - cx);
    if (fast) continue;  // nothing of the image can be read
    for (int dx = dx0; dx < dx1; ++dx) {
      const int tx = cx + dx;
      const int ix = px + ((dx * cs2 - dy * sn2) >> 10), iy = py + ((dx * sn2 + dy * cs2) >> 10);
      if (ix < 0 || iy < 0 || ix >= w || iy >= h || !s.Inside(sx + ix, sy + iy)) continue;
      uint32_t p = s.Raw(sx + ix, sy + iy);
      if (keyed && EffectTransparent(path, p)) continue;
      if (path == PIX_ACC16 && (s.r5g6b5 || d.r5g6b5)) p = Acc16Out(d, Acc16In(s, p));
      d.Set(tx, ty, p);
    }
  }
  CloseEffectDest(d);
  return true;
}

bool DDCircle(DDSURFACEDATA* dst, int cx, int cy, int limitW, int limitH, int radius, int coarseness,
              DDSURFACEDATA* src, int scx, int scy, int keyed) {
  const int b = radius, c = coarseness, l = limitH;
  if (b <= 0 || c <= 0 || !src) return false;
  const int useLo = std::max(0, scx - limitW), useHi = std::min(scx + limitW, src->nWidth);
  auto halfChord = [b](int i) {
    const long long q = static_cast<long long>(b) * b - static_cast<long long>(i) * i;
    if (q < 0) return -1;
    int k = static_cast<int>(std::sqrt(static_cast<double>(q)));
    if (k >= b) k = b - 1;
    return k;
  };
  auto copyRun = [&](int k, int row, int lines) {
    if (k < 0) return;
    const int lo = std::max(scx - k, useLo), hi = std::min(scx + k, useHi);
    if (hi <= lo) return;
    const int dx = cx + (lo - scx);
    if (IsAccel()) DDBlt(dst, dx, cy + row, hi - lo, lines, src, lo, scy + row, hi - lo, lines, keyed);
    else DDBltFast(dst, dx, cy + row, hi - lo, lines, src, lo, scy + row, keyed);
  };
  cBatchScope batch;
  if (c == 1) {
    for (int i = b - 1; i >= -b; --i) {
      if (i >= l) continue;
      if (i < -l) break;
      copyRun(halfChord(i), i, 1);
    }
    return true;
  }
  for (int t = b - c; t >= -b; t -= c) {
    if (t >= l) continue;
    if (t + c <= -l) break;
    if (t < l && t + c > l) t = l - c;
    if (t < -l) t = -l;
    copyRun(halfChord(t + c / 2), t, c);
  }
  return true;
}

}  // namespace k4
