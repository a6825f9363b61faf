// A generated stress stage played headless without drawing: 300 charas
// (walkers, fliers, block charas) in three forces, hit-test level 10.
// Target: at most 0.28 ms per frame (60 times real time).
#include <benchmark/benchmark.h>

#include "app/config.h"
#include "app/frame_hooks.h"
#include "app/scene.h"
#include "app/shell.h"
#include "data/stage.h"
#include "input/input_devices.h"
#include "modes/game_record.h"
#include "modes/system_settings.h"
#include "stage/flow_bridge.h"
#include "stage/stage.h"
#include "stage/stage_options.h"

namespace {

k4::cStageData StressStage(int charas) {
  k4::cStageData s;
  s.nWidth = 200;
  s.nHeight = 20;
  s.nXLast = s.nWidth - 1;
  s.nYLast = s.nHeight - 1;
  s.nHitLevel = 10;
  s.dGravity = 1.0;
  s.nFrameRate = 60;
  s.nHeroGuardFrames = 30;
  s.nCharaGuardFrames = 30;
  for (int x = 0; x < s.nWidth; ++x) {
    for (int y : {s.nHeight - 1, s.nHeight - 2}) {
      if (y == s.nHeight - 2 && x % 23 != 0) continue;  // low walls now and then
      k4::cBlockData b;
      b.nX = static_cast<int16_t>(x);
      b.nY = static_cast<int16_t>(y);
      b.nGraphic = 1;
      b.nProperty = 1;
      b.nPassForce = 255;
      s.vBlocks.push_back(b);
    }
  }
  k4::cCharaData hero;
  hero.nOperator = 0;
  hero.nMaxHP = 999999;
  hero.nX = 3;
  hero.nY = 10;
  hero.nScale = 1;
  s.vCharas.push_back(hero);
  for (int i = 0; i < charas; ++i) {
    k4::cCharaData c;
    c.nOperator = 1;
    c.nForce = static_cast<uint8_t>(1 + i % 3);
    c.nMaxHP = 1000;
    c.nRamPower = 1;
    c.nScale = 1;
    c.nWakeRange = 3;  // all awake: the worst case
    c.nX = static_cast<int16_t>(5 + (i * 7) % 190);
    c.nY = static_cast<int16_t>(2 + (i * 5) % 14);
    c.nFacing = static_cast<uint8_t>(i % 2);
    if (i % 10 == 0) c.bBlockChara = 1;
    else if (i % 4 == 0) c.nFlying = 2;
    s.vCharas.push_back(c);
  }
  s.Normalise();
  return s;
}

void BM_StageStress(benchmark::State& state) {
  k4::ResetSceneManager();
  k4::ResetFrameHooks();
  k4::ResetSystemSettings();
  k4::g_systemSettings.bReplayRecording = 0;
  k4::g_run.bHeadless = true;
  k4::g_stageOptions.bSeedGiven = true;
  k4::g_stageOptions.nSeed = 1;
  k4::ResetGameRecord();
  k4::g_gameRecord.nLivesAtStart = k4::g_gameRecord.nLives = 999999;
  k4::g_stageHooks = k4::cStageHooks{};
  k4::g_stageHooks.playSound = [](k4::cStage&, int) {};
  // Stand-ins for the flow commands: everyone walks (or flies) back and forth.
  k4::g_flowBridge = k4::cFlowBridge{};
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
  k4::g_stageData = StressStage(static_cast<int>(state.range(0)));
  k4::g_SceneManager.nPrevScene = k4::SCENE_TITLE;
  k4::g_SceneManager.nPlayMode = 2;
  auto stage = std::make_unique<k4::cStage>();
  stage->Setup();
  stage->phase = k4::PHASE_PLAY;
  for (auto _ : state) {
    stage->Update();
    if (stage->phase != k4::PHASE_PLAY) stage->phase = k4::PHASE_PLAY;
  }
  state.counters["charas"] = static_cast<double>(stage->charas.size());
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  stage.reset();
  k4::g_flowBridge = k4::cFlowBridge{};
  k4::ResetSceneManager();
}
BENCHMARK(BM_StageStress)->Arg(300)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
