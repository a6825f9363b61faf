// Flow instances: creation, triggers, start, stop and the step that sequences
// the commands of a flow.
#include "flow/flow_run.h"

#include "base/log.h"
#include "base/sjis.h"
#include "flow/expr.h"
#include "input/input_state.h"
#include "data/system_settings.h"

namespace k4 {

// Starts, steps and stops the flows of a chara. FireTrigger picks the idle runs of one trigger
// whose group, conditions and keys allow it, StartFlow rewinds them, and StepFlows then executes
// their commands until the last is done or something stops them. The runs, trigger masks and group
// marks live in the chara's cFlowRunSet; ResetFrameMarks must clear the frame marks before
// FireTrigger can start the same run again. The two globals below name the chara and flow being
// worked on, and functions here that set them restore the old values, so calls can nest.
cFlowChara* g_pFlowChara = nullptr;
cFlowRun* g_pFlowRun = nullptr;

// bDone is left alone, because StartFlow clears it for the whole flow. Callers load nRemain from
// nDuration straight afterwards.
void cCmdRun::ResetRunState() {
  nRemain = 0;
  nStep = 0;
  bStarted = 0;
  vx = vy = 0;
  nFacingReq = 0;
  nPrevFacing = -1;
  bStill = 0;
  dAcc[0] = dAcc[1] = 0;
  aims.clear();
}

// The run keeps the address of f and of its commands, so f must outlive it. The returned reference
// points into the vector and holds only until the list next changes.
cFlowRun& AddFlowRun(cFlowChara& c, const cFlow& f, int mirrored, int at) {
  cFlowRunSet& set = c.Flows();
  cFlowRun q;
  q.nSerial = set.nNextSerial++;
  q.pFlow = &f;
  q.nTrigger = f.nTrigger;
  q.nGroup = f.nGroup;
  q.bMirrored = mirrored;
  q.cmds.resize(static_cast<size_t>(f.vCommands.size()));
  for (int i = 0; i < f.vCommands.size(); ++i) {
    // pCmd comes first because Kind and Param read through it and give 0 while it is null.
    q.cmds[static_cast<size_t>(i)].pCmd = &f.vCommands[i];
    PrepareCommand(c, q.cmds[static_cast<size_t>(i)], mirrored);
  }
  size_t pos = set.runs.size();
  // With 3 runs, at 1 inserts before the second run, while -1, 3 or more append.
  if (at >= 0 && static_cast<size_t>(at) < set.runs.size()) pos = static_cast<size_t>(at);
  set.runs.insert(set.runs.begin() + static_cast<long>(pos), std::move(q));
  set.nTriedMask = 0;  // the new run is not tried yet
  for (size_t i = 0; i < set.runs.size(); ++i) set.runs[i].nIndex = static_cast<int>(i);
  RefreshTriggerMask(set);
  return set.runs[pos];
}

// A trigger outside 0..31 gets no bit, so HasTrigger denies it and FireTrigger never starts that
// run. Runs marked deleted count until StepFlows removes them.
void RefreshTriggerMask(cFlowRunSet& set) {
  uint32_t mask = 0;
  for (const cFlowRun& q : set.runs)
    if (q.nTrigger >= 0 && q.nTrigger < 32) mask |= 1u << q.nTrigger;
  set.nTriggerMask = mask;
}

void InitFlowRuns(cFlowChara& c, const cGuardedVector<cFlow>& flows) {
  cFlowRunSet& set = c.Flows();
  set.runs.clear();
  set.nTriggerMask = 0;
  set.runs.reserve(static_cast<size_t>(flows.size()));
  int mirrored = c.Facing() == 1 ? 1 : 0;
  for (int i = 0; i < flows.size(); ++i) AddFlowRun(c, flows[i], mirrored);
}

void ResetFrameMarks(cFlowChara& c) {
  cFlowRunSet& set = c.Flows();
  for (cFlowRun& q : set.runs) {
    q.bTried = 0;
    q.bStartedThisFrame = 0;
  }
  set.nTriedMask = 0;
  // groupRunning survives the frame; it falls only after a release has been marked and StepFlows
  // has finished a full pass.
  for (auto& g : set.groupStarted) g = 0;
}

void FireTrigger(cFlowChara& c, int kind) {
  cFlowRunSet& set = c.Flows();
  if (!TriggerMayStart(set, kind)) return;
  cFlowChara* savedChara = g_pFlowChara;
  g_pFlowChara = &c;
  bool started = false;
  for (size_t i = 0; i < set.runs.size(); ++i) {
    cFlowRun& q = set.runs[i];
    if (q.Trigger() != kind) continue;
    if (!g_systemSettings.bMultiTrigger) {
      if (q.bTried) continue;
      // Marked before the tests, so a flow whose conditions fail now is not evaluated again this
      // frame.
      q.bTried = 1;
    }
    if (q.bRunning || q.bPaused || q.bStopped || q.bStartedThisFrame || q.bDeleted) continue;
    const cFlow& f = *q.pFlow;
    int g = q.nGroup;
    // Trigger 0 flows of one non-zero group exclude each other: if the first of two starts in this
    // loop, the second is skipped here. groupStarted blocks the group for the rest of the frame
    // even after a release.
    if (kind == 0 && g != 0 && (set.groupRunning[g] || set.groupStarted[g])) continue;
    // Conditions.
    if (!f.vConds.empty() && !(f.bCondLatch && q.bCondLatched)) {
      if (!EvalConditions(&c, f.vConds, f.nCondMode)) continue;
      q.bCondLatched = 1;
    }
    // Key conditions.
    if (!f.vKeys.empty()) {
      bool match = g_pFlowWorld &&
                   MatchKeys(f, g_pFlowWorld->Input(c.IsPlayerOperated() ? c.PlayerNo() : 0), c.Facing());
      if (f.bKeyRepeat) {
        if (!match) continue;
      } else {
        if (!match) {
          q.bKeyLatched = 0;
          continue;
        }
        // The same key match starts the flow only once; a mismatch must clear the latch first.
        // While latched, a trigger 0 flow still occupies its group, and the release marked with it
        // frees the group at the end of the next full StepFlows pass.
        if (q.bKeyLatched) {
          if (kind == 0 && g != 0) {
            set.groupRunning[g] = 1;
            set.groupReleased[g] = 1;
            set.bReleasedAny = 1;
          }
          continue;
        }
        q.bKeyLatched = 1;
      }
    }
    q.nStartDir = g_pFlowWorld ? g_pFlowWorld->Input(c.IsPlayerOperated() ? c.PlayerNo() : 0).CurrentDirPattern() : 0;
    StartFlow(c, q);
    started = true;
  }
  // Without a start the list is as it was: every flow of this trigger is tried now.
  if (!g_systemSettings.bMultiTrigger && !started) set.nTriedMask |= 1u << kind;
  g_pFlowChara = savedChara;
}

void StartFlow(cFlowChara& c, cFlowRun& q) {
  cFlowRunSet& set = c.Flows();
  q.bRunning = 1;
  q.nFrontier = 0;
  q.nFrames = 0;
  q.bMessageFlag = 0;
  for (cCmdRun& e : q.cmds) e.bDone = 0;
  q.bStartedThisFrame = 1;
  // StepFlow compares this count around each command to notice that the command restarted its own
  // flow.
  ++q.nGeneration;
  int g = q.Group();
  if (q.Trigger() == 0 && g != 0) {
    set.groupRunning[g] = 1;
    set.groupStarted[g] = 1;
  }
  // Trigger 18 flows run to their end inside this call and are stopped again, so StepFlows never
  // has to continue them.
  if (q.Trigger() == 18) {
    cFlowRun* savedRun = g_pFlowRun;
    cFlowChara* savedChara = g_pFlowChara;
    g_pFlowRun = &q;
    g_pFlowChara = &c;
    q.bBreak = 0;
    for (size_t i = 0; i < q.cmds.size(); ++i) {
      cCmdRun& e = q.cmds[i];
      if (e.Kind() < CMD_FLOW_OP || e.pCmd->nWaitMode != 1) continue;
      e.ResetRunState();
      e.nRemain = e.nDuration;
      ExecuteCommand(c, &q, e);
      if (e.nRemain > 1)  // one execution does not finish it
        ErrorBoxIfTrace("%s", SJ("使用時間0なので、ここにくることはあり得ないはず！"));
      e.nRemain = 0;
      e.bDone = 1;
      if (q.bBreak) break;
    }
    g_pFlowRun = savedRun;
    g_pFlowChara = savedChara;
    StopFlow(c, q);
  }
}

void StopFlow(cFlowChara& c, cFlowRun& q) {
  if (!q.bRunning) return;
  cFlowRunSet& set = c.Flows();
  q.bRunning = 0;
  ++q.nGeneration;
  for (cCmdRun& e : q.cmds) e.nRemain = 0;
  c.RemoveOverlays(q.nSerial);
  int g = q.Group();
  // The group is only marked here and stays occupied until StepFlows ends its pass, so another
  // flow cannot take it halfway through.
  if (g != 0) {
    set.groupReleased[g] = 1;
    set.bReleasedAny = 1;
  }
}

namespace {
bool IsKeptMessage(const cCmdRun& e) {
  return e.Kind() == CMD_MESSAGE && e.Param(15) == 0 && e.Param(6) == 0;
}
}  // namespace

// Commands up to nFrontier run side by side. Take A with wait mode 1 and B with mode 0 and
// duration 3: the first step runs A, moves the frontier to B and runs B too; B completes in the
// third step, and a command after it begins in the fourth.
int StepFlow(cFlowChara& c, cFlowRun& q) {
  cFlowRun* savedRun = g_pFlowRun;
  g_pFlowRun = &q;
  q.bBreak = 0;
  int n = static_cast<int>(q.cmds.size());
  int result = -1;
  for (int i = 0; i <= q.nFrontier && i < n; ++i) {
    cCmdRun& e = q.cmds[static_cast<size_t>(i)];
    if (e.bDone) continue;
    if (e.nRemain == 0) {
      e.ResetRunState();
      e.nRemain = e.nDuration;
      if (e.pCmd->nWaitMode == 0 && !IsKeptMessage(e)) q.bMessageFlag = 0;
      if (e.pCmd->nAnime != 0) c.AddOverlay(e.pCmd->nAnime, q.nSerial);
    }
    int generation = q.nGeneration;
    ExecuteCommand(c, &q, e);
    if (q.nGeneration != generation) {  // the command stopped or restarted its own flow
      result = 0;
      break;
    }
    // Durations 0 and 1 both complete after one execution; the reset below keeps nRemain from
    // going negative.
    bool complete = e.nRemain <= 1;
    --e.nRemain;
    if (complete) e.nRemain = 0;
    if (e.pCmd->nWaitMode == 1) {
      if (complete) {
        e.bDone = 1;
        // Completing the last command ends the flow even if earlier commands are still running.
        if (i == n - 1) { result = 1; break; }
      }
      if (i == q.nFrontier) q.nFrontier = i + 1;
    } else if (complete) {
      e.bDone = 1;
      if (IsKeptMessage(e)) q.bMessageFlag = 1;
      if (i == n - 1) { result = 1; break; }
      ++q.nFrontier;
      result = 0;
      break;
    } else {
      // A waiting command still running holds the frontier.
      if (q.bBreak) { result = 0; break; }
      break;
    }
    if (q.bBreak) { result = 0; break; }
  }
  if (result < 0) {
    if (n > 0 && q.cmds[static_cast<size_t>(n - 1)].bDone) {
      result = 1;
    } else {
      ++q.nFrames;
      result = 0;
    }
  }
  g_pFlowRun = savedRun;
  return result;
}

int StepFlows(cFlowChara& c, int dying) {
  cFlowRunSet& set = c.Flows();
  cFlowChara* savedChara = g_pFlowChara;
  g_pFlowChara = &c;
  set.bStepping = 1;
  c.StepOverlays();
  int result = 0;
  bool early = false;
  for (size_t i = 0; i < set.runs.size(); ++i) {
    cFlowRun& q = set.runs[i];
    if (!q.bRunning) continue;
    if (q.cmds.empty()) {
      StopFlow(c, q);
    } else {
      if (q.bPaused || q.bStopped || q.bDeleted || (dying && q.Trigger() != 3)) continue;
      if (StepFlow(c, set.runs[i])) {
        StopFlow(c, set.runs[i]);
      }
    }
    // Leaving early skips the clean-up below, so deleted runs and group releases stay marked for a
    // later full pass.
    if (c.Removed() || (!dying && set.runs[i].Trigger() != 3 && c.HP() <= 0)) {
      early = true;
      break;
    }
  }
  if (!early) {
    if (set.bDeletedAny) {
      std::vector<cFlowRun> kept;
      for (cFlowRun& q : set.runs) {
        if (q.bDeleted) c.RemoveOverlays(q.nSerial);
        else kept.push_back(std::move(q));
      }
      set.runs = std::move(kept);
      for (size_t i = 0; i < set.runs.size(); ++i) set.runs[i].nIndex = static_cast<int>(i);
      RefreshTriggerMask(set);
      set.bDeletedAny = 0;
    }
    if (set.bReleasedAny) {
      for (int g = 0; g < FLOW_GROUPS; ++g) {
        if (set.groupReleased[g]) {
          set.groupRunning[g] = 0;
          set.groupReleased[g] = 0;
        }
      }
      set.bReleasedAny = 0;
    }
    c.SettleAction();
  }
  set.bStepping = 0;
  result = c.HP() <= 0 ? 1 : 0;
  g_pFlowChara = savedChara;
  return result;
}

}  // namespace k4
