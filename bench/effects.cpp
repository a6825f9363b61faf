// The per-pixel effect routines and the costliest geometric one (the rotation)
// over a whole 640×480 frame at 32 bits in the software back end. Each reports
// its processor time as a ratio to a memcpy of the frame measured in the same
// run (counter "x_memcpy", both in thread CPU time, so that a busy machine
// does not blur the figure); the aim is at most 15 (about 0.5 ms), 5 at best.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <vector>

#include "gfx/dd.h"
#include "gfx/dd_effect.h"

using namespace k4;

namespace {

// Processor time of this thread, in seconds.
double CpuNow() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

uint32_t Pattern(int x, int y) {
  const int v = (x / 7 + y / 5 + (x * y) / 97) % 3;
  return v == 0 ? 0xFF00FFu : 0x102030u + static_cast<uint32_t>(x * 3 + y * 5) % 0xEFEFEF;
}

struct cSetup {
  DDSURFACEDATA frame, dst;
  double memcpySeconds = 0;
  cSetup() {
    DDInit(false, nullptr, 640, 480, 32, false, true, 1, 60, false, nullptr, nullptr, 0);
    DDSetTransmit(0xFF, 0x00, 0xFF);
    DDCreateSurface(&frame, 640, 480, 1, 1, 0);
    DDCreateSurface(&dst, 640, 480, 1, 1, 0);
    void* bits;
    int pitch;
    DDLock(&frame, &bits, &pitch);
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x) static_cast<uint32_t*>(bits)[y * (pitch / 4) + x] = Pattern(x, y);
    DDUnlock(&frame);
    // The floor: the best of many copies of the frame's bytes.
    std::vector<uint32_t> a(640 * 480, 1), b(640 * 480);
    double best = 1e9;
    for (int i = 0; i < 400; ++i) {
      const double t0 = CpuNow();
      std::memcpy(b.data(), a.data(), a.size() * 4);
      benchmark::DoNotOptimize(b.data());
      best = std::min(best, CpuNow() - t0);
    }
    memcpySeconds = best;
  }
};
cSetup& Setup() {
  static cSetup s;
  return s;
}

template <typename F>
void Run(benchmark::State& state, F&& draw) {
  cSetup& s = Setup();
  double total = 0;
  long long n = 0;
  for (auto _ : state) {
    const double t0 = CpuNow();
    draw(s);
    total += CpuNow() - t0;
    ++n;
  }
  state.counters["x_memcpy"] = n ? total / n / s.memcpySeconds : 0;
  state.counters["memcpy_us"] = s.memcpySeconds * 1e6;
}

void BM_Lens(benchmark::State& st) {
  Run(st, [](cSetup& s) { DDLens(&s.dst, 320, 240, 565, 300, &s.frame, 320, 240, 0, 0); });
}
// A lens whose depth changes on every call, as while the effect's value moves:
// its displacement map is made again each time (the one above reuses it).
void BM_LensMoving(benchmark::State& st) {
  int depth = 300;
  Run(st, [&depth](cSetup& s) {
    depth = depth == 300 ? 301 : 300;
    DDLens(&s.dst, 320, 240, 565, depth, &s.frame, 320, 240, 0, 0);
  });
}
void BM_ChangeColorLevel(benchmark::State& st) {
  Run(st, [](cSetup& s) {
    DDChangeColorLevel(&s.dst, 0, 0, 640, 480, &s.frame, 0, 0, 1, g_aPalette, DDMixTable(), 31, 2);
  });
}
void BM_Translucent(benchmark::State& st) {
  Run(st, [](cSetup& s) { DDTranslucentHalf(&s.dst, 0, 0, 640, 480, &s.frame, 0, 0, 1, DDMixTable()); });
}
void BM_Mosaic(benchmark::State& st) {
  Run(st, [](cSetup& s) { DDMosaic(&s.dst, 0, 0, 640, 480, 8, &s.frame, 0, 0, 0); });
}
void BM_Blur(benchmark::State& st) {
  Run(st, [](cSetup& s) { DDBlur(&s.dst, 0, 0, 640, 480, 2, 2, &s.frame, 0, 0, 0); });
}
void BM_Rotate(benchmark::State& st) {
  Run(st, [](cSetup& s) { DDRotate(&s.dst, 320, 240, 640, 480, 320, 240, 30, &s.frame, 0, 0, 0); });
}
// The two with the transparent colour (a third of the frame's pixels) left out.
void BM_BlurKeyed(benchmark::State& st) {
  Run(st, [](cSetup& s) { DDBlur(&s.dst, 0, 0, 640, 480, 2, 2, &s.frame, 0, 0, 1); });
}
void BM_RotateKeyed(benchmark::State& st) {
  Run(st, [](cSetup& s) { DDRotate(&s.dst, 320, 240, 640, 480, 320, 240, 30, &s.frame, 0, 0, 1); });
}
void BM_WaveLines(benchmark::State& st) {
  Run(st, [](cSetup& s) { DDWave(&s.dst, 0, 0, 640, 480, 4, 12.0, 0, 1, 0, &s.frame, 0, 0, 0); });
}

}  // namespace

BENCHMARK(BM_Lens)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LensMoving)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ChangeColorLevel)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Translucent)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Mosaic)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Blur)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Rotate)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BlurKeyed)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RotateKeyed)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WaveLines)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
