// The shot and sword commands in flows on the real stage: a shot command fires
// on its first execution and every tenth of a second while it runs, a sword
// command swings once, and shots take the firer's position and facing.
#include "data/database.h"
#include "flow/flow_run.h"
#include "flow/flow_stage.h"
#include "stage/formation.h"
#include "stage/shot.h"
#include "stage/stage_fixture.h"

namespace {

using namespace k4;

class ShotCommands : public k4test::StageTest {
 protected:
  void SetUp() override {
    StageTest::SetUp();
    InstallFlowRuntime();
    InstallShots();
  }
  void TearDown() override {
    g_db.vSwordTypes.clear();
    StageTest::TearDown();
  }
  // A flyer (force 1) whose one always-flow runs the command once.
  static cStageData StageWith(const cCommand& cmd) {
    cStageData data = k4test::MakeStage({
        "....................",
        "..........F.........",
        "....................",
        "..H.................",
        "####################",
    });
    for (cCharaData& c : data.vCharas) {
      if (c.nOperator != 1) continue;
      cFlow f;
      f.nTrigger = 0;
      f.vCommands.push_back(cmd);
      c.vFlows.push_back(f);
    }
    return data;
  }
  static cCommand Command(int kind, int tenths) {
    cCommand c;
    c.nKind = static_cast<uint8_t>(kind);
    c.nDurationBase = static_cast<int16_t>(tenths);
    c.pShot = std::make_shared<cEdShot>();
    c.pShot->nS01 = 1;
    c.pShot->nS22 = 1;
    c.pShot->nS30 = 10;
    c.pShot->nS42 = 1;
    return c;
  }
};

TEST_F(ShotCommands, AShotCommandOfThreeTenthsFiresThreeTimes) {
  cStage& s = Start(StageWith(Command(CMD_SHOT, 3)));
  // Long enough for the command to run once (18 frames) but not to start again.
  std::vector<int> counts;
  for (int i = 0; i < 18; ++i) {
    Frame();
    counts.push_back(ShotCount(s));
  }
  EXPECT_EQ(counts[0], 1);
  EXPECT_EQ(counts[5], 1);
  EXPECT_EQ(counts[6], 2);
  EXPECT_EQ(counts[12], 3);
  EXPECT_EQ(counts[17], 3);
  // Fired left (the flyer faces left), from its side.
  const cShot& first = *StageShots(s).list.front();
  EXPECT_LT(first.ownVx, 0);
  EXPECT_EQ(first.force, 1);
  EXPECT_LT(first.right, k4::DrawnGridRect(*s.charaOrder[0]).left);
}

TEST_F(ShotCommands, ASwordCommandSwingsOnce) {
  cSwordTypeData none, type;
  cSwordFrame f;
  f.nF[SWF_WIDTH] = 16;
  f.nF[SWF_HEIGHT] = 8;
  f.nF[SWF_TIME] = 10;  // a second: longer than the command
  type.vFrames.push_back(f);
  g_db.vSwordTypes.clear();
  g_db.vSwordTypes.push_back(none);
  g_db.vSwordTypes.push_back(type);
  cCommand cmd = Command(CMD_SWORD, 5);
  cmd.pShot->nS27 = 1;
  cStage& s = Start(StageWith(cmd));
  int most = 0;
  for (int i = 0; i < 29; ++i) {
    Frame();
    most = std::max(most, ShotCount(s));
  }
  EXPECT_EQ(most, 1);
  EXPECT_EQ(StageShots(s).list.front()->isShot, 0);
}

}  // namespace
