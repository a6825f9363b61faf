// Movement commands: derived speeds and durations, directions and angles, the
// velocity handed to the chara, walking, circles, warps and jumps.
#include <gtest/gtest.h>

#include <cmath>

#include "fake_flow.h"

namespace k4test {
namespace {

class MoveTest : public FlowTest {
 protected:
  FakeChara c;
  cGuardedVector<cFlow> defs;

  static cCommand Move(int kind, int duration, std::function<void(cEdMove&)> setup) {
    cCommand cmd = Cmd(kind, duration);
    cmd.pMove = std::make_shared<cEdMove>();
    setup(*cmd.pMove);
    return cmd;
  }
  cFlowRun& Start(cCommand cmd) {
    defs.clear();
    defs.push_back(MakeFlow(19, {std::move(cmd)}));
    InitFlowRuns(c, defs);
    cFlowRun& q = c.flows.runs[0];
    StartFlow(c, q);
    return q;
  }
  // One sub-step: base speeds, flows, then the chara moves by its speeds.
  void SubStep() {
    c.ResetSubStepMotion();
    StepFlows(c, 0);
    c.left += c.vx + c.ix;
    c.top += c.vy + c.iy;
  }
  int RunToEnd(int limit = 10000) {
    int steps = 0;
    while (c.flows.runs[0].bRunning && steps < limit) {
      SubStep();
      ++steps;
    }
    return steps;
  }
};

TEST_F(MoveTest, StraightDirectionsAndAngles) {
  struct DirCase {
    int direction, angle, facing;
    bool flying;
    double vx, vy;
    int facingAfter;
  };
  const double s = 1.0, d = 1.0 / std::sqrt(2.0);
  const double a145 = 145 * 0.017453292519943278;
  const DirCase cases[] = {
      {2, 0, 1, true, -s, 0, 0},                  // "左" turns a chara facing right
      {0, 0, 1, true, s, 0, 1},                   // "前"
      {1, 0, 1, true, -s, 0, 0},                  // "後"
      {4, 0, 1, true, 0, s, 1},                   // "前Y" facing right: down
      {10, 0, 0, true, d, -d, 1},                 // "右上" along the diagonal
      {10, 10, 0, true, -std::cos(a145), -std::sin(a145), 1},  // turned 10 degrees
      {6, 0, 0, false, 0, 0, 0},                  // a walking chara does not move up
      {11, 0, 0, false, d, 0, 1},
  };
  for (const DirCase& k : cases) {
    c = FakeChara();
    c.facing = k.facing;
    c.def[DF_FLYING] = k.flying;
    Start(Move(2, 1, [&](cEdMove& m) {
      m.nDirection = static_cast<uint8_t>(k.direction);
      m.nAngleBase = static_cast<int16_t>(k.angle);
      m.bMirrorAngle = 0;
    }));
    c.ResetSubStepMotion();
    StepFlows(c, 0);
    EXPECT_NEAR(c.vx, k.vx, 1e-12) << "direction " << k.direction << " angle " << k.angle;
    EXPECT_NEAR(c.vy, k.vy, 1e-12) << "direction " << k.direction << " angle " << k.angle;
    EXPECT_EQ(c.facing, k.facingAfter) << "direction " << k.direction;
    EXPECT_TRUE(c.moved);
    EXPECT_EQ(c.action, k.flying ? 3 : 1);
  }
}

TEST_F(MoveTest, FixedFacingAndKeepFacingStay) {
  c.facing = 1;
  c.def[DF_FIXED_FACING] = 1;
  Start(Move(2, 1, [](cEdMove& m) { m.nDirection = 2; }));
  SubStep();
  EXPECT_EQ(c.facing, 1);
  EXPECT_LT(c.vx, 0);
  c = FakeChara();
  c.facing = 1;
  Start(Move(2, 1, [](cEdMove& m) {
    m.nDirection = 2;
    m.bKeepFacing = 1;
  }));
  SubStep();
  EXPECT_EQ(c.facing, 1);
}

TEST_F(MoveTest, TowardsAPointEndsOnArrival) {
  c.def[DF_FLYING] = 1;
  // 2 cells to the right at 1 pixel per sub-step: 64 sub-steps whatever the duration.
  cFlowRun& q = Start(Move(2, 50, [](cEdMove& m) {
    m.nPosMode = 1;
    m.nCoordSystem = 1;
    m.nCellX = 2;
  }));
  (void)q;
  double start = c.left;
  EXPECT_EQ(RunToEnd(), 64);
  EXPECT_NEAR(c.left, start + 64, 1e-9);
  // The point under the chara: done at once.
  c = FakeChara();
  Start(Move(2, 50, [](cEdMove& m) {
    m.nPosMode = 1;
    m.nCoordSystem = 1;
    m.bStopOnArrival = 1;
  }));
  EXPECT_EQ(RunToEnd(), 1);
}

TEST_F(MoveTest, TimingRules) {
  struct TimingCase {
    int mode, speed, distance, duration;
    bool keepNegative;
    int expectedDuration;
    double expectedSpeed;
  };
  const TimingCase cases[] = {
      {0, 10, 4, 2, false, 12, 1.0},
      {1, 10, 4, 2, false, 12, 64.0 / 12},    // time and distance: the speed follows
      {2, 20, 4, 2, false, 32, 2.0},          // speed and distance: the time follows
      {2, -10, 4, 2, false, 64, -1.0},        // a negative time is made positive
      {2, -10, 4, 2, true, -64, -1.0},        // unless the compatibility switch keeps it
      {1, 10, 4, 0, false, 0, 64.0},          // no duration: the whole distance at once
  };
  for (const TimingCase& t : cases) {
    g_systemSettings.bKeepNegativeDuration = t.keepNegative;
    c = FakeChara();
    cFlowRun& q = Start(Move(2, t.duration, [&](cEdMove& m) {
      m.nTimingMode = static_cast<uint8_t>(t.mode);
      m.nSpeedBase = static_cast<int16_t>(t.speed);
      m.nDistanceBase = static_cast<int16_t>(t.distance);
    }));
    EXPECT_EQ(q.cmds[0].nDuration, t.expectedDuration) << t.mode << " " << t.speed;
    EXPECT_NEAR(q.cmds[0].dSpeed, t.expectedSpeed, 1e-12) << t.mode << " " << t.speed;
  }
  // Sub-steps divide the speed.
  world.n = 4;
  c = FakeChara();
  cFlowRun& q = Start(Move(2, 1, [](cEdMove& m) { m.nSpeedBase = 20; }));
  EXPECT_NEAR(q.cmds[0].dSpeed, 0.5, 1e-12);
  EXPECT_EQ(q.cmds[0].nDuration, 24);
}

TEST_F(MoveTest, WalkTurnsAtWallsAndLedges) {
  c.facing = 1;
  Start(Move(3, 10, [](cEdMove& m) { m.nSpeedBase = 20; }));
  SubStep();
  EXPECT_DOUBLE_EQ(c.vx, 2.0);
  c.wall = true;
  SubStep();
  EXPECT_DOUBLE_EQ(c.vx, -2.0);
  EXPECT_EQ(c.facing, 0);
  EXPECT_FALSE(c.wall);
  // A ledge on the left while walking left: turn right.
  c.left = 64;
  c.top = 64;  // feet row (95 + 1.1) / 32 = 3; columns 2 (left edge) and 2 (right edge 95)
  c.left = 48; // columns 1 and 2
  c.solid = {{}, {}, {}, {false, false, true}};
  SubStep();
  EXPECT_EQ(c.facing, 1);
  // A flying chara does not walk.
  c = FakeChara();
  c.def[DF_FLYING] = 1;
  Start(Move(3, 10, [](cEdMove&) {}));
  SubStep();
  EXPECT_EQ(c.vx, 0);
  EXPECT_FALSE(c.moved);
}

TEST_F(MoveTest, CircleComesBackToItsStart) {
  c.def[DF_FLYING] = 1;
  // Radius 2 hbl, 0 to 360 degrees in 6 tenths of a second (36 sub-steps).
  Start(Move(4, 6, [](cEdMove& m) {
    m.nRadiusBase = 2;
    m.nAngleBase = 0;
    m.nDistanceBase = 360;
  }));
  double x0 = c.left, y0 = c.top;
  int steps = RunToEnd();
  EXPECT_EQ(steps, 36);
  EXPECT_NEAR(c.left, x0, 1.0);
  EXPECT_NEAR(c.top, y0, 1.0);
  // Half-way it is two radii away from the start.
  c = FakeChara();
  c.def[DF_FLYING] = 1;
  Start(Move(4, 6, [](cEdMove& m) {
    m.nRadiusBase = 2;
    m.nDistanceBase = 360;
  }));
  x0 = c.left;
  y0 = c.top;
  for (int i = 0; i < 18; ++i) SubStep();
  EXPECT_NEAR(std::hypot(c.left - x0, c.top - y0), 64.0, 2.0);
}

TEST_F(MoveTest, RushAndHomingFollowTheTarget) {
  // Without a target a rush does not move the chara for its whole duration.
  c.def[DF_FLYING] = 1;
  Start(Move(5, 1, [](cEdMove&) {}));
  double x0 = c.left;
  EXPECT_EQ(RunToEnd(), 6);
  EXPECT_EQ(c.left, x0);
  // With a target below-right it runs straight at it.
  FakeChara t;
  t.left = c.left + 300;
  t.top = c.top + 400;
  c.target = &t;
  Start(Move(5, 1, [](cEdMove& m) { m.nSpeedBase = 50; }));
  SubStep();
  EXPECT_NEAR(c.vx, 5 * 0.6, 1e-9);
  EXPECT_NEAR(c.vy, 5 * 0.8, 1e-9);
  EXPECT_EQ(c.facing, 1);
  // Homing stops steering once the target is dying.
  Start(Move(6, 5, [](cEdMove& m) { m.nSpeedBase = 10; }));
  SubStep();
  EXPECT_GT(c.vx, 0);
  t.dying = true;
  SubStep();
  EXPECT_EQ(c.vx, 0);
  EXPECT_EQ(c.vy, 0);
}

TEST_F(MoveTest, InertiaAcceleratesUpToItsLimit) {
  Start(Move(2, 100, [](cEdMove& m) {
    m.nDirection = 3;
    m.nSpeedBase = 60;   // 6 px per sub-step → 0.1 per sub-step of acceleration
    m.bInertia = 1;
    m.nInertiaLimit = 5;  // 0.5 px per sub-step
  }));
  SubStep();
  EXPECT_NEAR(c.ix, 0.1, 1e-12);
  EXPECT_FALSE(c.decay[0]);
  for (int i = 0; i < 20; ++i) SubStep();
  EXPECT_NEAR(c.ix, 0.5, 1e-12);
  EXPECT_EQ(c.vx, 0);
}

TEST_F(MoveTest, CancelAndWarp) {
  c.vx = 3;
  c.kx = 2;
  c.iy = 1;
  Start(Move(8, 1, [](cEdMove&) {}));
  StepFlows(c, 0);
  EXPECT_EQ(c.vx, 0);
  EXPECT_EQ(c.kx, 0);
  EXPECT_EQ(c.iy, 0);
  EXPECT_TRUE(c.gravityOff);
  // Warp 3 hbl to the right (the distance unit is not consulted).
  double x0 = c.left;
  Start(Move(20, 0, [](cEdMove& m) {
    m.nDirection = 3;
    m.nDistanceBase = 3;
    m.nDistanceUnit = 1;
  }));
  StepFlows(c, 0);
  EXPECT_EQ(c.left, x0 + 48);
  // Into a place where the chara may not stand: it stays.
  c.placeAllowed = false;
  Start(Move(20, 0, [](cEdMove& m) {
    m.nDirection = 3;
    m.nDistanceBase = 3;
  }));
  StepFlows(c, 0);
  EXPECT_EQ(c.left, x0 + 48);
  // Mode 1 without a target does nothing.
  c.placeAllowed = true;
  Start(Move(20, 0, [](cEdMove& m) { m.nPosMode = 1; }));
  StepFlows(c, 0);
  EXPECT_EQ(c.left, x0 + 48);
}

TEST_F(MoveTest, JumpTakesItsDurationFromTheHeight) {
  // g = 0.5, h = 2 hbl: vJump = (-0.5 - sqrt(0.5 * 256.5)) / 2; 11 sub-steps to
  // the apex; 2 tenths of a second.
  cCommand jump = Cmd(10, 0, 0, {0, 0, 2, 0, 0});
  cFlowRun& q = Start(jump);
  EXPECT_NEAR(q.cmds[0].dJumpSpeed, (-0.5 - std::sqrt(0.5 * 256.5)) / 2, 1e-12);
  EXPECT_EQ(q.cmds[0].nDuration, 12);
  EXPECT_EQ(RunToEnd(), 12);
  EXPECT_EQ(c.jumpRequests, 12);
}

}  // namespace
}  // namespace k4test
