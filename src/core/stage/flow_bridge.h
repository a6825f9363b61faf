// Where the stage's sub-step loop reaches the flow runtime. The flow runtime
// installs these at start-up (g_flowBridge); an empty entry does nothing (no
// flows run, no trigger starts anything, conditions hold).
//
// Call points, in the order of one sub-step (stage.cpp: RunSubStep):
//   activation        evalConditions on every chara's appearance conditions
//   block charas      fireTrigger(c, TRIG_ALWAYS), then c.Act(0) → stepFlows(c, dying)
//   hero              fireTrigger(hero, TRIG_ALWAYS), hero.Act(0) → stepFlows, then
//                     runQueuedItemEffects(hero)
//   ordinary charas   as block charas
//   collisions        fireTrigger(c, kind, other) for every contact of collision.cpp
// Once per frame, before the sub-steps: resetFrameMarks(c) for the hero, then every
// chara that is not dying. At creation of a chara: initFlows(c). At its kill:
// fireTrigger(c, TRIG_DEATH). At SetStage step 16: fireTrigger(c, TRIG_BEFORE_START).
//
// Before stepFlows is called the stage has already done the start of the
// chara's sub-step: the stage's current chara (cStage::pCurChara) is c, base
// speeds are set (vx, vy for flying charas), gravityOff = 0, both inertia-decay
// flags on, movedThisSubStep = 0, invincibleTimer counted down.
#pragma once
#include <functional>

#include "base/guarded.h"
#include "data/flow_records.h"

namespace k4 {

class cChara;
class cHero;
class cStage;

struct cFlowBridge {
  // Creates the chara's flow state (c.flows) from c.def.vFlows.
  std::function<void(cChara& c)> initFlows;
  // Tries to start the flows of c whose trigger is kind; other = the chara on the
  // other side of a contact (or null).
  std::function<void(cChara& c, int kind, cChara* other)> fireTrigger;
  // One step of all running flows of c; non-zero when c's HP is 0 or less.
  std::function<int(cChara& c, int dying)> stepFlows;
  // The item-effect commands queued while the hero's flows ran.
  std::function<void(cHero& hero)> runQueuedItemEffects;
  // Runs an item's effect commands on the hero at once: 0, or 2 when the hero
  // has no HP left, or the first non-zero result of a command.
  std::function<int(cHero& hero, const cGuardedVector<cCommand>& commands)> runItemEffects;
  // Clears the per-frame marks (tried / started this frame, groups started).
  std::function<void(cChara& c)> resetFrameMarks;
  // Evaluates a condition list (mode 0 all, 1 any; others never hold) for the
  // chara examined (the hero for block conditions). latch: the once-held latch
  // (read and set). Empty list: holds.
  std::function<bool(const cGuardedVector<cFlowCond>& conds, int mode, int useLatch, int8_t& latch,
                     cChara* subject)>
      evalConditions;
  // The animation overlay a command started on c, drawn instead of its basic
  // animation: false when there is none.
  std::function<bool(const cChara& c, int& anime, int& pattern)> overlayPattern;
  // The stage was set up (SetStage finished) or is going away (nullptr).
  std::function<void(cStage* stage)> stageChanged;
};

extern cFlowBridge g_flowBridge;

}  // namespace k4
