// The summon commands "ブロック召喚", "キャラ召喚" and "アイテム召喚": every
// tenth of a second while they run, one act places their objects by the
// formation of the command's shot settings (stage/summon.h).
#include "flow/cmd_internal.h"
#include "stage/stage.h"
#include "stage/summon.h"

namespace k4 {

namespace {

// The stage chara behind a flow chara: the one whose flows are stepped, else
// found by its serial.
cChara* StageChara(cStage& s, cFlowChara& c) {
  const int serial = c.SerialNo();
  if (s.pCurChara && s.pCurChara->serial == serial) return s.pCurChara;
  for (auto& h : s.heroes)
    if (h.serial == serial) return &h;
  for (cStageChara* x : s.charaOrder)
    if (!x->removed && x->serial == serial) return x;
  return nullptr;
}

int ExecSummon(cFlowChara& c, cFlowRun* q, cCmdRun& e, int kind) {
  if (!RepeatGate(e)) return 0;
  const cCommand& cmd = *e.pCmd;
  if (!g_pCurStage || !cmd.pShot) return 0;
  cStage& s = *g_pCurStage;
  cChara* firer = StageChara(s, c);
  if (!firer) return 0;
  if (!cmd.bSoundOnScreen || c.IsOnScreen()) c.PlaySound(cmd.nSound);
  const int startDir = q ? q->nStartDir : 0;
  switch (kind) {
    case CMD_SUMMON_BLOCK: SummonBlocks(s, *firer, *cmd.pShot, startDir); break;
    case CMD_SUMMON_CHARA: SummonCharas(s, *firer, *cmd.pShot, startDir); break;
    default: SummonItems(s, *firer, *cmd.pShot, startDir); break;
  }
  return 0;
}

}  // namespace

int ExecSummonBlock(cFlowChara& c, cFlowRun* q, cCmdRun& e) { return ExecSummon(c, q, e, CMD_SUMMON_BLOCK); }
int ExecSummonChara(cFlowChara& c, cFlowRun* q, cCmdRun& e) { return ExecSummon(c, q, e, CMD_SUMMON_CHARA); }
int ExecSummonItem(cFlowChara& c, cFlowRun* q, cCmdRun& e) { return ExecSummon(c, q, e, CMD_SUMMON_ITEM); }

}  // namespace k4
