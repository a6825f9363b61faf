// Formations: start points and flight angles of one volley.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "stage/formation.h"

namespace {

using k4::cFormationInput;
using k4::cFormationSlot;

// A firer drawn at (100, 200) … (131, 231), facing left.
cFormationInput Input(int formation, int k) {
  cFormationInput in;
  in.formation = formation;
  in.count = k;
  in.firer = {100, 200, 131, 231};
  in.speed = 4;
  in.objW = in.objH = 16;
  return in;
}

std::vector<cFormationSlot> Place(const cFormationInput& in) {
  std::vector<cFormationSlot> v;
  EXPECT_TRUE(k4::PlaceFormation(in, v));
  return v;
}

TEST(Formation, DirectionChoices) {
  struct Case { int choice, facing, pattern, want; };
  const Case cases[] = {
      {0, 0, 0, 2},  {0, 1, 0, 3},    // forward
      {1, 0, 0, 3},  {1, 1, 0, 2},    // backward
      {4, 0, 0, 6},  {4, 1, 0, 7},  {5, 0, 0, 7}, {5, 1, 0, 6},
      {2, 1, 0, 2},  {7, 0, 0, 7},  {11, 0, 0, 11},
      {12, 0, 2, 3}, {12, 1, 1, 2}, {12, 0, 3, 6}, {12, 0, 7, 10},
      {12, 1, 0, 3},                  // keys: nothing held fires forward
      {12, 0, 9, 2}, {40, 1, 0, 3},   // unknown: forward
  };
  for (const Case& c : cases)
    EXPECT_EQ(k4::ResolveDirectionChoice(c.choice, c.facing, c.pattern), c.want)
        << "choice " << c.choice << " facing " << c.facing << " pattern " << c.pattern;
}

TEST(Formation, AnglesGiveVelocities) {
  struct Case { double angle, vx, vy; };
  const double d = 4 * std::sqrt(0.5);
  const Case cases[] = {{0, -4, 0}, {90, 0, -4}, {180, 4, 0}, {270, 0, 4}, {360, -4, 0}, {-90, 0, 4},
                        {45, -d, -d}, {135, d, -d}, {225, d, d}, {315, -d, d}};
  for (const Case& c : cases) {
    double vx, vy;
    k4::AngleVelocity(c.angle, 4, vx, vy);
    EXPECT_NEAR(vx, c.vx, 1e-12) << c.angle;
    EXPECT_NEAR(vy, c.vy, 1e-12) << c.angle;
    if (c.angle >= 0 && c.angle < 360) {
      EXPECT_NEAR(k4::AngleTowards(0, 0, c.vx, c.vy), c.angle, 1e-9);
    }
  }
  EXPECT_EQ(k4::AngleTowards(5, 5, 5, 5), 0);
}

TEST(Formation, BurstOfEightStepsBy45FromTheBase) {
  cFormationInput in = Input(k4::FORMATION_BURST, 8);
  in.dirIndex = 3;   // right: 180
  in.angle = 10;     // the volley's angle adds
  auto v = Place(in);
  ASSERT_EQ(v.size(), 8u);
  for (int j = 0; j < 8; ++j) {
    EXPECT_DOUBLE_EQ(v[j].angle, std::fmod(190 + 45.0 * j, 360)) << j;
    EXPECT_DOUBLE_EQ(v[j].left, 108);  // centred on the firer
    EXPECT_DOUBLE_EQ(v[j].top, 208);
  }
}

TEST(Formation, FanAnglesForOddAndEvenCounts) {
  struct Case { int k, step; std::vector<double> angles; };
  const Case cases[] = {
      {1, 20, {0}},
      {3, 20, {340, 0, 20}},
      {4, 20, {330, 350, 10, 30}},
      {5, 10, {340, 350, 0, 10, 20}},
  };
  for (const Case& c : cases) {
    cFormationInput in = Input(k4::FORMATION_FAN, c.k);
    in.params[0] = c.step;
    auto v = Place(in);
    ASSERT_EQ(v.size(), c.angles.size());
    for (size_t j = 0; j < v.size(); ++j) EXPECT_DOUBLE_EQ(v[j].angle, c.angles[j]) << "k " << c.k << " #" << j;
  }
  // Aimed: around the direction towards the target (straight down here).
  cFormationInput in = Input(k4::FORMATION_FAN, 3);
  in.params[0] = 20;
  in.aimFan = true;
  in.hasTarget = true;
  in.targetX = 116;
  in.targetY = 400;
  auto v = Place(in);
  EXPECT_DOUBLE_EQ(v[0].angle, 250);
  EXPECT_DOUBLE_EQ(v[1].angle, 270);
  EXPECT_NEAR(v[1].vy, 4, 1e-12);
}

TEST(Formation, WallsStartOutsideTheFirerOnTheSideOfTravel) {
  struct Case { int formation, dir, facing, k, gap; std::vector<std::pair<double, double>> at; };
  const Case cases[] = {
      // "直進A" right: x just right of the firer, centred on its middle, 16 + 16 apart.
      {k4::FORMATION_WALL_A, 3, 1, 3, 1, {{132, 176}, {132, 208}, {132, 240}}},
      // left, two shots without a gap: centred around y 216.
      {k4::FORMATION_WALL_A, 2, 0, 2, 0, {{84, 200}, {84, 216}}},
      // up: above the firer, spread across x.
      {k4::FORMATION_WALL_A, 6, 0, 2, 0, {{100, 184}, {116, 184}}},
      // "直進B" right: the first on the bottom edge, the others above it.
      {k4::FORMATION_WALL_B, 3, 1, 3, 1, {{132, 216}, {132, 184}, {132, 152}}},
      // "直進B" down, facing right: from the right side leftwards.
      {k4::FORMATION_WALL_B, 7, 1, 2, 0, {{116, 232}, {100, 232}}},
      // facing left: from the left side rightwards.
      {k4::FORMATION_WALL_B, 7, 0, 2, 0, {{100, 232}, {116, 232}}},
  };
  for (const Case& c : cases) {
    cFormationInput in = Input(c.formation, c.k);
    in.dirIndex = c.dir;
    in.facing = c.facing;
    in.params[0] = c.gap;
    auto v = Place(in);
    ASSERT_EQ(v.size(), c.at.size());
    for (size_t j = 0; j < v.size(); ++j) {
      EXPECT_DOUBLE_EQ(v[j].left, c.at[j].first) << "formation " << c.formation << " dir " << c.dir << " #" << j;
      EXPECT_DOUBLE_EQ(v[j].top, c.at[j].second) << "formation " << c.formation << " dir " << c.dir << " #" << j;
      EXPECT_DOUBLE_EQ(v[j].angle, k4::DirectionAngle(c.dir));
    }
  }
}

TEST(Formation, ThunderEntersAtTheScreenEdgeOnTheTargetsLine) {
  cFormationInput in = Input(k4::FORMATION_THUNDER, 2);
  in.cameraX = 1000;
  in.cameraY = 300;
  in.hasTarget = true;
  in.targetX = 1300;
  in.targetY = 500;
  in.params[0] = 1;   // rows 16 + 16 apart
  struct Case { int dir; double left, top, stepX, stepY; };
  const Case cases[] = {
      {2, 1000 + 640 - 16, 492, -32, 0},   // travelling left: from the right edge
      {3, 1000, 492, 32, 0},
      {6, 1292, 300 + 480 - 16, 0, -32},   // up: from the bottom edge
      {7, 1292, 300, 0, 32},
  };
  for (const Case& c : cases) {
    in.dirIndex = c.dir;
    auto v = Place(in);
    ASSERT_EQ(v.size(), 2u);
    EXPECT_DOUBLE_EQ(v[0].left, c.left) << c.dir;
    EXPECT_DOUBLE_EQ(v[0].top, c.top) << c.dir;
    EXPECT_DOUBLE_EQ(v[1].left - v[0].left, c.stepX) << c.dir;
    EXPECT_DOUBLE_EQ(v[1].top - v[0].top, c.stepY) << c.dir;
  }
  // Older projects step by the size alone.
  in.dirIndex = 7;
  in.edgeSizeOnly = true;
  auto v = Place(in);
  EXPECT_DOUBLE_EQ(v[1].top - v[0].top, 16);
  // Three columns 2 hbl apart, centred on the target's line; a base angle turns
  // the flight without moving the start points.
  in.edgeSizeOnly = false;
  in.count = 1;
  in.params[1] = 3;
  in.params[2] = 2;
  in.angle = 30;
  v = Place(in);
  ASSERT_EQ(v.size(), 3u);
  EXPECT_DOUBLE_EQ(v[0].left, 1292 + 32);
  EXPECT_DOUBLE_EQ(v[1].left, 1292);
  EXPECT_DOUBLE_EQ(v[2].left, 1292 - 32);
  EXPECT_DOUBLE_EQ(v[1].top, 300);
  EXPECT_DOUBLE_EQ(v[1].angle, 300);
  // Down-right: traced back from the target to the nearer edge (the top, 200 up).
  in.params[1] = 1;
  in.angle = 0;
  in.dirIndex = 11;
  v = Place(in);
  ASSERT_EQ(v.size(), 1u);
  EXPECT_DOUBLE_EQ(v[0].top, 300);
  EXPECT_DOUBLE_EQ(v[0].left, 1300 - 200 - 8);
  EXPECT_GT(v[0].vx, 0);
  EXPECT_GT(v[0].vy, 0);
  // Without a target nothing is placed.
  in.hasTarget = false;
  std::vector<cFormationSlot> none;
  EXPECT_FALSE(k4::PlaceFormation(in, none));
  EXPECT_TRUE(none.empty());
}

TEST(Formation, SiegeSurroundsTheTargetAndFliesInwards) {
  cFormationInput in = Input(k4::FORMATION_SIEGE, 4);
  in.params[0] = 5;   // 80 pixels
  in.hasTarget = true;
  in.targetX = 400;
  in.targetY = 300;
  auto v = Place(in);
  ASSERT_EQ(v.size(), 4u);
  // The first one left of the target (angle 0 from the centre), flying right.
  EXPECT_DOUBLE_EQ(v[0].left, 400 - 80 - 8);
  EXPECT_DOUBLE_EQ(v[0].top, 292);
  EXPECT_DOUBLE_EQ(v[0].vx, 4);
  for (const auto& s : v) {
    const double cx = s.left + 8, cy = s.top + 8;
    EXPECT_NEAR(std::hypot(cx - 400, cy - 300), 80, 1e-9);
    // Flying towards the centre.
    EXPECT_NEAR(s.vx * (400 - cx) + s.vy * (300 - cy), 4 * 80, 1e-9);
  }
  in.hasTarget = false;
  std::vector<cFormationSlot> none;
  EXPECT_FALSE(k4::PlaceFormation(in, none));
}

}  // namespace
