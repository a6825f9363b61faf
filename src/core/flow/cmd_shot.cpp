// "ショット" and "ソード": the shot command fires its volleys when it acts (on
// its first execution and then every tenth of a second while it runs); the
// sword command swings once, on its first execution.
#include "flow/cmd_internal.h"
#include "flow/flow_stage.h"
#include "stage/shot.h"
#include "stage/stage.h"

namespace k4 {

namespace {

// The command's sound, unless it asks for on-screen sound and the chara is off the screen.
void CommandSound(cFlowChara& c, const cCommand& cmd) {
  if (cmd.bSoundOnScreen && !c.IsOnScreen()) return;
  c.PlaySound(cmd.nSound);
}

}  // namespace

int ExecShot(cFlowChara& c, cFlowRun* q, cCmdRun& e) {
  if (!RepeatGate(e)) return 0;
  if (!g_pCurStage || !e.pCmd || !e.pCmd->pShot) return 0;
  cChara* firer = StageCharaOf(c);
  if (!firer) return 0;
  CommandSound(c, *e.pCmd);
  FireShots(*g_pCurStage, *firer, *e.pCmd->pShot, q ? q->nStartDir : 0);
  return 0;
}

int ExecSword(cFlowChara& c, cFlowRun*, cCmdRun& e) {
  if (e.nStep != 0) return 0;
  e.nStep = 1;
  if (!g_pCurStage || !e.pCmd || !e.pCmd->pShot) return 0;
  cChara* owner = StageCharaOf(c);
  if (!owner) return 0;
  CommandSound(c, *e.pCmd);
  FireSword(*g_pCurStage, *owner, *e.pCmd->pShot);
  return 0;
}

}  // namespace k4
