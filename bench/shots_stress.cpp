// The stress stage of stage_stress.cpp (300 charas in three forces, hit-test
// level 10, the stand-in movement) with 500 shots kept alive: after every frame
// the charas in turn fire until 500 fly again. Four kinds of shot take turns:
// straight with a range, aimed at the hero, homing on the hero through blocks,
// and waves; each has power 1 against charas of 1000 life points. Headless,
// without drawing. Target: at most 0.28 ms per frame (60 times real time).
#include <benchmark/benchmark.h>

#include "bench_frames.h"
#include "bench_stages.h"

#include <cstdio>
#include <initializer_list>
#include <memory>

#include "stage/flow_bridge.h"
#include "stage/shot.h"
#include "stage/stage.h"

namespace {

std::vector<k4::cEdShot> ShotKinds() {
  std::vector<k4::cEdShot> v(4);
  for (k4::cEdShot& d : v) {
    d.nS01 = 1;
    d.nS22 = 1;
    d.nS47 = 1;
    d.nS39 = 1;
    d.nS40 = 30;  // 3 seconds at most
  }
  v[0].nS30 = 30;
  v[0].nS36 = 1;
  v[0].nS35 = 20;
  v[1].nS30 = 40;
  v[1].nS27 = k4::TRAJ_AIM_HERO;
  v[1].nS28[0] = 2;
  v[2].nS30 = 30;
  v[2].nS27 = k4::TRAJ_HOME_HERO;
  v[2].nS28[0] = 1;
  v[2].nS28[1] = 8;
  v[2].nS42 = 1;
  v[3].nS30 = 30;
  v[3].nS27 = k4::TRAJ_WAVE;
  v[3].nS28[0] = 2;
  v[3].nS28[1] = 10;
  return v;
}

std::unique_ptr<k4::cStage> StartShotsStage(int charas) {
  k4bench::PrepareStageRun(999999);
  k4::InstallShots();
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
  k4::cStageData data = k4bench::StressStage(charas);
  data.Normalise();
  k4::g_stageData = data;
  k4::g_SceneManager.nPrevScene = k4::SCENE_TITLE;
  k4::g_SceneManager.nPlayMode = 2;
  auto stage = std::make_unique<k4::cStage>();
  stage->Setup();
  stage->phase = k4::PHASE_PLAY;
  return stage;
}

struct cRefill {
  std::vector<k4::cEdShot> kinds = ShotKinds();
  size_t next = 0;
  long long fired = 0;
  void TopUp(k4::cStage& s, int alive) {
    int have = k4::ShotCount(s);
    for (int guard = 0; have < alive && guard < 4 * alive; ++guard) {
      if (s.charaOrder.empty()) return;
      k4::cStageChara& c = *s.charaOrder[next % s.charaOrder.size()];
      const k4::cEdShot& d = kinds[static_cast<size_t>(fired % 4)];
      ++next;
      if (c.removed || c.dying) continue;
      have += k4::FireShots(s, c, d, 0);
      ++fired;
    }
  }
};

void Step(k4::cStage& stage) {
  stage.Update();
  if (stage.phase != k4::PHASE_PLAY) stage.phase = k4::PHASE_PLAY;
}

void EndShotsStage(std::unique_ptr<k4::cStage>& stage) {
  stage.reset();
  k4::g_flowBridge = k4::cFlowBridge{};
  k4::g_stageHooks = k4::cStageHooks{};
  k4::ResetSceneManager();
}

// Time per frame of a fixed run of the stage (the run of the fingerprint below).
void BM_ShotsStress(benchmark::State& state) {
  const int alive = static_cast<int>(state.range(0));
  k4bench::cFrameTiming timing;
  long long frames = 0, shotsSeen = 0, fired = 0;
  for (auto _ : state) {
    auto stage = StartShotsStage(300);
    cRefill refill;
    refill.TopUp(*stage, alive);
    timing.Run(state, k4bench::FINGERPRINT_FRAMES, [&](int) {
      Step(*stage);
      shotsSeen += k4::ShotCount(*stage);
      ++frames;
      refill.TopUp(*stage, alive);
    });
    fired += refill.fired;
    EndShotsStage(stage);
  }
  timing.Report(state);
  state.counters["shotsAfterStep"] = frames ? static_cast<double>(shotsSeen) / frames : 0;
  state.counters["fired"] = benchmark::Counter(static_cast<double>(fired), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ShotsStress)->Arg(0)->Arg(500)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// Not a timing: a fixed run of the same stage with 500 shots, labelled with a
// hash of the charas and of every shot after every frame, so that a change that
// should keep the play (shot moves, hits, removals, refills) can be checked.
// Also the run to profile: always the same frames.
void BM_ShotsStressFingerprint(benchmark::State& state) {
  for (auto _ : state) {
    auto stage = StartShotsStage(300);
    cRefill refill;
    refill.TopUp(*stage, 500);
    k4bench::cStateHash hash;
    for (int f = 0; f < k4bench::FINGERPRINT_FRAMES; ++f) {
      Step(*stage);
      hash.Stage(*stage);
      if (stage->shotSet) {
        hash.Int(static_cast<long long>(stage->shotSet->list.size()));
        for (const auto& p : stage->shotSet->list) {
          const k4::cShot& o = *p;
          for (double v : std::initializer_list<double>{o.left, o.top, o.vx, o.vy, o.ownVx, o.ownVy, o.accelX, o.accelY, o.waveSide}) hash.Real(v);
          for (long long v : std::initializer_list<long long>{o.removed, o.force, o.direction, o.stepCount, o.trajDone, o.homeTargetSerial,
                              o.lifetimeLeft, o.rangeLeft, o.flying, o.onScreen,
                              static_cast<long long>(o.hitList.size())})
            hash.Int(v);
        }
      }
      refill.TopUp(*stage, 500);
      hash.Int(refill.fired);
    }
    char text[40];
    std::snprintf(text, sizeof text, "fingerprint %016llx", static_cast<unsigned long long>(hash.value));
    state.SetLabel(text);
    EndShotsStage(stage);
  }
}
BENCHMARK(BM_ShotsStressFingerprint)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
