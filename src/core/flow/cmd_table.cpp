// The command table: durations, the repetition gate, the executor of each kind
// and the item-effect variant.
#include <climits>

#include "flow/cmd_internal.h"
#include "flow/expr.h"

namespace k4 {

// Prepares commands, paces them and hands them to the executor of their kind. PrepareCommand turns
// a duration into steps, and ExecuteCommand then performs one step; TenthSteps is the unit shared
// by durations and RepeatGate. RunItemEffects drives the same two functions for the hero outside
// any flow run, and sends flow operations through the pending list that ApplyPendingFlowAdds
// empties.
int TenthSteps() { return 6 * (g_pFlowWorld ? g_pFlowWorld->SubSteps() : 1); }

// True on the first call of each tenth, counting from nStep 0: with 12 steps to a tenth, calls 1,
// 13 and 25 act. It must be called on every step, or the interval stretches.
bool RepeatGate(cCmdRun& e) {
  bool act = e.nStep == 0;
  if (++e.nStep >= TenthSteps()) e.nStep = 0;
  return act;
}

int ExecTimedOnly(cFlowChara&, cFlowRun*, cCmdRun&) { return 0; }

namespace {

using cExecutor = int (*)(cFlowChara&, cFlowRun*, cCmdRun&);

int ExecNothing(cFlowChara&, cFlowRun*, cCmdRun&) { return 0; }

cExecutor Executor(int kind) {
  switch (kind) {
    case CMD_STRAIGHT: case CMD_WALK: case CMD_CIRCLE: case CMD_RUSH: case CMD_HOMING:
    case CMD_STAY_ON_SCREEN: case CMD_CANCEL_MOVE: case CMD_JUMP: case CMD_WARP:
      return ExecuteMovement;
    case CMD_TURN: return ExecTurn;
    case CMD_FLOW_OP: return ExecFlowOp;
    case CMD_CLEAR: return ExecClear;
    case CMD_GAME_WAIT: return ExecGameWait;
    case CMD_TARGET: return ExecTarget;
    case CMD_STATUS: return ExecStatus;
    case CMD_STATUS2: return ExecStatus2;
    case CMD_ITEM_GET: return ExecItemGet;
    case CMD_GRAPHIC: return ExecGraphic;
    case CMD_ANIME_SET: return ExecAnimeSet;
    case CMD_ANIME: return ExecAnime;
    case CMD_CODE: return ExecCode;
    case CMD_SUMMON_BLOCK: return ExecSummonBlock;
    case CMD_SUMMON_CHARA: return ExecSummonChara;
    case CMD_SUMMON_ITEM: return ExecSummonItem;
    case CMD_SHOT: case CMD_SWORD:
    case CMD_MESSAGE: case CMD_EFFECT: case CMD_CHARA_EFFECT: case CMD_SCREEN_EFFECT: case CMD_PICTURE:
    case CMD_BACKGROUND: case CMD_SOUND: case CMD_MUSIC:
      return ExecTimedOnly;
    case CMD_TINT: return ExecTint;
    default: return ExecNothing;
  }
}

int ClampInt(long long v) { return v > INT_MAX ? INT_MAX : (v < INT_MIN ? INT_MIN : static_cast<int>(v)); }

}  // namespace

void PrepareCommand(cFlowChara& c, cCmdRun& e, int mirrored) {
  const cCommand& cmd = *e.pCmd;
  // The scaled duration counts tenths: 15 at 12 steps each gives 180 steps. nRemain is left at 0
  // for the caller to fill.
  e.nDuration = ClampInt(Scaled(cmd.nDurationBase, cmd.nDurationFactor, c.ScaleValue()) * TenthSteps());
  e.nRemain = 0;
  e.bDone = 0;
  int kind = e.Kind();
  // The range test relies on the order of the CMD_ values; a kind inserted between these two would
  // be prepared as a movement.
  if ((kind >= CMD_STRAIGHT && kind <= CMD_CANCEL_MOVE) || kind == CMD_JUMP || kind == CMD_WARP)
    PrepareMovement(c, e, mirrored);
}

int ExecuteCommand(cFlowChara& c, cFlowRun* q, cCmdRun& e) {
  if (!e.pCmd) return 0;
  int kind = e.Kind();
  // Shots act every tenth of a second; the gate keeps their time.
  if (kind == CMD_SHOT) {
    RepeatGate(e);
    return 0;
  }
  return Executor(kind)(c, q, e);
}

void ApplyPendingFlowAdds(cFlowChara& hero) {
  cFlowRunSet& set = hero.Flows();
  // While the runs are being stepped the list must not change, so the adds stay queued for a later
  // call.
  if (set.bStepping) return;
  std::vector<cFlowRunSet::cPendingAdd> pending;
  pending.swap(set.pendingAdds);
  int mirrored = hero.InitialFacing() == 1 ? 1 : 0;
  for (cFlowRunSet::cPendingAdd& add : pending) {
    int at = -1;
    if (add.mode == 1 || add.mode == 2) {
      for (size_t i = 0; i < set.runs.size(); ++i) {
        // Mode 1 inserts before the first run of the flow with this id, mode 2 just after it. An
        // id of 0 or one not found leaves the position at -1.
        if (set.runs[i].pFlow && set.runs[i].pFlow->nID == add.id && add.id != 0) {
          at = static_cast<int>(i) + (add.mode == 2 ? 1 : 0);
          break;
        }
      }
    }
    for (cFlow& f : add.flows) {
      // The flow is moved into the set first because pending ends with this function, while a run
      // refers to its flow by pointer.
      set.addedFlows.push_back(std::move(f));
      AddFlowRun(hero, set.addedFlows.back(), mirrored, at);
      // Advancing the position keeps the flows in their order: from 2, three flows go to 2, 3 and
      // 4.
      if (at >= 0) ++at;
    }
  }
}

int RunItemEffects(cFlowChara& hero, const cGuardedVector<cCommand>& commands) {
  // Both globals are put back at the end, so the loop leaves by break and not by return.
  cFlowChara* savedChara = g_pFlowChara;
  cFlowRun* savedRun = g_pFlowRun;
  g_pFlowChara = &hero;
  g_pFlowRun = nullptr;
  int result = 0;
  for (const cCommand& cmd : commands) {
    int kind = cmd.FlowKind();
    int r = 0;
    if (kind == CMD_FLOW_OP) {
      cFlowRunSet::cPendingAdd add;
      // Copied, not moved, since the commands are const and belong to the caller.
      add.flows.assign(cmd.vFlows.begin(), cmd.vFlows.end());
      add.mode = cmd.vParams.InRange(0) ? cmd.vParams[0] : 0;
      add.id = cmd.vParams.InRange(1) ? cmd.vParams[1] : 0;
      hero.Flows().pendingAdds.push_back(std::move(add));
      ApplyPendingFlowAdds(hero);
    } else if (kind > CMD_SUMMON_ITEM) {
      cCmdRun e;
      e.pCmd = &cmd;
      PrepareCommand(hero, e, hero.Facing() == 1 ? 1 : 0);
      e.ResetRunState();
      e.nRemain = e.nDuration;
      r = ExecuteCommand(hero, nullptr, e);
    }
    // A nonzero result skips the remaining commands and is returned; it takes precedence over the
    // 2 given when the hero's hp has run out.
    if (r != 0) {
      result = r;
      break;
    }
    if (hero.Status(ST_HP, 0) <= 0) {
      result = 2;
      break;
    }
  }
  g_pFlowChara = savedChara;
  g_pFlowRun = savedRun;
  return result;
}

}  // namespace k4
