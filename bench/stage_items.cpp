// The stress stage with its charas driven by their flows, 200 items in the
// stage and 10 summoners that each summon a chara every second (the summoned
// charas live three seconds): the items' activation, lifetimes and pick-up
// pass and the chara summons on top of the usual load. Target: 60 times real
// time (x_real_time ≥ 60).
#include <benchmark/benchmark.h>

#include "bench_frames.h"
#include "bench_stages.h"

#include <cstdio>
#include <memory>

#include "base/clock.h"
#include "base/config.h"
#include "base/fade.h"
#include "base/frame_hooks.h"
#include "base/frame_timer.h"
#include "base/log.h"
#include "base/scene.h"
#include "base/shell.h"
#include "data/game_record.h"
#include "data/stage.h"
#include "data/system_settings.h"
#include "flow/flow_stage.h"
#include "input/input_devices.h"
#include "input/input_state.h"
#include "stage/item.h"
#include "stage/stage.h"
#include "stage/stage_options.h"

namespace {

using namespace k4;

constexpr int kItems = 200;
constexpr int kSummoners = 10;

cStageData ItemStressStage(int charas) {
  cStageData s = k4bench::FlowStressStage(charas, true);
  // Items all along the way: every fifth taken once (score), the rest taken
  // again each time the hero comes back.
  for (int i = 0; i < kItems; ++i) {
    cItemData d;
    d.nX = static_cast<int16_t>(4 + (i * 37) % 190);
    d.nY = static_cast<int16_t>(17 - (i % 3) * 4);
    d.nScale = 1;
    d.nGraphic = 1 + i % 5;
    d.nGetKind = static_cast<uint8_t>(i % 5 == 0 ? 0 : 1);
    k4::cCommand add = k4bench::FlowCommand(22 - 15, 0, 0);
    add.bItemFlag = 1;
    add.vParams.resize(18, 0);
    add.vParams[3] = 2;  // the system's score
    add.vParams[4] = 3;
    add.vParams[5] = 1;  // "+"
    add.vParams[7] = 1;
    d.vEffects.push_back(add);
    s.vItems.push_back(d);
  }
  // The summoned chara: a walker of force 1 from the stage's list.
  cCharaData walker;
  walker.nOperator = 1;
  walker.nForce = 1;
  walker.nMaxHP = 10;
  walker.nScale = 1;
  walker.nWakeRange = 3;
  walker.vFlows.push_back(cFlow{});
  walker.vFlows[0].nTrigger = 0;
  walker.vFlows[0].vCommands.push_back(k4bench::FlowMove(3, 10, 0, 0, 15));
  s.vCharaPalette[1] = walker;
  // Summoners: flying block-free charas that summon one walker in front of
  // them every second (a tenth of a second of summoning, then nine of rest).
  for (int i = 0; i < kSummoners; ++i) {
    cCharaData c;
    c.nOperator = 1;
    c.nForce = 2;
    c.nMaxHP = 1000;
    c.nScale = 1;
    c.nWakeRange = 3;
    c.nFlying = 1;
    c.nX = static_cast<int16_t>(10 + i * 18);
    c.nY = 3;
    cFlow f;
    f.nTrigger = 0;
    k4::cCommand summon = k4bench::FlowCommand(14, 1, 0);
    summon.pShot = std::make_shared<cEdShot>();
    summon.pShot->nS01 = 1;
    summon.pShot->nS05 = 7;   // downwards
    summon.pShot->nS56 = 1;   // the stage's list
    summon.pShot->nS57 = 1;
    summon.pShot->nS36 = 1;   // lifetime 3 s
    summon.pShot->nS35 = 30;
    f.vCommands.push_back(summon);
    f.vCommands.push_back(k4bench::FlowCommand(36, 9, 0));
    c.vFlows.push_back(f);
    s.vCharas.push_back(c);
  }
  s.Normalise();
  return s;
}

std::unique_ptr<cStage> StartItemStage(cFakeClock& clock, int charas) {
  k4bench::PrepareFlowStageRun(clock);
  InstallStageItems();
  g_stageData = ItemStressStage(charas);
  auto stage = std::make_unique<cStage>();
  g_SceneManager.nPrevScene = SCENE_TITLE;
  stage->Setup();
  stage->phase = PHASE_PLAY;
  return stage;
}

// The hero walks right for two seconds, then stands for two.
void StepItemStage(cStage& stage, long long frame) {
  cInputState& in = Player1Input();
  in.dirFlags = (frame / 120) % 2 ? 0 : DIR_RIGHT;
  in.buttons = 0;
  in.dirCode = DirCodeFromFlags(in.dirFlags);
  ++g_SceneManager.nFrameCount;
  stage.Update();
  if (stage.phase != PHASE_PLAY) stage.phase = PHASE_PLAY;
}

void EndItemStage(std::unique_ptr<cStage>& stage) {
  stage.reset();
  SetClock(nullptr);
  ResetLog();
  ResetShell();
}

// Time per frame of a fixed run of the stage (the run of the fingerprint below).
void BM_StageFramesWithItemsAndSummons(benchmark::State& state) {
  k4bench::cFrameTiming timing;
  double items = 0, charas = 0;
  for (auto _ : state) {
    cFakeClock clock;
    auto stage = StartItemStage(clock, static_cast<int>(state.range(0)));
    timing.Run(state, k4bench::FINGERPRINT_FRAMES, [&](int f) { StepItemStage(*stage, f); });
    items = static_cast<double>(stage->itemList.items.size());
    charas = static_cast<double>(stage->charas.size());
    EndItemStage(stage);
  }
  timing.Report(state);
  state.counters["items"] = items;
  state.counters["charas"] = charas;
}
BENCHMARK(BM_StageFramesWithItemsAndSummons)->Arg(300)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// Not a timing: a fixed run of the same stage labelled with a hash of the charas,
// the score and every item after every frame (the same before and after a change
// that keeps the play). Also the run to profile: always the same frames.
void BM_StageItemsFingerprint(benchmark::State& state) {
  for (auto _ : state) {
    cFakeClock clock;
    auto stage = StartItemStage(clock, static_cast<int>(state.range(0)));
    k4bench::cStateHash hash;
    for (long long f = 0; f < k4bench::FINGERPRINT_FRAMES; ++f) {
      StepItemStage(*stage, f);
      hash.Stage(*stage);
      hash.Int(static_cast<long long>(stage->itemList.items.size()));
      for (const auto& p : stage->itemList.items) {
        const cItem& it = *p;
        hash.Real(it.left);
        hash.Real(it.top);
        for (long long v : std::initializer_list<long long>{it.serial, it.removed, it.active, it.onScreen, it.lifetime, it.condLatched}) hash.Int(v);
      }
    }
    char text[40];
    std::snprintf(text, sizeof text, "fingerprint %016llx", static_cast<unsigned long long>(hash.value));
    state.SetLabel(text);
    EndItemStage(stage);
  }
}
BENCHMARK(BM_StageItemsFingerprint)->Arg(300)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
