// Items and summons on the real stage scene with the flow runtime: pick-ups of
// the three get kinds, items whose commands kill the hero, carried items, and
// block, chara and item summons.
#include <gtest/gtest.h>

#include "data/common_palette.h"
#include "flow/flow_run.h"
#include "flow/flow_stage.h"
#include "stage/item.h"
#include "stage/stage_fixture.h"
#include "stage/summon.h"

namespace k4test {
namespace {

using namespace k4;

// An item-effect status operation: operator op with constant v on the system
// status sys (subject 2) or, with sys < 0, on the hero's status -sys.
cCommand StatusEffect(int sys, int op, int v) {
  cCommand c;
  c.bItemFlag = 1;
  c.nKind = 22 - 15;
  c.vParams.resize(18, 0);
  if (sys >= 0) {
    c.vParams[3] = 2;
    c.vParams[4] = sys;
  } else {
    c.vParams[3] = 0;
    c.vParams[4] = -sys;
  }
  c.vParams[5] = op;
  c.vParams[7] = v;
  return c;
}
constexpr int kScore = 3;        // system status "スコア"
constexpr int kLives = 4;        // system status "残り人数"
constexpr int kHeroHp = -1;      // the hero's hp
constexpr int kAdd = 1, kSet = 0;

cItemData Item(int x, int y, int getKind, std::vector<cCommand> effects) {
  cItemData d;
  d.nX = static_cast<int16_t>(x);
  d.nY = static_cast<int16_t>(y);
  d.nGetKind = static_cast<uint8_t>(getKind);
  d.nScale = 1;
  d.nGraphic = 1;
  for (auto& c : effects) d.vEffects.push_back(c);
  return d;
}

// A flow of the hero that adds 1 to stage variable 0 when it touches an item.
cFlow CountItemHits() {
  cFlow f;
  f.nTrigger = TRIG_ITEM_HIT;
  cCommand c;
  c.nKind = 22;
  c.vParams.resize(18, 0);
  c.vParams[0] = 1;  // a variable
  c.vParams[1] = 1;  // of the stage
  c.vParams[5] = kAdd;
  c.vParams[7] = 1;
  f.vCommands.push_back(c);
  return f;
}

class ItemTest : public StageTest {
 protected:
  void SetUp() override {
    StageTest::SetUp();
    InstallFlowRuntime();
    InstallStageItems();
    g_gameRecord.nStageScore = 0;
    g_commonPalette = cCommonPalette{};
  }
  void TearDown() override {
    g_stageDrawHooks = cStageDrawHooks{};
    g_commonPalette = cCommonPalette{};
    StageTest::TearDown();
  }
  static cCharaData* Hero(cStageData& s) {
    for (cCharaData& c : s.vCharas)
      if (c.nOperator == 0) return &c;
    return nullptr;
  }
  int Items() const {
    int n = 0;
    for (const auto& it : stage->itemList.items) n += it->removed ? 0 : 1;
    return n;
  }
  // Puts the hero's box `cells` cells to the right of where it is (same height).
  void MoveHero(double dx) {
    cHero& h = stage->Hero();
    h.left += dx;
    h.RefreshAll();
  }
  // Lets the hero settle on the floor.
  void Settle() { ASSERT_TRUE(RunUntil([&] { return stage->Hero().contactD == 1; }, 60)); }
};

// Floor on row 3, the hero on column 2; items are put on row 2.
const std::vector<std::string> kFloor = {
    "............",
    "............",
    "..H.........",
    "############",
};

TEST_F(ItemTest, GetKindsDecideHowOftenAnItemIsTaken) {
  struct Case {
    int getKind;
    int expectedScore;    // after: onto it, stay, leave, come back
    int expectedHits;     // trigger "アイテムに当たった時" fired at least this often
    bool remains;         // the item is still in the stage at the end
  };
  const Case cases[] = {
      {ITEM_GET_ONCE, 10, 1, false},
      {ITEM_GET_AGAIN, 20, 2, true},
      {ITEM_GET_NEVER, 0, 0, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.getKind);
    cStageData data = MakeStage(kFloor);
    Hero(data)->vFlows.push_back(CountItemHits());
    data.vItems.push_back(Item(6, 2, k.getKind, {StatusEffect(kScore, kAdd, 10)}));
    cStage& s = Start(data);
    ASSERT_EQ(Items(), 1);
    Settle();
    EXPECT_EQ(g_gameRecord.nStageScore, 0);
    // Onto the item and stay there for a while.
    MoveHero(4 * 32);
    for (int i = 0; i < 10; ++i) Frame();
    EXPECT_EQ(g_gameRecord.nStageScore, k.getKind == ITEM_GET_NEVER ? 0 : 10);
    // Away, then back onto it.
    MoveHero(-4 * 32);
    for (int i = 0; i < 3; ++i) Frame();
    MoveHero(4 * 32);
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_EQ(g_gameRecord.nStageScore, k.expectedScore);
    EXPECT_EQ(Items(), k.remains ? 1 : 0);
    if (k.expectedHits == 0) {
      EXPECT_EQ(s.stageVariables[0], 0);
    } else {
      EXPECT_GE(s.stageVariables[0], k.expectedHits);
    }
  }
}

TEST_F(ItemTest, ItemThatKillsTheHeroEndsThePickUpPass) {
  cStageData data = MakeStage(kFloor);
  // Two items on the same cell: the first empties the hero's HP, the second
  // would add score.
  data.vItems.push_back(Item(2, 2, ITEM_GET_ONCE, {StatusEffect(kHeroHp, kSet, 0), StatusEffect(kScore, kAdd, 5)}));
  data.vItems.push_back(Item(2, 2, ITEM_GET_ONCE, {StatusEffect(kScore, kAdd, 100)}));
  cStage& s = Start(data);
  Frame();
  EXPECT_TRUE(s.Hero().dying);
  EXPECT_EQ(s.Hero().hp, 0);
  // The list stopped at the death and the pass at the first item.
  EXPECT_EQ(g_gameRecord.nStageScore, 0);
  EXPECT_EQ(Items(), 1);
}

TEST_F(ItemTest, ExtraLifeAddsALifeUnlessTheyAreInfinite) {
  for (int lives : {2, LIVES_INFINITE}) {
    SCOPED_TRACE(lives);
    cStageData data = MakeStage(kFloor);
    data.vItems.push_back(Item(2, 2, ITEM_GET_ONCE, {StatusEffect(kLives, kAdd, 1)}));
    Start(data);
    g_gameRecord.nLives = lives;
    Frame();
    EXPECT_EQ(g_gameRecord.nLives, lives == LIVES_INFINITE ? LIVES_INFINITE : lives + 1);
  }
}

TEST_F(ItemTest, PickUpShowsTheNoticeAndPlaysTheSound) {
  cStageData data = MakeStage(kFloor);
  cItemData d = Item(2, 2, ITEM_GET_ONCE, {});
  d.bNotice = 1;
  d.nSound = 4;
  d.nGraphic = 7;
  data.vItems.push_back(d);
  cStage& s = Start(data);
  Frame();
  EXPECT_EQ(Items(), 0);
  ASSERT_EQ(s.hud.messageList.size(), 1u);
  const auto* n = dynamic_cast<const cNotice*>(s.hud.messageList.front().get());
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->kind, NOTICE_PICKUP);
  EXPECT_EQ(n->graphic, 7);
  EXPECT_NE(std::find(sounds.begin(), sounds.end(), 4 + 16), sounds.end());
}

TEST_F(ItemTest, ConditionsLifetimeAndPlacementOutsideTheGrid) {
  cStageData data = MakeStage(kFloor);
  cItemData hidden = Item(6, 2, ITEM_GET_ONCE, {StatusEffect(kScore, kAdd, 1)});
  cFlowCond never;  // "ステータス条件2" on "消滅": never holds
  never.nKind = 5;
  hidden.vConds.push_back(never);
  data.vItems.push_back(hidden);
  cItemData outside = Item(-20, 2, ITEM_GET_ONCE, {});
  data.vItems.push_back(outside);
  cStage& s = Start(data);
  EXPECT_EQ(Items(), 1);  // the one outside the grid is not created
  const cItemData* none = nullptr;
  EXPECT_EQ(ItemDefinition(s, ITEM_LIST_STAGE, 0), none);
  EXPECT_EQ(ItemDefinition(s, ITEM_LIST_STAGE, 99), none);
  // A summoned item with a lifetime of 0.2 s is gone after 12 × n sub-steps.
  cEdShot e;
  e.nS36 = 1;
  e.nS35 = 2;
  cItem* it = SummonItemAt(s, Item(0, 0, ITEM_GET_NEVER, {}), e, 10 * 32.0 + 8 * 32, 10 * 32.0);
  ASSERT_NE(it, nullptr);
  EXPECT_EQ(it->lifetime, 12 * s.n);
  EXPECT_EQ(Items(), 2);
  for (int i = 0; i < 14; ++i) Frame();
  EXPECT_EQ(Items(), 1);
}

TEST_F(ItemTest, CarriedItemIsGivenToTheHeroWhenItsCharaDies) {
  cStageData data = MakeStage({
      "............",
      "............",
      "..H.....E...",
      "############",
  });
  data.vItems.push_back(Item(8, 1, ITEM_GET_ONCE, {StatusEffect(kScore, kAdd, 50)}));
  for (cCharaData& c : data.vCharas)
    if (c.nOperator == 1) c.nCarriedItem = 1;
  cStage& s = Start(data);
  EXPECT_EQ(Items(), 0);  // carried, not placed
  ASSERT_EQ(s.charas.size(), 1u);
  cStageChara& e = *s.charas.front();
  EXPECT_EQ(e.CarriedItem(), 1);
  Frame();
  e.hp = 0;
  s.removalPending = 1;
  Frame();
  EXPECT_EQ(g_gameRecord.nStageScore, 50);
  EXPECT_TRUE(s.charas.empty());
  for (int i = 0; i < 5; ++i) Frame();
  EXPECT_EQ(g_gameRecord.nStageScore, 50);  // given once
}

TEST_F(ItemTest, BlockItemUnderTheHero) {
  cStageData data = MakeStage(kFloor);
  data.vItemPalette[1] = Item(0, 0, ITEM_GET_ONCE, {StatusEffect(kScore, kAdd, 3)});
  for (cBlockData& b : data.vBlocks)
    if (b.nX == 2) {
      b.nItemTable = ITEM_LIST_STAGE;
      b.nItemIndex = 1;
    }
  Start(data);
  Settle();
  Frame();
  EXPECT_EQ(g_gameRecord.nStageScore, 3);
}

// --- block summons ----------------------------------------------------------

cBlockData SolidBlock() {
  cBlockData b;
  b.nGraphic = 1;
  b.nProperty = 1;
  b.nPassForce = 255;
  return b;
}

TEST_F(ItemTest, ToggleChangesACellOncePerExecution) {
  cStage& s = Start(MakeStage(kFloor));
  const cBlockData block = SolidBlock();
  const double x = (GRID_MARGIN + 8) * 32.0, y = (GRID_MARGIN + 1) * 32.0;
  const int index = s.grid.IndexOfCell(GRID_MARGIN + 8, GRID_MARGIN + 1);
  std::vector<int> toggled;
  // Two positions of one volley in the same cell.
  EXPECT_TRUE(SummonBlockAt(s, &block, x, y, BLOCK_SUMMON_TOGGLE, false, false, toggled));
  EXPECT_FALSE(SummonBlockAt(s, &block, x + 10, y - 5, BLOCK_SUMMON_TOGGLE, false, false, toggled));
  EXPECT_EQ(s.grid.At(index).graphic, 1);
  EXPECT_EQ(s.grid.PropertyFor(index, 0), 1);
  // The next execution toggles it back; erasing leaves the empty block.
  toggled.clear();
  EXPECT_TRUE(SummonBlockAt(s, &block, x, y, BLOCK_SUMMON_TOGGLE, false, false, toggled));
  EXPECT_EQ(s.grid.At(index).graphic, 0);
  EXPECT_EQ(s.grid.PropertyFor(index, 0), 0);
  toggled.clear();
  EXPECT_TRUE(SummonBlockAt(s, &block, x, y, BLOCK_SUMMON_PUT, false, false, toggled));
  EXPECT_TRUE(SummonBlockAt(s, nullptr, x, y, BLOCK_SUMMON_ERASE, false, false, toggled));
  EXPECT_EQ(s.grid.PropertyFor(index, 0), 0);
  // Outside the grid nothing happens.
  EXPECT_FALSE(SummonBlockAt(s, &block, -100, y, BLOCK_SUMMON_PUT, false, false, toggled));
}

TEST_F(ItemTest, BlockSummonOverTheHeroOrAChara) {
  struct Case {
    bool onHero;           // summoned on the hero's cell, else on the enemy's
    bool refuseHero, refuseChara;
    bool changed;
  };
  const Case cases[] = {
      {true, true, false, false}, {true, false, true, true},
      {false, false, true, false}, {false, true, false, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message() << k.onHero << k.refuseHero << k.refuseChara);
    cStage& s = Start(MakeStage({
        "............",
        "............",
        "..H.....E...",
        "############",
    }));
    Settle();
    cChara& who = k.onHero ? static_cast<cChara&>(s.Hero()) : *s.charas.front();
    const int cx = static_cast<int>(who.CentreX()) >> 5, cy = static_cast<int>(who.CentreY()) >> 5;
    const int index = s.grid.IndexOfCell(cx, cy);
    const cBlockData block = SolidBlock();
    std::vector<int> toggled;
    who.invincibleTimer = 0;
    EXPECT_EQ(SummonBlockAt(s, &block, cx * 32.0, cy * 32.0, BLOCK_SUMMON_PUT, k.refuseHero, k.refuseChara, toggled),
              k.changed);
    EXPECT_EQ(s.grid.PropertyFor(index, 5), k.changed ? 1 : 0);
    EXPECT_EQ(s.grid.At(index).graphic, k.changed ? 1 : 0);
    EXPECT_EQ(who.invincibleTimer, k.changed ? 2 : 0);
  }
}

TEST_F(ItemTest, ProtectedCellsAreNotChanged) {
  cStageData data = MakeStage(kFloor);
  for (cBlockData& b : data.vBlocks) b.bSummonProof = 1;
  cStage& s = Start(data);
  const int index = s.grid.IndexOfCell(GRID_MARGIN + 5, GRID_MARGIN + 3);
  std::vector<int> toggled;
  EXPECT_FALSE(SummonBlockAt(s, nullptr, (GRID_MARGIN + 5) * 32.0, (GRID_MARGIN + 3) * 32.0, BLOCK_SUMMON_ERASE, false,
                             false, toggled));
  EXPECT_EQ(s.grid.PropertyFor(index, 0), 1);
}

TEST_F(ItemTest, HeroStandsOnASummonedBlock) {
  // The hero falls into a pit; a block summoned under it catches it.
  cStageData data = MakeStage({
      "..H.........",
      "............",
      "............",
      "............",
      "............",
      "............",
      "##.#########",
  });
  cStage& s = Start(data);
  const cBlockData block = SolidBlock();
  std::vector<int> toggled;
  ASSERT_TRUE(SummonBlockAt(s, &block, (GRID_MARGIN + 2) * 32.0, (GRID_MARGIN + 3) * 32.0, BLOCK_SUMMON_PUT, false,
                            false, toggled));
  ASSERT_TRUE(RunUntil([&] { return s.Hero().contactD == 1; }, 120));
  for (int i = 0; i < 10; ++i) Frame();
  EXPECT_FALSE(s.Hero().dying);
  EXPECT_EQ(s.Hero().bottom, (GRID_MARGIN + 3) * 32.0 - 1);
}

// --- summon commands -------------------------------------------------------------

// A summon command of kind `kind` lasting `tenths`: one object per act, placed
// in front of the firer (formation "直進A", forward).
cCommand SummonCommand(int kind, int tenths, int list, int index) {
  cCommand c;
  c.nKind = static_cast<uint8_t>(kind);
  c.nDurationBase = static_cast<int16_t>(tenths);
  c.pShot = std::make_shared<cEdShot>();
  c.pShot->nS01 = 1;
  c.pShot->nS56 = static_cast<uint8_t>(list);
  c.pShot->nS57 = static_cast<int16_t>(index);
  return c;
}

TEST_F(ItemTest, SummonCommandsActEveryTenthOfASecond) {
  cStageData data = MakeStage({
      "................",
      "................",
      "..H.............",
      "################",
  });
  data.vItemPalette[1] = Item(0, 0, ITEM_GET_NEVER, {});
  cCharaData enemy;
  enemy.nOperator = 1;
  enemy.nForce = 1;
  enemy.nMaxHP = 5;
  enemy.nScale = 1;
  enemy.nWakeRange = 3;
  enemy.nScore = 7;
  enemy.nFlying = 2;
  data.vCharaPalette[1] = enemy;
  cFlow f;
  f.nTrigger = TRIG_ALWAYS;
  f.vCommands.push_back(SummonCommand(CMD_SUMMON_ITEM, 3, 1, 1));
  cCommand chara = SummonCommand(CMD_SUMMON_CHARA, 1, 1, 1);
  chara.pShot->nS58 = 1;  // the firer's force
  chara.pShot->nS59 = 1;  // no score
  chara.pShot->nS36 = 1;
  chara.pShot->nS35 = 5;  // half a second
  f.vCommands.push_back(chara);
  f.vCommands.push_back(SummonCommand(CMD_SUMMON_ITEM, 0, 1, 99));  // outside the list: nothing
  cCommand rest;  // then nothing for ten seconds
  rest.nKind = CMD_CODE;
  rest.nDurationBase = 100;
  f.vCommands.push_back(rest);
  Hero(data)->vFlows.push_back(f);
  Hero(data)->nFacing = 1;
  cStage& s = Start(data);
  for (int i = 0; i < 30; ++i) Frame();
  // 0.3 s of item summons: three acts (the items stack in the same place).
  EXPECT_EQ(Items(), 3);
  ASSERT_EQ(s.charas.size(), 1u);
  const cStageChara& c = *s.charas.front();
  EXPECT_EQ(c.force, 0);
  EXPECT_EQ(c.scoreValue, 0);
  EXPECT_EQ(c.direction, 1);
  EXPECT_GT(c.left, s.Hero().right);  // in front of the hero, who faces right
  for (int i = 0; i < 40; ++i) Frame();
  EXPECT_TRUE(s.charas.empty());  // its lifetime ran out
}

TEST_F(ItemTest, CharaSummonIntoABlockIsRemovedAtOnce) {
  cStageData data = MakeStage(kFloor);
  cStage& s = Start(data);
  cCharaData walker;
  walker.nOperator = 1;
  walker.nForce = 1;
  walker.nMaxHP = 1;
  walker.nScale = 1;
  cEdShot e;
  const int serial = s.placedCharaCount;
  // Into the floor: not kept, and no serial is used up.
  EXPECT_EQ(SummonCharaAt(s, s.Hero(), walker, e, (GRID_MARGIN + 6) * 32.0, (GRID_MARGIN + 3) * 32.0), 0);
  EXPECT_EQ(s.placedCharaCount, serial);
  // Above it: kept; two copies with the repetition.
  walker.nS19 = 1;
  walker.nS07 = 0;
  walker.nS09 = 40;
  EXPECT_EQ(SummonCharaAt(s, s.Hero(), walker, e, (GRID_MARGIN + 6) * 32.0, (GRID_MARGIN + 1) * 32.0), 2);
  EXPECT_EQ(s.placedCharaCount, serial + 2);
}

}  // namespace
}  // namespace k4test
