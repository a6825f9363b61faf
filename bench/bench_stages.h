// The stress stage of the stage benchmarks: 200 × 20 cells with a floor and low
// walls now and then, the hero at cell (3, 10) and `charas` computer charas in
// three forces (every tenth a block chara, every fourth of the others a flier),
// all awake, hit-test level 10. Returned before normalising, so that a benchmark
// can give the charas flows first.
#pragma once
#include "app/config.h"
#include "app/frame_hooks.h"
#include "app/scene.h"
#include "data/stage.h"
#include "modes/game_record.h"
#include "modes/system_settings.h"
#include "stage/flow_bridge.h"
#include "stage/stage.h"
#include "stage/stage_options.h"

namespace k4bench {

inline k4::cStageData StressStage(int charas) {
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
  return s;
}

// The program state a benchmark plays a stage in: headless, seed 1, no replay
// recording, `lives` lives, silent, no flows and no later stage parts hooked in.
inline void PrepareStageRun(int lives) {
  k4::ResetSceneManager();
  k4::ResetFrameHooks();
  k4::ResetSystemSettings();
  k4::g_systemSettings.bReplayRecording = 0;
  k4::g_run.bHeadless = true;
  k4::g_stageOptions.bSeedGiven = true;
  k4::g_stageOptions.nSeed = 1;
  k4::ResetGameRecord();
  k4::g_gameRecord.nLivesAtStart = k4::g_gameRecord.nLives = lives;
  k4::g_stageHooks = k4::cStageHooks{};
  k4::g_stageHooks.playSound = [](k4::cStage&, int) {};
  k4::g_flowBridge = k4::cFlowBridge{};
}

}  // namespace k4bench
