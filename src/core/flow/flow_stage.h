// The flow runtime on the stage scene: the adapters of the stage's charas and
// of the running stage, and the installation of the flow bridge.
#pragma once

#include "base/guarded.h"
#include "data/flow_records.h"

namespace k4 {

class cChara;
class cFlowChara;

// Installs the flow runtime into the stage's flow bridge and makes the running
// stage the world of the flows. Call once at start-up (after the stage scene is
// registered); calling it again is harmless.
void InstallFlowRuntime();

// The flow view of a stage chara (its flow state is created on first use).
cFlowChara* FlowCharaOf(cChara* c);
// The stage chara behind a flow view; null for a chara that is not the stage's.
cChara* StageCharaOf(cFlowChara& c);

// Runs the effect commands of an item at once on the hero (an item taken, or
// given by a command). Result: 0, 2 when the hero has no life points left, or a
// command's non-zero result; the caller makes it the stage's end request.
int RunItemEffectsOnHero(cChara& hero, const cGuardedVector<cCommand>& commands);

// The animation overlay a chara is drawn with: the newest overlay of its flows
// that is still running. False when none runs (the basic animation is drawn).
bool FlowOverlayPattern(const cChara& c, int& anime, int& pattern);

// The charas whose target c is (the target command keeps this list).
int FollowerCount(cChara& c);

}  // namespace k4
