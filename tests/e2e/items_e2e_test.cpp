// End to end: the demo's items stage played by the player headless from its
// input script (demo/play/items.txt). Its state log must show the pick-ups:
// three coins add score, the keeper hands over the key it carries when it
// falls, the heart gives HP back, the door opened by the key summons the
// bridge that carries the hero over the pit, and the flag clears. A stage opened from the command
// line plays with infinite lives, which the extra life leaves as they are
// (the lives it adds are checked in tests/items).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace {

namespace fs = std::filesystem;

using k4e2e::BinDir;
using k4e2e::Num;
using k4e2e::Quote;
using k4e2e::SourceDir;

struct cFrame {
  int phase = 0, hp = 0, dying = 0, score = 0, lives = 0, items = 0;
  bool key = false;  // stage variable 2, set by the key
  double x = 0;
};

TEST(ItemsEndToEnd, PickUpsChangeScoreAndHpAndTheBridgeIsCrossed) {
  const fs::path dir = fs::temp_directory_path() / ("k4_items_e2e_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path project = dir / "project";
  std::error_code ec;
  fs::copy(BinDir() / "demo_project", project, fs::copy_options::recursive, ec);
  ASSERT_TRUE(!ec && fs::exists(project / "data" / "stg4" / "items.stg4_001"))
      << "no items stage in " << BinDir() / "demo_project" << " (target demo_project)";
  const fs::path log = dir / "log.jsonl";
  const std::string cmd = "SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy timeout 120 " +
                          Quote(BinDir() / "kestrel4") + " --headless --software --seed 1 --input " +
                          Quote(SourceDir() / "demo" / "play" / "items.txt") + " --state-log " + Quote(log) +
                          " --frames 260 --project " + Quote(project) + " data/stg4/items.stg4_001 > /dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;

  std::vector<cFrame> frames;
  std::ifstream in(log);
  std::string line;
  while (std::getline(in, line)) {
    const size_t hero = line.find("\"hero\":{");
    if (hero == std::string::npos) continue;
    cFrame f;
    f.phase = static_cast<int>(Num(line, "phase"));
    f.x = Num(line, "x", hero);
    f.hp = static_cast<int>(Num(line, "hp", hero));
    f.dying = static_cast<int>(Num(line, "dying", hero));
    f.score = static_cast<int>(Num(line, "score"));
    f.lives = static_cast<int>(Num(line, "lives"));
    f.items = static_cast<int>(Num(line, "items"));
    f.key = line.find("\"stageVars\":{\"2\":1}") != std::string::npos;
    frames.push_back(f);
  }
  ASSERT_GT(frames.size(), 100u);
  size_t first = 0;
  while (first < frames.size() && frames[first].phase != 2) ++first;
  ASSERT_LT(first, frames.size()) << "the stage never reached play";
  const cFrame start = frames[first];
  EXPECT_EQ(start.score, 0);
  EXPECT_EQ(start.hp, 1);      // set before the start
  EXPECT_EQ(start.items, 5);   // three coins, a heart, an extra life (the key is carried)
  EXPECT_FALSE(start.key);

  // Score, HP and lives change one pick-up at a time and never go back.
  std::vector<int> scores;
  int hpUp = 0;
  size_t clear = first + 1;
  while (clear < frames.size() && frames[clear].phase != 4) ++clear;
  ASSERT_LT(clear, frames.size()) << "the flag was never reached";
  for (size_t i = first + 1; i <= clear; ++i) {
    const cFrame& a = frames[i - 1];
    const cFrame& b = frames[i];
    EXPECT_EQ(b.dying, 0) << "line " << i;
    EXPECT_GE(b.score, a.score);
    if (b.score != a.score) scores.push_back(b.score);
    EXPECT_EQ(b.lives, start.lives);
    if (b.hp > a.hp) ++hpUp;
    EXPECT_LE(b.items, a.items);
  }
  EXPECT_EQ(scores, (std::vector<int>{10, 20, 30}));
  EXPECT_EQ(hpUp, 1);
  EXPECT_EQ(frames[clear].hp, 3);
  EXPECT_EQ(start.lives, 999999);
  EXPECT_EQ(frames[clear].items, 0);
  // The key came from the keeper before the hero reached the door (column 10).
  size_t keyAt = first;
  while (keyAt < clear && !frames[keyAt].key) ++keyAt;
  ASSERT_LT(keyAt, clear) << "the keeper never gave the key";
  EXPECT_LT(frames[keyAt].x, 10 * 32 + 320.0);
  // Past the pit (columns 12-14: grid pixels 704 to 799) on the bridge.
  EXPECT_GT(frames[clear].x, 800.0);
  fs::remove_all(dir);
}

}  // namespace
