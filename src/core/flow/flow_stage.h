// The flow runtime on the stage scene: the adapters of the stage's charas and
// of the running stage, and the installation of the flow bridge.
#pragma once
#include <string>

#include "app/guarded.h"
#include "flow/records.h"

namespace k4 {

class cChara;
class cFlowChara;

// Installs the flow runtime into the stage's flow bridge and makes the running
// stage the world of the flows. Call once at start-up (after the stage scene is
// registered); calling it again is harmless.
void InstallFlowRuntime();

// The flow view of a stage chara (its flow state is created on first use).
cFlowChara* FlowCharaOf(cChara* c);

// Runs the effect commands of an item at once on the hero (an item taken, or
// given by a command). Result: 0, 2 when the hero has no life points left, or a
// command's non-zero result; the caller makes it the stage's end request.
int RunItemEffectsOnHero(cChara& hero, const cGuardedVector<cCommand>& commands);

// Where a stage clear by command leads: mode 0 the next stage, 1 stage number
// `number`, 2 the stage file `path`, 3 world clear. Set by "ステージクリア";
// bSet is cleared by the one who acts on it (the stage clear).
struct cFlowClearRequest {
  bool bSet = false;
  int nMode = 0;
  int nNumber = 0;
  std::string szPath;
};
extern cFlowClearRequest g_flowClearRequest;

}  // namespace k4
