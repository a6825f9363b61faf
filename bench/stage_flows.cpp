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

#include "app/clock.h"
#include "app/config.h"
#include "app/fade.h"
#include "app/frame_hooks.h"
#include "app/frame_timer.h"
#include "app/log.h"
#include "app/scene.h"
#include "app/shell.h"
#include "data/stage.h"
#include "flow/flow_host.h"
#include "flow/flow_stage.h"
#include "input/input_devices.h"
#include "input/input_state.h"
#include "modes/game_record.h"
#include "modes/system_settings.h"
#include "stage/stage.h"
#include "stage/stage_options.h"

namespace {

using namespace k4;

cCommand Command(int kind, int duration, int wait) {
  cCommand c;
  c.nKind = static_cast<uint8_t>(kind);
  c.nDurationBase = static_cast<int16_t>(duration);
  c.nWaitMode = static_cast<uint8_t>(wait);
  return c;
}

cCommand Move(int kind, int duration, int wait, int direction, int speed) {
  cCommand c = Command(kind, duration, wait);
  c.pMove = std::make_shared<cEdMove>();
  c.pMove->nDirection = static_cast<uint8_t>(direction);
  c.pMove->nSpeedBase = static_cast<int16_t>(speed);
  return c;
}

// The flows of computer chara i.
void GiveFlows(cCharaData& c, int i) {
  cFlow f;
  f.nTrigger = 0;
  if (c.nFlying) {
    // Fly forward and up for a second, then forward and down.
    f.vCommands.push_back(Move(2, 10, 0, 10 - 2 * (i % 2), 15));
    f.vCommands.push_back(Move(2, 10, 0, 11 - 2 * (i % 2), 15));
  } else {
    // Walk for two seconds (turning at walls and ledges), then count in code.
    f.vCommands.push_back(Move(3, 20, 0, 0, 15));
  }
  cCommand code = Command(36, 0, 0);
  code.szText = "v1 = v1 + 1";
  f.vCommands.push_back(code);
  c.vFlows.push_back(f);
  // While hp is at least half: find the hero and compute with its hp.
  cFlow cond;
  cond.nTrigger = 0;
  cond.nGroup = 1;
  cFlowCond k;
  k.nKind = 4;
  k.nItem = ST_HP;
  k.nOperator = 2;
  k.nValue = 50;
  k.bPercent = 1;
  cond.vConds.push_back(k);
  cCommand target = Command(21, 0, 0);
  target.vParams.resize(10, 0);
  cond.vCommands.push_back(target);
  cCommand code2 = Command(36, 2, 0);
  code2.szText = "S1 = S1 + (tg.hp - 5) * 2";
  cond.vCommands.push_back(code2);
  c.vFlows.push_back(cond);
}

cStageData StressStage(int charas, bool withFlows) {
  cStageData s = k4bench::StressStage(charas);
  // The hero walks right on its key flow.
  cFlow walk;
  walk.nTrigger = 0;
  walk.bKeyRepeat = 1;
  cFlowKey key;
  key.bAnyDuration = 1;
  key.vKeys.resize(19, 0);
  key.vKeys[2] = 1;
  walk.vKeys.push_back(key);
  walk.vCommands.push_back(Move(2, 0, 0, 3, 20));
  s.vCharas[0].vFlows.push_back(walk);
  if (withFlows)
    for (int i = 0; i < charas; ++i) GiveFlows(s.vCharas[i + 1], i);
  s.Normalise();
  return s;
}

// The program state and the stress stage ready to play.
std::unique_ptr<cStage> StartFlowStage(cFakeClock& clock, int charas, bool withFlows) {
  ResetShell();
  ResetLog();
  ResetConfig();
  ResetFrameHooks();
  ResetFrameTimers();
  ResetFades();
  ResetSceneManager();
  ResetInput();
  ResetGameRecord();
  ResetSystemSettings();
  SetClock(&clock);
  g_shell.bWindowAlive = 1;
  g_run.bHeadless = true;
  g_systemSettings.bReplayRecording = 0;
  g_stageOptions = cStageOptions{};
  g_stageOptions.bSeedGiven = true;
  g_stageOptions.nSeed = 1;
  g_SceneManager.nPlayMode = 2;
  g_SceneManager.nTitleChoice = 3;
  g_gameRecord.nLives = g_gameRecord.nLivesAtStart = 999999;
  g_stageHooks = cStageHooks{};
  g_stageHooks.playSound = [](cStage&, int) {};
  InstallFlowRuntime();
  g_stageData = StressStage(charas, withFlows);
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
