// End to end: a stage clear played headless on a copy of the demo project.
// A free stage from the command line waits on its result screen and is played
// again after the confirm button. (The challenges from the title, their parts
// and rankings are played in demo_game_e2e_test.cpp.)
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace {

namespace fs = std::filesystem;

using k4e2e::BinDir;
using k4e2e::Quote;
using k4e2e::ReadAll;
using k4e2e::RunQuiet;
using k4e2e::SourceDir;

long Num(const std::string& line, const std::string& key) {
  size_t at = line.find("\"" + key + "\":");
  return at == std::string::npos ? -99 : std::strtol(line.c_str() + at + key.size() + 3, nullptr, 10);
}

struct cLine {
  int scene = -1, phase = -1, playFrame = -1;
  std::string event;
};

class ClearEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("k4_clear_e2e_" + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    project_ = dir_ / "project";
    std::error_code ec;
    fs::copy(BinDir() / "demo_project", project_, fs::copy_options::recursive, ec);
    ASSERT_TRUE(!ec && fs::exists(project_ / "data" / "stg4" / "c01-2.stg4_001"))
        << "no demo project in " << BinDir() / "demo_project";
    fs::remove_all(project_ / "user_data", ec);
  }
  void TearDown() override {
    if (!HasFailure()) fs::remove_all(dir_);
  }
  std::vector<cLine> Play(const std::string& script, int frames, const std::string& stage) {
    fs::path input = dir_ / "input.txt", log = dir_ / "log.jsonl";
    std::ofstream(input) << script;
    std::string cmd = "SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy timeout 120 " + Quote(BinDir() / "kestrel4") +
                      " --headless --software --seed 1 --input " + Quote(input) + " --state-log " + Quote(log) +
                      " --frames " + std::to_string(frames) + " --project " + Quote(project_) + " " + stage;
    std::vector<cLine> out;
    if (RunQuiet(cmd) != 0) {
      ADD_FAILURE() << "the player failed: " << cmd;
      return out;
    }
    std::ifstream in(log);
    std::string line;
    while (std::getline(in, line)) {
      if (line.find("\"end\":true") != std::string::npos) continue;
      cLine l;
      l.scene = static_cast<int>(Num(line, "scene"));
      l.phase = static_cast<int>(Num(line, "phase"));
      l.playFrame = static_cast<int>(Num(line, "playFrame"));
      size_t ev = line.find("\"event\":\"");
      if (ev != std::string::npos) l.event = line.substr(ev + 9, line.find('"', ev + 9) - ev - 9);
      out.push_back(l);
    }
    return out;
  }
  // Index of the first line at or after from whose event contains text (size() when none).
  static size_t Find(const std::vector<cLine>& log, const std::string& text, size_t from = 0) {
    for (size_t i = from; i < log.size(); ++i)
      if (log[i].event.find(text) != std::string::npos) return i;
    return log.size();
  }
  fs::path dir_, project_;
};

TEST_F(ClearEndToEnd, FreeStageWaitsOnItsResultsAndIsPlayedAgain) {
  std::string script = ReadAll(SourceDir() / "demo" / "play" / "stage1.txt");
  script += "\n120 0 0\n1 0 1\n200 0 0\n";
  std::vector<cLine> log = Play(script, 900, "data/stg4/stage1.stg4_001");
  ASSERT_FALSE(log.empty());
  const size_t clear = Find(log, "Totals");
  ASSERT_LT(clear, log.size()) << "the stage was not cleared";
  EXPECT_EQ(log[clear].phase, 4);
  // Without auto-advance the clear phase lasts until the confirm button: the
  // 120 frames of the script and more.
  size_t leave = clear;
  while (leave < log.size() && log[leave].phase == 4) ++leave;
  ASSERT_LT(leave, log.size()) << "the clear phase never ended";
  EXPECT_GE(leave - clear, 100u);
  EXPECT_EQ(log[leave].phase, 7);
  // The same stage again, from its start, in the same scene.
  size_t again = leave;
  while (again < log.size() && log[again].phase != 2) ++again;
  ASSERT_LT(again, log.size()) << "the stage was not played again";
  EXPECT_EQ(log[again].scene, 4);
  EXPECT_LE(log[again].playFrame, 1);
  EXPECT_EQ(Find(log, "Ranking"), log.size()) << "a command-line run without rankings registered nothing";
}

}  // namespace
