// Fingerprint of the flows stress stage: plays the stage of bench_stage_flows
// (300 charas with their flows, hit-test level 10) for a number of frames and
// prints a hash of every chara's position, motion, statuses, flags, variables
// and flow state, the stage and common variables and the random state. Two
// builds that play the stage alike print the same line, so a change that
// should keep the simulation as it was is checked by comparing the output.
// Usage: bench_flows_fingerprint [frames] [charas] [flows 0/1]
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "bench_stages.h"

#include "base/clock.h"
#include "base/config.h"
#include "base/fade.h"
#include "base/frame_hooks.h"
#include "base/frame_timer.h"
#include "base/log.h"
#include "base/scene.h"
#include "base/shell.h"
#include "data/stage.h"
#include "flow/flow_run.h"
#include "flow/flow_stage.h"
#include "input/input_devices.h"
#include "input/input_state.h"
#include "data/game_record.h"
#include "data/system_settings.h"
#include "stage/chara.h"
#include "stage/stage.h"
#include "stage/stage_options.h"

namespace {

using namespace k4;


// FNV-1a over the bytes of the values mixed in.
struct cHash {
  uint64_t h = 1469598103934665603ull;
  void Bytes(const void* p, size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i) {
      h ^= b[i];
      h *= 1099511628211ull;
    }
  }
  void Int(long long v) { Bytes(&v, sizeof v); }
  void Double(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    Bytes(&bits, sizeof bits);
  }
};

void HashChara(cHash& h, const cChara& c) {
  h.Int(c.serial);
  h.Double(c.left);
  h.Double(c.top);
  h.Double(c.vx);
  h.Double(c.vy);
  h.Double(c.inertiaX);
  h.Double(c.inertiaY);
  h.Int(c.hp);
  h.Int(c.sp);
  h.Int(c.direction);
  h.Int(c.flying);
  h.Int(c.airborne);
  h.Int(c.jumping);
  h.Int(c.dying);
  h.Int(c.removed);
  h.Int(c.vanish);
  h.Int(c.active);
  h.Int(c.animeAction);
  h.Int(c.movedThisFrame);
  h.Int(c.hpGaugeFrames);
  h.Int(c.target ? c.target->serial + 1 : 0);
  for (int i = 0; i < c.charaVariables.size(); ++i) h.Int(c.charaVariables[i]);
  if (c.flows) {
    for (const cFlowRun& q : c.flows->runs) {
      h.Int(q.bRunning);
      h.Int(q.nFrontier);
      h.Int(q.nFrames);
      h.Int(q.nGeneration);
      h.Int(q.bCondLatched);
      h.Int(q.bKeyLatched);
      for (const cCmdRun& e : q.cmds) {
        h.Int(e.bDone);
        h.Int(e.nRemain);
        h.Int(e.nStep);
      }
    }
    for (int g = 0; g < FLOW_GROUPS; ++g) h.Int(c.flows->groupRunning[g]);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::atoi(argv[1]) : 600;
  const int charas = argc > 2 ? std::atoi(argv[2]) : 300;
  const bool withFlows = argc > 3 ? std::atoi(argv[3]) != 0 : true;
  cFakeClock clock;
  k4bench::PrepareFlowStageRun(clock);
  g_stageData = k4bench::FlowStressStage(charas, withFlows);
  auto stage = std::make_unique<cStage>();
  g_SceneManager.nPrevScene = SCENE_TITLE;
  stage->Setup();
  stage->phase = PHASE_PLAY;
  cHash all;
  for (int frame = 0; frame < frames; ++frame) {
    cInputState& in = Player1Input();
    in.dirFlags = (frame / 120) % 2 ? 0 : DIR_RIGHT;
    in.buttons = 0;
    in.dirCode = DirCodeFromFlags(in.dirFlags);
    ++g_SceneManager.nFrameCount;
    stage->Update();
    if (stage->phase != PHASE_PLAY) stage->phase = PHASE_PLAY;
    // Every 60th frame (and the last) goes into the hash.
    if (frame % 60 != 59 && frame != frames - 1) continue;
    cHash h;
    h.Int(frame);
    for (const cHero& hero : stage->heroes) HashChara(h, hero);
    for (const auto& c : stage->charas) HashChara(h, *c);
    for (int i = 0; i < stage->stageVariables.size(); ++i) h.Int(stage->stageVariables[i]);
    for (int i = 0; i < g_gameRecord.vVariables.size(); ++i) h.Int(g_gameRecord.vVariables[i]);
    h.Int(stage->random.state);
    h.Int(static_cast<long long>(stage->charas.size()));
    all.Int(static_cast<long long>(h.h));
    long long v1 = 0;
    int targets = 0;
    for (const auto& c : stage->charas) {
      v1 += c->charaVariables[0];
      targets += c->target != nullptr;
    }
    std::printf("frame %d: %016llx S1=%d sum(v1)=%lld with target=%d charas=%zu\n", frame + 1,
                static_cast<unsigned long long>(h.h), stage->stageVariables[1], v1, targets, stage->charas.size());
  }
  std::printf("fingerprint %016llx\n", static_cast<unsigned long long>(all.h));
  stage.reset();
  SetClock(nullptr);
  ResetLog();
  ResetShell();
  return 0;
}
