// End to end: the demo's shooting range (demo/data/stg4/shots.json) played by
// the player headless from its script (demo/play/shots.txt). The state log
// must show the hero's arrow defeating the slime from afar, the gunner throwing
// fireballs before the hero fires again, the gunner defeated by arrows, and the
// stage cleared without a death.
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
  int frame = 0, phase = 0, alive = 0, score = 0, shots = 0, hp = 0;
  double x = 0;
  std::string event;
};

TEST(ShotsEndToEnd, ArrowsDefeatTheSlimeFromAfarAndTheGunnerFiresBack) {
  const fs::path dir = fs::temp_directory_path() / ("k4_shots_e2e_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path project = dir / "project";
  std::error_code ec;
  fs::copy(BinDir() / "demo_project", project, fs::copy_options::recursive, ec);
  ASSERT_FALSE(ec) << "no demo project in " << BinDir() / "demo_project";
  ASSERT_TRUE(fs::exists(project / "data" / "stg4" / "shots.stg4_001"));
  const fs::path log = dir / "log.jsonl";
  const std::string cmd = "SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy timeout 120 " +
                          Quote(BinDir() / "kestrel4") + " --headless --software --seed 1 --input " +
                          Quote(SourceDir() / "demo" / "play" / "shots.txt") + " --state-log " + Quote(log) +
                          " --frames 520 --project " + Quote(project) + " data/stg4/shots.stg4_001 > /dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;

  std::vector<cFrame> frames;
  std::ifstream in(log);
  std::string line;
  while (std::getline(in, line)) {
    const size_t hero = line.find("\"hero\":{");
    if (hero == std::string::npos) continue;
    cFrame f;
    f.frame = static_cast<int>(Num(line, "frame"));
    f.phase = static_cast<int>(Num(line, "phase"));
    f.alive = static_cast<int>(Num(line, "charasAlive"));
    f.score = static_cast<int>(Num(line, "score"));
    f.shots = static_cast<int>(Num(line, "shots"));
    f.hp = static_cast<int>(Num(line, "hp", hero));
    f.x = Num(line, "x", hero);
    const size_t ev = line.find("\"event\":\"");
    if (ev != std::string::npos) f.event = line.substr(ev + 9, line.find('"', ev + 9) - ev - 9);
    frames.push_back(f);
  }
  ASSERT_FALSE(frames.empty());

  // The slime (placed at column 12: grid x 320 + 12 × 32) falls to the first
  // arrow: three charas become two, the score becomes its 100, while the hero
  // stands ten cells away and an arrow was in flight just before.
  const double slimeX = 320 + 12 * 32;
  int slimeDown = -1;
  for (size_t i = 1; i < frames.size(); ++i) {
    if (frames[i - 1].alive == 3 && frames[i].alive == 2) {
      slimeDown = static_cast<int>(i);
      break;
    }
  }
  ASSERT_GE(slimeDown, 1) << "the slime was never defeated";
  const cFrame& down = frames[static_cast<size_t>(slimeDown)];
  EXPECT_EQ(down.score, 100);
  EXPECT_GT(slimeX - down.x, 200) << "defeated by touch, not by a shot";
  EXPECT_GE(frames[static_cast<size_t>(slimeDown) - 1].shots, 1);

  // The hero fires again at frame 156 (the script); before that, once the
  // gunner is on the screen, a shot flies: the gunner's fireball.
  bool fireball = false;
  for (const cFrame& f : frames)
    if (f.frame > down.frame + 5 && f.frame < 156 && f.shots > 0) fireball = true;
  EXPECT_TRUE(fireball) << "the gunner never fired";

  // The gunner falls to the arrows (score 100 + 300, one chara left: the goal),
  // and the flag is reached without a death.
  bool gunnerDown = false, cleared = false;
  for (const cFrame& f : frames) {
    if (f.alive == 1 && f.score == 400) gunnerDown = true;
    if (f.phase == 4) cleared = true;
    EXPECT_EQ(f.event.rfind("Dead", 0), std::string::npos) << f.event << " at frame " << f.frame;
  }
  EXPECT_TRUE(gunnerDown);
  EXPECT_TRUE(cleared);
  if (!HasFailure()) fs::remove_all(dir);
}

}  // namespace
