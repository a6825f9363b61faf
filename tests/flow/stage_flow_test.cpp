// Flows on the real stage scene: the hero walks and jumps through its own flows
// with key conditions, an enemy walks and turns at walls, contact with a goal
// clears the stage.
#include <gtest/gtest.h>

#include "flow/flow_run.h"
#include "flow/flow_stage.h"
#include "base/sjis.h"
#include "data/database.h"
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

// Durations scale with the chara's size at creation: (base + factor × k) × 6 × n.
TEST_F(StageFlowTest, DurationsUseTheScaleValue) {
  struct cCase {
    int scale, base, factor, hitLevel, expected;
  } cases[] = {
      {1, 2, 0, 1, 12}, {1, 1, 1, 1, 12}, {2, 1, 1, 1, 18}, {3, 0, 2, 2, 72}, {2, 4, -1, 1, 12},
  };
  for (const cCase& k : cases) {
    cStageData data = MakeStage({"..........", "..H.E.....", "##########"}, k.hitLevel);
    cCharaData* enemy = Find(data, 1, 1);
    enemy->nScale = static_cast<uint8_t>(k.scale);
    cFlow f;
    f.nTrigger = 19;
    cCommand wait;
    wait.nKind = 1;
    wait.nDurationBase = static_cast<int16_t>(k.base);
    wait.nDurationFactor = static_cast<int16_t>(k.factor);
    f.vCommands.push_back(wait);
    enemy->vFlows.push_back(f);
    cStage& s = Start(data);
    ASSERT_FALSE(s.charas.empty());
    ASSERT_EQ(s.charas.front()->flows->runs.size(), 1u);
    EXPECT_EQ(s.charas.front()->flows->runs[0].cmds[0].nDuration, k.expected)
        << "scale " << k.scale << " base " << k.base << " factor " << k.factor;
  }
}

// A walker turns at a block chara as it does at a wall.
TEST_F(StageFlowTest, WalkerTurnsAtABlockChara) {
  cStageData data = MakeStage({
      "....................",
      "#...E......B.....H..",
      "####################",
  });
  cCharaData* enemy = Find(data, 1, 1);
  for (cCharaData& c : data.vCharas)
    if (c.bBlockChara) enemy = &c == enemy ? nullptr : enemy;
  ASSERT_NE(enemy, nullptr);
  enemy->nFacing = 1;
  cFlow walk;
  walk.nTrigger = 0;
  walk.vCommands.push_back(MoveCmd(3, 1, 0, 20));
  enemy->vFlows.push_back(walk);
  cStage& s = Start(data);
  cStageChara* e = nullptr;
  cStageChara* b = nullptr;
  for (auto& up : s.charas) (up->isBlockChara ? b : e) = up.get();
  ASSERT_TRUE(e && b);
  ASSERT_EQ(e->direction, 1);
  double maxRight = e->right;
  ASSERT_TRUE(RunUntil([&] {
    maxRight = std::max(maxRight, e->right);
    return e->direction == 0;
  }, 300));
  EXPECT_LT(maxRight, b->left);
  for (int i = 0; i < 30; ++i) Frame();
  EXPECT_LT(e->right, b->left - 20);  // walking away to the left
}

// The target command keeps the follower lists; a chara that goes away leaves them.
TEST_F(StageFlowTest, FollowerListsFollowTheTargets) {
  cStageData data = MakeStage({
      "....................",
      "..H...E....E........",
      "####################",
  });
  auto targetFlow = [](int choice, int trigger) {
    cFlow f;
    f.nTrigger = static_cast<uint8_t>(trigger);
    cCommand t;
    t.nKind = 21;
    t.vParams.resize(10, 0);
    t.vParams[0] = choice;
    t.nWaitMode = trigger == 18 ? 1 : 0;  // before the start only non-waiting commands run
    f.vCommands.push_back(t);
    return f;
  };
  for (cCharaData& c : data.vCharas)
    if (c.nOperator == 1) c.vFlows.push_back(targetFlow(0, 18));  // before the start: the hero
  // The second enemy turns to itself on its flow 19.
  data.vCharas[2].vFlows.push_back(targetFlow(1, 19));
  cCommand vanish;
  vanish.nKind = 23;
  vanish.vParams = {0, 0, 1};
  cFlow gone;
  gone.nTrigger = 19;
  gone.vCommands.push_back(vanish);
  data.vCharas[1].vFlows.push_back(gone);
  cStage& s = Start(data);
  ASSERT_EQ(s.charas.size(), 2u);
  cStageChara& a = *s.charas.front();
  cStageChara& b = *s.charas.back();
  EXPECT_EQ(a.target, &s.Hero());
  EXPECT_EQ(b.target, &s.Hero());
  EXPECT_EQ(FollowerCount(s.Hero()), 2);
  StartFlow(*FlowCharaOf(&b), b.flows->runs[1]);
  Frame();
  EXPECT_EQ(b.target, &b);
  EXPECT_EQ(FollowerCount(s.Hero()), 1);
  EXPECT_EQ(FollowerCount(b), 1);
  StartFlow(*FlowCharaOf(&a), a.flows->runs[1]);
  for (int i = 0; i < 3; ++i) Frame();
  EXPECT_EQ(s.charas.size(), 1u);  // vanished and swept
  EXPECT_EQ(FollowerCount(s.Hero()), 0);
}

// Item get runs the effects of an item of the stage's palette on the hero.
TEST_F(StageFlowTest, ItemGetRunsTheItemsEffects) {
  cStageData data = MakeStage({"..........", "..H.......", "##########"});
  data.vItemPalette.resize(2);
  cCommand effect;
  effect.bItemFlag = 1;
  effect.nKind = 36 - 15;  // "コードの実行"
  effect.szText = "S3 = S3 + 4";
  data.vItemPalette[1].vEffects.push_back(effect);
  effect.szText = "my.hp = my.hp - 3";
  data.vItemPalette[1].vEffects.push_back(effect);
  cFlow give;
  give.nTrigger = 19;
  cCommand get;
  get.nKind = 24;
  get.vParams = {1, 1};
  give.vCommands.push_back(get);
  Find(data, 0, 0)->vFlows.push_back(give);
  cStage& s = Start(data);
  StartFlow(*FlowCharaOf(&s.Hero()), s.Hero().flows->runs[0]);
  Frame();
  EXPECT_EQ(s.stageVariables[3], 4);
  EXPECT_EQ(s.Hero().hp, 7);
}

// Where the clear command leads: the part number and path left on the stage.
TEST_F(StageFlowTest, ClearLeavesTheNextPart) {
  struct cCase {
    int mode, number;
    const char* text;
    int part;           // expected next part (nPartNo is 3)
    const char* path;
    bool clears;
  } cases[] = {
      {0, 9, "", 4, "", true},          // "次のステージへ"
      {1, 9, "", 9, "", true},          // "番号で指定"
      {2, 9, "stg4\\b", 3, "stg4\\b.", true},  // "パスで指定"
      {3, 9, "", 0, "", true},          // "ワールドクリア"
      {2, 9, "", -1, "", false},        // an empty path is refused with a message
  };
  for (const cCase& k : cases) {
    cStageData data = MakeStage({"..........", "..H.......", "##########"});
    cFlow f;
    f.nTrigger = 0;
    cCommand clear;
    clear.nKind = 17;
    clear.vParams.resize(9, 0);
    clear.vParams[0] = k.mode;
    clear.vParams[1] = k.number;
    clear.szText = k.text;
    f.vCommands.push_back(clear);
    Find(data, 0, 0)->vFlows.push_back(f);
    g_gameRecord.nPartNo = 3;
    cStage& s = Start(data);
    s.nextPart = -1;
    EXPECT_EQ(RunUntil([&] { return s.phase == PHASE_CLEAR; }, 3), k.clears) << "mode " << k.mode;
    EXPECT_EQ(s.nextPart, k.part) << "mode " << k.mode;
    EXPECT_EQ(s.nextStagePath, k.path) << "mode " << k.mode;
  }
  EXPECT_NE(Report().find(SJ("ステージファイル  が不正です。")), std::string::npos);
}

// Animation overlays: a command's animation plays over the chara while it runs
// and goes when its sequence has finished or its flow ends.
TEST_F(StageFlowTest, OverlaysPlayAndEnd) {
  cGuardedVector<cGuardedVector<cTimelineStep>> saved = g_db.vAnimeTimelines;
  g_db.vAnimeTimelines.clear();
  g_db.vAnimeTimelines.resize(3);
  g_db.vAnimeTimelines[1].push_back({7, 2, 0});
  g_db.vAnimeTimelines[1].push_back({8, 2, 0});
  g_db.vAnimeTimelines[1].push_back({TIMELINE_LOOP, 0, 0});
  g_db.vAnimeTimelines[2].push_back({5, 1000, 0});
  cStageData data = MakeStage({"..........", "..H.......", "##########"});
  cFlow f;
  f.nTrigger = 19;
  cCommand anime;  // "アニメの実行" of the short sequence, then a long wait
  anime.nKind = 27;
  anime.nWaitMode = 1;
  anime.vParams = {1};
  f.vCommands.push_back(anime);
  cCommand wait;
  wait.nKind = 1;
  wait.nDurationBase = 100;
  wait.nAnime = 2;  // the wait's own animation
  f.vCommands.push_back(wait);
  Find(data, 0, 0)->vFlows.push_back(f);
  cStage& s = Start(data);
  cHero& h = s.Hero();
  int a = 0, p = 0;
  EXPECT_FALSE(FlowOverlayPattern(h, a, p));
  StartFlow(*FlowCharaOf(&h), h.flows->runs[0]);
  Frame();
  ASSERT_TRUE(FlowOverlayPattern(h, a, p));
  EXPECT_EQ(a, 2);  // the newest
  EXPECT_EQ(h.flows->overlays.size(), 2u);
  for (int i = 0; i < 10; ++i) Frame();
  EXPECT_EQ(h.flows->overlays.size(), 1u);  // the short one has finished
  FlowOperation(*FlowCharaOf(&h), nullptr, 2, 2, 0);  // "一時停止" by ID 0: nothing
  FlowOperation(*FlowCharaOf(&h), nullptr, 1, 1, 0);  // "終了" of every flow
  EXPECT_FALSE(FlowOverlayPattern(h, a, p));
  g_db.vAnimeTimelines = saved;
}

}  // namespace
}  // namespace k4test
