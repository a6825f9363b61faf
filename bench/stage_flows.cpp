// The stress stage of bench_stage_stress (300 charas: walkers, fliers and
// block charas in three forces, hit-test level 10, all awake) with every chara
// driven by its own flows instead of the stand-in movement: the hero walks
// right on its key flow; walkers and block charas walk and turn at walls
// (kind 3) and count in code; fliers fly up and down in straight moves (kind 2);
// every computer chara also has a status-condition flow with a target search
// and code. Target: at most 0.28 ms per frame (60 times real time).
#include <benchmark/benchmark.h>

#include "bench_stages.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/config.h"
#include "base/fade.h"
#include "base/frame_hooks.h"
#include "base/frame_timer.h"
#include "base/log.h"
#include "base/scene.h"
#include "base/shell.h"
#include "data/stage.h"
#include "flow/flow_host.h"
#include "flow/flow_stage.h"
#include "input/input_devices.h"
#include "input/input_state.h"
#include "data/game_record.h"
#include "data/system_settings.h"
#include "stage/stage.h"
#include "stage/stage_options.h"

namespace {

using namespace k4;


// The program state and the stress stage ready to play.
std::unique_ptr<cStage> StartFlowStage(cFakeClock& clock, int charas, bool withFlows) {
  k4bench::PrepareFlowStageRun(clock);
  g_stageData = k4bench::FlowStressStage(charas, withFlows);
  auto stage = std::make_unique<cStage>();
  g_SceneManager.nPrevScene = SCENE_TITLE;
  stage->Setup();
  stage->phase = PHASE_PLAY;
  return stage;
}

// Frame `frame` (0-based): the hero's key is held for two seconds, then released for two.
void StepFlowStage(cStage& stage, long long frame) {
  cInputState& in = Player1Input();
  in.dirFlags = (frame / 120) % 2 ? 0 : DIR_RIGHT;
  in.buttons = 0;
  in.dirCode = DirCodeFromFlags(in.dirFlags);
  ++g_SceneManager.nFrameCount;
  stage.Update();
  if (stage.phase != PHASE_PLAY) stage.phase = PHASE_PLAY;
}

void EndFlowStage(std::unique_ptr<cStage>& stage) {
  stage.reset();
  SetClock(nullptr);
  ResetLog();
  ResetShell();
}

void BM_StageFramesWithFlows(benchmark::State& state) {
  cFakeClock clock;
  auto stage = StartFlowStage(clock, static_cast<int>(state.range(0)), state.range(1) != 0);
  long long frames = 0;
  for (auto _ : state) {
    StepFlowStage(*stage, frames);
    ++frames;
  }
  state.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
  state.counters["x_real_time"] =
      benchmark::Counter(static_cast<double>(frames) / 60.0, benchmark::Counter::kIsRate);
  EndFlowStage(stage);
}

// Not a timing: a fixed run of the same stage whose label is a hash of the state
// after every frame (the same before and after any change that keeps the play).
void BM_StageFlowsFingerprint(benchmark::State& state) {
  for (auto _ : state) {
    cFakeClock clock;
    auto stage = StartFlowStage(clock, static_cast<int>(state.range(0)), state.range(1) != 0);
    k4bench::cStateHash hash;
    for (int f = 0; f < k4bench::FINGERPRINT_FRAMES; ++f) {
      StepFlowStage(*stage, f);
      hash.Stage(*stage);
    }
    char text[40];
    std::snprintf(text, sizeof text, "fingerprint %016llx", static_cast<unsigned long long>(hash.value));
    state.SetLabel(text);
    EndFlowStage(stage);
  }
}
BENCHMARK(BM_StageFlowsFingerprint)->Args({300, 1})->Args({300, 0})->Iterations(1)->Unit(benchmark::kMillisecond);

// Args: charas, whether they carry flows (0: the same stage with nobody moving
// but the hero, the cost of the stage alone).
BENCHMARK(BM_StageFramesWithFlows)->Args({300, 1})->Args({300, 0})->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
