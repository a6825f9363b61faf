// Shots and swords on small stages: trajectories, ends, blocks, hits, swords.
#include <cmath>

#include "data/database.h"
#include "stage/formation.h"
#include "stage/shot.h"
#include "stage/stage_fixture.h"

namespace {

using k4::cEdShot;
using k4::cShot;
using k4::cStage;

// An open room, 30 × 12: the hero on the floor at the left, a flying enemy
// high up at the right (force 1), a walking enemy on the floor.
const std::vector<std::string> kRoom = {
    "##############################",
    "#............................#",
    "#.....................F......#",
    "#............................#",
    "#............................#",
    "#............................#",
    "#............................#",
    "#............................#",
    "#............................#",
    "#..H................E........#",
    "#............................#",
    "##############################",
};

class Shots : public k4test::StageTest {
 protected:
  void SetUp() override {
    StageTest::SetUp();
    k4::InstallShots();
  }
  void TearDown() override {
    k4::g_db.vSwordTypes.clear();
    k4::g_shotHooks = k4::cShotHooks{};
    StageTest::TearDown();
  }
  // A plain shot: one shot forward at `speed` tenths of a pixel per frame.
  static cEdShot Plain(int speed) {
    cEdShot d;
    d.nS01 = 1;
    d.nS22 = 1;
    d.nS30 = static_cast<int16_t>(speed);
    return d;
  }
  k4::cStageChara& Flyer(cStage& s) { return *s.charaOrder[0]; }
  k4::cStageChara& Walker(cStage& s) { return *s.charaOrder[1]; }
  cShot& Only(cStage& s) {
    auto& v = k4::StageShots(s).list;
    EXPECT_EQ(v.size(), 1u);
    return *v.front();
  }
  static void Step(cStage& s) {
    s.subStep = 1;
    k4::StepShots(s);
  }
  static void Teleport(k4::cChara& c, double left, double top) {
    c.left = left;
    c.top = top;
    c.RefreshAll();
  }
  static double CellCentreX(const cShot& o) { return o.left - o.cellDx + o.cellW / 2; }
  static double CellCentreY(const cShot& o) { return o.top - o.cellDy + o.cellH / 2; }
  static void DrawnCentre(const k4::cChara& c, double& x, double& y) {
    k4::cRect r = k4::DrawnGridRect(c);
    x = (r.left + r.right + 1) / 2;
    y = (r.top + r.bottom + 1) / 2;
  }
};

TEST_F(Shots, AimingWithDistanceZeroTurnsInTheFirstSubStep) {
  cStage& s = Start(k4test::MakeStage(kRoom));
  cEdShot d = Plain(40);
  d.nS27 = k4::TRAJ_AIM_HERO;
  ASSERT_EQ(k4::FireShots(s, Flyer(s), d, 0), 1);
  cShot& o = Only(s);
  EXPECT_DOUBLE_EQ(o.ownVx, -4);   // forward: the flyer faces left
  EXPECT_DOUBLE_EQ(o.ownVy, 0);
  double hx, hy;
  DrawnCentre(s.Hero(), hx, hy);
  const double angle = k4::AngleTowards(CellCentreX(o), CellCentreY(o), hx, hy);
  Step(s);
  double ex, ey;
  k4::AngleVelocity(angle, 4, ex, ey);
  EXPECT_NEAR(o.ownVx, ex, 1e-9);
  EXPECT_NEAR(o.ownVy, ey, 1e-9);
  EXPECT_GT(o.ownVy, 0);  // the hero is below
}

TEST_F(Shots, HomingFromTwoToTenHblAtEightPixelsHomesInSubSteps4To19) {
  cStage& s = Start(k4test::MakeStage(kRoom));
  cEdShot d = Plain(80);  // 8 px per sub-step (one sub-step per frame)
  d.nS27 = k4::TRAJ_HOME_HERO;
  d.nS28[0] = 2;
  d.nS28[1] = 10;
  d.nS42 = 1;             // through the walls: only the trajectory matters here
  ASSERT_EQ(k4::FireShots(s, Flyer(s), d, 0), 1);
  cShot& o = Only(s);
  EXPECT_EQ(o.homeStart, 4);
  EXPECT_EQ(o.homeEnd, 20);
  k4::cHero& h = s.Hero();
  double lastVx = o.ownVx, lastVy = o.ownVy;
  for (int k = 0; k < 26; ++k) {
    // The hero jumps about so that every homing step aims somewhere new.
    Teleport(h, 200 + 37.0 * k, k % 2 ? 300 : 700);
    double hx, hy;
    DrawnCentre(h, hx, hy);
    const double angle = k4::AngleTowards(CellCentreX(o), CellCentreY(o), hx, hy);
    ASSERT_EQ(o.stepCount, k);
    Step(s);
    if (k >= 4 && k < 20) {
      double ex, ey;
      k4::AngleVelocity(angle, 8, ex, ey);
      EXPECT_NEAR(o.ownVx, ex, 1e-9) << "sub-step " << k;
      EXPECT_NEAR(o.ownVy, ey, 1e-9) << "sub-step " << k;
    } else {
      EXPECT_EQ(o.ownVx, lastVx) << "sub-step " << k;
      EXPECT_EQ(o.ownVy, lastVy) << "sub-step " << k;
    }
    lastVx = o.ownVx;
    lastVy = o.ownVy;
  }
}

TEST_F(Shots, BurstOfEightFromTheFirer) {
  cStage& s = Start(k4test::MakeStage(kRoom));
  cEdShot d = Plain(30);
  d.nS01 = 8;
  d.nS02 = k4::FORMATION_BURST;
  d.nS07 = 10;  // base angle
  ASSERT_EQ(k4::FireShots(s, Flyer(s), d, 0), 8);
  auto& v = k4::StageShots(s).list;
  for (int j = 0; j < 8; ++j) {
    double ex, ey;
    k4::AngleVelocity(10 + 45.0 * j, 3, ex, ey);
    EXPECT_NEAR(v[static_cast<size_t>(j)]->ownVx, ex, 1e-9) << j;
    EXPECT_NEAR(v[static_cast<size_t>(j)]->ownVy, ey, 1e-9) << j;
  }
  // Mirrored for a firer facing right: 360 - 10.
  k4::StageShots(s).list.clear();
  Flyer(s).direction = 1;
  d.nS09 = 1;
  d.nS01 = 1;
  k4::FireShots(s, Flyer(s), d, 0);
  double ex, ey;
  k4::AngleVelocity(180 + 350, 3, ex, ey);
  EXPECT_NEAR(Only(s).ownVx, ex, 1e-9);
  EXPECT_NEAR(Only(s).ownVy, ey, 1e-9);
}

TEST_F(Shots, FallingShotFliesStraightThenFalls) {
  cStage& s = Start(k4test::MakeStage(kRoom));
  cEdShot d = Plain(80);
  d.nS27 = k4::TRAJ_FALL;
  d.nS28[0] = 3;  // 48 px: 6 sub-steps at 8 px
  ASSERT_EQ(k4::FireShots(s, Flyer(s), d, 0), 1);
  cShot& o = Only(s);
  const double top0 = o.top;
  std::vector<double> tops;
  for (int k = 0; k < 10; ++k) {
    Step(s);
    tops.push_back(o.top);
  }
  for (int k = 0; k < 6; ++k) EXPECT_DOUBLE_EQ(tops[static_cast<size_t>(k)], top0) << k;
  // From the seventh sub-step on it falls faster and faster (gravity 1 per sub-step).
  EXPECT_DOUBLE_EQ(tops[6] - top0, 1);
  EXPECT_DOUBLE_EQ(tops[7] - tops[6], 2);
  EXPECT_DOUBLE_EQ(tops[8] - tops[7], 3);
  EXPECT_DOUBLE_EQ(o.vx, -8);  // still moving on
}

TEST_F(Shots, BlocksStopShotsUnlessTheyPass) {
  cStage& s = Start(k4test::MakeStage(kRoom));
  // The hero fires left at the wall of column 0, 3 cells away.
  struct Case { int passBlocks; bool alive; };
  for (const Case& c : {Case{0, false}, Case{1, true}}) {
    k4::StageShots(s).list.clear();
    cEdShot d = Plain(80);
    d.nS42 = static_cast<uint8_t>(c.passBlocks);
    s.Hero().direction = 0;
    ASSERT_EQ(k4::FireShots(s, s.Hero(), d, 0), 1);
    for (int k = 0; k < 14; ++k) Step(s);
    EXPECT_EQ(k4::ShotCount(s), c.alive ? 1 : 0) << "passBlocks " << c.passBlocks;
    if (c.alive) {
      EXPECT_LT(Only(s).right, (k4::GRID_MARGIN + 1) * 32.0);  // beyond the wall's inner face
    }
  }
  cShot o;
  o.width = o.height = 16;
  // Explicit corner cases against the inner corner of the room (cell (1,1) is open,
  // cells of row 0 and column 0 are walls).
  struct Box { double left, top; bool stops; };
  const Box boxes[] = {
      {352, 352, false},       // fully inside the open cell (1,1)
      {351, 352, true},        // its left column on the wall column
      {352, 351, true},        // its top row on the wall row
      {352 + 16, 352 + 16, false},
  };
  for (const Box& b : boxes) {
    o.left = b.left;
    o.top = b.top;
    o.RefreshEdges();
    EXPECT_EQ(k4::ShotTouchesBlock(s, o), b.stops) << b.left << "," << b.top;
  }
  o.passBlocks = 1;
  o.left = o.top = 320;
  o.RefreshEdges();
  EXPECT_FALSE(k4::ShotTouchesBlock(s, o));
}

TEST_F(Shots, ACornerTouchStopsAndWideShotsTestTheirMiddle) {
  // A single solid cell in open space at stage cell (5, 3).
  std::vector<std::string> rows(8, std::string(12, '.'));
  rows[3][5] = '#';
  rows[6][1] = 'H';
  rows[7] = std::string(12, '#');
  cStage& s = Start(k4test::MakeStage(rows));
  const double cellX = (k4::GRID_MARGIN + 5) * 32.0, cellY = (k4::GRID_MARGIN + 3) * 32.0;
  cShot o;
  struct Case { double w, left, top; bool stops; };
  const Case cases[] = {
      {16, cellX - 15, cellY - 15, true},    // its bottom-right corner pixel is the cell's top-left
      {16, cellX - 16, cellY - 15, false},   // one pixel to the left
      {16, cellX + 31, cellY + 31, true},    // its top-left corner on the cell's last pixel
      {16, cellX + 32, cellY + 31, false},
      {80, cellX - 33, cellY, true},         // only its middle reaches the cell
      {16, cellX - 33, cellY, false},
  };
  for (const Case& c : cases) {
    o.width = o.height = c.w;
    o.left = c.left;
    o.top = c.top;
    o.RefreshEdges();
    EXPECT_EQ(k4::ShotTouchesBlock(s, o), c.stops) << c.w << " at " << c.left - cellX << "," << c.top - cellY;
  }
}

TEST_F(Shots, RangeLifetimeAndStopAtRange) {
  struct Case { int rangeOn, range, stop, lifeOn, life; int removedAt; };  // -1: stays
  const Case cases[] = {
      {1, 5, 0, 0, 0, 9},    // (80 - 16) px at 8 px: 8 moves, gone in the ninth sub-step
      {1, 5, 1, 0, 0, -1},   // stops there instead
      {0, 0, 0, 1, 1, 7},    // 0.1 s = 6 sub-steps
      {1, 5, 0, 1, 1, 7},    // whichever ends first
      {0, 0, 0, 0, 0, -1},
  };
  cStage& s = Start(k4test::MakeStage(kRoom));
  for (const Case& c : cases) {
    k4::StageShots(s).list.clear();
    cEdShot d = Plain(80);
    d.nS36 = static_cast<uint8_t>(c.rangeOn);
    d.nS35 = static_cast<int16_t>(c.range);
    d.nS38 = static_cast<uint8_t>(c.stop);
    d.nS39 = static_cast<uint8_t>(c.lifeOn);
    d.nS40 = static_cast<int16_t>(c.life);
    d.nS42 = 1;
    ASSERT_EQ(k4::FireShots(s, Flyer(s), d, 0), 1);
    const double left0 = Only(s).left;
    int removedAt = -1;
    for (int k = 1; k <= 12 && removedAt < 0; ++k) {
      Step(s);
      if (k4::ShotCount(s) == 0) removedAt = k;
    }
    EXPECT_EQ(removedAt, c.removedAt) << "range " << c.rangeOn << " stop " << c.stop << " life " << c.lifeOn;
    if (c.stop) {
      EXPECT_DOUBLE_EQ(Only(s).left, left0 - 64);
    }
  }
  // A range shorter than one frame's travel slows the shot to cover it exactly.
  k4::StageShots(s).list.clear();
  cEdShot d = Plain(80);
  d.nS36 = 1;
  d.nS35 = 1;  // 16 - 16 = 0 px
  k4::FireShots(s, Flyer(s), d, 0);
  EXPECT_EQ(Only(s).rangeLeft, 1);
  EXPECT_DOUBLE_EQ(Only(s).ownVx, 0);
}

TEST_F(Shots, AShotKillsAnEnemyForScoreAndSound) {
  cStage& s = Start(k4test::MakeStage(kRoom));
  k4::cStageChara& e = Walker(s);
  e.scoreValue = 150;
  e.hp = 10;
  ASSERT_TRUE(RunUntil([&] { return s.Hero().contactD == 1 && e.contactD == 1; }, 60));
  const int before = k4::g_gameRecord.nStageScore;
  cEdShot d = Plain(60);
  d.nS47 = 25;  // power
  s.Hero().direction = 1;
  ASSERT_EQ(k4::FireShots(s, s.Hero(), d, 0), 1);
  // A chara may leave the stage in the very frame it dies: look at it only while it is listed.
  const k4::cStageChara* const enemy = &e;
  auto listed = [&] { return std::find(s.charaOrder.begin(), s.charaOrder.end(), enemy) != s.charaOrder.end(); };
  ASSERT_TRUE(RunUntil([&] { return !listed() || e.dying != 0 || e.removed != 0; }, 200));
  if (listed()) {
    EXPECT_EQ(e.hp, 0);
  }
  EXPECT_EQ(k4::g_gameRecord.nStageScore, before + 150);
  EXPECT_EQ(k4::ShotCount(s), 0);  // the shot went with the hit
  EXPECT_NE(std::find(sounds.begin(), sounds.end(), k4::SE_DEATH), sounds.end());
  // The charas stay after their death animation only as long as it plays.
  ASSERT_TRUE(RunUntil([&] { return s.charaOrder.size() == 1; }, 300));
}

TEST_F(Shots, WeakHitsHurtPassThroughAndInvincibility) {
  struct Case { int passChara, invincible, power; int hpAfter; bool shotAlive; bool hitSound; };
  const Case cases[] = {
      {0, 0, 3, 7, false, true},    // hurt, shot gone
      {1, 0, 3, 7, true, true},     // hurt once, shot flies on (each chara once)
      {0, 1, 3, 10, false, true},   // "ON (ショットが当たる)": the shot hits (and goes), no damage
      {0, 2, 3, 10, true, false},   // "ON (ショットがすり抜ける)": the shot passes untouched
      {0, 0, 0, 10, false, false},  // no power: the shot still goes
  };
  for (const Case& c : cases) {
    cStage& s = Start(k4test::MakeStage(kRoom));
    sounds.clear();
    k4::cStageChara& e = Walker(s);
    e.hp = 10;
    e.invincible = c.invincible;
    ASSERT_TRUE(RunUntil([&] { return e.contactD == 1; }, 60));
    // Fired from just left of the enemy, towards it.
    cEdShot d = Plain(60);
    d.nS47 = c.power;
    d.nS43 = static_cast<uint8_t>(c.passChara);
    d.nS13 = -60;  // start 60 px further right (facing right negates: field 17 off)
    k4::cHero& h = s.Hero();
    h.direction = 1;
    Teleport(h, e.left - 120, e.top);
    ASSERT_EQ(k4::FireShots(s, h, d, 0), 1);
    for (int i = 0; i < 30; ++i) Frame();
    EXPECT_EQ(e.hp, c.hpAfter) << "pass " << c.passChara << " inv " << c.invincible << " power " << c.power;
    EXPECT_EQ(k4::ShotCount(s) == 1, c.shotAlive) << "pass " << c.passChara << " inv " << c.invincible;
    EXPECT_EQ(std::find(sounds.begin(), sounds.end(), k4::SE_HIT) != sounds.end(), c.hitSound)
        << "pass " << c.passChara << " inv " << c.invincible;
  }
}

TEST_F(Shots, ShotsOfDifferentForcesShootEachOtherDown) {
  struct Case { int shootA, shootB, strA, strB; bool aGone, bGone; };
  const Case cases[] = {
      {1, 1, 2, 2, true, true},    // equal strength: both
      {1, 1, 1, 3, true, false},   // the weaker
      {1, 1, 4, 3, false, true},
      {1, 0, 9, 0, true, false},   // only A can be shot down
      {0, 1, 0, 9, false, true},
      {0, 0, 1, 1, false, false},  // neither
  };
  cStage& s = Start(k4test::MakeStage(kRoom));
  for (const Case& c : cases) {
    auto& list = k4::StageShots(s).list;
    list.clear();
    for (int i = 0; i < 2; ++i) {
      auto o = std::make_unique<cShot>();
      o->force = i;
      o->width = o->height = 16;
      o->left = 500 + 8 * i;
      o->top = 500;
      o->RefreshEdges();
      o->shootable = i == 0 ? c.shootA : c.shootB;
      o->strength = i == 0 ? c.strA : c.strB;
      list.push_back(std::move(o));
    }
    cShot* a = list[0].get();
    k4::ShotCollisions(s, 0);
    const bool aGone = list.empty() || list[0].get() != a;
    const bool bGone = list.size() < (aGone ? 1u : 2u);
    EXPECT_EQ(aGone, c.aGone) << c.shootA << c.shootB << " " << c.strA << ":" << c.strB;
    EXPECT_EQ(bGone, c.bGone) << c.shootA << c.shootB << " " << c.strA << ":" << c.strB;
  }
}

TEST_F(Shots, ASwordFollowsItsOwnerThroughItsFramesAndGoesWithIt) {
  // Sword type 1: 0.1 s in front (20 × 10, offset 4, 2, x mirrored), then 0.1 s above.
  k4::g_db.vSwordTypes.clear();
  k4::g_db.vSwordTypes.push_back(k4::cSwordTypeData{});
  k4::cSwordTypeData t;
  k4::cSwordFrame f0, f1;
  f0.nF[k4::SWF_PLACE] = k4::SWORD_FRONT;
  f0.nF[k4::SWF_WIDTH] = 20;
  f0.nF[k4::SWF_HEIGHT] = 10;
  f0.nF[k4::SWF_OFFSET_X] = 4;
  f0.nF[k4::SWF_OFFSET_Y] = 2;
  f0.nF[k4::SWF_MIRROR_X] = 1;
  f0.nF[k4::SWF_TIME] = 1;
  f1 = f0;
  f1.nF[k4::SWF_PLACE] = k4::SWORD_ABOVE;
  f1.nF[k4::SWF_OFFSET_X] = 0;
  f1.nF[k4::SWF_OFFSET_Y] = 0;
  t.vFrames.push_back(f0);
  t.vFrames.push_back(f1);
  k4::g_db.vSwordTypes.push_back(t);

  cStage& s = Start(k4test::MakeStage(kRoom));
  k4::cStageChara& e = Flyer(s);
  cEdShot d;
  d.nS27 = 1;
  d.nS22 = 1;
  e.direction = 0;
  ASSERT_TRUE(k4::FireSword(s, e, d));
  cShot& w = Only(s);
  EXPECT_EQ(w.isShot, 0);
  auto drawn = [&] { return k4::DrawnGridRect(e); };
  // In front of a chara facing left: left of its drawn rectangle, centred, offsets as stored.
  EXPECT_DOUBLE_EQ(w.right, drawn().left - 1 + 4);
  EXPECT_DOUBLE_EQ(w.top, (drawn().top + drawn().bottom + 1) / 2 - 5 + 2);
  // It follows the owner, who turns right: the x offset is mirrored.
  for (int k = 0; k < 3; ++k) {
    Teleport(e, e.left + 10, e.top - 3);
    e.direction = 1;
    Step(s);
    EXPECT_DOUBLE_EQ(w.left, drawn().right + 1 - 4) << k;
    EXPECT_DOUBLE_EQ(w.top, (drawn().top + drawn().bottom + 1) / 2 - 5 + 2) << k;
    EXPECT_EQ(w.direction, 1);
  }
  // Shown for 6 sub-steps (the one it was swung in first): the second frame
  // starts in the seventh, above the owner.
  for (int k = 0; k < 4; ++k) Step(s);
  ASSERT_EQ(k4::ShotCount(s), 1);
  EXPECT_EQ(w.swordFrame, 1);
  EXPECT_DOUBLE_EQ(w.bottom, drawn().top - 1);
  // The owner goes, and the swing with it.
  s.RemoveChara(e);
  Step(s);
  EXPECT_EQ(k4::ShotCount(s), 0);
  // A swing that outlives its frames ends by itself.
  ASSERT_TRUE(k4::FireSword(s, s.Hero(), d));
  int steps = 0;
  while (k4::ShotCount(s) > 0 && steps < 100) {
    Step(s);
    ++steps;
  }
  EXPECT_EQ(steps, 13);  // 2 × 6 sub-steps shown, gone in the next
  // Unknown sword types swing nothing.
  d.nS27 = 7;
  EXPECT_FALSE(k4::FireSword(s, s.Hero(), d));
}

TEST_F(Shots, SetStageDiscardsAllShots) {
  cStage& s = Start(k4test::MakeStage(kRoom));
  cEdShot d = Plain(10);
  d.nS01 = 5;
  d.nS02 = k4::FORMATION_BURST;
  k4::FireShots(s, Flyer(s), d, 0);
  EXPECT_EQ(k4::ShotCount(s), 5);
  s.SetStage(1, 0);
  EXPECT_EQ(k4::ShotCount(s), 0);
}

}  // namespace
