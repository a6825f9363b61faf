// Run-time state of flows: one cFlowRun per flow of a chara, one cCmdRun per
// command, the per-chara set with its exclusive groups, and the operations that
// start, stop and step them.
#pragma once
#include <array>
#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <utility>
#include <vector>

#include "base/guarded.h"
#include "flow/expr.h"
#include "flow/flow_host.h"
#include "data/flow_records.h"
#include "data/system_settings.h"
#include "stage/anime_player.h"

namespace k4 {

constexpr int FLOW_GROUPS = 27;  // entry 0 unused

// Command kinds.
enum eCommandKind : int {
  CMD_NONE = 0, CMD_WAIT = 1, CMD_STRAIGHT = 2, CMD_WALK = 3, CMD_CIRCLE = 4, CMD_RUSH = 5,
  CMD_HOMING = 6, CMD_STAY_ON_SCREEN = 7, CMD_CANCEL_MOVE = 8, CMD_TURN = 9, CMD_JUMP = 10,
  CMD_SHOT = 11, CMD_SWORD = 12, CMD_SUMMON_BLOCK = 13, CMD_SUMMON_CHARA = 14, CMD_SUMMON_ITEM = 15,
  CMD_FLOW_OP = 16, CMD_CLEAR = 17, CMD_GAME_WAIT = 18, CMD_MESSAGE = 19, CMD_WARP = 20,
  CMD_TARGET = 21, CMD_STATUS = 22, CMD_STATUS2 = 23, CMD_ITEM_GET = 24, CMD_GRAPHIC = 25,
  CMD_ANIME_SET = 26, CMD_ANIME = 27, CMD_EFFECT = 28, CMD_CHARA_EFFECT = 29, CMD_SCREEN_EFFECT = 30,
  CMD_PICTURE = 31, CMD_TINT = 32, CMD_BACKGROUND = 33, CMD_SOUND = 34, CMD_MUSIC = 35, CMD_CODE = 36,
  CMD_KINDS = 37,
};

struct cFlowRun;

// A command of a running flow.
class cCmdRun {
 public:
  const cCommand* pCmd = nullptr;
  int bDone = 0;
  int nDuration = 0;     // sub-steps
  int nRemain = 0;
  int nStep = 0;         // repetition gate / movement step counter
  int bStarted = 0;
  double dSpeed = 0;          // per sub-step
  double dInertiaLimit = 0;   // per sub-step
  // Movement (reset when the command starts).
  double vx = 0, vy = 0;
  int nFacingReq = 0;         // 0 none, 1 left, 2 right
  int nPrevFacing = -1;
  int bStill = 0;             // rush without a target: no movement for the whole command
  // Derived at flow-instance creation.
  int nAngle = 0;
  double dOffsetX = 0, dOffsetY = 0;
  int nSense = 0;
  double dRadius = 0;         // kind 4: r × 16 × n
  double dA0 = 0, dA1 = 0;    // kind 4: start / end angle × n
  double dAngSpeed = 0;       // kind 4: degrees per sub-step
  double dAcc[2] = {0, 0};    // kind 4: angle accumulators (degrees × n)
  int nReaim = 0;             // kind 6: re-aim interval (sub-steps)
  std::deque<std::pair<double, double>> aims;
  double dJumpSpeed = 0;      // kind 10
  int nJumpDuration = 0;      // kind 10: tenths of a second
  cCodeCache code;            // kind 36: the code as read at its first run

  // Everything but the command, the duration and the derived values.
  void ResetRunState();
  int Kind() const { return pCmd ? pCmd->FlowKind() : 0; }
  int Param(int i) const { return pCmd && pCmd->vParams.InRange(i) ? pCmd->vParams[i] : 0; }
};

struct cFlowRun {
  int nIndex = 0;
  int nSerial = 0;
  const cFlow* pFlow = nullptr;
  int bCondLatched = 0;
  int bKeyLatched = 0;
  std::vector<cCmdRun> cmds;
  int bRunning = 0;
  int bPaused = 0;
  int bStopped = 0;
  int bDeleted = 0;
  int nFrontier = 0;
  int nFrames = 0;
  int nStartDir = 0;
  int bTried = 0;
  int bStartedThisFrame = 0;
  int bMessageFlag = 0;
  int bBreak = 0;
  int bMirrored = 0;
  int nGeneration = 0;  // counts starts and stops (a command may restart its own flow)
  int nTrigger = 19;    // of the definition, kept here for the trigger scans
  int nGroup = 0;

  int Trigger() const { return nTrigger; }
  int Group() const { return nGroup; }
};

// An animation overlay started by a command, tagged with the serial of the
// flow that started it.
struct cFlowOverlay {
  int nAnime = 0;        // Anime database entry
  int nFlowSerial = 0;
  int bFrozen = 0;       // the flow is paused
  int bEnded = 0;        // its sequence has finished
  int32_t nPattern = 0;  // pattern to draw
  cAnimePlayer player;
};

// The flow state of one chara. What every sub-step reads (the trigger marks,
// the flags, the runs) comes first.
struct cFlowRunSet {
  // Bit k set: some flow of the chara has trigger k (rebuilt with the list).
  uint32_t nTriggerMask = 0;
  // Bit k set: every flow with trigger k was tried this frame, so that trigger
  // starts nothing more until the marks are cleared (without multiple firing).
  uint32_t nTriedMask = 0;
  int bReleasedAny = 0;
  int bDeletedAny = 0;
  int bStepping = 0;          // the chara's flows are being stepped
  // The chara's scale value k of (base + factor × k), fixed at creation.
  int nScaleValue = 1;
  // Adapter of the stage's chara (set by the stage glue; tests leave it empty).
  // It touches nothing of the set when it goes.
  std::unique_ptr<cFlowChara> pHost;
  std::vector<cFlowRun> runs;
  // Animation overlays in the order they were started.
  std::vector<cFlowOverlay> overlays;
  cGuardedVector<uint8_t> groupRunning = cGuardedVector<uint8_t>(FLOW_GROUPS, 0);
  cGuardedVector<uint8_t> groupReleased = cGuardedVector<uint8_t>(FLOW_GROUPS, 0);
  cGuardedVector<uint8_t> groupStarted = cGuardedVector<uint8_t>(FLOW_GROUPS, 0);
  int nNextSerial = 0;
  // Flows added by item effects (owned here; runs point into them).
  std::list<cFlow> addedFlows;
  // Item-effect flow additions queued while the flows were stepped.
  struct cPendingAdd {
    std::vector<cFlow> flows;
    int mode = 0;
    int id = 0;
  };
  std::vector<cPendingAdd> pendingAdds;
};

// The chara and the flow being stepped (read by the commands).
extern cFlowChara* g_pFlowChara;
extern cFlowRun* g_pFlowRun;

// Creates the runs of c's flows (in definition order) with their derived values.
// mirrored: the chara faces right at creation.
void InitFlowRuns(cFlowChara& c, const cGuardedVector<cFlow>& flows);
// Recomputes the trigger mask of the set (after flows were added or removed).
void RefreshTriggerMask(cFlowRunSet& set);
// Whether any flow of the set can answer trigger kind.
inline bool HasTrigger(const cFlowRunSet& set, int kind) {
  return kind >= 0 && kind < 32 && (set.nTriggerMask >> kind & 1u) != 0;
}
// Whether FireTrigger(kind) could start a flow of the set now (false: it
// would do nothing).
inline bool TriggerMayStart(const cFlowRunSet& set, int kind) {
  if (!HasTrigger(set, kind)) return false;
  return g_systemSettings.bMultiTrigger || (set.nTriedMask >> kind & 1u) == 0;
}
// Appends (or inserts before index at) a run of flow f.
cFlowRun& AddFlowRun(cFlowChara& c, const cFlow& f, int mirrored, int at = -1);

void FireTrigger(cFlowChara& c, int kind);
void StartFlow(cFlowChara& c, cFlowRun& q);
void StopFlow(cFlowChara& c, cFlowRun& q);
// One sub-step of a running flow; 1 when it has completed.
int StepFlow(cFlowChara& c, cFlowRun& q);
// One step of all running flows; non-zero when c's life points are 0 or less.
int StepFlows(cFlowChara& c, int dying);
// Clears the per-frame marks (tried / started this frame, groups started).
void ResetFrameMarks(cFlowChara& c);

// Conditions of a flow (or of a placement) for the chara examined; mode 0 all,
// 1 any, others never hold.
bool EvalConditions(cFlowChara* c, const cGuardedVector<cFlowCond>& conds, int mode);
bool EvalCondition(cFlowChara* c, const cFlowCond& cond);
// Comparison by operator (0..7).
bool CompareValues(int op, int32_t x, int32_t v);
// Key conditions of flow f for chara c against input in.
bool MatchKeys(const cFlow& f, const cInputState& in, int facing);

// --- commands --------------------------------------------------------------
// Duration and derived values of a command for a chara (at flow-instance creation).
void PrepareCommand(cFlowChara& c, cCmdRun& e, int mirrored);
// One execution of a command (one sub-step); returns the executor's result.
int ExecuteCommand(cFlowChara& c, cFlowRun* q, cCmdRun& e);
// The effect commands of an item, at once on the hero. Result: 0, 2 when the
// hero has no life points left, or a command's non-zero result.
int RunItemEffects(cFlowChara& hero, const cGuardedVector<cCommand>& commands);
// Applies the flow additions queued by item effects while the hero's flows ran.
void ApplyPendingFlowAdds(cFlowChara& hero);
// Flow operation (kind 16) on the flows of c; op 0..5, target 0 this, 1 others, 2 by ID.
void FlowOperation(cFlowChara& c, cFlowRun* self, int op, int target, int id);

// Movement executors (kinds 2-8, 10, 20) and their start routines.
void PrepareMovement(cFlowChara& c, cCmdRun& e, int mirrored);
int ExecuteMovement(cFlowChara& c, cFlowRun* q, cCmdRun& e);

}  // namespace k4
