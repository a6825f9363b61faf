// Timing of the per-frame stage benchmarks. Every iteration plays a fresh stage
// for a fixed number of frames (its set-up and tear-down are not timed), so the
// state measured does not depend on how many iterations run, and it is the
// state of the fingerprint run of the same benchmark. The time reported is
// wall-clock time per frame (the benchmark uses manual time, and a fixed number
// of iterations, since the library would take the time per frame for the time
// of an iteration); the counter cpu_ms_per_frame gives the process CPU time per
// frame beside it.
#pragma once
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>

namespace k4bench {

class cFrameTiming {
 public:
  // Calls step(frame) for frames 0 .. frames - 1 and reports the time per frame
  // as the iteration's time.
  template <class Step>
  void Run(benchmark::State& state, int frames, Step&& step) {
    const auto wall0 = std::chrono::steady_clock::now();
    const std::clock_t cpu0 = std::clock();
    for (int f = 0; f < frames; ++f) step(f);
    const std::clock_t cpu1 = std::clock();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    state.SetIterationTime(wall / frames);
    wallSeconds_ += wall;
    cpuSeconds_ += static_cast<double>(cpu1 - cpu0) / CLOCKS_PER_SEC;
    frames_ += frames;
  }
  // Sets the counters cpu_ms_per_frame and x_real_time (frames of a 60 fps play
  // per second of wall-clock time).
  void Report(benchmark::State& state) const {
    if (frames_ == 0) return;
    state.counters["cpu_ms_per_frame"] = 1000.0 * cpuSeconds_ / static_cast<double>(frames_);
    state.counters["x_real_time"] = static_cast<double>(frames_) / 60.0 / wallSeconds_;
  }

 private:
  double wallSeconds_ = 0;
  double cpuSeconds_ = 0;
  long long frames_ = 0;
};

}  // namespace k4bench
