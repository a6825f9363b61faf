// Rankings: insert positions and insertion, the ranking file of a play mode
// (new, old versions, damaged), the genre shown, the name of a registration,
// and saves that a killed process never leaves broken.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "base/log.h"
#include "base/scene.h"
#include "base/shell.h"
#include "base/sjis.h"
#include "data/game_record.h"
#include "data/option_settings.h"
#include "data/system_settings.h"
#include "modes/ranking.h"

using namespace k4;

namespace {

namespace fs = std::filesystem;

const std::string kStagePath = "data\\stg4\\c01.";

fs::path BinDir() {
  const char* e = std::getenv("K4_BIN_DIR");
  return e && *e ? fs::path(e) : fs::path(K4_TEST_BIN_DIR);
}

class Rankings : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("k4_ranking_" + std::to_string(getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    for (const char* sub : {"user_data/story", "user_data/challenge", "user_data/free"})
      fs::create_directories(dir_ / sub);
    g_shell.szProjectDir = dir_.string() + "/";
    ResetSystemSettings();
    ResetGameRecord();
    g_optionSettings = cOptionSettings{};
    g_SceneManager = cSceneManager{};
    g_pfnRankingNameEntry = nullptr;
    g_ranking.SetDefaults();
  }
  void TearDown() override {
    g_pfnRankingNameEntry = nullptr;
    g_shell.szProjectDir.clear();
    fs::remove_all(dir_);
  }
  fs::path File(int mode) const { return dir_ / "user_data" / (mode == 1 ? "challenge" : mode == 0 ? "story" : "free") / "c01.rkg"; }
  fs::path dir_;
};

cRanking WithValues(int genre, const std::vector<int>& values) {
  cRanking r;
  for (size_t i = 0; i < values.size(); ++i)
    RankInsertAt(r, genre, static_cast<int>(i), "n" + std::to_string(i), values[i]);
  return r;
}

TEST_F(Rankings, InsertPositionsForBothOrders) {
  const cRanking high = WithValues(0, {900, 500, 500, 100});
  const cRanking low = WithValues(2, {1000, 2000, 2000});
  struct { const cRanking* r; int genre, value, position; } cases[] = {
      {&high, 0, 1000, 0}, {&high, 0, 900, 1},  // equal values go after the older entry
      {&high, 0, 500, 3}, {&high, 0, 50, 4},    // the first empty entry
      {&low, 2, 999, 0},   {&low, 2, 2000, 3},  {&low, 2, 1500, 1},
      {&high, 7, 1, -1},                        // no such genre
  };
  for (auto& c : cases) EXPECT_EQ(RankInsertPosition(*c.r, c.genre, c.value), c.position) << c.value;

  // A full genre: a 21st better value pushes the 20th out; a worse one does not qualify.
  std::vector<int> twenty;
  for (int i = 0; i < RANK_ENTRIES; ++i) twenty.push_back(2000 - 10 * i);
  cRanking full = WithValues(0, twenty);
  EXPECT_EQ(RankInsertPosition(full, 0, 1000), -1);
  const int at = RankInsertPosition(full, 0, 1995);
  ASSERT_EQ(at, 1);
  RankInsertAt(full, 0, at, "new", 1995);
  const auto& e = full.vGenres[0].vEntries;
  ASSERT_EQ(e.size(), RANK_ENTRIES);
  EXPECT_EQ(e[1].szName, "new");
  EXPECT_EQ(e[19].nValue, 2000 - 10 * 18);
}

TEST_F(Rankings, NewFileAfterOneRegistrationAndTheOldVersionFixUp) {
  EXPECT_FALSE(LoadRanking(1, kStagePath));  // no file: the default ranking
  RankInsert(0, "abc", 1200);
  ASSERT_TRUE(SaveRanking(1, kStagePath));
  ASSERT_TRUE(fs::exists(File(1)));
  EXPECT_FALSE(fs::exists(File(1).string() + ".k4tmp"));
  cRanking back;
  ASSERT_TRUE(back.LoadFromFile(File(1).c_str()));
  ASSERT_EQ(back.vGenres.size(), RANK_GENRES);
  for (int g = 0; g < RANK_GENRES; ++g) {
    ASSERT_EQ(back.vGenres[g].vEntries.size(), RANK_ENTRIES);
    EXPECT_EQ(back.vGenres[g].bHigherBetter, g == 2 ? 0 : 1);
    for (int i = 0; i < RANK_ENTRIES; ++i) {
      const cRankEntry& e = back.vGenres[g].vEntries[i];
      if (g == 0 && i == 0) {
        EXPECT_EQ(e.bUsed, 1);
        EXPECT_EQ(e.szName, "abc");
        EXPECT_EQ(e.nValue, 1200);
      } else {
        EXPECT_EQ(e.bUsed, 0) << g << "/" << i;
      }
    }
  }
  // Other modes have their own folders; replays have no ranking file.
  EXPECT_FALSE(SaveRanking(3, kStagePath));

  // A file of data version 180 held three genres: genres 3 and 4 are added, higher is better.
  cRanking old;
  old.vGenres.raw().resize(3);
  old.vGenres[0].vEntries[0].bUsed = 1;
  old.vGenres[0].vEntries[0].nValue = 77;
  const uint32_t version = g_dwDataVersion;
  g_dwDataVersion = 180;
  ASSERT_TRUE(old.SaveToFile(File(2).c_str()));
  g_dwDataVersion = version;
  ASSERT_TRUE(LoadRanking(2, kStagePath));
  ASSERT_EQ(g_ranking.vGenres.size(), RANK_GENRES);
  EXPECT_EQ(g_ranking.vGenres[3].bHigherBetter, 1);
  EXPECT_EQ(g_ranking.vGenres[4].bHigherBetter, 1);
  EXPECT_EQ(g_ranking.vGenres[0].vEntries[0].nValue, 77);

  // A damaged file gives the default ranking, without a message.
  std::ofstream(File(0), std::ios::binary) << "\xd2\x02\x00\x00garbage";
  EXPECT_FALSE(LoadRanking(0, kStagePath));
  EXPECT_EQ(g_ranking.vGenres.size(), RANK_GENRES);
  EXPECT_EQ(g_ranking.vGenres[0].vEntries[0].bUsed, 0);
}

TEST_F(Rankings, GenreShownFollowsTheModesSwitches) {
  cSystemSettings& ss = g_systemSettings;
  ss.vRankModes[1].bRankingOn = 1;
  ss.vRankModes[1].vGenreOn = cGuardedVector<uint8_t>{1, 0, 1, 0, 1};
  EXPECT_EQ(CountRankGenres(1), 3);
  struct { int from, steps, to; } cases[] = {
      {0, 1, 2}, {2, 1, 4}, {4, 1, 0}, {4, 2, 2}, {1, 0, 2}, {2, 0, 2}, {0, -1, 4}, {3, -1, 2}, {9, 0, 0}};
  for (auto& c : cases) {
    g_gameRecord.nRankGenre = c.from;
    NextRankGenre(1, c.steps);
    EXPECT_EQ(g_gameRecord.nRankGenre, c.to) << c.from << " by " << c.steps;
  }
  ss.vRankModes[1].bRankingOn = 0;
  EXPECT_EQ(CountRankGenres(1), 0);
  g_gameRecord.nRankGenre = 1;
  NextRankGenre(1, 1);
  EXPECT_EQ(g_gameRecord.nRankGenre, 1) << "nothing switched on: nothing moves";
}

TEST_F(Rankings, NameOfARegistration) {
  int dialogs = 0;
  std::string preselected;
  g_pfnRankingNameEntry = [&](std::string& name) {
    ++dialogs;
    preselected = name;
    name = "xyzw";
    return true;
  };
  g_gameRecord.szLastName = "bob";
  g_optionSettings.szRankingName = "fix";
  // Fixed name: the dialog is never shown.
  for (int mode : {1, 3}) {
    g_optionSettings.nRankingMode = mode;
    EXPECT_EQ(RankingName(), "fix");
  }
  EXPECT_EQ(dialogs, 0);
  // Entered name: the last name preselected, at most three characters kept, remembered.
  g_optionSettings.nRankingMode = 0;
  EXPECT_EQ(RankingName(), "xyz");
  EXPECT_EQ(dialogs, 1);
  EXPECT_EQ(preselected, "bob");
  EXPECT_EQ(g_gameRecord.szLastName, "xyz");
  // A double-byte character counts as one.
  g_pfnRankingNameEntry = [](std::string& name) {
    name = Utf8ToSjis("あいうえ");
    return true;
  };
  g_optionSettings.nRankingMode = 2;
  EXPECT_EQ(RankingName(), Utf8ToSjis("あいう"));
  // Without a dialog (a headless run) the last name is entered.
  g_pfnRankingNameEntry = nullptr;
  g_gameRecord.szLastName = "amy";
  EXPECT_EQ(RankingName(), "amy");
}

// Saves in child processes killed at random moments, 1,000 saves and more in
// all: whatever moment the kill comes, the ranking file is either absent
// (before the first save) or a whole ranking file, as the data tool (run as its
// own process) reads it.
TEST_F(Rankings, KilledDuringSavesNeverLeavesABrokenFile) {
  const fs::path tool = BinDir() / "tools" / "kestrel4-data";
  ASSERT_TRUE(fs::exists(tool)) << tool << " is built with the tests";
  std::mt19937 rng(12345);
  int rounds = 0, killedMidway = 0, checked = 0, saves = 0;
  for (; rounds < 400 && (saves < 1000 || rounds < 30); ++rounds) {
    fs::remove(File(1));
    int done[2];
    ASSERT_EQ(pipe(done), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(done[0]);
      for (int i = 0;; i = (i + 1) % 100000) {  // until killed
        RankInsertAt(g_ranking, i % RANK_GENRES, 0, std::string(1 + i % 3, static_cast<char>('a' + i % 26)), i);
        SaveRanking(1, kStagePath);
        if (write(done[1], "s", 1) != 1) break;
      }
      _exit(0);
    }
    close(done[1]);
    std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(500, 250000)(rng)));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFSIGNALED(status)) ++killedMidway;
    char buf[256];
    for (ssize_t n; (n = read(done[0], buf, sizeof buf)) > 0;) saves += static_cast<int>(n);
    close(done[0]);
    if (!fs::exists(File(1))) continue;
    const std::string command = "'" + tool.string() + "' check '" + File(1).string() + "' --kind ranking >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << "round " << rounds << ": " << command;
    ++checked;
  }
  RecordProperty("rounds", rounds);
  RecordProperty("saves", saves);
  RecordProperty("checked", checked);
  EXPECT_GE(saves, 1000) << "in " << rounds << " rounds";
  EXPECT_EQ(killedMidway, rounds);
  EXPECT_GT(checked, rounds / 2) << "most rounds should have saved before the kill";
}

}  // namespace
