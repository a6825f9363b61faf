// End to end: the demo's Castle gate and the boss's room, each played headless
// from its input script (demo/play/). The state log must show how each ends:
// the gate's flag asks for the next part, and the boss, after three rams in
// its three phases and a shot that finds the hero, ends the world with its
// death flow.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

fs::path BinDir() {
  const char* e = std::getenv("K4_BIN_DIR");
  return e && *e ? fs::path(e) : fs::path(K4_TEST_BIN_DIR);
}
fs::path SourceDir() {
  const char* e = std::getenv("K4_SOURCE_DIR");
  return e && *e ? fs::path(e) : fs::path(K4_TEST_SOURCE_DIR);
}

std::string Quote(const fs::path& p) { return "'" + p.string() + "'"; }

struct cPlay {
  const char* stage;
  const char* script;
  int frames;
  const char* clearNote;  // the note of the clear command that ends the stage
  int hitsTaken;          // points of HP the hero loses on the way
};

class DemoStage : public ::testing::TestWithParam<cPlay> {};

TEST_P(DemoStage, EndsTheWayItsFlowsSay) {
  const cPlay& p = GetParam();
  const fs::path dir = fs::temp_directory_path() / ("k4_demo_stage_" + std::to_string(getpid()) + "_" + p.script);
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path built = BinDir() / "demo_project";
  ASSERT_TRUE(fs::exists(built / "data" / "stg4" / (std::string(p.stage) + ".stg4_001")))
      << "no " << p.stage << " in " << built << " (target demo_project)";
  // A copy of its own: a second player started on the same folder (the other stage of this
  // table, run in parallel) takes the folder's single-instance lock and closes this one.
  const fs::path project = dir / "project";
  fs::copy(built, project, fs::copy_options::recursive);
  const fs::path log = dir / "log.jsonl";
  const std::string cmd = "cd " + Quote(dir) + " && SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy timeout 120 " +
                          Quote(BinDir() / "kestrel4") + " --headless --software --seed 1 --input " +
                          Quote(SourceDir() / "demo" / "play" / p.script) + " --state-log " + Quote(log) +
                          " --frames " + std::to_string(p.frames) + " --project " + Quote(project) +
                          " data/stg4/" + p.stage + ".stg4_001 > /dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;

  std::ifstream in(log);
  std::string line;
  int clearNotes = 0, cleared = 0, lowestHp = 1 << 30, startHp = -1;
  bool died = false;
  while (std::getline(in, line)) {
    if (line.find(p.clearNote) != std::string::npos) ++clearNotes;
    if (line.find("\"Clear ") != std::string::npos && line.find(p.clearNote) == std::string::npos)
      ADD_FAILURE() << "another clear: " << line.substr(0, 200);
    if (line.find("\"phase\":4") != std::string::npos) ++cleared;
    if (line.find("\"event\":\"Dead") != std::string::npos) died = true;
    const size_t at = line.find("\"hp\":");
    if (at != std::string::npos) {
      const int hp = std::atoi(line.c_str() + at + 5);
      if (startHp < 0) startHp = hp;
      lowestHp = std::min(lowestHp, hp);
    }
  }
  EXPECT_EQ(clearNotes, 1) << "the clear command ran " << clearNotes << " times";
  EXPECT_GT(cleared, 0) << "the stage never reached its clear phase";
  EXPECT_FALSE(died);
  EXPECT_EQ(startHp - lowestHp, p.hitsTaken);
  fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(
    Demo, DemoStage,
    ::testing::Values(cPlay{"castle-1", "castle-1.txt", 420, "Clear 0 next part 2", 0},
                      cPlay{"boss", "boss.txt", 1040, "Clear 3 next part 0", 4}),
    [](const ::testing::TestParamInfo<cPlay>& i) { return std::string(i.param.stage == std::string("boss") ? "Boss" : "CastleGate"); });

}  // namespace
