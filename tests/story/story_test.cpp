// Story progress: stage-point variants and their conditions, the walking
// rules, stepping back from a stage given up, and the story and challenge saves
// (fix-ups for a changed project, the lives rule, whole-or-nothing writing).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>

#include "base/scene.h"
#include "base/shell.h"
#include "data/save_files.h"
#include "data/system_settings.h"
#include "modes/save_slots.h"
#include "modes/story.h"
#include "stage/clear_record.h"

using namespace k4;
namespace fs = std::filesystem;

namespace {

TEST(StoryVariants, Comparisons) {
  struct Case {
    int v, value, comparison;
    bool pass;
  };
  const Case cases[] = {
      {3, 3, 0, true},   {3, 4, 0, false}, {3, 4, 1, true},   {3, 3, 1, false}, {4, 4, 2, true},  {3, 4, 2, false},
      {4, 4, 3, true},   {5, 4, 3, false}, {5, 4, 4, true},   {4, 4, 4, false}, {3, 4, 5, true},  {4, 4, 5, false},
      {-9, 3, 6, true},  {10, 3, 6, false}, {7, 0, 6, true},  // a multiple of 0: always
      {10, 3, 7, true},  {9, 3, 7, false}, {7, 0, 7, false},  // not a multiple of 0: never
      {INT_MIN, -1, 6, true}, {INT_MIN, 7, 7, true},          // no overflow at the ends
      {1, 1, 8, false},  {1, 1, -1, false},                   // unknown codes never pass
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.pass, CompareVariable(c.v, c.value, c.comparison)) << c.v << " " << c.value << " " << c.comparison;
}

cPointVariant Variant(int stageNo, int needs = 0, int kind = 0) {
  cPointVariant v;
  v.nStageNo = stageNo;
  v.nNeedsCleared = needs;
  v.nKind = kind;
  return v;
}

TEST(StoryVariants, FirstVisibleVariantWins) {
  cGameRecord g;
  cMapPoint p;
  p.vVariants.push_back(Variant(2, 1));  // needs stage 1 cleared
  p.vVariants.push_back(Variant(3));     // no condition
  EXPECT_EQ(1, VisibleVariantIndex(p, g));
  g.vClearFlags[1] = 1;
  EXPECT_EQ(0, VisibleVariantIndex(p, g));

  cPointVariant byVar = Variant(4);
  byVar.nVariable = 5;
  byVar.nValue = 0;
  byVar.nComparison = 7;  // never with 0
  EXPECT_FALSE(VariantVisible(byVar, g));
  byVar.nComparison = 6;  // always with 0
  EXPECT_TRUE(VariantVisible(byVar, g));
  byVar.nVariable = 9999;  // a variable that does not exist never passes
  EXPECT_FALSE(VariantVisible(byVar, g));

  cPointVariant rich = Variant(5);
  rich.nMinTotalScore = 100;
  g.nTotalScore = 99;
  EXPECT_FALSE(VariantVisible(rich, g));
  g.nTotalScore = 100;
  EXPECT_TRUE(VariantVisible(rich, g));

  cPointVariant farFlag = Variant(6, 5000);  // a flag past the list is never set
  EXPECT_FALSE(VariantVisible(farFlag, g));
}

// The default map (20 × 15, all cells kind 5) with one stage point.
struct MapFixture : ::testing::Test {
  cWorldMap map;
  cGameRecord g;
  void SetUp() override {
    g.nMapX = map.nStartX;
    g.nMapY = map.nStartY;
  }
  void SetCell(int x, int y, int kind) { map.vCells[map.CellIndex(x, y)] = kind; }
  void AddPoint(int x, int y, cPointVariant v) {
    cMapPoint p;
    p.nX = x;
    p.nY = y;
    p.vVariants.push_back(v);
    map.vPoints.push_back(p);
  }
};

TEST_F(MapFixture, NewStoryStartsOnTheStartCell) {
  EXPECT_EQ(9, g.nMapX);
  EXPECT_EQ(7, g.nMapY);
}

TEST_F(MapFixture, CellKindsDecideWhereTheHeroMayGo) {
  for (int kind = 0; kind < 10; ++kind) {
    g.nMapX = 9;
    g.nMapY = 7;
    SetCell(10, 7, kind);
    ASSERT_TRUE(WalkStep(map, g, 2));
    EXPECT_EQ(kind < 5 ? 9 : 10, g.nMapX) << "kind " << kind;
    EXPECT_EQ(3, g.nMapFacing);
    EXPECT_EQ(9, g.nPrevMapX);
  }
}

TEST_F(MapFixture, OneDirectionAtATimeAndTheMapEdgeHolds) {
  ASSERT_TRUE(WalkStep(map, g, 1 | 4));  // left + up: left only
  EXPECT_EQ(8, g.nMapX);
  EXPECT_EQ(7, g.nMapY);
  EXPECT_EQ(2, g.nMapFacing);
  EXPECT_TRUE(WalkStep(map, g, 2 | 8));  // right wins over down
  EXPECT_EQ(9, g.nMapX);
  EXPECT_EQ(7, g.nMapY);
  EXPECT_FALSE(WalkStep(map, g, 0));
  g.nMapX = 0;
  g.nMapY = 0;
  WalkStep(map, g, 1);
  WalkStep(map, g, 4);
  EXPECT_EQ(0, g.nMapX);
  EXPECT_EQ(0, g.nMapY);
  EXPECT_EQ(1, g.nMapFacing);
}

TEST_F(MapFixture, StagePointsBlockOrOpenWhateverTheCell) {
  SetCell(10, 7, 0);  // impassable ground under a stage: the stage decides
  AddPoint(10, 7, Variant(1));
  SetCell(8, 7, 7);
  AddPoint(8, 7, Variant(2, 0, 2));  // kind 2 blocks on open ground
  EXPECT_TRUE(CellEnterable(map, g, 10, 7));
  EXPECT_FALSE(CellEnterable(map, g, 8, 7));
  WalkStep(map, g, 2);
  EXPECT_EQ(10, g.nMapX);
  const cMapSpot spot = SpotAt(map, g, 10, 7);
  ASSERT_TRUE(spot.Found());
  map.vPoints[0].vVariants[0].bReplayable = 1;
  const cPointVariant& v = *SpotVariant(map, spot);
  EXPECT_TRUE(EntersOnStep(v, g));
  g.vClearFlags[1] = 1;
  EXPECT_FALSE(EntersOnStep(v, g));
  EXPECT_TRUE(EntersOnConfirm(v, g));  // replayable
  map.vPoints[0].vVariants[0].bReplayable = 0;
  EXPECT_FALSE(EntersOnConfirm(*SpotVariant(map, spot), g));
}

TEST_F(MapFixture, GivingUpAStageStepsBackOnlyWhenItIsNotCleared) {
  AddPoint(10, 7, Variant(1));
  g.nPrevMapX = 9;
  g.nMapX = 10;
  g.bBackFromStage = 1;
  StepBackFromStage(map, g);
  EXPECT_EQ(9, g.nMapX);
  EXPECT_EQ(0, g.bBackFromStage);
  g.nMapX = 10;
  g.bBackFromStage = 1;
  g.vClearFlags[1] = 1;
  StepBackFromStage(map, g);
  EXPECT_EQ(10, g.nMapX);
  g.vClearFlags[1] = 0;
  StepBackFromStage(map, g);  // without the flag nothing moves
  EXPECT_EQ(10, g.nMapX);
}

TEST(SaveSlots, TimeTextAndRows) {
  cSaveTime t;
  t.wYear = 2024;
  t.wMonth = 3;
  t.wDay = 5;
  t.wHour = 9;
  t.wMinute = 7;
  EXPECT_EQ("2024/03/05 09:07", SaveTimeText(t));
  EXPECT_EQ("user_data\\story\\Story01.dat", StorySlotPath(0));
  EXPECT_EQ("user_data\\story\\Story99.dat", StorySlotPath(98));
  EXPECT_EQ("", StorySlotPath(99));
}

// A project folder of its own, with the default world map and System settings.
class SaveFixture : public ::testing::Test {
 protected:
  fs::path dir;
  void SetUp() override {
    char tmpl[] = "/tmp/k4story.XXXXXX";
    dir = mkdtemp(tmpl);
    g_shell.szProjectDir = dir.string() + "/";
    ResetSystemSettings();
    g_worldMap = cWorldMap();
    ResetGameRecord();
  }
  void TearDown() override {
    g_shell.szProjectDir.clear();
    fs::remove_all(dir);
  }
  fs::path Slot(int n) { return dir / "user_data" / "story" / (n < 9 ? "Story0" : "Story") += std::to_string(n + 1) + ".dat"; }
};

TEST_F(SaveFixture, SaveAndLoadKeepTheStoryAndTheSlotListShowsIt) {
  cGameRecord& g = g_gameRecord;
  g.nMapX = 12;
  g.nTotalScore = 345;
  g.vClearFlags[3] = 1;
  g.vVariables[7] = -2;
  ASSERT_TRUE(SaveStory(4));
  ASSERT_TRUE(fs::exists(Slot(4)));
  cSlotSummaries slots;
  ScanSaveSlots(slots);
  for (int i = 0; i < STORY_SLOTS; ++i) EXPECT_EQ(i == 4, slots[static_cast<size_t>(i)].used) << i;
  EXPECT_EQ(g.stSaveTime, slots[4].time);
  EXPECT_GE(slots[4].time.wYear, 2024);
  ResetGameRecord();
  EXPECT_FALSE(LoadStory(3));  // empty: the record stays
  EXPECT_EQ(0, g.nTotalScore);
  ASSERT_TRUE(LoadStory(4));
  EXPECT_EQ(12, g.nMapX);
  EXPECT_EQ(345, g.nTotalScore);
  EXPECT_EQ(1, g.vClearFlags[3]);
  EXPECT_EQ(-2, g.vVariables[7]);
  EXPECT_EQ(4, g.nSaveSlot);
}

TEST_F(SaveFixture, AutoSaveWritesTheCurrentSlotAfterAStageOnly) {
  cGameRecord& g = g_gameRecord;
  g.bAutoSave = 1;
  g.nSaveSlot = 1;
  ASSERT_TRUE(AutoSaveAfterStage(SCENE_WORLDMAP_MENU));
  EXPECT_FALSE(fs::exists(Slot(1)));
  ASSERT_TRUE(AutoSaveAfterStage(SCENE_STAGE));
  EXPECT_TRUE(fs::exists(Slot(1)));
  fs::remove(Slot(1));
  g.nSaveSlot = -1;  // never saved: nothing to write to
  ASSERT_TRUE(AutoSaveAfterStage(SCENE_STAGE));
  EXPECT_TRUE(fs::is_empty(Slot(1).parent_path()));
}

TEST_F(SaveFixture, LoadFitsASaveIntoAChangedProject) {
  cGameRecord& g = g_gameRecord;
  g_worldMap.nWidth = 40;
  g_worldMap.nHeight = 30;
  g_systemSettings.nChallengeCount = 40;
  g.nMapX = 35;
  g.nMapY = 25;
  g.nChallengeOpen = 40;
  g_systemSettings.vInfiniteLives[0] = 1;
  g.nLives = g.nLivesAtStart = LIVES_INFINITE;
  ASSERT_TRUE(SaveStory(0));
  EXPECT_EQ(40, g.vChallenges.size());
  // The project now has a smaller map, fewer challenges and finite story lives.
  g_worldMap = cWorldMap();
  g_systemSettings.nChallengeCount = 30;
  g_systemSettings.vInfiniteLives[0] = 0;
  g_systemSettings.vInitialLives[0] = 4;
  ResetGameRecord();
  ASSERT_TRUE(LoadStory(0));
  EXPECT_EQ(9, g.nMapX);
  EXPECT_EQ(7, g.nMapY);
  EXPECT_EQ(30, g.vChallenges.size());
  EXPECT_EQ(30, g.nChallengeOpen);
  EXPECT_EQ(4, g.nLives);
  // Infinite lives in the project: both counters.
  g_systemSettings.vInfiniteLives[0] = 1;
  ASSERT_TRUE(LoadStory(0));
  EXPECT_EQ(LIVES_INFINITE, g.nLives);
  EXPECT_EQ(LIVES_INFINITE, g.nLivesAtStart);
}

TEST_F(SaveFixture, ChallengeFileKeepsTheFirstResults) {
  cGameRecord& g = g_gameRecord;
  g_systemSettings.nChallengeCount = 40;
  g.vChallenges.resize(40);
  g.vChallenges[29].nBestScore = 77;
  g.vChallenges[39].bCleared = 1;
  g.nChallengeOpen = 40;
  ASSERT_TRUE(SaveGameRecordFile(CHALLENGE_FILE, g));
  g_systemSettings.nChallengeCount = 30;
  ResetGameRecord();
  ASSERT_TRUE(LoadChallenge());
  EXPECT_EQ(30, g.vChallenges.size());
  EXPECT_EQ(77, g.vChallenges[29].nBestScore);
  EXPECT_EQ(30, g.nChallengeOpen);
}

TEST_F(SaveFixture, AFailedSaveSaysSoAndKeepsTheOldFile) {
  cGameRecord& g = g_gameRecord;
  g.nTotalScore = 1;
  ASSERT_TRUE(SaveStory(0));
  std::ifstream in(Slot(0), std::ios::binary);
  const std::string before((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The temporary file cannot be made (as with a full disk): a folder of its name is in the way.
  fs::path blocker = Slot(0);
  blocker += "." + std::to_string(::getpid()) + ".tmp";
  fs::create_directories(blocker);
  g.nTotalScore = 2;
  std::string why;
  EXPECT_FALSE(SaveStory(0, &why));
  EXPECT_FALSE(why.empty());
  std::ifstream again(Slot(0), std::ios::binary);
  const std::string after((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>());
  EXPECT_EQ(before, after);
}

TEST_F(SaveFixture, AFolderInTheWayOfTheFileIsAFailedSave) {
  fs::create_directories(Slot(2));  // a folder named like the slot file
  std::string why;
  EXPECT_FALSE(SaveStory(2, &why));
  EXPECT_FALSE(why.empty());
  EXPECT_TRUE(fs::is_directory(Slot(2)));
  cSlotSummaries slots;
  ScanSaveSlots(slots);
  EXPECT_FALSE(slots[2].used);
}

// What a cleared stage books: the story result under its exact stage path and
// the total of the best results; the challenge result, the next challenge and
// the challenge file.
TEST(StoryClear, BestResultsFollowTheStagePath) {
  struct Step {
    const char* path;
    int score;
    int best, total, results;
  };
  const Step steps[] = {
      {"data\\stg4\\a.", 100, 100, 100, 1},  // new: appended
      {"data\\stg4\\a.", 80, 100, 100, 1},   // lower: nothing
      {"data\\stg4\\a.", 150, 150, 150, 1},  // higher: the total grows by the difference
      {"data\\stg4\\A.", 30, 30, 180, 2},    // another letter case is another stage
      {"data\\stg4\\b.", 0, 0, 180, 3},
  };
  cGameRecord g;
  g.nStageNo = 7;
  for (const Step& s : steps) {
    g.szStagePath = s.path;
    g.nTotalScore = s.score;
    StoryClear(g);
    EXPECT_EQ(1, g.vClearFlags[7]);
    EXPECT_EQ(s.best, BestScoreOf(g, s.path)) << s.path << " " << s.score;
    EXPECT_EQ(s.total, g.nBestTotal) << s.path << " " << s.score;
    EXPECT_EQ(s.results, g.vStoryResults.size());
  }
  g.nStageNo = 5000;  // a stage number past the flags sets none
  StoryClear(g);
  EXPECT_EQ(0, BestScoreOf(g, "data\\stg4\\c."));

  // The next loop: flags cleared but the start, the hero on the start cell.
  g_worldMap = cWorldMap();
  g.nMapX = 3;
  StartNextLoop(g);
  EXPECT_EQ(1, g.nLoopCount);
  EXPECT_EQ(0, g.vClearFlags[7]);
  EXPECT_EQ(1, g.vClearFlags[0]);
  EXPECT_EQ(9, g.nMapX);
  EXPECT_EQ(7, g.nMapY);
}

TEST_F(SaveFixture, ChallengeClearOpensTheNextAndWritesTheFile) {
  struct Step {
    int challenge, score;
    int best, total, open;
  };
  const Step steps[] = {
      {1, 200, 200, 200, 2},  // the first: the second opens
      {1, 100, 200, 200, 2},  // a lower score keeps the best
      {2, 250, 250, 450, 3},
      {3, 50, 50, 500, 3},    // the last of three: nothing more to open
  };
  cGameRecord& g = g_gameRecord;
  g.vChallenges.resize(3);
  for (const Step& s : steps) {
    g.nStageNo = s.challenge;
    g.nTotalScore = s.score;
    ChallengeClear(g, 3);
    EXPECT_EQ(1, g.vChallenges[s.challenge - 1].bCleared);
    EXPECT_EQ(s.best, g.vChallenges[s.challenge - 1].nBestScore);
    EXPECT_EQ(s.total, g.nBestTotal);
    EXPECT_EQ(s.open, g.nChallengeOpen);
    cGameRecord file;
    ASSERT_TRUE(LoadGameRecordFile(CHALLENGE_FILE, file));
    EXPECT_EQ(s.open, file.nChallengeOpen);
    EXPECT_EQ(s.best, file.vChallenges[s.challenge - 1].nBestScore);
  }
  // A file that cannot be written: the old one stays.
  fs::path blocker = dir / "user_data" / "challenge" / ("Challenge.dat." + std::to_string(::getpid()) + ".tmp");
  fs::create_directories(blocker);
  g.nTotalScore = 900;
  ChallengeClear(g, 3);
  cGameRecord file;
  ASSERT_TRUE(LoadGameRecordFile(CHALLENGE_FILE, file));
  EXPECT_EQ(50, file.vChallenges[2].nBestScore);
}

// The id of a process that has ended.
pid_t EndedProcess() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  int status = 0;
  waitpid(child, &status, 0);
  return child;
}

// A save killed in the middle leaves "<slot file>.<pid>.tmp": the slot scan
// never takes it for a slot and removes it, the next save of that slot too; a
// running writer's file and other files stay.
TEST_F(SaveFixture, LeftoversOfKilledSavesAreRemoved) {
  const fs::path story = dir / "user_data" / "story";
  fs::create_directories(story);
  const std::string dead = std::to_string(EndedProcess());
  const std::string alive = std::to_string(getppid());
  auto put = [&](const std::string& name) { std::ofstream(story / name, std::ios::binary) << "torn"; };
  for (const char* name : {"Story01.dat.", "Story02.dat.", "Story03.dat."}) put(name + dead + ".tmp");
  put("Story04.dat." + alive + ".tmp");
  put("notes.tmp");
  put("Story05.dat.12x.tmp");

  ASSERT_TRUE(SaveStory(0));  // its own leftover goes
  EXPECT_FALSE(fs::exists(story / ("Story01.dat." + dead + ".tmp")));
  EXPECT_TRUE(fs::exists(story / ("Story02.dat." + dead + ".tmp")));

  cSlotSummaries slots;
  ScanSaveSlots(slots);
  for (int i = 0; i < STORY_SLOTS; ++i) EXPECT_EQ(i == 0, slots[static_cast<size_t>(i)].used) << i;
  std::set<std::string> left;
  for (const auto& e : fs::directory_iterator(story)) left.insert(e.path().filename().string());
  EXPECT_EQ(left, (std::set<std::string>{"Story01.dat", "Story04.dat." + alive + ".tmp", "notes.tmp",
                                         "Story05.dat.12x.tmp"}));
}

// Saves killed at random moments: the slot file is always a whole save, the
// one before or the new one.
TEST_F(SaveFixture, KilledSavesNeverLeaveABrokenFile) {
  cGameRecord& g = g_gameRecord;
  g.nTotalScore = 0;
  ASSERT_TRUE(SaveStory(0));
  std::mt19937 rng(26);
  int last = 0;
  for (int round = 1; round <= 1000; ++round) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      g.nTotalScore = round;
      // Vary the size so that a torn write would show.
      g.vStoryResults.resize(static_cast<size_t>(round % 7));
      _exit(SaveStory(0) ? 0 : 1);
    }
    const int wait = static_cast<int>(rng() % 3000);
    if (wait > 0) usleep(static_cast<useconds_t>(wait));
    // Every tenth save is let through: a flush can take longer than the
    // longest wait on a busy disk, and the test needs saves that complete too.
    if (round % 10 != 0) kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    cGameRecord r;
    ASSERT_TRUE(LoadGameRecordFile(StorySlotPath(0).c_str(), r)) << "round " << round;
    EXPECT_TRUE(r.Problems().empty()) << "round " << round;
    ASSERT_TRUE(r.nTotalScore == last || r.nTotalScore == round) << "round " << round << ": " << r.nTotalScore;
    EXPECT_EQ(static_cast<int>(r.nTotalScore % 7), r.vStoryResults.size()) << "round " << round;
    last = r.nTotalScore;
    // At most the last killed save's temporary file is there: each save removes the ones before.
    int files = 0;
    for (const auto& e : fs::directory_iterator(Slot(0).parent_path())) files += e.is_regular_file();
    EXPECT_LE(files, 2) << "round " << round;
  }
  EXPECT_GT(last, 0);  // some saves got through
  cSlotSummaries slots;
  ScanSaveSlots(slots);
  EXPECT_EQ(1, std::distance(fs::directory_iterator(Slot(0).parent_path()), fs::directory_iterator()));
}

}  // namespace
