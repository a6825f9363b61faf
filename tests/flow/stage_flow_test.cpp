// Flows on the real stage scene: the hero walks and jumps through its own flows
// with key conditions, an enemy walks and turns at walls, contact with a goal
// clears the stage.
#include <gtest/gtest.h>

#include "flow/flow_run.h"
#include "flow/flow_stage.h"
#include "stage/stage_fixture.h"

namespace k4test {
namespace {

using namespace k4;

cCommand MoveCmd(int kind, int duration, int direction, int speed) {
  cCommand c;
  c.nKind = static_cast<uint8_t>(kind);
  c.nDurationBase = static_cast<int16_t>(duration);
  c.pMove = std::make_shared<cEdMove>();
  c.pMove->nDirection = static_cast<uint8_t>(direction);
  c.pMove->nSpeedBase = static_cast<int16_t>(speed);
  return c;
}

cFlowKey HeldKey(int slot) {
  cFlowKey k;
  k.bAnyDuration = 1;
  k.vKeys.resize(19, 0);
  k.vKeys[slot] = 1;
  return k;
}

cFlow KeyFlow(int slot, cCommand cmd, int repeat, int group) {
  cFlow f;
  f.nTrigger = 0;
  f.nGroup = static_cast<uint8_t>(group);
  f.bKeyRepeat = static_cast<uint8_t>(repeat);
  f.vKeys.push_back(HeldKey(slot));
  f.vCommands.push_back(std::move(cmd));
  return f;
}

class StageFlowTest : public StageTest {
 protected:
  void SetUp() override {
    StageTest::SetUp();
    InstallFlowRuntime();
  }
  // The hero's flows: walk left / right at 3 px per frame while the key is
  // held (direction slots 1 and 2), jump 3 hbl on button 1 (slot 11).
  static void GiveHeroFlows(cCharaData& hero) {
    hero.vFlows.push_back(KeyFlow(2, MoveCmd(2, 0, 3, 30), 1, 1));
    hero.vFlows.push_back(KeyFlow(1, MoveCmd(2, 0, 2, 30), 1, 2));
    cCommand jump;
    jump.nKind = 10;
    for (int32_t p : {1, 0, 3, 0, 0}) jump.vParams.push_back(p);
    hero.vFlows.push_back(KeyFlow(11, jump, 0, 3));
  }
  static cCharaData* Find(cStageData& s, int op, int force) {
    for (cCharaData& c : s.vCharas)
      if (c.nOperator == op && c.nForce == force) return &c;
    return nullptr;
  }
};

TEST_F(StageFlowTest, HeroWalksAndJumpsThroughItsFlows) {
  cStageData data = MakeStage({
      "....................",
      "....................",
      "..H.................",
      "####################",
  });
  GiveHeroFlows(*Find(data, 0, 0));
  cStage& s = Start(data);
  cHero& h = s.Hero();
  ASSERT_TRUE(RunUntil([&] { return h.contactD == 1; }, 60));
  double x0 = h.left;
  for (int i = 0; i < 10; ++i) Frame(DIR_RIGHT);
  EXPECT_NEAR(h.left - x0, 30, 1e-6);
  EXPECT_EQ(h.direction, 1);
  x0 = h.left;
  for (int i = 0; i < 5; ++i) Frame(DIR_LEFT);
  EXPECT_NEAR(h.left - x0, -15, 1e-6);
  EXPECT_EQ(h.direction, 0);
  x0 = h.left;
  for (int i = 0; i < 5; ++i) Frame();
  EXPECT_EQ(h.left, x0);
  // Jump: the hero rises and comes back to the floor.
  double floorTop = h.top;
  Frame(0, 1);
  double highest = h.top;
  for (int i = 0; i < 60; ++i) {
    Frame(0, 1);
    highest = std::min(highest, h.top);
  }
  EXPECT_LT(highest, floorTop - 16);
  EXPECT_EQ(h.top, floorTop);
}

TEST_F(StageFlowTest, EnemyWalksAndTurnsAtWalls) {
  cStageData data = MakeStage({
      "....................",
      "#...E....#.....H....",
      "#........#..........",
      "####################",
  });
  cCharaData* enemy = Find(data, 1, 1);
  ASSERT_NE(enemy, nullptr);
  cFlow walk;
  walk.nTrigger = 0;
  walk.vCommands.push_back(MoveCmd(3, 1, 0, 20));
  enemy->vFlows.push_back(walk);
  cStage& s = Start(data);
  ASSERT_FALSE(s.charas.empty());
  cStageChara& e = *s.charas.front();
  int turns = 0;
  int lastDir = e.direction;
  double minLeft = e.left, maxRight = e.right;
  for (int i = 0; i < 600; ++i) {
    Frame();
    if (e.direction != lastDir) ++turns;
    lastDir = e.direction;
    minLeft = std::min(minLeft, e.left);
    maxRight = std::max(maxRight, e.right);
  }
  EXPECT_GE(turns, 2);
  // It stays between the walls of cells 0 and 9 (grid columns 10 and 19).
  EXPECT_GE(minLeft, 11 * 32);
  EXPECT_LT(maxRight, 19 * 32);
}

TEST_F(StageFlowTest, ContactWithTheGoalClearsTheStage) {
  cStageData data = MakeStage({
      "....................",
      "..H.E...............",
      "####################",
  });
  GiveHeroFlows(*Find(data, 0, 0));
  cCharaData* goal = Find(data, 1, 1);
  ASSERT_NE(goal, nullptr);
  cFlow clear;
  clear.nTrigger = 4;  // "キャラに当たった時"
  cCommand cmd;
  cmd.nKind = 17;
  cmd.vParams.resize(9, 0);
  clear.vCommands.push_back(cmd);
  goal->vFlows.push_back(clear);
  cStage& s = Start(data);
  s.nextPart = -1;
  ASSERT_TRUE(RunUntil([&] { return s.phase == PHASE_CLEAR; }, 300, DIR_RIGHT));
  // "次のステージへ": the part after this one.
  EXPECT_EQ(s.nextPart, g_gameRecord.nPartNo + 1);
  EXPECT_EQ(s.nextStagePath, "");
}

TEST_F(StageFlowTest, CodeAndConditionsSeeTheStage) {
  cStageData data = MakeStage({
      "..........",
      "..H.......",
      "##########",
  });
  cCharaData* hero = Find(data, 0, 0);
  // Before the start: S1 = 5. Always: while S1 < 8 add one (one start per frame).
  cFlow before;
  before.nTrigger = 18;
  cCommand code;
  code.nKind = 36;
  code.nWaitMode = 1;
  code.szText = "S1 = 5";
  before.vCommands.push_back(code);
  hero->vFlows.push_back(before);
  cFlow count;
  count.nTrigger = 0;
  cFlowCond k;
  k.nKind = 2;
  k.nIndex = 1;
  k.nOperator = 5;
  k.nValue = 8;
  count.vConds.push_back(k);
  code.szText = "S1 = S1 + 1";
  code.nWaitMode = 0;
  count.vCommands.push_back(code);
  hero->vFlows.push_back(count);
  cStage& s = Start(data);
  EXPECT_EQ(s.stageVariables[1], 5);
  for (int i = 0; i < 10; ++i) Frame();
  EXPECT_EQ(s.stageVariables[1], 8);
}

}  // namespace
}  // namespace k4test
