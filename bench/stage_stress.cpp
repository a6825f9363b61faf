// A generated stress stage played headless without drawing: 300 charas
// (walkers, fliers, block charas) in three forces, hit-test level 10.
// Target: at most 0.28 ms per frame (60 times real time).
#include <benchmark/benchmark.h>

#include "bench_frames.h"
#include "bench_stages.h"

#include <cstdio>
#include <memory>

#include "base/config.h"
#include "base/frame_hooks.h"
#include "base/scene.h"
#include "base/shell.h"
#include "data/stage.h"
#include "input/input_devices.h"
#include "data/game_record.h"
#include "data/system_settings.h"
#include "stage/flow_bridge.h"
#include "stage/stage.h"
#include "stage/stage_options.h"

namespace {

k4::cStageData NormalisedStressStage(int charas) {
  k4::cStageData s = k4bench::StressStage(charas);
  s.Normalise();
  return s;
}

// The stress stage ready to play, with the stand-in movement installed.
std::unique_ptr<k4::cStage> StartStressStage(int charas) {
  k4bench::PrepareStageRun(999999);
  // Stand-ins for the flow commands: everyone walks (or flies) back and forth.
  k4::g_flowBridge.stepFlows = [](k4::cChara& c, int) -> int {
    k4::cStage& s = *k4::g_pCurStage;
    if (c.IsHero()) {
      c.vx = 2.0 / s.dn;
      return 0;
    }
    if (c.contactL) c.direction = 1;
    if (c.contactR) c.direction = 0;
    if ((s.frameCount + c.serial) % 120 == 0) c.direction ^= 1;
    c.vx = (c.direction ? 1.5 : -1.5) / s.dn;
    if (c.flying) c.vy = ((s.frameCount / 60 + c.serial) % 2 ? 1.0 : -1.0) / s.dn;
    return c.hp <= 0;
  };
  k4::g_stageData = NormalisedStressStage(charas);
  k4::g_SceneManager.nPrevScene = k4::SCENE_TITLE;
  k4::g_SceneManager.nPlayMode = 2;
  auto stage = std::make_unique<k4::cStage>();
  stage->Setup();
  stage->phase = k4::PHASE_PLAY;
  return stage;
}

void StepStressStage(k4::cStage& stage) {
  stage.Update();
  if (stage.phase != k4::PHASE_PLAY) stage.phase = k4::PHASE_PLAY;
}

void EndStressStage(std::unique_ptr<k4::cStage>& stage) {
  stage.reset();
  k4::g_flowBridge = k4::cFlowBridge{};
  k4::ResetSceneManager();
}

// Time per frame of a fixed run of the stage (the run of the fingerprint below).
void BM_StageStress(benchmark::State& state) {
  k4bench::cFrameTiming timing;
  double charas = 0;
  for (auto _ : state) {
    auto stage = StartStressStage(static_cast<int>(state.range(0)));
    timing.Run(state, k4bench::FINGERPRINT_FRAMES, [&](int) { StepStressStage(*stage); });
    charas = static_cast<double>(stage->charas.size());
    EndStressStage(stage);
  }
  timing.Report(state);
  state.counters["charas"] = charas;
}

// Not a timing: a fixed run of the same stage whose label is a hash of the state
// after every frame (the same before and after any change that keeps the play).
void BM_StageStressFingerprint(benchmark::State& state) {
  for (auto _ : state) {
    auto stage = StartStressStage(static_cast<int>(state.range(0)));
    k4bench::cStateHash hash;
    for (int f = 0; f < k4bench::FINGERPRINT_FRAMES; ++f) {
      StepStressStage(*stage);
      hash.Stage(*stage);
    }
    char text[40];
    std::snprintf(text, sizeof text, "fingerprint %016llx", static_cast<unsigned long long>(hash.value));
    state.SetLabel(text);
    EndStressStage(stage);
  }
}
BENCHMARK(BM_StageStressFingerprint)->Arg(300)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_StageStress)->Arg(300)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
