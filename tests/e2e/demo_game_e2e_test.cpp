// End to end: the demo played as a whole game from its title, headless and
// without the picture, on a copy of the built project, from the scripts of
// demo/play: the whole story (every stage point of the world map in turn, a
// save and a continue on the way, the boss's world clear), the challenge set
// with its rankings written and read back by the data tool, and a story lost
// life by life to the game-over screen.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "e2e_support.h"

namespace {

namespace fs = std::filesystem;

using k4e2e::ReadAll;
using k4e2e::RunQuiet;

using k4e2e::BinDir;
using k4e2e::Num;
using k4e2e::Quote;
using k4e2e::SourceDir;

// One frame of the state log; fields a scene does not log are -1.
struct cLine {
  int scene = -1, state = -1, phase = -1, heroX = -1, heroY = -1, saveSlot = -1, shots = -1, lives = -1;
  std::string event, raw;
};

int Field(const std::string& line, const char* key) {
  const double v = Num(line, key);
  return v == v ? static_cast<int>(v) : -1;
}

class DemoGame : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("k4_demo_game_" + std::to_string(getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    project_ = dir_ / "project";
    std::error_code ec;
    fs::copy(BinDir() / "demo_project", project_, fs::copy_options::recursive, ec);
    ASSERT_TRUE(!ec && fs::exists(project_ / "data" / "WorldMap.dat"))
        << "no demo project in " << BinDir() / "demo_project" << " (target demo_project)";
    fs::remove_all(project_ / "user_data", ec);
  }
  void TearDown() override {
    if (!HasFailure()) fs::remove_all(dir_);
  }
  // Plays demo/play/<script> from the title for the script's frames and a little more.
  std::vector<cLine> Play(const std::string& script) {
    const fs::path input = SourceDir() / "demo" / "play" / script, log = dir_ / "log.jsonl";
    int frames = 20;
    std::istringstream lines(ReadAll(input));
    for (std::string l; std::getline(lines, l);) {
      if (!l.empty() && l[0] != '#') frames += std::atoi(l.c_str());
    }
    const std::string cmd = "SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy timeout 300 " +
                            Quote(BinDir() / "kestrel4") + " --headless --no-draw --seed 1 --input " + Quote(input) +
                            " --state-log " + Quote(log) + " --frames " + std::to_string(frames) + " --project " +
                            Quote(project_);
    std::vector<cLine> out;
    if (RunQuiet(cmd) != 0) {
      ADD_FAILURE() << "the player failed: " << cmd;
      return out;
    }
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) {
      if (line.find("\"end\":true") != std::string::npos) continue;
      cLine l;
      l.scene = Field(line, "scene");
      l.state = Field(line, "state");
      l.phase = Field(line, "phase");
      l.heroX = Field(line, "heroX");
      l.heroY = Field(line, "heroY");
      l.saveSlot = Field(line, "saveSlot");
      l.shots = Field(line, "shots");
      l.lives = Field(line, "lives");
      const size_t ev = line.find("\"event\":\"");
      if (ev != std::string::npos) l.event = line.substr(ev + 9, line.find('"', ev + 9) - ev - 9);
      l.raw = std::move(line);
      out.push_back(std::move(l));
    }
    return out;
  }
  // Every "Clear <mode> next part <p>" the flows asked for, in order.
  static std::vector<std::string> Clears(const std::vector<cLine>& log) {
    std::vector<std::string> out;
    for (const cLine& l : log) {
      for (size_t at = l.event.find("Clear "); at != std::string::npos; at = l.event.find("Clear ", at + 1))
        out.push_back(l.event.substr(at, l.event.find(';', at) - at));
    }
    return out;
  }
  static size_t Find(const std::vector<cLine>& log, const std::string& text, size_t from = 0) {
    for (size_t i = from; i < log.size(); ++i)
      if (log[i].event.find(text) != std::string::npos) return i;
    return log.size();
  }
  // The clear time of the totals booked on line i.
  static long ClearTime(const cLine& l) {
    const size_t at = l.event.find("clearTime ");
    return at == std::string::npos ? -1 : std::strtol(l.event.c_str() + at + 10, nullptr, 10);
  }
  // The ranking file holds `value` as the first used entry of clear-time genre 2
  // under the last name, as the data tool reads it.
  void ExpectRankedClearTime(const fs::path& rkg, long value) {
    ASSERT_TRUE(fs::exists(rkg)) << rkg;
    const fs::path tool = BinDir() / "tools" / "kestrel4-data";
    EXPECT_EQ(RunQuiet(Quote(tool) + " check " + Quote(rkg)), 0);
    const fs::path json = dir_ / (rkg.stem().string() + ".json");
    ASSERT_EQ(RunQuiet(Quote(tool) + " dump " + Quote(rkg) + " -o " + Quote(json)), 0);
    const std::string dumped = ReadAll(json);
    size_t genre = 0;
    for (int g = 0; g < 3; ++g) genre = dumped.find("\"bHigherBetter\"", genre + 1);
    ASSERT_NE(genre, std::string::npos);
    EXPECT_EQ(dumped.compare(genre, 19, "\"bHigherBetter\": 0,"), 0);
    const std::string entry = "{\"bUsed\": 1, \"nValue\": " + std::to_string(value) + ", \"szName\": \"aaa\"}";
    ASSERT_NE(dumped.find(entry, genre), std::string::npos) << dumped.substr(genre, 300);
    EXPECT_EQ(dumped.find(entry, genre) + 1, dumped.find("\"bUsed\": 1", genre)) << dumped.substr(genre, 300);
  }
  fs::path dir_, project_;
};

TEST_F(DemoGame, TheWholeStoryFromTheTitleToTheWorldClear) {
  const std::vector<cLine> log = Play("world.txt");
  ASSERT_FALSE(log.empty());
  // A new story starts on the map's start cell.
  const auto onMap = std::find_if(log.begin(), log.end(), [](const cLine& l) { return l.scene == 1; });
  ASSERT_NE(onMap, log.end());
  EXPECT_EQ(std::make_pair(onMap->heroX, onMap->heroY), std::make_pair(2, 7));
  // The stage points ask to be entered in the order of the story: each one is
  // open only after the one before it was cleared.
  std::vector<std::pair<int, int>> asked;
  for (const cLine& l : log) {
    if (l.scene == 1 && l.state == 2 && (asked.empty() || asked.back() != std::make_pair(l.heroX, l.heroY)))
      asked.emplace_back(l.heroX, l.heroY);
  }
  const std::vector<std::pair<int, int>> points = {{4, 7}, {6, 7}, {8, 7}, {10, 7}, {12, 7}, {14, 7}, {16, 7}, {16, 10}};
  EXPECT_EQ(asked, points);
  // Prologue, meadow, works, locked door, range, village and the castle gate
  // go on to a next part; the keep has none; the boss ends the world.
  std::vector<std::string> expected(7, "Clear 0 next part 2");
  expected.push_back("Clear 0 next part 3");
  expected.push_back("Clear 3 next part 0");
  EXPECT_EQ(Clears(log), expected);
  EXPECT_EQ(Find(log, "Dead"), log.size()) << log[std::min(Find(log, "Dead"), log.size() - 1)].raw.substr(0, 200);

  // The save to slot 1 from the map menu, readable by the data tool.
  const auto saved = std::find_if(log.begin(), log.end(),
                                  [](const cLine& l) { return l.scene == 2 && l.state == 2 && l.saveSlot == 0; });
  ASSERT_NE(saved, log.end()) << "no save to slot 1";
  const fs::path slot = project_ / "user_data" / "story" / "Story01.dat";
  ASSERT_TRUE(fs::exists(slot));
  EXPECT_EQ(RunQuiet(Quote(BinDir() / "tools" / "kestrel4-data") + " check " + Quote(slot)), 0);
  // Then the title's slot list, and the map again with the hero where he was saved.
  const auto slots = std::find_if(saved, log.end(), [](const cLine& l) { return l.scene == 0 && l.state == 2; });
  ASSERT_NE(slots, log.end()) << "no continue from the title";
  const auto back = std::find_if(slots, log.end(), [](const cLine& l) { return l.scene == 1; });
  ASSERT_NE(back, log.end());
  EXPECT_EQ(std::make_pair(back->heroX, back->heroY), std::make_pair(saved->heroX, saved->heroY));
  EXPECT_EQ(back->saveSlot, 0);

  // The boss's room: its last phase fires while its earlier ones have: the
  // spread of five shows as five shots in the air; both phase changes ran
  // (stage variable 3 counts them).
  const size_t keep = Find(log, "Clear 0 next part 3");
  const size_t end = Find(log, "Clear 3 next part 0");
  ASSERT_LT(end, log.size());
  int mostShots = 0;
  bool lastPhase = false;
  for (size_t i = keep + 1; i <= end; ++i) {
    if (log[i].scene == 4) mostShots = std::max(mostShots, log[i].shots);
    lastPhase = lastPhase || log[i].raw.find("\"stageVars\":{\"3\":2}") != std::string::npos;
  }
  EXPECT_GE(mostShots, 5);
  EXPECT_TRUE(lastPhase);
  // The world clear ends the story on the title.
  EXPECT_EQ(log.back().scene, 0);
}

TEST_F(DemoGame, TheChallengeSetRegistersItsRankings) {
  const std::vector<cLine> log = Play("challenges.txt");
  ASSERT_FALSE(log.empty());
  // Challenge 1: parts 1 and 2 lead on and leave by themselves, unranked;
  // part 3 ranks the totals of the run.
  size_t at = 0;
  for (int part = 1; part <= 2; ++part) {
    const size_t totals = Find(log, "Totals", at);
    ASSERT_LT(totals, log.size()) << "part " << part << " was not cleared";
    size_t leave = totals;
    while (leave < log.size() && log[leave].phase == 4) ++leave;
    ASSERT_LT(leave, log.size());
    EXPECT_NEAR(static_cast<double>(leave - totals), 51.0, 2.0) << "part " << part;
    EXPECT_GT(Find(log, "Ranking", totals), Find(log, "Totals", totals + 1)) << "part " << part << " was ranked";
    at = totals + 1;
  }
  const size_t third = Find(log, "Totals", at);
  ASSERT_LT(third, log.size()) << "part 3 was not cleared";
  EXPECT_LT(Find(log, "Ranking 2 0", third), Find(log, "Totals", third + 1));
  const long firstTime = ClearTime(log[third]);
  EXPECT_GT(firstTime, ClearTime(log[Find(log, "Totals", at - 1)])) << "the totals are not those of the whole run";
  // Challenge 2, one part, from the list again.
  const size_t second = Find(log, "Totals", third + 1);
  ASSERT_LT(second, log.size()) << "challenge 2 was not cleared";
  for (size_t i = third; i < second; ++i) ASSERT_NE(log[i].scene, 0) << "left the challenges";
  ASSERT_LT(Find(log, "Ranking 2 0", second), log.size());
  EXPECT_EQ(log.back().scene, 3);  // the challenge list

  ExpectRankedClearTime(project_ / "user_data" / "challenge" / "c01.rkg", firstTime);
  ExpectRankedClearTime(project_ / "user_data" / "challenge" / "c02.rkg", ClearTime(log[second]));
  EXPECT_TRUE(fs::exists(project_ / "user_data" / "challenge" / "Challenge.dat"));
}

TEST_F(DemoGame, LosingEveryLifeEndsTheGameOnTheTitle) {
  const std::vector<cLine> log = Play("gameover.txt");
  ASSERT_FALSE(log.empty());
  std::vector<size_t> deaths;
  for (size_t i = 0; i < log.size(); ++i)
    if (log[i].event.find("Dead") != std::string::npos) deaths.push_back(i);
  ASSERT_EQ(deaths.size(), 3u) << "three lives, three deaths";
  // The first two deaths lead to the retry menu and the stage again, one
  // life less each time; the third to the game-over screen.
  const auto phaseAfter = [&](size_t i) {
    while (i < log.size() && (log[i].phase == 2 || log[i].phase == -1)) ++i;
    return i < log.size() ? log[i].phase : -1;
  };
  EXPECT_EQ(phaseAfter(deaths[0]), 5);
  EXPECT_EQ(phaseAfter(deaths[1]), 5);
  EXPECT_EQ(phaseAfter(deaths[2]), 6);
  size_t over = deaths[2];
  while (over < log.size() && log[over].phase != 6) ++over;
  ASSERT_LT(over, log.size());
  EXPECT_EQ(log[over].lives, 0);
  EXPECT_GT(log[deaths[0]].lives, log[deaths[1]].lives);
  for (size_t i = 0; i < deaths[2]; ++i) ASSERT_NE(log[i].phase, 6) << "game over before the last life";
  // From the game-over screen back to the title, where the game ends.
  const auto title = std::find_if(log.begin() + static_cast<std::ptrdiff_t>(over), log.end(),
                                  [](const cLine& l) { return l.scene == 0; });
  ASSERT_NE(title, log.end()) << "the game-over screen did not lead to the title";
  EXPECT_EQ(log.back().scene, 0);
}

// The prologue halts on its first message until Z; with nobody to press it a
// run limited by --frames still ends at its frame count (it used to wait
// forever inside the message's wait).
TEST(DemoFrameLimit, EndsARunWhileAHaltingMessageWaitsForItsKey) {
  const fs::path dir = fs::temp_directory_path() / ("k4_demo_frames_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path log = dir / "log.jsonl";
  const std::string cmd = "SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy timeout 60 " + Quote(BinDir() / "kestrel4") +
                          " --headless --no-draw --frames 80 --state-log " + Quote(log) + " --project " +
                          Quote(BinDir() / "demo_project") + " data/stg4/opening.stg4_001";
  ASSERT_EQ(RunQuiet(cmd), 0) << cmd;
  const std::string text = ReadAll(log);
  EXPECT_NE(text.find("\"halted\":1"), std::string::npos) << "the message never halted the stage";
  const size_t end = text.rfind("{\"end\":true");
  ASSERT_NE(end, std::string::npos);
  EXPECT_NEAR(Num(text.substr(end), "frames"), 80.0, 1.0);
  fs::remove_all(dir);
}

}  // namespace
