// End to end: a stage written as JSON (flows_stage.json) is built by the data
// tool into a copy of the demo project (for its pictures) and played by the player headless from an input
// script; its state log must show what the flows do: the hero walks right and
// jumps through its key flows, the enemy walks and turns at the posts, its
// touch hurts, and touching the goal clears the stage.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace {

namespace fs = std::filesystem;

using k4e2e::BinDir;
using k4e2e::Num;
using k4e2e::Quote;
using k4e2e::RunQuiet;
using k4e2e::SourceDir;

// The object "name":{"1":v,...} of a JSON line as index → value.
std::map<int, int> IntMap(const std::string& line, const std::string& name) {
  std::map<int, int> m;
  size_t at = line.find("\"" + name + "\":{");
  if (at == std::string::npos) return m;
  size_t end = line.find('}', at);
  std::string body = line.substr(at + name.size() + 4, end - at - name.size() - 4);
  std::stringstream ss(body);
  std::string item;
  while (std::getline(ss, item, ',')) {
    size_t colon = item.find(':');
    if (colon == std::string::npos) continue;
    m[std::atoi(item.c_str() + 1)] = std::atoi(item.c_str() + colon + 1);
  }
  return m;
}

struct cFrame {
  int phase = 0;
  double x = 0, y = 0;
  int hp = 0, direction = 0, jumping = 0, dying = 0;
  int enemyFacing = 0;  // S1: 1 left, 2 right
  int enemySideHits = 0;  // S2
  std::string event;
};

class FlowsEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("k4_flows_e2e_" + std::to_string(getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    if (!HasFailure()) fs::remove_all(dir_);
  }

  // Builds the project and plays the stage; the frames of the stage in the log.
  std::vector<cFrame> Play(const std::string& script, int frames) {
    std::vector<cFrame> out;
    fs::path project = dir_ / "project";
    fs::path stage = project / "data" / "stg4" / "flows.stg4_001";
    std::error_code ec;
    fs::remove_all(project, ec);
    fs::copy(BinDir() / "demo_project", project, fs::copy_options::recursive, ec);
    if (ec || !fs::exists(project / "data" / "System.dat")) {
      ADD_FAILURE() << "no demo project in " << BinDir() / "demo_project" << " (target demo_project)";
      return out;
    }
    fs::create_directories(stage.parent_path());
    if (RunQuiet(Quote(BinDir() / "tools" / "kestrel4-data") + " build " +
            Quote(SourceDir() / "tests" / "e2e" / "flows_stage.json") + " -o " + Quote(stage)) != 0) {
      ADD_FAILURE() << "kestrel4-data could not build tests/e2e/flows_stage.json";
      return out;
    }
    fs::path input = dir_ / "input.txt";
    std::ofstream(input) << script;
    fs::path log = dir_ / "log.jsonl";
    std::string cmd = "SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy timeout 120 " +
                      Quote(BinDir() / "kestrel4") + " --headless --software --seed 1 --input " + Quote(input) +
                      " --state-log " + Quote(log) + " --frames " + std::to_string(frames) + " --project " +
                      Quote(project) + " data/stg4/flows.stg4_001";
    if (RunQuiet(cmd) != 0) {
      ADD_FAILURE() << "the player failed: " << cmd;
      return out;
    }
    std::ifstream in(log);
    std::string line;
    while (std::getline(in, line)) {
      if (line.find("\"end\":true") != std::string::npos) continue;
      cFrame f;
      f.phase = static_cast<int>(Num(line, "phase"));
      size_t hero = line.find("\"hero\":{");
      if (hero == std::string::npos) continue;
      f.x = Num(line, "x", hero);
      f.y = Num(line, "y", hero);
      f.hp = static_cast<int>(Num(line, "hp", hero));
      f.direction = static_cast<int>(Num(line, "direction", hero));
      f.jumping = static_cast<int>(Num(line, "jumping", hero));
      f.dying = static_cast<int>(Num(line, "dying", hero));
      std::map<int, int> vars = IntMap(line, "stageVars");
      f.enemyFacing = vars[1];
      f.enemySideHits = vars[2];
      size_t ev = line.find("\"event\":\"");
      if (ev != std::string::npos) f.event = line.substr(ev + 9, line.find('"', ev + 9) - ev - 9);
      out.push_back(f);
    }
    return out;
  }

  fs::path dir_;
};

// The rise of the hero's jump of h pixels with one sub-step a frame and the
// stage gravity G: the start speed of the jump, scaled for a player-operated
// chara, then gravity before every move until the hero stops rising.
double HeroJumpRise(double G, double h) {
  double g = G;
  double v = (-g - std::sqrt(g * (g + 8 * h))) / 2 * (0.99 - G * 0.025);
  double rise = 0;
  for (;;) {
    v += g;
    if (v >= 0) break;
    rise -= v;
  }
  return rise;
}

TEST_F(FlowsEndToEnd, HeroWalksJumpsIsHurtAndClearsAtTheGoal) {
  // Wait while the enemy walks to the right post and back, walk right into it,
  // jump (button 1 held to the top), walk on to the goal.
  const std::string script =
      "150 0 0\n"
      "120 2 0\n"
      "30 2 1\n"
      "400 2 0\n";
  std::vector<cFrame> log = Play(script, 700);
  ASSERT_GT(log.size(), 300u);

  // Play starts; the hero stands at its place facing the way it was put.
  size_t first = 0;
  while (first < log.size() && log[first].phase != 2) ++first;
  ASSERT_LT(first, log.size()) << "the stage never reached play";
  const double startX = log[first].x;
  const double floorY = log[first + 30].y;

  // The clear: the goal's touch runs the clear command ("次のステージへ"), and
  // the stage goes to phase 4 at the hero's next step.
  size_t clear = first;
  while (clear < log.size() && log[clear].event.find("Clear 0 next part") == std::string::npos) ++clear;
  ASSERT_LT(clear + 1, log.size()) << "no clear request in the log";
  EXPECT_EQ(log[clear + 1].phase, 4);
  // The goal stands in cell 24 (grid pixels from 1088); the hero's box is 16 wide.
  EXPECT_GT(log[clear].x + 16, 1088.0);
  EXPECT_EQ(log[clear].dying, 0);
  for (size_t i = clear + 1; i < log.size(); ++i) EXPECT_NE(log[i].phase, 2) << "play again after the clear, line " << i;

  // Walking: x never goes back and the hero faces right once it walks.
  for (size_t i = first + 1; i <= clear; ++i) ASSERT_GE(log[i].x, log[i - 1].x) << "line " << i;
  EXPECT_GT(log[clear].x - startX, 600.0);
  EXPECT_EQ(log[clear].direction, 1);

  // The jump: one flight whose top is the rise the physics gives for 3 hbl.
  size_t up = first;
  while (up <= clear && !log[up].jumping) ++up;
  ASSERT_LE(up, clear) << "the hero never jumped";
  double top = floorY;
  size_t down = up;
  for (; down <= clear && log[down].jumping; ++down) top = std::min(top, log[down].y);
  ASSERT_LE(down, clear) << "the jump never ended";
  EXPECT_NEAR(floorY - top, HeroJumpRise(1.0, 3 * 16), 1e-6);
  EXPECT_EQ(log[down].y, floorY) << "the hero lands on the floor again";
  for (size_t i = down; i <= clear; ++i) EXPECT_EQ(log[i].jumping, 0) << "a second jump, line " << i;

  // The enemy: faces right, turns left at the right post after touching it at
  // the side, and right again at the left post.
  EXPECT_EQ(log[first + 1].enemyFacing, 2);
  std::vector<size_t> turns;
  for (size_t i = first + 2; i < clear; ++i)
    if (log[i].enemyFacing != log[i - 1].enemyFacing) turns.push_back(i);
  ASSERT_GE(turns.size(), 2u);
  EXPECT_EQ(log[turns[0]].enemyFacing, 1);
  EXPECT_EQ(log[turns[1]].enemyFacing, 2);
  for (size_t k = 0; k < turns.size(); ++k) EXPECT_GE(log[turns[k]].enemySideHits, static_cast<int>(k + 1));

  // The touch hurts: hp goes down while the hero walks into the enemy, before
  // the jump, and the hero survives.
  EXPECT_EQ(log[first].hp, 10);
  size_t hurt = first;
  while (hurt < clear && log[hurt].hp == 10) ++hurt;
  ASSERT_LT(hurt, clear) << "the enemy's touch did no damage";
  EXPECT_LT(hurt, up);
  EXPECT_GE(log[clear].hp, 1);
}

// The same input gives the same log: the run is deterministic.
TEST_F(FlowsEndToEnd, SameInputSameLog) {
  const std::string script = "150 0 0\n120 2 0\n30 2 1\n400 2 0\n";
  std::vector<cFrame> a = Play(script, 400);
  std::vector<cFrame> b = Play(script, 400);
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].x, b[i].x) << i;
    EXPECT_EQ(a[i].y, b[i].y) << i;
    EXPECT_EQ(a[i].enemyFacing, b[i].enemyFacing) << i;
  }
}

}  // namespace
