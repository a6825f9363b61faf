// The stress stage of the stage benchmarks: 200 × 20 cells with a floor and low
// walls now and then, the hero at cell (3, 10) and `charas` computer charas in
// three forces (every tenth a block chara, every fourth of the others a flier),
// all awake, hit-test level 10. Returned before normalising, so that a benchmark
// can give the charas flows first.
#pragma once
#include <memory>

#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "base/config.h"
#include "input/input_devices.h"
#include "flow/flow_stage.h"
#include "base/shell.h"
#include "base/log.h"
#include "base/frame_timer.h"
#include "base/fade.h"
#include "base/clock.h"
#include "base/frame_hooks.h"
#include "base/scene.h"
#include "data/stage.h"
#include "flow/flow_host.h"
#include "data/game_record.h"
#include "data/system_settings.h"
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

// The whole program state a flows benchmark plays in, from scratch: every engine
// reset, the fake clock, headless free play with seed 1, infinite lives, silent,
// and the flow runtime installed.
inline void PrepareFlowStageRun(k4::cFakeClock& clock) {
  using namespace k4;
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
}

// A hash of the whole simulated state of a stage: every chara's position,
// speeds, status and state flags, the generator, the stage and common variables
// and the score. Benchmarks fold it over every frame of a fixed run, so that an
// optimisation can be checked to play exactly as before.
class cStateHash {
 public:
  uint64_t value = 1469598103934665603ull;
  void Bytes(const void* p, size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i) value = (value ^ b[i]) * 1099511628211ull;
  }
  void Int(long long v) { Bytes(&v, sizeof v); }
  void Real(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    Bytes(&bits, sizeof bits);
  }
  void Chara(const k4::cChara& c) {
    for (double v : std::initializer_list<double>{c.left, c.top, c.right, c.bottom, c.vx, c.vy, c.inertiaX, c.inertiaY, c.knockX, c.knockY})
      Real(v);
    for (long long v : std::initializer_list<long long>{c.serial, c.hp, c.sp, c.direction, c.flying, c.airborne, c.jumping, c.airCount, c.knocked,
                        c.contactL, c.contactR, c.contactU, c.contactD, c.active, c.awake, c.inRange, c.dying,
                        c.removed, c.standBlock, c.landedBlock, c.noDamageTimer, c.invincibleTimer,
                        static_cast<long long>(c.recentAttackers.size()), c.carrier ? c.carrier->serial : -1,
                        static_cast<long long>(c.riders.size()), c.target ? c.target->serial : -1,
                        c.animeAction})
      Int(v);
    for (int32_t v : c.charaVariables) Int(v);
  }
  void Stage(const k4::cStage& s) {
    for (const auto& h : s.heroes) Chara(h);
    Int(static_cast<long long>(s.charas.size()));
    for (const auto& c : s.charas) Chara(*c);
    for (long long v : std::initializer_list<long long>{static_cast<long long>(s.random.state), static_cast<long long>(s.phase), s.subStepTotal,
                        s.frameCount, static_cast<long long>(k4::g_gameRecord.nStageScore),
                        static_cast<long long>(k4::g_gameRecord.nLives)})
      Int(v);
    Real(s.scrollX.pos);
    Real(s.scrollY.pos);
    for (int32_t v : s.stageVariables) Int(v);
    for (int32_t v : k4::g_gameRecord.vVariables) Int(v);
  }
};

// Frames of the fingerprint runs, and of every timed run of the per-frame
// benchmarks (so that the run timed is the run fingerprinted and profiled).
constexpr int FINGERPRINT_FRAMES = 600;

inline k4::cCommand FlowCommand(int kind, int duration, int wait) {
  k4::cCommand c;
  c.nKind = static_cast<uint8_t>(kind);
  c.nDurationBase = static_cast<int16_t>(duration);
  c.nWaitMode = static_cast<uint8_t>(wait);
  return c;
}

inline k4::cCommand FlowMove(int kind, int duration, int wait, int direction, int speed) {
  k4::cCommand c = FlowCommand(kind, duration, wait);
  c.pMove = std::make_shared<k4::cEdMove>();
  c.pMove->nDirection = static_cast<uint8_t>(direction);
  c.pMove->nSpeedBase = static_cast<int16_t>(speed);
  return c;
}

// The flows of computer chara i.
inline void GiveFlows(k4::cCharaData& c, int i) {
  k4::cFlow f;
  f.nTrigger = 0;
  if (c.nFlying) {
    // Fly forward and up for a second, then forward and down.
    f.vCommands.push_back(FlowMove(2, 10, 0, 10 - 2 * (i % 2), 15));
    f.vCommands.push_back(FlowMove(2, 10, 0, 11 - 2 * (i % 2), 15));
  } else {
    // Walk for two seconds (turning at walls and ledges), then count in code.
    f.vCommands.push_back(FlowMove(3, 20, 0, 0, 15));
  }
  k4::cCommand code = FlowCommand(36, 0, 0);
  code.szText = "v1 = v1 + 1";
  f.vCommands.push_back(code);
  c.vFlows.push_back(f);
  // While hp is at least half: find the hero and compute with its hp.
  k4::cFlow cond;
  cond.nTrigger = 0;
  cond.nGroup = 1;
  k4::cFlowCond k;
  k.nKind = 4;
  k.nItem = k4::ST_HP;
  k.nOperator = 2;
  k.nValue = 50;
  k.bPercent = 1;
  cond.vConds.push_back(k);
  k4::cCommand target = FlowCommand(21, 0, 0);
  target.vParams.resize(10, 0);
  cond.vCommands.push_back(target);
  k4::cCommand code2 = FlowCommand(36, 2, 0);
  code2.szText = "S1 = S1 + (tg.hp - 5) * 2";
  cond.vCommands.push_back(code2);
  c.vFlows.push_back(cond);
}

// The stress stage with the hero walking right on its key flow and, withFlows,
// every computer chara driven by its own flows.
inline k4::cStageData FlowStressStage(int charas, bool withFlows) {
  k4::cStageData s = StressStage(charas);
  // The hero walks right on its key flow.
  k4::cFlow walk;
  walk.nTrigger = 0;
  walk.bKeyRepeat = 1;
  k4::cFlowKey key;
  key.bAnyDuration = 1;
  key.vKeys.resize(19, 0);
  key.vKeys[2] = 1;
  walk.vKeys.push_back(key);
  walk.vCommands.push_back(FlowMove(2, 0, 0, 3, 20));
  s.vCharas[0].vFlows.push_back(walk);
  if (withFlows)
    for (int i = 0; i < charas; ++i) GiveFlows(s.vCharas[i + 1], i);
  s.Normalise();
  return s;
}

}  // namespace k4bench
