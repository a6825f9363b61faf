// The flow model: triggers, groups, conditions, key conditions, start, stop,
// pause and the step that sequences commands; the command table.
#include <gtest/gtest.h>

#include "fake_flow.h"
#include "data/game_record.h"

namespace k4test {
namespace {

class FlowModelTest : public FlowTest {
 protected:
  FakeChara c;
  cGuardedVector<cFlow> defs;

  void Build() { InitFlowRuns(c, defs); }
  // One play frame with one sub-step: marks reset, "常時" fired, flows stepped.
  void Frame(int subSteps = 1) {
    ResetFrameMarks(c);
    for (int i = 0; i < subSteps; ++i) {
      FireTrigger(c, 0);
      StepFlows(c, 0);
    }
  }
  cFlowRun& Run(int i) { return c.flows.runs[static_cast<size_t>(i)]; }
  // One input frame: directions and buttons held in it.
  void Input(uint16_t dirs, uint16_t buttons = 0) {
    world.input.dirFlags = dirs;
    world.input.buttons = buttons;
    world.input.UpdateHistories();
  }
};

TEST_F(FlowModelTest, FlowWithoutCommandsStopsAtOnce) {
  defs.push_back(MakeFlow(19, {}));
  Build();
  StartFlow(c, Run(0));
  EXPECT_TRUE(Run(0).bRunning);
  StepFlows(c, 0);
  EXPECT_FALSE(Run(0).bRunning);
}

TEST_F(FlowModelTest, OnlyTheFirstFlowOfAGroupStartsUntilItIsReleased) {
  cFlow a = MakeFlow(0, {Code("C9 = 1"), Code("C1 = C1 + 1", 1)}, 1);
  a.vConds.push_back(VarCond(1, 9, 0, 0));  // C9 = 0: runs once
  defs.push_back(a);
  defs.push_back(MakeFlow(0, {Code("C2 = C2 + 1", 1)}, 1));
  Build();
  Frame();
  EXPECT_TRUE(Run(0).bRunning);
  EXPECT_FALSE(Run(1).bRunning);
  for (int i = 0; i < 6; ++i) Frame();  // a's wait of a tenth of a second ends
  EXPECT_FALSE(Run(0).bRunning);
  EXPECT_EQ(world.common[2], 0);        // released only at the end of that step
  Frame();
  EXPECT_TRUE(Run(1).bRunning);
  EXPECT_EQ(world.common[2], 1);
  EXPECT_EQ(world.common[1], 6);
}

TEST_F(FlowModelTest, NonWaitingAndWaitingCommandsStartInTheSameSubStep) {
  // The first does not wait and lasts 3 tenths; the flow ends with the second.
  defs.push_back(MakeFlow(19, {Code("C1 = C1 + 1", 3, 1), Code("C2 = C2 + 1", 0, 0)}));
  Build();
  StartFlow(c, Run(0));
  StepFlows(c, 0);
  EXPECT_EQ(world.common[1], 1);
  EXPECT_EQ(world.common[2], 1);
  EXPECT_FALSE(Run(0).bRunning);  // completed with its last command
  StepFlows(c, 0);
  EXPECT_EQ(world.common[1], 1);  // the earlier command ended with the flow
}

TEST_F(FlowModelTest, SequenceOfWaitingCommandsOnePerSubStep) {
  defs.push_back(MakeFlow(19, {Code("C1 = 1"), Code("C2 = 1"), Code("C3 = 1")}));
  Build();
  StartFlow(c, Run(0));
  StepFlows(c, 0);
  EXPECT_EQ(world.common[1] + world.common[2] + world.common[3], 1);
  StepFlows(c, 0);
  EXPECT_EQ(world.common[2], 1);
  EXPECT_TRUE(Run(0).bRunning);
  StepFlows(c, 0);
  EXPECT_EQ(world.common[3], 1);
  EXPECT_FALSE(Run(0).bRunning);
  EXPECT_TRUE(host.boxes.empty());
}

TEST_F(FlowModelTest, BeforeStartCommandThatNeedsTimeIsReportedWhileTracing) {
  std::string trace = ::testing::TempDir() + "k4_flow_trace.txt";
  TraceConfigure(trace.c_str(), true);
  defs.push_back(MakeFlow(18, {Code("C1 = 1", 1, 1), Code("C2 = 1", 0, 1)}));
  Build();
  FireTrigger(c, 18);
  TraceConfigure(nullptr, false);
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0], "使用時間0なので、ここにくることはあり得ないはず！");
  EXPECT_EQ(world.common[1], 1);  // executed once all the same
  EXPECT_EQ(world.common[2], 1);
}

TEST_F(FlowModelTest, KeyRepeatZeroStartsOnceWhileHeld) {
  cFlow f = MakeFlow(0, {Code("C1 = C1 + 1")});
  f.vKeys.push_back(Keys({{KEY_RIGHT, 1}}));
  defs.push_back(f);
  Build();
  for (int i = 0; i < 10; ++i) {
    Input(DIR_RIGHT);
    Frame();
  }
  EXPECT_EQ(world.common[1], 1);
  Input(0);
  Frame();
  Input(DIR_RIGHT);
  Frame();
  EXPECT_EQ(world.common[1], 2);

  // With key repeat 1 it starts again whenever it is not running.
  defs[0].bKeyRepeat = 1;
  c = FakeChara();
  Build();
  world.common[1] = 0;
  for (int i = 0; i < 5; ++i) {
    Input(DIR_RIGHT);
    Frame();
  }
  EXPECT_EQ(world.common[1], 5);
}

TEST_F(FlowModelTest, ConditionModes) {
  struct ModeCase {
    int mode;
    int c1, c2;
    bool starts;
  };
  const ModeCase cases[] = {
      {0, 1, 1, true}, {0, 1, 0, false}, {1, 0, 1, true}, {1, 0, 0, false}, {2, 1, 1, false}, {7, 1, 1, false},
  };
  for (const ModeCase& m : cases) {
    cFlow f = MakeFlow(0, {Cmd(1, 1)});
    f.nCondMode = static_cast<uint8_t>(m.mode);
    f.vConds.push_back(VarCond(1, 1, 0, 1));  // C1 = 1
    f.vConds.push_back(VarCond(2, 2, 0, 1));  // S2 = 1
    defs.clear();
    defs.push_back(f);
    c = FakeChara();
    Build();
    world.common[1] = m.c1;
    world.stage[2] = m.c2;
    Frame();
    EXPECT_EQ(Run(0).bRunning != 0, m.starts) << "mode " << m.mode << " " << m.c1 << m.c2;
  }
}

TEST_F(FlowModelTest, ConditionLatchKeepsHolding) {
  cFlow f = MakeFlow(0, {Code("C2 = C2 + 1")});
  f.bCondLatch = 1;
  f.vConds.push_back(VarCond(1, 1, 2, 5));  // C1 >= 5
  defs.push_back(f);
  Build();
  Frame();
  EXPECT_EQ(world.common[2], 0);
  world.common[1] = 5;
  Frame();
  world.common[1] = 0;
  Frame();
  EXPECT_EQ(world.common[2], 2);
}

TEST_F(FlowModelTest, ComparisonOperators) {
  struct OpCase {
    int op;
    int32_t x, v;
    bool holds;
  };
  const OpCase cases[] = {
      {0, 3, 3, true}, {0, 3, 4, false}, {1, 3, 4, true}, {2, 4, 4, true}, {2, 3, 4, false}, {3, 4, 4, true},
      {4, 5, 4, true}, {4, 4, 4, false}, {5, 3, 4, true}, {6, 9, 3, true}, {6, -9, 3, true}, {6, 7, 3, false},
      {6, 7, 0, true}, {7, 7, 3, true}, {7, 9, 3, false}, {7, 7, 0, false}, {8, 1, 1, false},
  };
  for (const OpCase& o : cases) EXPECT_EQ(CompareValues(o.op, o.x, o.v), o.holds) << o.op << " " << o.x << " " << o.v;
}

TEST_F(FlowModelTest, StatusAndStateConditions) {
  FakeChara other;
  c.target = &other;
  other.st[ST_HP] = 30;
  cFlowCond k;
  k.nKind = 4;  // target's hp >= 50 % of its mhp (100) → 50: false
  k.nSubject = 1;
  k.nItem = ST_HP;
  k.nOperator = 2;
  k.nValue = 50;
  k.bPercent = 1;
  EXPECT_FALSE(EvalCondition(&c, k));
  other.st[ST_HP] = 50;
  EXPECT_TRUE(EvalCondition(&c, k));
  c.target = nullptr;
  EXPECT_FALSE(EvalCondition(&c, k));  // no target: fails
  // System lives: infinite lives fail the condition.
  cFlowCond life;
  life.nKind = 4;
  life.nSubject = 2;
  life.nItem = SY_LIFE;
  life.nOperator = 2;
  life.nValue = 0;
  EXPECT_TRUE(EvalCondition(&c, life));
  world.sys[SY_LIFE] = INFINITE_LIVES;
  EXPECT_FALSE(EvalCondition(&c, life));
  // Kind 5: fixed facing; kind 6: facing right, negated by operator 1.
  cFlowCond state;
  state.nKind = 5;
  state.nItem = 2;
  state.nIndex = 1;
  EXPECT_FALSE(EvalCondition(&c, state));
  c.def[DF_FIXED_FACING] = 1;
  EXPECT_TRUE(EvalCondition(&c, state));
  cFlowCond facing;
  facing.nKind = 6;
  facing.nItem = 1;
  EXPECT_FALSE(EvalCondition(&c, facing));
  facing.nOperator = 1;
  EXPECT_TRUE(EvalCondition(&c, facing));
  // Kind 7: the hero within 2 hbl horizontally.
  FakeChara heroChara;
  world.hero = &heroChara;
  heroChara.left = c.left + 40;
  cFlowCond dist;
  dist.nKind = 7;
  dist.nValue = 2;
  EXPECT_FALSE(EvalCondition(&c, dist));
  dist.nOpIndex = 8;  // + 8 pixels
  EXPECT_TRUE(EvalCondition(&c, dist));
  dist.nShape = 2;  // behind: c faces left, the hero is to the right
  EXPECT_TRUE(EvalCondition(&c, dist));
  dist.nShape = 1;
  EXPECT_FALSE(EvalCondition(&c, dist));
}

TEST_F(FlowModelTest, PauseKeepsTheFrontierAndRemainingTime) {
  defs.push_back(MakeFlow(19, {Code("C1 = 1"), Cmd(1, 1), Code("C2 = 1")}, 0, 7));
  Build();
  StartFlow(c, Run(0));
  StepFlows(c, 0);
  StepFlows(c, 0);
  StepFlows(c, 0);
  ASSERT_EQ(Run(0).nFrontier, 1);
  int remain = Run(0).cmds[1].nRemain;
  FlowOperation(c, nullptr, 2, 2, 7);  // "一時停止" by ID
  for (int i = 0; i < 20; ++i) StepFlows(c, 0);
  EXPECT_EQ(Run(0).nFrontier, 1);
  EXPECT_EQ(Run(0).cmds[1].nRemain, remain);
  EXPECT_EQ(world.common[2], 0);
  FlowOperation(c, nullptr, 3, 2, 7);  // "再開"
  for (int i = 0; i < remain + 1; ++i) StepFlows(c, 0);
  EXPECT_EQ(world.common[2], 1);
  EXPECT_FALSE(Run(0).bRunning);
}

TEST_F(FlowModelTest, FlowOperationsOnThisAndOtherFlows) {
  // Flow 0 ends every other flow, then restarts itself at once.
  defs.push_back(MakeFlow(19, {Code("C1 = C1 + 1"), Cmd(16, 0, 0, {1, 1, 0}), Cmd(16, 0, 0, {0, 0, 0})}));
  defs.push_back(MakeFlow(19, {Cmd(1, 5)}));
  Build();
  StartFlow(c, Run(1));
  StartFlow(c, Run(0));
  StepFlows(c, 0);
  StepFlows(c, 0);
  EXPECT_FALSE(Run(1).bRunning);
  EXPECT_TRUE(Run(0).bRunning);
  StepFlows(c, 0);  // "開始" on itself: from its first command again
  EXPECT_EQ(Run(0).nFrontier, 0);
  StepFlows(c, 0);
  EXPECT_EQ(world.common[1], 2);
  // "削除" removes it at the end of the step; "永久停止" keeps it from starting.
  defs.push_back(MakeFlow(0, {Cmd(16, 0, 0, {4, 0, 0})}));
  defs.push_back(MakeFlow(0, {Cmd(16, 0, 0, {5, 0, 0})}));
  c = FakeChara();
  Build();
  Frame();
  ASSERT_EQ(c.flows.runs.size(), 3u);
  EXPECT_TRUE(c.flows.runs[2].bStopped);
  Frame();
  Frame();
  EXPECT_FALSE(c.flows.runs[2].bRunning);
}

TEST_F(FlowModelTest, BeforeStartRunsItsImmediateCommandsAtOnce) {
  defs.push_back(MakeFlow(18, {Code("C1 = 1", 0, 1), Code("C2 = 1", 0, 0), Cmd(25, 0, 1, {1, 2, 3}), Code("C3 = 1", 0, 1)}));
  Build();
  FireTrigger(c, 18);
  EXPECT_EQ(world.common[1], 1);
  EXPECT_EQ(world.common[2], 0);  // a waiting command is skipped
  EXPECT_EQ(world.common[3], 1);
  EXPECT_FALSE(Run(0).bRunning);
}

TEST_F(FlowModelTest, TriedOncePerFrameUnlessSeveralAttemptsAreAllowed) {
  cFlow f = MakeFlow(0, {Code("C1 = C1 + 1")});
  f.vConds.push_back(VarCond(2, 0, 0, 1));  // S0 = 1
  defs.push_back(f);
  Build();
  ResetFrameMarks(c);
  FireTrigger(c, 0);  // tried, fails
  world.stage[0] = 1;
  FireTrigger(c, 0);
  EXPECT_FALSE(Run(0).bRunning);
  g_systemSettings.bMultiTrigger = 1;
  FireTrigger(c, 0);
  EXPECT_TRUE(Run(0).bRunning);
}

// Once every flow of a trigger was tried, firing it again in the frame does
// nothing; a flow added in the frame and the next frame's marks bring it back.
TEST_F(FlowModelTest, FlowsAddedInTheFrameAndTheNextFrameAreTriedAgain) {
  cFlow f = MakeFlow(0, {Cmd(1, 1)});
  f.vConds.push_back(VarCond(2, 0, 0, 1));  // S0 = 1
  defs.push_back(f);
  Build();
  ResetFrameMarks(c);
  FireTrigger(c, 0);  // tried, fails
  world.stage[0] = 1;
  FireTrigger(c, 0);
  EXPECT_FALSE(Run(0).bRunning);
  c.flows.addedFlows.push_back(MakeFlow(0, {Cmd(1, 1)}));
  AddFlowRun(c, c.flows.addedFlows.back(), 0);
  FireTrigger(c, 0);
  EXPECT_FALSE(Run(0).bRunning);
  EXPECT_TRUE(Run(1).bRunning);
  FireTrigger(c, 0);
  EXPECT_FALSE(Run(0).bRunning);
  ResetFrameMarks(c);
  FireTrigger(c, 0);
  EXPECT_TRUE(Run(0).bRunning);
}

TEST_F(FlowModelTest, KeySequenceWithGap) {
  // Right, then button 1.
  cFlow f = MakeFlow(0, {Code("C1 = C1 + 1")});
  f.bKeyRepeat = 1;
  f.nKeyGap = 3;
  f.vKeys.push_back(Keys({{KEY_RIGHT, 1}}));
  f.vKeys.push_back(Keys({{KEY_BUTTON1, 1}}));
  defs.push_back(f);
  Build();
  const cFlow& def = defs[0];
  auto feed = [&](std::vector<std::pair<uint16_t, uint16_t>> frames) {
    world.input.ClearHistories();
    for (auto [d, b] : frames) Input(d, b);
  };
  // Right for 3 frames, 2 empty frames, button 1: the gap of 2 is within 3.
  feed({{DIR_RIGHT, 0}, {DIR_RIGHT, 0}, {DIR_RIGHT, 0}, {0, 0}, {0, 0}, {0, 1}});
  EXPECT_TRUE(MatchKeys(def, world.input, 0));
  // The same keys in the wrong order.
  feed({{0, 1}, {0, 0}, {DIR_RIGHT, 0}});
  EXPECT_FALSE(MatchKeys(def, world.input, 0));
  // A gap longer than allowed.
  feed({{DIR_RIGHT, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 1}});
  EXPECT_FALSE(MatchKeys(def, world.input, 0));
  // Without a gap the keys must follow at once.
  defs[0].nKeyGap = 0;
  feed({{DIR_RIGHT, 0}, {DIR_RIGHT, 0}, {0, 0}, {0, 1}});
  EXPECT_FALSE(MatchKeys(defs[0], world.input, 0));
  feed({{DIR_RIGHT, 0}, {DIR_RIGHT, 0}, {0, 1}});
  EXPECT_TRUE(MatchKeys(defs[0], world.input, 0));
}

TEST_F(FlowModelTest, KeyConditionDetails) {
  cFlow f;
  world.input.ClearHistories();
  for (int i = 0; i < 4; ++i) Input(DIR_RIGHT);
  // Relative keys are mirrored for a chara facing left.
  f.vKeys.push_back(Keys({{KEY_LEFT, 1}}));
  f.vKeys[0].bRelative = 1;
  EXPECT_TRUE(MatchKeys(f, world.input, 0));
  EXPECT_FALSE(MatchKeys(f, world.input, 1));
  // Duration window: held 4 frames.
  cFlowKey& k = f.vKeys[0];
  k.bRelative = 0;
  k.vKeys[KEY_LEFT] = 0;
  k.vKeys[KEY_RIGHT] = 1;
  k.bAnyDuration = 0;
  k.nMinFrames = 1;
  k.nMaxFrames = 3;
  EXPECT_FALSE(MatchKeys(f, world.input, 1));
  k.nMaxFrames = 4;
  EXPECT_TRUE(MatchKeys(f, world.input, 1));
  // Logic: released up plus held right; "exactly one" fails when both hold.
  k.bAnyDuration = 1;
  k.vKeys[KEY_UP] = 2;
  k.nLogic = 0;
  EXPECT_TRUE(MatchKeys(f, world.input, 1));
  k.nLogic = 2;
  EXPECT_FALSE(MatchKeys(f, world.input, 1));
  k.vKeys[KEY_UP] = 1;
  EXPECT_TRUE(MatchKeys(f, world.input, 1));
  k.nLogic = 1;
  EXPECT_TRUE(MatchKeys(f, world.input, 1));
}

TEST_F(FlowModelTest, DurationRuleAndRepetitionGate) {
  world.n = 2;
  cCommand wait = Cmd(1, 2);
  wait.nDurationFactor = 1;
  c.scale = 3;
  cCommand turn = Cmd(9, 3, 0, {1});
  turn.nSound = 4;
  defs.push_back(MakeFlow(19, {wait, turn}));
  Build();
  EXPECT_EQ(Run(0).cmds[0].nDuration, (2 + 3) * 6 * 2);
  // The turn acts on its first execution and then every tenth of a second.
  c.flows.runs.clear();
  defs[0].vCommands.erase(0);
  c.def[DF_FIXED_FACING] = 1;
  Build();
  StartFlow(c, Run(0));
  int steps = 0;
  while (Run(0).bRunning && steps < 1000) {
    StepFlows(c, 0);
    ++steps;
  }
  EXPECT_EQ(steps, 3 * 6 * 2);
  EXPECT_EQ(c.sounds, (std::vector<int>{4, 4, 4}));
  EXPECT_EQ(c.facing, 1);
  // A chara whose facing is not fixed does not turn.
  c.def[DF_FIXED_FACING] = 0;
  c.facing = 0;
  c.sounds.clear();
  StartFlow(c, Run(0));
  StepFlows(c, 0);
  EXPECT_EQ(c.facing, 0);
  EXPECT_TRUE(c.sounds.empty());
}

TEST_F(FlowModelTest, ZeroDurationRunsOnceAndStatusAddRunsEverySubStep) {
  // "＋" 1 on C1 lasting a tenth of a second adds 6 × n times.
  world.n = 2;
  std::vector<int32_t> add(18, 0);
  add[0] = 1;   // variable
  add[2] = 1;   // C1
  add[5] = 1;   // "＋"
  add[7] = 1;
  defs.push_back(MakeFlow(19, {Cmd(22, 1, 0, add), Cmd(22, 0, 0, add)}));
  Build();
  StartFlow(c, Run(0));
  for (int i = 0; i < 40; ++i) StepFlows(c, 0);
  EXPECT_EQ(world.common[1], 12 + 1);
}

TEST_F(FlowModelTest, StatusOperationEdgeCases) {
  struct StatusCase {
    int op;
    int32_t start, operand;
    int32_t expected;
  };
  const StatusCase cases[] = {
      {0, 5, 9, 9},           {1, 5, 9, 14},         {2, 5, 9, -4},         {3, 500000, 3, 999999},
      {3, -500000, 3, -999999}, {4, 7, 2, 3},        {4, 7, 0, 7},          {5, 7, 3, 1},
      {5, 7, 0, 7},           {6, 50, 15, 8},        {6, -50, 15, -8},
  };
  for (const StatusCase& s : cases) {
    std::vector<int32_t> p(18, 0);
    p[0] = 1;
    p[1] = 1;  // stage variable
    p[2] = 4;
    p[5] = s.op;
    p[7] = s.operand;
    world.stage[4] = s.start;
    cCmdRun e;
    cCommand cmd = Cmd(22, 0, 0, p);
    e.pCmd = &cmd;
    ExecuteCommand(c, nullptr, e);
    EXPECT_EQ(world.stage[4], s.expected) << "op " << s.op << " " << s.start << " " << s.operand;
  }
  // hp of the target by a percentage of its maximum; a drop to 0 is reported.
  FakeChara other;
  c.target = &other;
  std::vector<int32_t> p(18, 0);
  p[3] = 1;         // target
  p[4] = ST_HP;
  p[5] = 2;         // "－"
  p[7] = 25;
  p[15] = 1;        // % of the maximum
  cCommand cmd = Cmd(22, 0, 0, p);
  cCmdRun e;
  e.pCmd = &cmd;
  ExecuteCommand(c, nullptr, e);
  EXPECT_EQ(other.st[ST_HP], 25);
  ExecuteCommand(c, nullptr, e);
  EXPECT_EQ(other.st[ST_HP], 0);
  EXPECT_EQ(world.deaths.size(), 1u);
}

TEST_F(FlowModelTest, TargetSettingNearestOnScreenFirst) {
  FakeChara a, b, d;
  a.left = c.left + 300;
  b.left = c.left + 100;
  d.left = c.left + 50;
  d.dying = true;
  world.forces[2] = {&a, &b, &d};
  cCommand cmd = Cmd(21, 0, 0, {2, 2, 0, 1, 1, 0, 0, 0, 0, 0});
  cCmdRun e;
  e.pCmd = &cmd;
  ExecuteCommand(c, nullptr, e);
  EXPECT_EQ(c.target, &b);
  // By chara ID.
  a.st[ST_CID] = 9;
  cCommand byId = Cmd(21, 0, 0, {3, 2, 0, 0, 0, 0, 0, 0, 1, 9});
  e.pCmd = &byId;
  ExecuteCommand(c, nullptr, e);
  EXPECT_EQ(c.target, &a);
  // Nothing found: no target.
  cCommand none = Cmd(21, 0, 0, {3, 2, 0, 0, 0, 0, 0, 0, 1, 42});
  e.pCmd = &none;
  ExecuteCommand(c, nullptr, e);
  EXPECT_EQ(c.target, nullptr);
}

TEST_F(FlowModelTest, StageClearAndItsInvalidPath) {
  g_gameRecord.SetDefaults();
  cCommand clear = Cmd(17, 0, 0, {2, 0, 0, 0, 0, 1, 4, 5, 2});
  cCmdRun e;
  e.pCmd = &clear;
  FakeChara heroChara;
  heroChara.facing = 1;
  world.hero = &heroChara;
  EXPECT_EQ(ExecuteCommand(c, nullptr, e), 0);
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0], "ステージファイル  が不正です。\nステージファイルとして認識できません。");
  EXPECT_EQ(world.endRequest, 0);
  clear.szText = "stage\\next";
  EXPECT_EQ(ExecuteCommand(c, nullptr, e), 1);
  EXPECT_EQ(world.endRequest, 1);
  EXPECT_EQ(world.clearMode, 2);
  EXPECT_EQ(g_gameRecord.bEntryOverride, 1);
  EXPECT_EQ(g_gameRecord.nEntryX, 4);
  EXPECT_EQ(g_gameRecord.nEntryMode, 1);  // the hero's facing at the clear
  g_gameRecord.SetDefaults();
}

TEST_F(FlowModelTest, ItemEffectsRunAtOnceAndAddFlowsAfterTheStep) {
  FakeChara heroChara;
  heroChara.hero = heroChara.player = true;
  cGuardedVector<cCommand> effects;
  cCommand code = Code("C1 = 5");
  code.bItemFlag = 1;
  code.nKind = 36 - 15;
  effects.push_back(code);
  cCommand add = Cmd(1, 0, 0, {0, 0, 0});  // item kind 1 = "フローの操作"
  add.bItemFlag = 1;
  add.vFlows.push_back(MakeFlow(19, {Code("C2 = 1")}));
  effects.push_back(add);
  heroChara.flows.bStepping = 1;  // while the hero's flows run the addition waits
  EXPECT_EQ(RunItemEffects(heroChara, effects), 0);
  EXPECT_EQ(world.common[1], 5);
  EXPECT_TRUE(heroChara.flows.runs.empty());
  heroChara.flows.bStepping = 0;
  ApplyPendingFlowAdds(heroChara);
  ASSERT_EQ(heroChara.flows.runs.size(), 1u);
  // An effect that empties the hero's life ends the list with 2.
  cGuardedVector<cCommand> deadly;
  cCommand kill = Code("hp = 0");
  kill.bItemFlag = 1;
  kill.nKind = 21;
  deadly.push_back(kill);
  deadly.push_back(code);
  world.common[1] = 0;
  EXPECT_EQ(RunItemEffects(heroChara, deadly), 2);
  EXPECT_EQ(world.common[1], 0);
}

TEST_F(FlowModelTest, OverlaysBelongToTheirFlow) {
  cCommand withAnime = Cmd(1, 1);
  withAnime.nAnime = 3;
  defs.push_back(MakeFlow(19, {withAnime, Cmd(27, 0, 0, {5})}));
  Build();
  StartFlow(c, Run(0));
  StepFlows(c, 0);
  ASSERT_EQ(c.overlays.size(), 1u);
  EXPECT_EQ(c.overlays[0].first, 3);
  FlowOperation(c, nullptr, 1, 1, 0);  // "終了" on every flow
  EXPECT_TRUE(c.overlays.empty());
}

}  // namespace
}  // namespace k4test
