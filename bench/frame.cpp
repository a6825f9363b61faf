// One empty frame of the scene manager: pacing off, no engines attached, the
// placeholder title scene live.
#include <benchmark/benchmark.h>

#include "base/config.h"
#include "base/frame_hooks.h"
#include "base/scene.h"
#include "base/shell.h"

static void BM_EmptyFrame(benchmark::State& state) {
  k4::ResetSceneManager();
  k4::ResetFrameHooks();
  k4::g_run.bHeadless = true;
  k4::g_SceneManager.nFrameRate = 60;
  k4::g_SceneManager.nFadeStep = 10;
  k4::Frame();  // creates the scene
  for (auto _ : state) benchmark::DoNotOptimize(k4::Frame());
  k4::ResetSceneManager();
}
BENCHMARK(BM_EmptyFrame);

BENCHMARK_MAIN();
