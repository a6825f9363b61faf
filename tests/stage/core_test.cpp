// Building blocks of the stage: random generator, animation player, grid pitch,
// cameras, block properties, jump and knock-back arithmetic, the sub-step constants.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "stage/anime_player.h"
#include "stage/chara.h"
#include "stage/collision.h"
#include "stage/map.h"
#include "stage/random.h"
#include "base/shell.h"
#include "stage/stage.h"
#include "stage_fixture.h"

using namespace k4;

TEST(StageRandom, SequenceOfTheLinearCongruentialGenerator) {
  cRandom r;
  r.Seed(1);
  EXPECT_EQ(r.Next(), 41);
  EXPECT_EQ(r.Next(), 18467);
  EXPECT_EQ(r.Next(), 6334);
  EXPECT_EQ(r.state, 1u * 214013u * 214013u * 214013u + 2531011u * 214013u * 214013u + 2531011u * 214013u + 2531011u);
  cRandom z;
  for (int i = 0; i < 1000; ++i) {
    int v = z.Range(5, 2);
    ASSERT_GE(v, 2);
    ASSERT_LE(v, 5);
  }
}

namespace {
const cAnimeEntry kLoop1[] = {{7, 1, 0}, {ANIME_LOOP, 0, 0}};
const cAnimeEntry kHold[] = {{1, 2, 0}, {2, 1, 0}, {ANIME_HOLD, 0, 0}};
const cAnimeEntry kLocked[] = {{3, 5, 1}, {4, 5, 0}, {ANIME_LOOP, 0, 0}};
const cAnimeEntry kJump[] = {{9, 1, 0}, {ANIME_JUMP, 0, 0}};
const cAnimeEntry kFinish[] = {{5, 1, 0}, {ANIME_FINISHED, 0, 0}};
}  // namespace

TEST(AnimePlayer, SequencesAndTerminators) {
  const cAnimeEntry* seqs[] = {kLoop1, kHold, kLocked, kJump, kFinish, nullptr};
  cAnimePlayer p;
  EXPECT_EQ(p.Step(), 0);  // nothing loaded
  p.Load(seqs);
  // A single entry of duration 1 followed by a loop returns its value on every step.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(p.Step(), 7);
  // Hold: the last value stays.
  ASSERT_EQ(p.Start(1, 0), 1);
  std::vector<int> got;
  for (int i = 0; i < 6; ++i) got.push_back(p.Step());
  EXPECT_EQ(got, (std::vector<int>{1, 2, 2, 2, 2, 2}));
  // Jump: the terminator's duration names the sequence to start (0 here).
  ASSERT_EQ(p.Start(3, 0), 1);
  EXPECT_EQ(p.Step(), 7);
  EXPECT_EQ(p.Sequence(), 0);
  // Finished: -4 is returned and stays.
  ASSERT_EQ(p.Start(4, 0), 1);
  EXPECT_EQ(p.Step(), ANIME_FINISHED);
  EXPECT_EQ(p.Step(), ANIME_FINISHED);
}

TEST(AnimePlayer, LockSwitchAndForce) {
  const cAnimeEntry* seqs[] = {kLoop1, kHold, kLocked, nullptr};
  cAnimePlayer p;
  p.Load(seqs);
  ASSERT_EQ(p.Start(2, 0), 1);
  p.Step();
  p.Step();
  // The current entry is locked: Start without force changes nothing.
  EXPECT_EQ(p.Start(0, 0), 0);
  EXPECT_EQ(p.Sequence(), 2);
  EXPECT_EQ(p.Counter(), 2);
  // Switch to the current sequence leaves counter and entry alone.
  EXPECT_EQ(p.Switch(2, 0), 1);
  EXPECT_EQ(p.Counter(), 2);
  EXPECT_EQ(p.Current(), 3);
  // Forced start restarts at once.
  EXPECT_EQ(p.Start(1, 1), 1);
  EXPECT_EQ(p.Sequence(), 1);
  EXPECT_EQ(p.Counter(), 0);
}

TEST(AnimePlayer, DerivedTimelineOfTheDatabase) {
  cAnimeData a;
  cAnimeFrame f;
  f.nPattern = 4;
  f.nDuration = 1;  // 6 frames
  a.vFrames.push_back(f);
  f.nPattern = 5;
  a.vFrames.push_back(f);
  cGuardedVector<cTimelineStep> line = BuildAnimeTimeline(a, false);
  cGuardedVector<const cGuardedVector<cTimelineStep>*> ptrs{&line};
  cAnimePlayer p;
  p.LoadTimelines(ptrs);
  int fours = 0;
  for (int i = 0; i < 5; ++i) fours += p.Step() == 4;
  EXPECT_EQ(fours, 5);
  EXPECT_EQ(p.Step(), 5);
}

TEST(BlockGrid, PitchIsThePowerOfTwoAboveWidthPlus19) {
  struct Case { int w, pitch; } cases[] = {{1, 32}, {12, 32}, {13, 64}, {44, 64}, {45, 128}};
  for (auto c : cases) {
    cBlockGrid g;
    ASSERT_TRUE(g.Setup(c.w, 5));
    EXPECT_EQ(g.pitch, c.pitch) << "width " << c.w;
    EXPECT_EQ(g.cells.size(), 25 * c.pitch);
    EXPECT_EQ(g.IndexOfPixel(320 + 5, 320 + 33), 10 + 11 * c.pitch);
  }
  cBlockGrid huge;
  EXPECT_FALSE(huge.Setup(2000000, 3));  // a corrupt size is refused, not allocated
}

TEST(ScrollAxis, LimitsOffShowAtMostTheStageProper) {
  cStageData s = k4test::MakeStage(std::vector<std::string>(20, std::string(30, '.')));
  cScrollAxis x;
  x.Setup(0, s, 1);
  EXPECT_EQ(x.minPos, 320);
  EXPECT_EQ(x.maxEdge, 1280);
  x.Centre(5000, 16);
  EXPECT_EQ(x.pos, 1280 - 640);
  x.Centre(0, 16);
  EXPECT_EQ(x.pos, 320);
  x.Follow(900, 16);  // no dead zone: centred exactly
  EXPECT_DOUBLE_EQ(x.pos, 900 - (320 - 8));
  // A stage narrower than the screen stays at 320.
  cStageData small = k4test::MakeStage(std::vector<std::string>(5, std::string(10, '.')));
  cScrollAxis sx, sy;
  sx.Setup(0, small, 1);
  sy.Setup(1, small, 1);
  sx.Centre(700, 16);
  sy.Follow(700, 24);
  EXPECT_EQ(sx.pos, 320);
  EXPECT_EQ(sy.pos, 320);
}

TEST(ScrollAxis, StartAndEndLimitsAndAutoScroll) {
  cStageData s = k4test::MakeStage(std::vector<std::string>(20, std::string(60, '.')));
  s.bXStartLimit = 1;
  s.nXFirst = 5;
  s.bXEndLimit = 1;
  s.nXLast = 40;
  cScrollAxis x;
  x.Setup(0, s, 2);
  EXPECT_EQ(x.minPos, 320 + 5 * 32);
  EXPECT_EQ(x.maxEdge, 320 + 40 * 32 + 32);
  x.Centre(0, 16);
  EXPECT_EQ(x.pos, x.minPos);
  x.Centre(100000, 16);
  EXPECT_EQ(x.pos, x.maxEdge - 640);
  // End limit before the start: the edge is held at the start.
  s.nXLast = 2;
  x.Setup(0, s, 2);
  EXPECT_EQ(x.maxEdge, x.minPos);
  // Auto-scroll: 30 tenths per frame over 2 sub-steps = 1.5 px per sub-step.
  s.nXScrollMode = 1;
  s.nXAutoSpeed = 30;
  s.nXLast = 40;
  x.Setup(0, s, 2);
  EXPECT_EQ(x.autoScroll, 1);
  EXPECT_DOUBLE_EQ(x.autoSpeed, 1.5);
  x.pos = x.minPos;
  x.ScrollStep();
  EXPECT_DOUBLE_EQ(x.pos, x.minPos + 1.5);
  EXPECT_EQ(x.clamped, 0);
  x.pos = x.maxEdge - 640;
  x.ScrollStep();
  EXPECT_EQ(x.clamped, 1);
  EXPECT_EQ(x.EffectiveAutoStep(), 0.0);
  double before = x.pos;
  x.Follow(0, 16);  // an auto-scrolling axis does not follow
  EXPECT_EQ(x.pos, before);
}

TEST(BlockProperty, PassForceAndConditionsWithLatch) {
  cBlockCell cell;
  cell.property = BLOCK_DEADLY;
  cell.passForce = 3;
  EXPECT_EQ(BlockPropertyFor(cell, 0), BLOCK_DEADLY);
  EXPECT_EQ(BlockPropertyFor(cell, 3), 0);  // passes whatever the property
  cell.property = BLOCK_SOLID;
  EXPECT_EQ(BlockPropertyFor(cell, 3), 0);

  bool holds = false;
  g_flowBridge.evalConditions = [&](const cGuardedVector<cFlowCond>&, int, int, int8_t&, cChara*) { return holds; };
  cBlockCell c2;
  c2.property = BLOCK_SOLID;
  c2.passForce = 9;
  c2.conditions.push_back(cFlowCond{});
  EXPECT_EQ(BlockPropertyFor(c2, 0), 0);  // conditions do not hold: empty for collisions
  holds = true;
  EXPECT_EQ(BlockPropertyFor(c2, 0), BLOCK_SOLID);
  holds = false;
  EXPECT_EQ(BlockPropertyFor(c2, 0), 0);  // no latch: gone again
  c2.conditionLatch = 1;
  holds = true;
  EXPECT_EQ(BlockPropertyFor(c2, 0), BLOCK_SOLID);
  holds = false;
  EXPECT_EQ(BlockPropertyFor(c2, 0), BLOCK_SOLID);  // latched: stays solid
  g_flowBridge = cFlowBridge{};
}

// The grid answers collision queries from its dense copy of the cells: it must
// answer as the cells themselves do, after placing, after a change made through
// CellChanged, and for a new stage placed in a grid of the same size.
TEST(BlockProperty, GridAnswersAsItsCells) {
  bool holds = false;
  g_flowBridge.evalConditions = [&](const cGuardedVector<cFlowCond>&, int, int, int8_t&, cChara*) { return holds; };
  cBlockGrid g;
  ASSERT_TRUE(g.Setup(4, 2));
  cGuardedVector<cBlockData> blocks;
  struct Case { int x, y, property, passForce; bool conditional; };
  const Case cases[] = {{0, 0, BLOCK_SOLID, 0, false}, {1, 0, BLOCK_DEADLY, 3, false}, {2, 0, BLOCK_SOLID, 255, false},
                        {3, 0, BLOCK_SOLID, 9, true},  {0, 1, BLOCK_NONE, 0, true},  {1, 1, BLOCK_SOLID, 9, false}};
  for (const Case& k : cases) {
    cBlockData b;
    b.nX = static_cast<int16_t>(k.x);
    b.nY = static_cast<int16_t>(k.y);
    b.nProperty = static_cast<uint8_t>(k.property);
    b.nPassForce = static_cast<uint8_t>(k.passForce);
    if (k.conditional) b.vConds.push_back(cFlowCond{});
    blocks.push_back(b);
  }
  g.PlaceBlocks(blocks);
  EXPECT_TRUE(g.anyConditions);
  auto agrees = [&](const char* when) {
    for (int i = 0; i < g.cells.size(); ++i)
      for (int force : {0, 3, 9, -1}) {
        const int fromCell = BlockPropertyFor(g.At(i), force);
        ASSERT_EQ(g.PropertyFor(i, force), fromCell) << when << ": cell " << i << " force " << force;
      }
  };
  agrees("placed, conditions fail");
  holds = true;
  agrees("placed, conditions hold");
  // A block put in at run time.
  const int index = g.IndexOfCell(GRID_MARGIN + 2, GRID_MARGIN + 1);
  g.At(index).property = BLOCK_DEADLY;
  g.At(index).passForce = 3;
  g.CellChanged(index);
  EXPECT_EQ(g.PropertyFor(index, 0), BLOCK_DEADLY);
  EXPECT_EQ(g.PropertyFor(index, 3), 0);
  agrees("changed");
  // Set up again at the same size: every cell is empty again.
  ASSERT_TRUE(g.Setup(4, 2));
  EXPECT_FALSE(g.anyConditions);
  for (int i = 0; i < g.cells.size(); ++i) ASSERT_EQ(g.PropertyFor(i, 0), 0);
  g_flowBridge = cFlowBridge{};
}

// The one-box retest of a chara's edges must answer as the two edge retests do,
// and report the same data faults: a chara inside the grid, reaching into the
// padding columns, past the last column or row, partly left of or above the
// grid, not finite, scaled, on a grid with a conditional cell, and charas that
// can die on blocks (the hero, a flier that dies on touching).
TEST(CollisionRetest, OneBoxTestAnswersAsTheEdgeRetests) {
  g_flowBridge.evalConditions = [](const cGuardedVector<cFlowCond>&, int, int, int8_t&, cChara*) { return true; };
  const int windowWas = g_shell.bWindowAlive;
  g_shell.bWindowAlive = 1;  // so that a data fault's close request is posted
  auto closeRequested = [] {
    bool found = false;
    MSG m;
    while (MainQueue().Peek(m))
      if (m.message == WM_CLOSE) found = true;
    return found;
  };
  struct Case {
    const char* what;
    double left, top;
    int scale;
    int kind;  // 0 computer walker, 1 hero, 2 flier dying on touch
    bool conditionalCell;
    bool fault;  // an edge point lies past the end of the grid
  };
  // A 4 x 2 stage: 24 x 22 cells of the grid, a pitch of 32 columns.
  const double columnsPx = 24 * 32, pitchPx = 32 * 32, rowsPx = 22 * 32;
  const Case cases[] = {
      {"inside", 330, 330, 1, 0, false, false},
      {"on the solid block", 12 * 32 - 4, 11 * 32 + 8, 1, 0, false, false},
      {"padding columns", columnsPx + 40, 330, 1, 0, false, false},
      {"last column of the pitch", pitchPx - 30, 330, 1, 0, false, false},
      {"past the last column", pitchPx - 4, rowsPx - 40, 1, 0, false, true},
      {"past the last row", 330, rowsPx - 10, 1, 0, false, true},
      {"left of and above the grid", -20, -20, 1, 0, false, false},
      {"not finite", std::nan(""), 330, 1, 0, false, true},
      {"scaled", 330, 330, 3, 0, false, false},
      {"scaled past the last row", 330, rowsPx - 70, 3, 0, false, true},
      {"conditional cell", 330, 330, 1, 0, true, false},
      {"hero on the deadly block", 13 * 32 - 4, 11 * 32 + 8, 1, 1, false, false},
      {"flier on the solid block", 12 * 32 - 4, 11 * 32 + 8, 1, 2, false, false},
  };
  for (const Case& k : cases) {
    auto s = std::make_unique<cStage>();
    ASSERT_TRUE(s->grid.Setup(4, 2));
    cGuardedVector<cBlockData> blocks;
    for (int i = 0; i < 2; ++i) {
      cBlockData b;
      b.nX = static_cast<int16_t>(2 + i);
      b.nY = 1;
      b.nProperty = static_cast<uint8_t>(i == 0 ? BLOCK_SOLID : BLOCK_DEADLY);
      if (k.conditionalCell && i == 0) b.vConds.push_back(cFlowCond{});
      blocks.push_back(b);
    }
    s->grid.PlaceBlocks(blocks);
    std::unique_ptr<cChara> c;
    if (k.kind == 1) c = std::make_unique<cHero>();
    else c = std::make_unique<cStageChara>();
    c->flying = k.kind == 2;
    c->flyBlockMode = k.kind == 2 ? 2 : 1;
    c->baseWidth = c->baseHeight = 24;
    c->scale = k.scale;
    c->width = c->height = 24.0 * k.scale;
    c->left = k.left;
    c->top = k.top;
    c->RefreshEdges();
    closeRequested();
    const int x = RetestDeadlyX(*s, *c), y = RetestDeadlyY(*s, *c);
    const bool faultOfEdges = closeRequested();
    EXPECT_EQ(faultOfEdges, k.fault) << k.what;
    EXPECT_EQ(RetestDeadly(*s, *c), x == 2 || y == 2 ? 2 : 0) << k.what;
    EXPECT_EQ(closeRequested(), faultOfEdges) << k.what;
  }
  g_shell.bWindowAlive = windowWas;
  g_flowBridge = cFlowBridge{};
}

TEST(Physics, JumpSpeedForComputerAndHero) {
  const double v = JumpSpeed(0.5, 64);
  EXPECT_NEAR(v, -8.254, 0.001);
  EXPECT_NEAR(v * HeroJumpFactor(0.5), -8.068, 0.001);
  // Gravity is added before each vertical move: the rise totals 64 px within one step.
  double y = 0, vy = v, top = 0;
  for (int i = 0; i < 100 && (i == 0 || vy < 0); ++i) {
    vy += 0.5;
    y += vy;
    top = std::min(top, y);
  }
  EXPECT_NEAR(-top, 64, 8.3);
}

TEST(Physics, ImpactResistanceAndKnockSpeeds) {
  struct Case { int s, r, e; } cases[] = {{30, 5, 20}, {3, 5, 0}, {9, 5, 4}, {-30, 5, -20}, {-3, 5, 0}, {-9, 5, -4}, {200, 0, -20}};  // a stored 200 is -56
  for (auto c : cases) EXPECT_EQ(ImpactAfterResistance(c.s, c.r), c.e) << c.s << " vs " << c.r;

  EXPECT_NEAR(KnockSpeed(4, 1), 10.82, 0.005);
  // e = 4 straight to the right: starts at 10.82, decays by 1 per sub-step, ~64 px.
  cStageChara c;
  c.impactResistance = 0;
  c.ApplyImpact(4, 1, 0);
  EXPECT_NEAR(c.knockX, 10.82, 0.005);
  EXPECT_EQ(c.knockY, 0);
  EXPECT_EQ(c.knocked, 1);
  double travel = 0;
  for (int i = 0; i < 100 && c.knockX != 0; ++i) {
    travel += c.knockX;
    c.DecayKnock();
  }
  EXPECT_NEAR(travel, 64, 1.0);
  // Diagonal: 2 hbl on each axis.
  cStageChara d;
  d.inertiaX = -3;  // opposite to the knock: cleared
  d.vy = 2;         // opposite to an upward knock: cleared
  d.ApplyImpact(4, 1, -1);
  EXPECT_NEAR(d.knockX, KnockSpeed(2, 1), 1e-12);
  EXPECT_NEAR(d.knockY, -KnockSpeed(2, 1), 1e-12);
  EXPECT_EQ(d.inertiaX, 0);
  EXPECT_EQ(d.vy, 0);
  // Below the resistance nothing happens at all.
  cStageChara e;
  e.impactResistance = 5;
  e.ApplyImpact(3, 1, 0);
  EXPECT_EQ(e.knockX, 0);
  EXPECT_EQ(e.knocked, 0);
}

TEST(StageConstants, HitLevelsAndShotSchedule) {
  struct Case { int v, n; double limit; } cases[] = {
      {1, 1, 6}, {10, 10, 60}, {11, 1, 60}, {19, 9, 60}, {0, 1, 6}, {-4, 1, 6},
      // From 20 on the level is the count itself, like the stage file's derived fields.
      {20, 20, 120}, {35, 35, 210}, {250, kMaxSubSteps, 6.0 * kMaxSubSteps}};
  for (auto c : cases) {
    int n;
    double limit;
    HitLevelConstants(c.v, n, limit);
    EXPECT_EQ(n, c.n) << c.v;
    EXPECT_EQ(limit, c.limit) << c.v;
  }
  // The run time and the stage file's derived fields agree at every level.
  for (int v : {-3, 0, 1, 10, 11, 19, 20, 21, 64, 100, 101, 5000}) {
    cStageData d;
    d.nHitLevel = v;
    d.Normalise();
    int n;
    double limit;
    HitLevelConstants(v, n, limit);
    EXPECT_EQ(d.nSubSteps, n) << v;
    EXPECT_EQ(d.dSpeedLimit, limit) << v;
  }
  EXPECT_EQ(BuildSubStepSchedule(4, 0).raw(), (std::vector<int>{1, 1, 1, 1}));
  EXPECT_EQ(BuildSubStepSchedule(10, 3).raw(), (std::vector<int>{1, 0, 0, 1, 0, 0, 1, 0, 0, 0}));
  EXPECT_EQ(BuildSubStepSchedule(10, 1).raw(), (std::vector<int>{1, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  // More marks than sub-steps: several fall on the same entries.
  EXPECT_EQ(BuildSubStepSchedule(2, 5).raw(), (std::vector<int>{1, 1}));
}

TEST(CollisionBands, FindExactlyTheOverlappingBoxesInListOrder) {
  // The band index of the collision passes against the plain test over every
  // box, on a wide grid (column bands) and a tall one (row bands): boxes in the
  // grid, beyond its edges (negative, past the end), reversed, one pixel wide,
  // wide enough to reach many bands, and a box that is not finite (every box is
  // then tested).
  struct cGrid {
    int columns, rows;
  };
  for (const cGrid grid : {cGrid{30, 20}, cGrid{12, 40}}) {
    const int width = grid.columns * 32, height = grid.rows * 32;
    cRandom r;
    r.Seed(7);
    auto coord = [&](int range) { return r.Range(-200, range) + r.Range(0, 9) * 0.1; };
    auto extent = [&](int usual) { return r.Range(0, 9) == 0 ? r.Range(100, 900) : r.Range(0, usual); };
    for (int round = 0; round < 40; ++round) {
      const int count = 1 + r.Range(0, 150);
      std::vector<cRect> boxes;
      for (int i = 0; i < count; ++i) {
        double x = coord(width + 400), y = coord(height + 260);
        double w = r.Range(0, 3) == 0 ? -r.Range(1, 40) : extent(90), h = extent(70);
        boxes.push_back({x, y, x + w, y + h});
      }
      if (round % 10 == 9) boxes[static_cast<size_t>(r.Range(0, count - 1))].right = std::nan("");
      cBoxBands bands;
      bands.Build(boxes.data(), boxes.size(), grid.columns, grid.rows);
      for (int q = 0; q < 60; ++q) {
        double x = coord(width + 400), y = coord(height + 260);
        const cRect query{x, y, x + r.Range(-20, 20) + extent(120), y + extent(80)};
        std::vector<int> expected, found;
        for (int i = 0; i < count; ++i)
          if (RectsOverlap(query, boxes[static_cast<size_t>(i)])) expected.push_back(i);
        bands.Overlapping(boxes.data(), query, [&](int i) { found.push_back(i); });
        ASSERT_EQ(found, expected) << grid.columns << " x " << grid.rows << " round " << round << " query " << q;
      }
    }
  }
}
