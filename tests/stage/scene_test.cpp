// The stage scene over small stages: landing, walls, jumps, deaths, time limit,
// lives, squeeze and temporary invincibility, sub-step speeds, bad data, replays.
#include <cmath>

#include "data/database.h"
#include "stage/collision.h"
#include "stage_fixture.h"

using namespace k4;
using k4test::MakeStage;

namespace {
const std::vector<std::string> kRoom = {
    "....................",
    "....................",
    "..H.................",
    "....................",
    "########.....#######",
    "########.....#######",
};
}  // namespace

class StageScene : public k4test::StageTest {};

TEST_F(StageScene, HeroFallsLandsAndStandsStill) {
  cStage& s = Start(MakeStage(kRoom));
  cHero& h = s.Hero();
  // Placement: centre column of cell (2, 2), box 16 × 24 on the cell's bottom.
  EXPECT_DOUBLE_EQ(h.left, 12 * 32 + 8 + 0.5);
  EXPECT_DOUBLE_EQ(h.top, 12 * 32 + 8);
  ASSERT_TRUE(RunUntil([&] { return h.contactD == 1; }, 60));
  // The floor (stage row 4) starts at grid pixel 448: the feet end one pixel above it.
  EXPECT_DOUBLE_EQ(h.bottom, 447);
  EXPECT_EQ(h.vy, 0);
  for (int i = 0; i < 10; ++i) {
    Frame();
    EXPECT_DOUBLE_EQ(h.bottom, 447);
    EXPECT_EQ(h.contactD, 1);  // gravity adds g, the collision snaps back
    EXPECT_EQ(h.airborne, 0);
  }
}

TEST_F(StageScene, WallStopsTheWalkAndRightEdgeEndsBeforeTheCell) {
  std::vector<std::string> rows = {
      "..........",
      "..H...#...",
      "......#...",
      "##########",
  };
  cStage& s = Start(MakeStage(rows));
  cHero& h = s.Hero();
  RunUntil([&] { return h.contactD == 1; }, 60);
  RunUntil([&] { return h.contactR == 1; }, 200, DIR_RIGHT);
  Frame(DIR_RIGHT);
  EXPECT_EQ(h.contactR, 1);
  // The wall's cell starts at (6 + 10) × 32 = 512.
  EXPECT_DOUBLE_EQ(h.right, 511);
  EXPECT_EQ(h.dying, 0);
}

TEST_F(StageScene, JumpRisesAsThePhysicsGivesAndLandsAgain) {
  // Level 11: one sub-step with a limit of 60 px, so the jump speed is not clamped.
  cStage& s = Start(MakeStage(kRoom, 11, 0.5));
  cHero& h = s.Hero();
  RunUntil([&] { return h.contactD == 1; }, 60);
  const double ground = h.top;
  double highest = ground;
  bool left = false;
  Frame(0, 1);
  EXPECT_NEAR(h.vy, JumpSpeed(0.5, 64) * HeroJumpFactor(0.5) + 0.5, 1e-9);
  for (int i = 0; i < 80; ++i) {
    Frame(0, (i < 40) ? 1 : 0);
    highest = std::min(highest, h.top);
    if (h.top < ground) left = true;
    if (left && h.contactD) break;
  }
  const double rise = ground - highest;
  // The hero's factor 0.9775 on the speed: a little less than 64 pixels.
  EXPECT_GT(rise, 55);
  EXPECT_LT(rise, 64);
  EXPECT_EQ(h.contactD, 1);
  EXPECT_DOUBLE_EQ(h.top, ground);
}

TEST_F(StageScene, DeadlyBlockAndFallingKillTheHero) {
  struct Case {
    std::vector<std::string> rows;
    uint16_t dirs;
    const char* cause;
  } cases[] = {
      {{"..........", "..H.......", ".....X....", "##########"}, DIR_RIGHT, "Dead 1"},
      {{"..........", "..H.......", "..........", "##...#####"}, DIR_RIGHT, "Dead 2"},
      {{"..........", "..H.......", "..........", "##XXXXXXXX"}, 0, "Dead 4"},
  };
  for (auto& c : cases) {
    g_gameRecord.nLives = 3;
    std::string log = (m_dir / "state.jsonl").string();
    StateLogOpen(log);
    cStage& s = Start(MakeStage(c.rows));
    cHero& h = s.Hero();
    ASSERT_TRUE(RunUntil([&] { return h.dying == 1; }, 300, c.dirs)) << c.cause;
    StateLogFinish();
    EXPECT_NE(k4test::ReadAll(log).find(std::string("\"event\":\"") + c.cause), std::string::npos) << c.cause;
    EXPECT_EQ(sounds.back(), SE_HERO_DEATH);
    // After the death has played: a life less and the stage again from the start.
    StateLogOpen("");
    ASSERT_TRUE(RunUntil([&] { return s.phase == PHASE_BANNER; }, 100));
    EXPECT_EQ(g_gameRecord.nLives, 1);  // 3 at the start, one for entering, one for the death
    EXPECT_EQ(s.Hero().dying, 0);
    EXPECT_EQ(s.subStepTotal, 0);
  }
}

TEST_F(StageScene, LivesRule) {
  struct Case { int lives; bool commandLine; int livesAfter; int phase; } cases[] = {
      {3, false, 2, PHASE_BANNER},
      {999999, false, 999999, PHASE_BANNER},
      {0, false, 0, PHASE_GAMEOVER},
      {0, true, 0, PHASE_BANNER},
  };
  for (auto c : cases) {
    g_bStageFromCommandLine = c.commandLine;
    cStage& s = Start(MakeStage(kRoom));
    g_gameRecord.nLives = c.lives;
    s.KillHero("test");
    ASSERT_TRUE(RunUntil([&] { return s.phase != PHASE_PLAY; }, 100)) << c.lives;
    EXPECT_EQ(g_gameRecord.nLives, c.livesAfter) << c.lives;
    EXPECT_EQ(s.phase, c.phase) << c.lives;
  }
}

TEST_F(StageScene, EnteringTheStageConsumesOneLife) {
  g_gameRecord.nLivesAtStart = 3;
  Start(MakeStage(kRoom));
  EXPECT_EQ(g_gameRecord.nLives, 2);
  g_gameRecord.nLivesAtStart = 999999;
  Start(MakeStage(kRoom));
  EXPECT_EQ(g_gameRecord.nLives, 999999);
}

TEST_F(StageScene, TimeLimitKillsEvenMidJumpAndNoLimitShows999) {
  cStageData d = MakeStage(kRoom);
  cStage& s0 = Start(d);
  EXPECT_EQ(s0.timeLeft, 999);
  for (int i = 0; i < 200; ++i) Frame();
  EXPECT_EQ(s0.timeLeft, 999);
  EXPECT_EQ(s0.Hero().dying, 0);

  d.bTimeLimit = 1;
  d.nTimeLimit = 2;
  cStage& s = Start(d);
  EXPECT_EQ(s.timeLeft, 2);
  while (s.playFrames < 59) Frame();
  EXPECT_EQ(s.timeLeft, 2);
  Frame();
  EXPECT_EQ(s.timeLeft, 1);
  // Jump at frame 112 so that the limit runs out in the air.
  while (s.playFrames < 111) Frame();
  Frame(0, 1);
  ASSERT_EQ(s.Hero().jumping, 1);
  while (s.playFrames < 119) Frame(0, 1);
  ASSERT_EQ(s.Hero().contactD, 0);  // in the air
  EXPECT_EQ(s.Hero().dying, 0);
  Frame(0, 1);
  EXPECT_EQ(s.timeLeft, 0);
  EXPECT_EQ(s.Hero().dying, 1);
}

TEST_F(StageScene, SqueezeKillsUnlessTemporarilyInvincibleButDeadlyBlocksAlwaysKill) {
  // A block summoned over the hero in a shaft one cell wide: pushed out of it
  // sideways into the wall, blocked on both sides.
  const std::vector<std::string> shaft = {"..........", "..H.......", ".#.#......", "##########"};
  auto putBlockOverHero = [&](cStage& s, int property) {
    cHero& h = s.Hero();
    const int index = s.grid.IndexOfPixel(h.left + 4, h.top + 2);
    cBlockCell& cell = s.grid.At(index);
    cell.graphic = 1;
    cell.property = static_cast<int8_t>(property);
    cell.passForce = 9;
    s.grid.CellChanged(index);
  };
  // Without invincibility: dies at once.
  {
    cStage& s = Start(MakeStage(shaft));
    RunUntil([&] { return s.Hero().contactD == 1; }, 60);
    putBlockOverHero(s, BLOCK_SOLID);
    Frame();
    EXPECT_EQ(s.Hero().dying, 1);
  }
  // With the two sub-steps of invincibility (n = 1: two frames), it survives them.
  {
    cStage& s = Start(MakeStage(shaft));
    RunUntil([&] { return s.Hero().contactD == 1; }, 60);
    bool put = false;
    extra = [&](cChara& c) {
      if (c.IsHero() && !put) {
        put = true;
        putBlockOverHero(s, BLOCK_SOLID);
        c.invincibleTimer = 2;  // as a summon over the chara does
      }
    };
    Frame();
    EXPECT_EQ(s.Hero().dying, 0);
    Frame();
    EXPECT_EQ(s.Hero().dying, 0);
    Frame();
    EXPECT_EQ(s.Hero().dying, 1);
    extra = nullptr;
  }
  // The status "無敵" does not protect against the squeeze.
  {
    cStage& s = Start(MakeStage(shaft));
    RunUntil([&] { return s.Hero().contactD == 1; }, 60);
    s.Hero().invincible = 1;
    putBlockOverHero(s, BLOCK_SOLID);
    Frame();
    EXPECT_EQ(s.Hero().dying, 1);
  }
  // A deadly block kills even a temporarily invincible hero.
  {
    cStage& s = Start(MakeStage({"..........", "..H.......", "....X.....", "##########"}));
    RunUntil([&] { return s.Hero().contactD == 1; }, 60);
    extra = [&](cChara& c) {
      if (c.IsHero()) c.invincibleTimer = 2;
    };
    ASSERT_TRUE(RunUntil([&] { return s.Hero().dying == 1; }, 100, DIR_RIGHT));
    extra = nullptr;
  }
}

TEST_F(StageScene, SubStepSpeedsByHitLevel) {
  std::vector<std::string> flat = {
      "........................................",
      "..H.....................................",
      "........................................",
      "########################################",
  };
  struct Case { int level; double perStep; int steps; } cases[] = {{10, 6, 10}, {11, 60, 1}};
  for (auto c : cases) {
    cStage& s = Start(MakeStage(flat, c.level));
    RunUntil([&] { return s.Hero().contactD == 1; }, 60);
    walkSpeed = 100;  // above the limit: clamped
    std::vector<double> xs;
    g_stageHooks.stepShots = [&](cStage& st) {
      xs.push_back(st.Hero().left);
      return 0;
    };
    const double x0 = s.Hero().left;
    Frame(DIR_RIGHT);
    g_stageHooks.stepShots = nullptr;
    ASSERT_EQ(static_cast<int>(xs.size()), c.steps) << c.level;
    EXPECT_NEAR(xs[0] - x0, c.perStep, 1e-9) << c.level;
    EXPECT_NEAR(s.Hero().left - x0, 60, 1e-9) << c.level;
    walkSpeed = 3;
  }
}

TEST_F(StageScene, CharasOfTheSameForceNeverTouchOthersHurtWithImmunity) {
  cStageData d = MakeStage(kRoom);
  cCharaData same = d.vCharas[0];
  same.nOperator = 1;
  same.nForce = 0;
  d.vCharas.push_back(same);
  cCharaData enemy = same;
  enemy.nForce = 1;
  enemy.nRamPower = 3;
  d.vCharas.push_back(enemy);
  d.nHeroGuardFrames = 30;
  d.nHeroInvFrames = 0;
  std::vector<std::pair<const cChara*, const cChara*>> fired;
  g_flowBridge.fireTrigger = [&](cChara& c, int kind, cChara* other) {
    if (kind == TRIG_CHARA_HIT) fired.emplace_back(&c, other);
  };
  cStage& s = Start(d);
  cChara* sameForce = s.charas.front().get();
  cChara* hero = &s.Hero();
  Frame();
  EXPECT_EQ(fired.size(), 4u);  // the enemy against each of the two, both ways
  for (auto& f : fired) {
    EXPECT_FALSE(f.first == sameForce && f.second == hero);
    EXPECT_FALSE(f.first == hero && f.second == sameForce);
  }
  EXPECT_EQ(s.Hero().hp, 7);  // hurt once
  for (int i = 0; i < 28; ++i) Frame();
  EXPECT_EQ(s.Hero().hp, 7);  // the same attacker cannot hurt again for 30 frames
  RunUntil([&] { return s.Hero().hp < 7; }, 5);
  EXPECT_EQ(s.Hero().hp, 4);
  EXPECT_NE(std::find(sounds.begin(), sounds.end(), SE_HIT), sounds.end());
}

TEST_F(StageScene, BadBlockPositionIsReportedAndClosesInOrder) {
  cStageData d = MakeStage(kRoom);
  cBlockData b;
  b.nX = 5000;
  b.nY = 2;
  b.nProperty = 1;
  d.vBlocks.push_back(b);
  cStage& s = Start(d);
  EXPECT_NE(Report().find("err V["), std::string::npos);
  EXPECT_TRUE(Closed());
  for (int i = 0; i < 10; ++i) Frame();  // goes on without crashing until the close
  EXPECT_EQ(s.phase, PHASE_PLAY);
}

TEST_F(StageScene, BadAnimationSetIsReportedThroughTheGuardedAccess) {
  g_db.vAnimeSets.clear();
  g_db.vAnimeSets.emplace_back();
  cStageData d = MakeStage(kRoom);
  d.vCharas[0].nAnimeSet = 7;
  Start(d);
  EXPECT_NE(Report().find("err V[7]"), std::string::npos);
  EXPECT_TRUE(Closed());
  g_db.vAnimeSets.clear();
}

TEST_F(StageScene, ComputerCharasWalkIntoDeadlyBlocksAndFallOut) {
  // A computer chara is stopped by a deadly block like a solid one; falling out kills it.
  cStageData d = MakeStage({"..........", "H.E..E....", "....X.....", "######.###"});
  d.vCharas[1].nMaxHP = 5;
  d.vCharas[1].nScore = 100;
  d.vCharas[2].nScore = 7;
  extra = [](cChara& c) {
    if (!c.IsHero()) c.vx = 2;
  };
  cStage& s = Start(d);
  for (int i = 0; i < 200; ++i) Frame();
  ASSERT_EQ(s.charas.size(), 1u);
  auto it = s.charas.begin();
  cStageChara& blocked = **it;
  EXPECT_EQ(blocked.dying, 0);
  EXPECT_DOUBLE_EQ(blocked.right, (4 + 10) * 32 - 1);
  // The other fell through the gap and died: its score was added, it is gone.
  EXPECT_EQ(s.charas.size(), 1u);
  EXPECT_EQ(g_gameRecord.nStageScore, 7);
  EXPECT_NE(std::find(sounds.begin(), sounds.end(), SE_DEATH), sounds.end());
}

TEST_F(StageScene, HeroRidesABlockChara) {
  cStageData d = MakeStage({"..........", "..H.......", "..........", "..B.......", "..........", ".........."});
  double lift = -1;
  extra = [&](cChara& c) {
    if (c.isBlockChara) {
      c.vy = lift;
      c.gravityOff = 1;
    }
  };
  cStage& s = Start(d);
  cHero& h = s.Hero();
  cStageChara& b = *s.charas.front();
  ASSERT_TRUE(RunUntil([&] { return h.carrier == &b; }, 60));
  for (int i = 0; i < 30; ++i) {
    Frame();
    EXPECT_DOUBLE_EQ(h.bottom, b.top - 1) << i;
  }
  lift = 0;
  extra = [&](cChara& c) {
    if (c.isBlockChara) {
      c.vx = 2;
      c.gravityOff = 1;
    }
  };
  const double dx = h.left - b.left;
  for (int i = 0; i < 10; ++i) Frame();
  EXPECT_NEAR(h.left - b.left, dx, 1e-9);  // carried along
  EXPECT_EQ(h.dying, 0);
  // Nothing of the map is under the rider, yet it stands: it is not in the air
  // and can jump from the platform (in the last sub-step of a frame).
  EXPECT_EQ(h.airborne, 0);
  cJumpRequest j;
  j.height = 2;
  j.startSubStep = s.subStepTotal;
  h.jumpHandled = 0;
  s.subStep = s.n;
  EXPECT_TRUE(h.JumpRequest(j));
  EXPECT_LT(h.vy, 0);
}

TEST_F(StageScene, ReplayEndRewindsWithTheRecordedSeedAndPlaysIdentically) {
  g_systemSettings.bReplayRecording = 1;
  g_stageOptions.nSeed = 12345;
  extra = [](cChara& c) {
    cStage& st = *g_pCurStage;
    if (c.IsHero()) st.stageVariables[3] = st.random.Next();
    if (c.IsHero() && st.stageVariables[3] % 7 == 0) c.vx += 1;
  };
  auto strip = [](const std::string& l) { return l.substr(l.find(",\"scene\"")); };
  cStage& s = Start(MakeStage(kRoom));
  std::vector<std::string> live;
  for (int i = 0; i < 150; ++i) {
    uint16_t dirs = (i / 20) % 2 ? DIR_RIGHT : DIR_LEFT;
    uint16_t buttons = (i % 37) < 5 ? 1 : 0;
    Frame(dirs, buttons);
    live.push_back(strip(StateLogLine(s)));
  }
  ASSERT_EQ(g_replay.current.dwSeed, 12345u);
  g_replay.playback = g_replay.current;
  g_replay.playback.dwSeed = 12345;

  g_SceneManager.nPlayMode = 3;
  g_SceneManager.nTitleChoice = 4;
  g_stageOptions.nSeed = 999;  // not used in playback
  cStage& p = Start(MakeStage(kRoom));
  std::vector<std::vector<std::string>> loops(1);
  long long lastFrame = 0;
  for (int i = 0; i < 500 && loops.size() < 3; ++i) {
    Frame();
    if (p.phase != PHASE_PLAY || p.frameCount == 0) continue;
    if (p.frameCount < lastFrame) loops.emplace_back();
    lastFrame = p.frameCount;
    loops.back().push_back(strip(StateLogLine(p)));
  }
  ASSERT_GE(loops.size(), 2u);
  ASSERT_GE(loops[0].size(), 140u);
  ASSERT_EQ(loops[0].size(), loops[1].size());
  for (size_t i = 0; i < loops[0].size(); ++i) ASSERT_EQ(loops[0][i], loops[1][i]) << "frame " << i;
  for (size_t i = 0; i < 140; ++i) ASSERT_EQ(loops[0][i], live[i]) << "frame " << i;
}

// With a fixed seed every attempt of a recorded run has a known seed, so a
// scripted run that restarts after a death gives the same log every time.
TEST_F(StageScene, FixedSeedCarriesOverRestarts) {
  g_systemSettings.bReplayRecording = 1;
  g_stageOptions.nSeed = 77;
  cStage& s = Start(MakeStage(kRoom));
  EXPECT_EQ(s.stageSeed, 77u);
  s.SetStage(1, 0);
  EXPECT_EQ(s.stageSeed, 77u * 214013u + 2531011u);
  EXPECT_EQ(g_replay.current.dwSeed, s.stageSeed);
  EXPECT_EQ(g_replay.previous.dwSeed, 77u);
  s.SetStage(1, 0);
  EXPECT_EQ(s.stageSeed, (77u * 214013u + 2531011u) * 214013u + 2531011u);
}

TEST_F(StageScene, StateLogLinesAndTheLastLine) {
  std::string path = (m_dir / "log.jsonl").string();
  ASSERT_TRUE(StateLogOpen(path));
  cStage& s = Start(MakeStage(kRoom));
  g_gameRecord.vVariables[5] = 9;
  s.stageVariables[2] = -4;
  for (int i = 0; i < 3; ++i) Frame();
  StateLogFinish();
  std::string text = k4test::ReadAll(path);
  std::vector<std::string> lines;
  std::stringstream ss(text);
  for (std::string l; std::getline(ss, l);) lines.push_back(l);
  ASSERT_EQ(lines.size(), 4u);
  for (const char* key : {"\"frame\":", "\"scene\":", "\"phase\":2", "\"subStepTotal\":3", "\"hero\":{\"x\":",
                          "\"vy\":", "\"hp\":10", "\"sp\":0", "\"direction\":0", "\"flying\":0", "\"airborne\":",
                          "\"dying\":0", "\"charasAlive\":0", "\"score\":0", "\"lives\":", "\"timeLeft\":999",
                          "\"rng\":", "\"commonVars\":{\"5\":9}", "\"stageVars\":{\"2\":-4}"})
    EXPECT_NE(lines[2].find(key), std::string::npos) << key << " in " << lines[2];
  EXPECT_EQ(lines[3].rfind("{\"end\":true", 0), 0u);
}

TEST_F(StageScene, PauseMenuContinueLatchesTheButtons) {
  cStage& s = Start(MakeStage(kRoom));
  RunUntil([&] { return s.Hero().contactD == 1; }, 60);
  SetKeyState(0x20, true);
  Frame();
  SetKeyState(0x20, false);
  ASSERT_EQ(s.phase, PHASE_PAUSE);
  EXPECT_EQ(sounds.back(), SE_PAUSE);
  Frame();  // entering: the cursor on "continue", three items in free play
  EXPECT_EQ(s.menuItems, 3);
  EXPECT_EQ(s.menuCursor, 1);
  Frame(0, 1);  // decide: continue
  ASSERT_EQ(s.phase, PHASE_PLAY);
  EXPECT_EQ(s.buttonLatch, 1);
  // The button that closed the menu does not make the hero jump while it is held.
  for (int i = 0; i < 5; ++i) {
    Frame(0, 1);
    EXPECT_EQ(s.Hero().jumping, 0);
  }
  Frame(0, 0);
  Frame(0, 1);
  EXPECT_EQ(s.Hero().jumping, 1);
}

TEST_F(StageScene, WaitLoopEndsByTimeOutByKeyAndByQuitRequest) {
  cStage& s = Start(MakeStage(kRoom));
  int draws = 0;
  g_stageHooks.drawStage = [&](cStage&) { ++draws; };
  s.wait = cStageWait{WAIT_GAME, 0, 0, 3};
  s.RunWait();
  EXPECT_EQ(draws, 4);  // counts down below 0

  draws = 0;
  Player1Input().buttons = 0;
  g_frameHooks.readInput = [&] { Player1Input().buttons = draws >= 5 ? 1 : 0; };
  s.wait = cStageWait{WAIT_MESSAGE, 2, 1, 0};
  s.RunWait();
  EXPECT_EQ(draws, 6);  // the fresh press in the sixth frame ends it
  EXPECT_EQ(sounds.back(), SE_MESSAGE_KEY);
  EXPECT_EQ(s.buttonLatch, 1);

  g_frameHooks.readInput = nullptr;
  s.quitRequest = 1;
  s.wait = cStageWait{WAIT_MESSAGE, 0, 1, 0};
  s.RunWait();  // the close request ends it (2 s later on the clock)
  SUCCEED();
}

TEST_F(StageScene, WakeGroupsWakeTheirMembersWhereverTheyStandInTheList) {
  // Out of range (the screen shows 20 of the 40 columns): a and c on row 1, d and
  // f on row 2; b is in range on row 2, after a in the list. a and f share b's
  // group 2, d is alone in group 3, c has no group. f wakes for good (mode 1).
  std::vector<std::string> rows = {
      "........................................",
      "...................................EE...",  // a c
      ".H...E.............................E.E..",  // b d f
      "########################################",
  };
  cStageData data = MakeStage(rows);
  struct Wake { int group; bool on; int mode; };
  const Wake wakes[] = {{2, true, 0}, {0, false, 0}, {2, true, 0}, {3, true, 0}, {2, true, 1}};  // a c b d f
  size_t w = 0;
  for (auto& c : data.vCharas.raw()) {
    if (c.nOperator == 0) continue;
    ASSERT_LT(w, std::size(wakes));
    c.nWakeRange = 0;
    c.bWakeGroup = wakes[w].on ? 1 : 0;
    c.nWakeGroup = static_cast<int16_t>(wakes[w].group);
    c.nWakeMode = static_cast<uint8_t>(wakes[w].mode);
    ++w;
  }
  ASSERT_EQ(w, std::size(wakes));
  cStage& s = Start(data);
  Frame();
  std::vector<int> awake, always;
  for (cStageChara* c : s.charaOrder) {
    awake.push_back(c->awake);
    always.push_back(c->alwaysInRange);
  }
  EXPECT_EQ(awake, (std::vector<int>{1, 0, 1, 0, 1}));
  EXPECT_EQ(always, (std::vector<int>{0, 0, 0, 0, 1}));
  // A chara removed is asleep.
  s.RemoveChara(*s.charaOrder[2]);
  s.Activate();
  EXPECT_EQ(s.charaOrder[2]->awake, 0);
}
