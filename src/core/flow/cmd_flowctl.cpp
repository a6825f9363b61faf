// Commands that act on flows and on the stage: flow operation, stage clear,
// game wait, item get and code.
#include "base/log.h"
#include "base/sjis.h"
#include "flow/cmd_internal.h"
#include "flow/expr.h"
#include "data/game_record.h"

namespace k4 {

// Applies one operation to each run of the character that the target selects: the calling run, the
// runs other than it, or those whose flow has the given ID. With the last two, several runs may be
// hit in one call.
void FlowOperation(cFlowChara& c, cFlowRun* self, int op, int target, int id) {
  cFlowRunSet& set = c.Flows();
  for (size_t i = 0; i < set.runs.size(); ++i) {
    cFlowRun& q = set.runs[i];
    bool hit = false;
    switch (target) {
      case 0: hit = &q == self; break;
      case 1: hit = &q != self; break;
      // ID 0 selects nothing, even if a flow carries that number.
      case 2: hit = id != 0 && q.pFlow && q.pFlow->nID == id; break;
      default: break;
    }
    if (!hit) continue;
    switch (op) {
      case 0:  // "開始"
        // Starting is a restart: the old execution and its overlays are cleared first, so nothing
        // of them is left beside the new one.
        StopFlow(c, q);
        c.RemoveOverlays(q.nSerial);
        StartFlow(c, q);
        q.bBreak = 1;
        break;
      case 1:  // "終了"
        StopFlow(c, q);
        c.RemoveOverlays(q.nSerial);
        q.bBreak = 1;
        break;
      case 2:  // "一時停止"
        q.bPaused = 1;
        c.FreezeOverlays(q.nSerial, true);
        q.bBreak = 1;
        break;
      case 3:  // "再開"
        q.bPaused = 0;
        c.FreezeOverlays(q.nSerial, false);
        break;
      case 4:  // "削除"
        // The run is only marked and stays in the list, so the loop index and the reference remain
        // valid.
        q.bDeleted = 1;
        set.bDeletedAny = 1;
        q.bBreak = 1;
        break;
      case 5:  // "永久停止"
        q.bStopped = 1;
        StopFlow(c, q);
        c.RemoveOverlays(q.nSerial);
        break;
      default: break;
    }
  }
}

int ExecFlowOp(cFlowChara& c, cFlowRun* q, cCmdRun& e) {
  FlowOperation(c, q, e.Param(0), e.Param(1), e.Param(2));
  return 0;
}

int ExecClear(cFlowChara& c, cFlowRun*, cCmdRun& e) {
  int mode = e.Param(0);
  std::string path;
  if (mode == 2) {
    if (e.pCmd->szText.empty()) {
      ReportError(SJ("ステージファイル %s が不正です。\nステージファイルとして認識できません。"), e.pCmd->szText.c_str());
      // Leaves before the game record is touched, so a clear without a stage file changes nothing.
      return 0;
    }
    path = e.pCmd->szText + ".";
  }
  if (e.Param(2) != 0) {
    int w = g_pFlowWorld ? g_pFlowWorld->WorldMapWidth() : 1;
    int h = g_pFlowWorld ? g_pFlowWorld->WorldMapHeight() : 1;
    int x = e.Param(3), y = e.Param(4);
    // Limits the position to the last column: on a map 20 wide, 25 becomes 19. Without a world the
    // size counts as 1 x 1.
    g_gameRecord.nMapX = x > w - 1 ? w - 1 : x;
    g_gameRecord.nMapY = y > h - 1 ? h - 1 : y;
    g_gameRecord.bBackFromStage = 0;
  }
  if (e.Param(5) != 0) {
    g_gameRecord.bEntryOverride = 1;
    g_gameRecord.nEntryX = e.Param(6);
    g_gameRecord.nEntryY = e.Param(7);
    int facing = e.Param(8);
    // "ステージクリア時の向きと同じ": the hero's facing now.
    cFlowChara* hero = g_pFlowWorld ? g_pFlowWorld->Hero() : nullptr;
    // Facing 2 is resolved now; without a hero the commanding character's facing is taken.
    g_gameRecord.nEntryMode = facing == 2 ? (hero ? hero->Facing() : c.Facing()) : facing;
  } else {
    // Resets the flag so that an override from an earlier clear does not apply again.
    g_gameRecord.bEntryOverride = 0;
  }
  if (g_pFlowWorld) {
    g_pFlowWorld->RequestClear(mode, e.Param(1), path);
    g_pFlowWorld->SetEndRequest(1);
  }
  return 1;
}

int ExecGameWait(cFlowChara&, cFlowRun*, cCmdRun& e) {
  // Each unit of the parameter is six steps, so 5 asks for 30.
  if (g_pFlowWorld) g_pFlowWorld->GameWait(e.Param(0) * 6);
  return 0;
}

int ExecItemGet(cFlowChara&, cFlowRun*, cCmdRun& e) {
  if (!g_pFlowWorld) return 0;
  int r = g_pFlowWorld->GiveItem(e.Param(0), e.Param(1));
  // A nonzero result goes both to the world as an end request and back to the caller.
  if (r != 0) g_pFlowWorld->SetEndRequest(r);
  return r;
}

int ExecCode(cFlowChara& c, cFlowRun*, cCmdRun& e) {
  RunCode(e.pCmd->szText, &c, e.code);
  return 0;
}

}  // namespace k4
