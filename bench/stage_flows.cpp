// Stage frames with every chara executing flows: 300 walking enemies (walk
// command and code; a status condition flow with a target search and code), the
// hero walking right by its key flow, 4 sub-steps per frame. The figure to read is frames per second
// against 60 (real time).
#include <benchmark/benchmark.h>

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

cStageData MakeStage(int charas, bool withFlows) {
  cStageData s;
  s.nWidth = 200;
  s.nHeight = 20;
  s.nHitLevel = 4;
  s.dGravity = 0.5;
  s.nFrameRate = 60;
  s.nXLast = s.nWidth - 1;
  s.nYLast = s.nHeight - 1;
  s.nHeroCellWWalk = s.nHeroCellWFly = s.nCharaCellWWalk = s.nCharaCellWFly = 16;
  s.nHeroCellHWalk = s.nHeroCellHFly = 24;
  s.nCharaCellHWalk = s.nCharaCellHFly = 30;
  for (int x = 0; x < s.nWidth; ++x) {
    for (int y : {18, 19}) {
      cBlockData b;
      b.nX = static_cast<int16_t>(x);
      b.nY = static_cast<int16_t>(y);
      b.nGraphic = 1;
      b.nProperty = 1;
      b.nPassForce = 255;
      s.vBlocks.push_back(b);
    }
    if (x % 10 == 0) {  // walls to turn at
      cBlockData w;
      w.nX = static_cast<int16_t>(x);
      w.nY = 17;
      w.nGraphic = 1;
      w.nProperty = 1;
      w.nPassForce = 255;
      s.vBlocks.push_back(w);
    }
  }
  cCharaData hero;
  hero.nX = 2;
  hero.nY = 16;
  hero.nOperator = 0;
  hero.nMaxHP = 10;
  hero.nScale = 1;
  hero.nWakeRange = 3;
  cFlow walk;
  walk.nTrigger = 0;
  walk.bKeyRepeat = 1;
  cFlowKey key;
  key.bAnyDuration = 1;
  key.vKeys.resize(19, 0);
  key.vKeys[2] = 1;
  walk.vKeys.push_back(key);
  cCommand move = Command(2, 0, 0);
  move.pMove = std::make_shared<cEdMove>();
  move.pMove->nDirection = 3;
  move.pMove->nSpeedBase = 20;
  walk.vCommands.push_back(move);
  hero.vFlows.push_back(walk);
  s.vCharas.push_back(hero);
  for (int i = 0; i < charas; ++i) {
    cCharaData c;
    c.nX = static_cast<int16_t>(1 + (i * 7) % (s.nWidth - 2));
    if (c.nX % 10 == 0) ++c.nX;
    c.nY = static_cast<int16_t>(2 + (i % 14));
    c.nOperator = 1;
    c.nForce = static_cast<uint8_t>(1 + i % 3);
    c.nMaxHP = 10;
    c.nScale = 1;
    c.nWakeRange = 3;  // always awake: every chara runs its flows
    c.nFacing = static_cast<uint8_t>(i & 1);
    cFlow f;
    f.nTrigger = 0;
    cCommand w = Command(3, 5, 1);
    w.pMove = std::make_shared<cEdMove>();
    w.pMove->nSpeedBase = 10 + i % 20;
    f.vCommands.push_back(w);
    cCommand code = Command(36, 1, 0);
    code.szText = "v1 = v1 + 1";
    f.vCommands.push_back(code);
    c.vFlows.push_back(f);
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
    if (!withFlows) c.vFlows.clear();
    s.vCharas.push_back(c);
  }
  s.Normalise();
  return s;
}

void BM_StageFramesWithFlows(benchmark::State& state) {
  cFakeClock clock;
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
  g_gameRecord.nLives = g_gameRecord.nLivesAtStart = 3;
  InstallFlowRuntime();
  g_stageData = MakeStage(static_cast<int>(state.range(0)), state.range(1) != 0);
  auto stage = std::make_unique<cStage>();
  g_SceneManager.nPrevScene = SCENE_TITLE;
  stage->Setup();
  stage->phase = PHASE_PLAY;
  long long frames = 0;
  for (auto _ : state) {
    cInputState& in = Player1Input();
    in.dirFlags = (frames / 120) % 2 ? 0 : DIR_RIGHT;
    in.buttons = 0;
    in.dirCode = DirCodeFromFlags(in.dirFlags);
    ++g_SceneManager.nFrameCount;
    stage->Update();
    if (stage->phase != PHASE_PLAY) stage->phase = PHASE_PLAY;
    ++frames;
  }
  state.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
  state.counters["x_real_time"] =
      benchmark::Counter(static_cast<double>(frames) / 60.0, benchmark::Counter::kIsRate);
  stage.reset();
  SetClock(nullptr);
  ResetLog();
  ResetShell();
}
// Args: charas, whether they carry flows (0 shows the cost of the stage alone).
BENCHMARK(BM_StageFramesWithFlows)->Args({300, 1})->Args({300, 0})->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
