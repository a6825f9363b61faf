// Executors of the command kinds, shared between the command files.
#pragma once
#include "flow/flow_run.h"

namespace k4 {

// Sub-steps per tenth of a second (6 × n).
int TenthSteps();
// Repetition gate: true when the command acts in this execution.
bool RepeatGate(cCmdRun& e);
// base + factor × scale value.
inline long long Scaled(int base, int factor, int k) { return static_cast<long long>(base) + static_cast<long long>(factor) * k; }

int ExecTurn(cFlowChara& c, cFlowRun* q, cCmdRun& e);
int ExecFlowOp(cFlowChara& c, cFlowRun* q, cCmdRun& e);
int ExecClear(cFlowChara& c, cFlowRun* q, cCmdRun& e);
int ExecGameWait(cFlowChara& c, cFlowRun* q, cCmdRun& e);
int ExecTarget(cFlowChara& c, cFlowRun* q, cCmdRun& e);
int ExecStatus(cFlowChara& c, cFlowRun* q, cCmdRun& e);
int ExecStatus2(cFlowChara& c, cFlowRun* q, cCmdRun& e);
int ExecItemGet(cFlowChara& c, cFlowRun* q, cCmdRun& e);
int ExecGraphic(cFlowChara& c, cFlowRun* q, cCmdRun& e);
int ExecAnimeSet(cFlowChara& c, cFlowRun* q, cCmdRun& e);
int ExecAnime(cFlowChara& c, cFlowRun* q, cCmdRun& e);
int ExecCode(cFlowChara& c, cFlowRun* q, cCmdRun& e);
// "画面の色を変更": the screen colour overlay of the running stage (cmd_screen.cpp).
int ExecTint(cFlowChara& c, cFlowRun* q, cCmdRun& e);
// The summon commands (cmd_summon.cpp): they act every tenth of a second.
int ExecSummonBlock(cFlowChara& c, cFlowRun* q, cCmdRun& e);
int ExecSummonChara(cFlowChara& c, cFlowRun* q, cCmdRun& e);
int ExecSummonItem(cFlowChara& c, cFlowRun* q, cCmdRun& e);
// Shots, swords and presentation: their time only, for now.
int ExecTimedOnly(cFlowChara& c, cFlowRun* q, cCmdRun& e);

}  // namespace k4
